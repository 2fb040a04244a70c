// The live platform application class of this OS, for tests that derive
// their doubles from the real one.
#pragma once
#include "zulEngine/source/platform/posix/platformAppPosix.h"

namespace zultest
{
using NativePlatformApp = zulPlatformAppSDLPosix;
}
