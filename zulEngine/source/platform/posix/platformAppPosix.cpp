// The one static platform application object of the Linux build.
#include "zulEngine/source/platform/posix/platformAppPosix.h"
#include "zulEngine/source/platform/platformBodies.h"

#include <cstdio>
#include <unistd.h>

void zulPlatformAppSDLPosix::TerminateProcess()
{
    fflush(stdout);
    fflush(stderr);
    _exit(3);
}

namespace
{
zulPlatformAppSDLPosix s_app;
}

zulPlatformApp* zulPlatform::AppBody()
{
    return &s_app;
}
