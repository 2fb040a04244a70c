#include "zulEngine/source/platform/leakCheck.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZUL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZUL_LEAK_CHECK 1
#endif
#endif

#if defined(ZUL_LEAK_CHECK) && !defined(_WIN32)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
int CollectName(dl_phdr_info* info, size_t, void* data)
{
    // The program itself and the kernel's vDSO have no file name to open.
    if (info->dlpi_name && info->dlpi_name[0] == '/')
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}
} // namespace

void zulPlatform::KeepLoadedLibraries()
{
    // Opened again outside the walk, which holds the loader's lock. The
    // handles are never closed: each holds its library until the end.
    std::vector<std::string> names;
    dl_iterate_phdr(&CollectName, &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

void zulPlatform::CheckLeaks()
{
    // Asked for by the environment: the sanitizer's tracer has been seen to
    // crash now and then while the driver threads are still alive, which
    // would fail a run that has nothing to do with leaks.
    const char* wanted = getenv("ZUL_LEAK_CHECK_AT_QUIT");
    if (wanted && wanted[0] == '1')
        __lsan_do_leak_check();
}
#else
void zulPlatform::KeepLoadedLibraries() {}
void zulPlatform::CheckLeaks() {}
#endif
