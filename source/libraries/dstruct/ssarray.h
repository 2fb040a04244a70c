// Slot array: elements of a fixed size in slots whose indices stay valid for
// the life of the array, with a free list of released slots. Elements chain
// themselves into lists by slot index (-1 ending a chain), which survives
// the array's growth where pointers would not.
//
// Usage: SlotArray a; ssarray_init(&a, sizeof(Handler), 16);
//        i32 i; if (ssarray_alloc_slot(&a, &i) == 0) ((Handler*)ssarray_element(&a, i))->next = -1;
#pragma once
#include "zulEngine/source/common/ztypes.h"

#define SSARRAY_IN_USE (-2)
#define SSARRAY_END (-1)

struct SlotArray
{
    i32 element_size;
    i32 capacity;
    i32 high_water; // slots ever handed out
    i32 free_head;  // -1 when empty
    i32* links;     // -2 in use, else the next free slot
    u8* elements;
};

// 0, or 7 when memory runs out. Capacity must be at least 1.
int ssarray_init(SlotArray* array, i32 element_size, i32 capacity);
// 0 with the slot now in use, or 7 (the array is left as it was).
int ssarray_alloc_slot(SlotArray* array, i32* index);
// Ignored for slots not in use (a second free, or beyond the high-water mark).
void ssarray_free_slot(SlotArray* array, i32 index);

inline void* ssarray_element(const SlotArray* array, i32 index)
{
    return array->elements + (size_t)index * (size_t)array->element_size;
}
