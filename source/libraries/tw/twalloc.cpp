/*
 * Forwards to tagged memory, raising a request for zero bytes to one and ignoring a null free.
 */
#include "source/libraries/tw/twalloc.h"

#include "zulEngine/source/core/taggedMemory.h"

void* tw_malloc(size_t bytes, const char* file, int line)
{
    return zulTaggedMemory::Malloc(bytes ? bytes : 1, zulTag_Static, file, line);
}

void tw_free(void* block, const char* file, int line)
{
    if (block)
        zulTaggedMemory::Free(block, file, line);
}
