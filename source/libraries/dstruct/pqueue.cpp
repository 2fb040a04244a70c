/*
 * Keeps the element that compares first at index 0 of a flat array. Inserting appends and swaps
 * upwards; extracting moves the last element to the top and sifts it down. Elements are moved as
 * raw bytes, so they must be plain data.
 */
#include "source/libraries/dstruct/pqueue.h"

#include <cstring>

#include "source/libraries/dstruct/dsalloc.h"

// Scratch space for one element, as large as the largest element size set up so far.
void* pqueue_swap_buffer = nullptr;
i32 pqueue_swap_buffer_size = 0;

static u8* element_at(const PQueue* q, i32 i)
{
    return q->store + (size_t)i * (size_t)q->element_size;
}

static void swap_elements(PQueue* q, i32 a, i32 b)
{
    size_t n = (size_t)q->element_size;
    std::memcpy(pqueue_swap_buffer, element_at(q, a), n);
    std::memcpy(element_at(q, a), element_at(q, b), n);
    std::memcpy(element_at(q, b), pqueue_swap_buffer, n);
}

int pqueue_init(PQueue* queue, i32 capacity, i32 element_size, PQueueCompare compare, bool growable)
{
    if (capacity < 1)
        return 4;
    size_t bytes = (size_t)capacity * (size_t)element_size;
    u8* store = (u8*)DS_MALLOC(bytes);
    if (!store)
        return 7;
    // Done before the queue record is written, so a failure leaves both the record and the old
    // buffer untouched.
    if (pqueue_swap_buffer_size < element_size)
    {
        void* swap = DS_MALLOC((size_t)element_size);
        if (!swap)
        {
            DS_FREE(store);
            return 7;
        }
        DS_FREE(pqueue_swap_buffer);
        pqueue_swap_buffer = swap;
        pqueue_swap_buffer_size = element_size;
    }
    queue->capacity = capacity;
    queue->count = 0;
    queue->compare = compare;
    queue->growable = growable ? 1 : 0;
    queue->element_size = element_size;
    queue->store = store;
    std::memset(store, 0, bytes);
    return 0;
}

int pqueue_insert(PQueue* queue, const void* element)
{
    if (queue->count >= queue->capacity)
    {
        if (!queue->growable)
            return 3;
        i32 capacity = queue->capacity;
        // With capacity 64, the 65th element doubles it to 128.
        while (queue->count >= capacity)
            capacity *= 2;
        u8* store = (u8*)DS_MALLOC((size_t)capacity * (size_t)queue->element_size);
        if (!store)
            return 7;
        std::memcpy(store, queue->store, (size_t)queue->count * (size_t)queue->element_size);
        DS_FREE(queue->store);
        queue->store = store;
        queue->capacity = capacity;
    }
    i32 i = queue->count++;
    // The element must not point into the queue's own store, which growth has just freed.
    std::memcpy(element_at(queue, i), element, (size_t)queue->element_size);
    // An element equal to its parent moves above it: the newest of equal
    // elements leaves first along its path.
    while (i > 0)
    {
        // Inserting 3 into 2, 5, 4 places it at index 3; it swaps with 5 at index 1 and stops
        // below 2, giving 2, 3, 4, 5.
        i32 p = (i - 1) / 2;
        if (queue->compare(element_at(queue, p), element_at(queue, i)) < 0)
            break;
        swap_elements(queue, p, i);
        i = p;
    }
    return 0;
}

int pqueue_extract(PQueue* queue, void* out)
{
    if (queue->count <= 0)
        return 2;
    std::memcpy(out, element_at(queue, 0), (size_t)queue->element_size);
    queue->count--;
    if (queue->count > 0)
        std::memcpy(element_at(queue, 0), element_at(queue, queue->count), (size_t)queue->element_size);
    pqueue_sift_down(queue);
    return 0;
}

void pqueue_sift_down(PQueue* queue)
{
    i32 i = 0;
    while (i < queue->count)
    {
        i32 l = 2 * i + 1;
        i32 r = 2 * i + 2;
        i32 child = l;
        // The right child wins only when strictly first, so a tie goes left. Extracting from 2, 3,
        // 4, 5 puts 5 on top, and swapping it with 3 gives 3, 5, 4.
        if (r < queue->count && queue->compare(element_at(queue, r), element_at(queue, l)) < 0)
            child = r;
        if (child >= queue->count || queue->compare(element_at(queue, child), element_at(queue, i)) >= 0)
            break;
        swap_elements(queue, i, child);
        i = child;
    }
}
