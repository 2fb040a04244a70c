// libFuzzer's entry for a program built from one target file: every input
// goes to that target.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/core/bind.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Modal boxes are logged and answered, never waited on.
    setenv("ZUL_HEADLESS", "1", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (zulfuzz::Targets().size() != 1)
    {
        std::fprintf(stderr, "fuzz: %zu targets linked, expected one\n", zulfuzz::Targets().size());
        std::abort();
    }
    zulfuzz::InstallFailureHandlers();
    // The core's commands (seta) and the preprocessor's package hooks.
    bind_zul_core();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    zulfuzz::Targets()[0].entry(data, size);
    return 0;
}
