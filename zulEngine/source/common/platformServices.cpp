// The service pointers of the platform API and its services interface. The OS bodies
// (platform/platformBodies.cpp) install themselves before any other static
// initialiser runs; a test may point a service at a double.
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/platformHooks.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"

namespace zulPlatform
{
zulPlatformApp* cApp = nullptr;
zulPlatformFile* cFile = nullptr;
zulPlatformThread* cThread = nullptr;
zulPlatformTimer* cTimer = nullptr;
zulPlatformConsole* cConsole = nullptr;
} // namespace zulPlatform

ZUL_PROVIDER(zulPlatformServices, zulPlatformServicesNone, zulPlatform::Services, zulPlatform::Install,
             zulInstalled)
