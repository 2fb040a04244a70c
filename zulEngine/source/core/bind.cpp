/*
 * Runs the registration steps of the core library in a fixed sequence, the root class last.
 */
#include "zulEngine/source/core/bind.h"

#include "zulEngine/source/core/object.h"

void bind_zul_core()
{
    zulBind::Cvars();
    zulBind::CmdSystem();
    zulBind::Stats();
    zulBind::JobSystem();
    zulBind::Zpf();
    zulBind::ParserStreams();
    RuntimeClass_Register(&zulObject::s_class);
}
