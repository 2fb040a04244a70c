// The list of the fuzz targets linked into a program.
#include "tests/fuzz/support/fuzzTarget.h"

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/support/fuzzSupport.h"
#include "zulEngine/source/common/assertHandler.h"

namespace zulfuzz
{
// Register appends to a function-local vector that is built on first use, so static initialisers
// in other source files can register in whatever order they run.
static std::vector<Target>& List()
{
    static std::vector<Target> list;
    return list;
}

bool Register(const Target& target)
{
    List().push_back(target);
    return true;
}

const std::vector<Target>& Targets()
{
    return List();
}

static void AbortOnAssert(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "fuzz: assertion failed: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

void InstallFailureHandlers()
{
    // Static because cApp keeps this address after the function returns.
    static QuietApp app;
    zulPlatform::cApp = &app;
    zul::SetAssertHandler(&AbortOnAssert);
}
} // namespace zulfuzz
