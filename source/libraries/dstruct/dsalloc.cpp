/*
 * Forwards to malloc and free, requesting one byte for zero so that null means failure.
 */
#include "source/libraries/dstruct/dsalloc.h"

#include <cstdlib>

void* ds_malloc(size_t bytes, const char*, int)
{
    return std::malloc(bytes ? bytes : 1);
}

void ds_free(void* block, const char*, int)
{
    std::free(block);
}
