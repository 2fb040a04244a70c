// Where the classic general library and the resource library get their
// memory: tagged memory under the "static" tag, with the caller's source
// file and line. Callers still check for null, which would be "no memory".
#pragma once
#include <cstddef>

void* tw_malloc(size_t bytes, const char* file, int line);
void tw_free(void* block, const char* file, int line);

#define TW_MALLOC(bytes) tw_malloc((bytes), __FILE__, __LINE__)
#define TW_FREE(block) tw_free((block), __FILE__, __LINE__)
