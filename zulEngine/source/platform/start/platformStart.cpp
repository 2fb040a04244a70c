// Compiled into every program that links the platform (platform/
// CMakeLists.txt): installs the OS bodies into the service pointers before
// any other static initialiser runs, as one may already print or read a file.
#include "zulEngine/source/platform/platformBodies.h"

namespace
{
struct zulPlatformStart
{
    zulPlatformStart() { zulPlatform::InstallBodies(); }
};
__attribute__((init_priority(101))) zulPlatformStart s_zulPlatformStart;
} // namespace
