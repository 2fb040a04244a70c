// Where the container library gets its memory. Every allocation and release
// passes the caller's source file and line so that the blocks can be filed
// under the engine's "static" memory tag; until then they come from the
// plain heap. May return null: callers turn that into their "no memory" code.
#pragma once
#include <cstddef>

void* ds_malloc(size_t bytes, const char* file, int line);
void ds_free(void* block, const char* file, int line);

#define DS_MALLOC(bytes) ds_malloc((bytes), __FILE__, __LINE__)
#define DS_FREE(block) ds_free((block), __FILE__, __LINE__)
