// The live file-system class of this OS, for tests that wrap the real one.
#pragma once
#include "zulEngine/source/platform/posix/posixFile.h"

namespace zultest
{
using NativePlatformFile = zulPlatformFilePosix;
}
