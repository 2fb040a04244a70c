/*
 * Hands out integer indices for fixed-size slots in one growing array. A parallel links array
 * holds, for each slot below high_water, either the in-use mark or the next free index. Freed
 * slots are reused, latest first, before high_water rises. Growth moves the elements, so hold on
 * to indices and not pointers.
 */
#include "source/libraries/dstruct/ssarray.h"

#include <cstring>

#include "source/libraries/dstruct/dsalloc.h"

int ssarray_init(SlotArray* array, i32 element_size, i32 capacity)
{
    array->element_size = element_size;
    array->capacity = capacity;
    array->high_water = 0;
    array->free_head = SSARRAY_END;
    array->links = (i32*)DS_MALLOC((size_t)capacity * sizeof(i32));
    array->elements = (u8*)DS_MALLOC((size_t)capacity * (size_t)element_size);
    // One of the two may have succeeded; freeing both works because free ignores null.
    if (!array->links || !array->elements)
    {
        DS_FREE(array->links);
        DS_FREE(array->elements);
        array->links = nullptr;
        array->elements = nullptr;
        return 7;
    }
    return 0;
}

int ssarray_alloc_slot(SlotArray* array, i32* index)
{
    if (array->free_head != SSARRAY_END)
    {
        i32 slot = array->free_head;
        array->free_head = array->links[slot];
        array->links[slot] = SSARRAY_IN_USE;
        *index = slot;
        return 0;
    }
    if (array->high_water == array->capacity)
    {
        // Doubling zero gives zero, so ssarray_init needs a capacity of at least 1.
        size_t capacity = (size_t)array->capacity * 2;
        u8* elements = (u8*)DS_MALLOC(capacity * (size_t)array->element_size);
        i32* links = (i32*)DS_MALLOC(capacity * sizeof(i32));
        if (!elements || !links)
        {
            DS_FREE(elements);
            DS_FREE(links);
            return 7;
        }
        std::memcpy(elements, array->elements, (size_t)array->capacity * (size_t)array->element_size);
        std::memcpy(links, array->links, (size_t)array->capacity * sizeof(i32));
        DS_FREE(array->elements);
        DS_FREE(array->links);
        array->elements = elements;
        array->links = links;
        array->capacity = (i32)capacity;
    }
    i32 slot = array->high_water++;
    array->links[slot] = SSARRAY_IN_USE;
    *index = slot;
    return 0;
}

void ssarray_free_slot(SlotArray* array, i32 index)
{
    // Linking a free slot again would corrupt the chain and hand the slot out twice.
    if (index < 0 || index >= array->high_water || array->links[index] != SSARRAY_IN_USE)
        return;
    // Freeing 2 and then 5 makes the next calls return 5, then 2.
    array->links[index] = array->free_head;
    array->free_head = index;
}
