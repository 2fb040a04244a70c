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

// The runtime's __tls_get_addr interceptor (GCC 12 and earlier) takes a
// dynamic TLS block that happens to start at a certain offset in its page for
// one with an old glibc header and reads a bogus range from the two words
// before it; the leak check's tracer then crashes while scanning threads. The
// graphics drivers' threads hold such blocks, so the crash came and went with
// where the allocator put them. Without the interceptor, dynamic TLS is
// still scanned through the threads' own descriptors. The environment's
// ASAN_OPTIONS are read after these and may override them.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

void zulPlatform::CheckLeaks()
{
    const char* wanted = getenv("ZUL_LEAK_CHECK_AT_QUIT");
    if (!wanted || wanted[0] != '0')
        __lsan_do_leak_check();
}
#else
void zulPlatform::KeepLoadedLibraries() {}
void zulPlatform::CheckLeaks() {}
#endif
