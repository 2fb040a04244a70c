/*
 * Passes the public start-up call on to this folder's bind step.
 */
#include "zulEngine/source/script/bind.h"

void bind_zul_script()
{
    zulBind::ScriptSystem();
}
