// The live file-system class of this OS, for tests that wrap the real one.
#pragma once
#include "zulEngine/source/platform/windows/platformFileWindows.h"

namespace zultest
{
using NativePlatformFile = zulPlatformFileWindows;
}
