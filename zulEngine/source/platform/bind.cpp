/*
 * Installs the OS bodies first, then runs each source file's share of the bind.
 */
#include "zulEngine/source/platform/bind.h"

#include "zulEngine/source/platform/platformBodies.h"

void bind_zul_platform()
{
    zulPlatform::InstallBodies();
    zulBind::OSSettings();
    zulBind::AppConfig();
    zulBind::VideoSDL();
    zulBind::Gamepads();
    zulBind::UserData();
}
