// The default allocator of zulArray and zulStaticArray: the C library heap.
// Arrays grow with Realloc, which moves elements as raw bytes, so element
// types kept in arrays must be relocatable (strings, shared pointers and
// plain records are).
#pragma once
#include <cstddef>
#include <cstdlib>

class zulHeapAllocator
{
public:
    static void* Alloc(std::size_t bytes) { return std::malloc(bytes); }
    static void* Realloc(void* p, std::size_t bytes) { return std::realloc(p, bytes); }
    static void Free(void* p) { std::free(p); }
};
