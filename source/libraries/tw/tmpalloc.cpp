/*
 * Hands out scratch memory by moving one pointer up through a block, and takes it back by moving
 * the pointer down again. tmp_init lends it the caller's buffer, which must outlive its use.
 */
#include "source/libraries/tw/tmpalloc.h"

#include "source/libraries/tw/twalloc.h"

TmpArena* tmp_arena = nullptr;
static TmpArena tmp_static_arena;

void tmp_init(void* buffer, i32 size)
{
    tmp_static_arena.base = (u8*)buffer;
    tmp_static_arena.current = (u8*)buffer;
    tmp_static_arena.size = size;
    tmp_arena = &tmp_static_arena;
}

void* tmp_alloc(i32 bytes)
{
    if (!tmp_arena)
    {
        // The record and its data in one block.
        u8* block = (u8*)TW_MALLOC(sizeof(TmpArena) + TMP_DEFAULT_SIZE);
        if (!block)
            return nullptr;
        TmpArena* arena = (TmpArena*)block;
        arena->base = block + sizeof(TmpArena);
        arena->size = TMP_DEFAULT_SIZE;
        arena->current = arena->base;
        tmp_arena = arena;
    }
    // The sum is made in 64 bits so a huge request cannot wrap. With 16,000 of 16,384 bytes used,
    // 384 still fit and 385 give null.
    if (bytes < 0 || (i64)(tmp_arena->current - tmp_arena->base) + bytes > (i64)tmp_arena->size)
        return nullptr;
    void* block = tmp_arena->current;
    tmp_arena->current += bytes;
    return block;
}

void tmp_free(void* block)
{
    if (!tmp_arena)
        return;
    u8* p = (u8*)block;
    // Null and pointers outside the arena are ignored.
    if (p >= tmp_arena->base && p <= tmp_arena->current)
        tmp_arena->current = p;
}
