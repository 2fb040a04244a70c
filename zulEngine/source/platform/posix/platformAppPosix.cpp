// The one static platform application object of the Linux build.
#include "zulEngine/source/platform/posix/platformAppPosix.h"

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

namespace zulPlatform
{
zulPlatformApp* cApp = &s_app;
}
