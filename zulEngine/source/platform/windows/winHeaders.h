// windows.h for the Win32 bodies, without the macros that would rename the
// engine's own members of the same names (CreateDirectory, CopyFile...).
#pragma once
#include <windows.h>

#undef CreateDirectory
#undef RemoveDirectory
#undef CopyFile
#undef LoadLibrary
#undef CreateWindow
#undef Yield
#undef GetCurrentTime
