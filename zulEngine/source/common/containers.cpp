#include <cstdio>
#include <cstdlib>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"

void zul::ContainerIndexFault()
{
    // Reached only when an assertion handler chose to carry on past a bad
    // index; going on would touch memory outside the container.
    std::fputs("zul::ContainerIndexFault - index outside the container\n", stderr);
    std::abort();
}

void zul::DoNothing() {}

int zul::ReturnZero()
{
    return 0;
}

bool zul::ReturnFalse()
{
    return false;
}

float zul::ReturnZeroFloat()
{
    return 0.0f;
}

int zul::ReturnOne()
{
    return 1;
}
