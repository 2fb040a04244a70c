// Binary-heap priority queue over untyped elements of a fixed size. The
// compare callback returns a negative number when its first element must
// leave the queue before the second. All queues share one swap buffer, so
// queue operations must not run in parallel.
//
// Usage: PQueue q; pqueue_init(&q, 64, sizeof(Event), compare, false);
//        pqueue_insert(&q, &ev); pqueue_extract(&q, &out);
#pragma once
#include "zulEngine/source/common/ztypes.h"

typedef int (*PQueueCompare)(const void* a, const void* b);

struct PQueue
{
    i32 capacity;
    i32 count;
    i32 element_size;
    u8 growable;
    u8* store; // element i at i * element_size; children of i at 2i+1, 2i+2
    PQueueCompare compare;
};

extern void* pqueue_swap_buffer;
extern i32 pqueue_swap_buffer_size;

// 0; 4 for a capacity below 1; 7 when memory runs out.
int pqueue_init(PQueue* queue, i32 capacity, i32 element_size, PQueueCompare compare, bool growable);
// 0; 3 when full and not growable; 7 when growing fails.
int pqueue_insert(PQueue* queue, const void* element);
// 0; 2 when the queue is empty.
int pqueue_extract(PQueue* queue, void* out);
void pqueue_sift_down(PQueue* queue);
