// The temporary arena: short-lived scratch memory released in the reverse
// order of allocation (the 2D library's clip and edge lists). The classic
// game points it at a static buffer at start-up; otherwise the first
// allocation makes a 16,384-byte arena.
//
// Usage: Vertex* v = (Vertex*)tmp_alloc(n * sizeof(Vertex)); ...; tmp_free(v);
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define TMP_DEFAULT_SIZE 16384

struct TmpArena
{
    u8* base;
    i32 size;
    u8* current; // next free byte
};

extern TmpArena* tmp_arena;

void tmp_init(void* buffer, i32 size);
// The next bytes of the arena (no alignment), or null when they do not fit.
void* tmp_alloc(i32 bytes);
// Releases the block and everything allocated after it.
void tmp_free(void* block);
