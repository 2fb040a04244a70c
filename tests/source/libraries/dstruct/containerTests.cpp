/*
 * Exercises the linked list, the priority queue and the slot array directly, checking their
 * internal fields as well as their results. Each test initialises a container on the stack, fills
 * it past its first allocation or up to its limit, and then checks order, reuse and return codes.
 * The blocks come from the ds allocator and must be given back at the end of each test. The queues
 * also share one global swap buffer, which grows to fit the largest element.
 */
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "source/libraries/dstruct/dsalloc.h"
#include "source/libraries/dstruct/llist.h"
#include "source/libraries/dstruct/pqueue.h"
#include "source/libraries/dstruct/ssarray.h"

namespace
{
// The containers have no release call of their own: tests give their blocks back.
void FreeQueue(PQueue& q)
{
    ds_free(q.store, __FILE__, __LINE__);
}
// Links and elements are two separate allocations, and both must be freed.
void FreeSlots(SlotArray& a)
{
    ds_free(a.links, __FILE__, __LINE__);
    ds_free(a.elements, __FILE__, __LINE__);
}

// The link has to stay the first member, because the tests cast between LListNode and Node
// pointers.
struct Node
{
    LListNode link;
    i32 value;
};

std::vector<i32> values(const LList& list)
{
    std::vector<i32> out;
    // Head and tail are sentinels inside the list itself and carry no value, so the walk stops at
    // the address of tail.
    for (LListNode* n = list.head.next; n != &list.tail; n = n->next)
        out.push_back(((Node*)n)->value);
    return out;
}

TEST(LList, AddRemoveReuseAndGrow)
{
    LList list;
    ASSERT_EQ(llist_init(&list, sizeof(Node), 2), 0);
    EXPECT_EQ(list.head.next, &list.tail);
    EXPECT_EQ(list.tail.prev, &list.head);

    Node* nodes[5];
    for (int i = 0; i < 5; i++) // grows past two blocks
    {
        nodes[i] = (Node*)llist_add(&list);
        ASSERT_NE(nodes[i], nullptr);
        nodes[i]->value = i;
    }
    EXPECT_EQ(values(list), (std::vector<i32>{0, 1, 2, 3, 4}));
    llist_remove(&list, &nodes[2]->link);
    llist_remove(&list, &nodes[0]->link);
    EXPECT_EQ(values(list), (std::vector<i32>{1, 3, 4}));
    // Freed nodes are reused, most recently freed first.
    EXPECT_EQ((Node*)llist_add(&list), nodes[0]);
    EXPECT_EQ((Node*)llist_add(&list), nodes[2]);
    // A reused node is appended like a new one and does not return to its old place.
    EXPECT_EQ(list.tail.prev, &nodes[2]->link);
    EXPECT_EQ(list.head.prev, nullptr);
    EXPECT_EQ(list.tail.next, nullptr);

    llist_free_all_blocks(&list);
    // Freeing the blocks clears the whole list structure, sentinels included, so head.next no
    // longer points at tail as it does in an empty list.
    LList zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&list, &zero, sizeof(list)), 0);
    EXPECT_EQ(list.head.next, nullptr);
}

TEST(LList, LargeBlocksAreSizedWithoutWrapping)
{
    // 184-byte nodes as the animation list uses them, and a block whose
    // byte size does not fit 16 bits: every node must be writable (ASan).
    for (u16 per_block : {u16(4), u16(400)})
    {
        LList list;
        ASSERT_EQ(llist_init(&list, 184, per_block), 0);
        // One node more than two full blocks forces a third block.
        for (int i = 0; i < per_block * 2 + 1; i++)
        {
            LListNode* n = llist_add(&list);
            ASSERT_NE(n, nullptr);
            // Fills everything after the link, so the chain stays intact while the rest of the
            // node is written to its last byte.
            std::memset(n + 1, 0xAB, 184 - sizeof(LListNode));
        }
        llist_free_all_blocks(&list);
    }
}

struct Event
{
    i32 time;
    i32 id;
};

// The smallest time comes out first. The plain subtraction relies on times small enough not to
// overflow.
int by_time(const void* a, const void* b)
{
    return ((const Event*)a)->time - ((const Event*)b)->time;
}

TEST(PQueue, InitChecks)
{
    PQueue q;
    EXPECT_EQ(pqueue_init(&q, 0, sizeof(Event), by_time, false), 4);
    EXPECT_EQ(pqueue_init(&q, -1, sizeof(Event), by_time, false), 4);
    ASSERT_EQ(pqueue_init(&q, 3, sizeof(Event), by_time, false), 0);
    EXPECT_GE(pqueue_swap_buffer_size, (i32)sizeof(Event));
    EXPECT_EQ(q.count, 0);
    for (size_t i = 0; i < 3 * sizeof(Event); i++)
        EXPECT_EQ(q.store[i], 0);
    // A larger element grows the shared swap buffer.
    PQueue big;
    ASSERT_EQ(pqueue_init(&big, 2, 64, by_time, true), 0);
    EXPECT_GE(pqueue_swap_buffer_size, 64);
    FreeQueue(q);
    FreeQueue(big);
}

TEST(PQueue, OrderFullQueueAndEqualKeys)
{
    PQueue q;
    ASSERT_EQ(pqueue_init(&q, 4, sizeof(Event), by_time, false), 0);
    const Event in[] = {{30, 1}, {10, 2}, {20, 3}, {10, 4}};
    for (const Event& e : in)
        ASSERT_EQ(pqueue_insert(&q, &e), 0);

    // Time 5 would be the earliest of all, so a wrongly accepted insert would disturb the root.
    // The full queue must return 3 and leave every stored byte as it was.
    std::vector<u8> before(q.store, q.store + 4 * sizeof(Event));
    Event extra = {5, 9};
    EXPECT_EQ(pqueue_insert(&q, &extra), 3);
    EXPECT_EQ(q.count, 4);
    EXPECT_EQ(std::vector<u8>(q.store, q.store + 4 * sizeof(Event)), before);

    // The newer of the two equal times rose above the older one.
    const i32 order[] = {4, 2, 3, 1};
    for (i32 id : order)
    {
        Event out;
        ASSERT_EQ(pqueue_extract(&q, &out), 0);
        EXPECT_EQ(out.id, id);
    }
    Event out;
    EXPECT_EQ(pqueue_extract(&q, &out), 2);
    FreeQueue(q);
}

TEST(PQueue, GrowableQueueDoublesAndSorts)
{
    PQueue q;
    ASSERT_EQ(pqueue_init(&q, 1, sizeof(Event), by_time, true), 0);
    for (i32 i = 0; i < 100; i++)
    {
        // 37 and 100 share no factor, so the times are 0 to 99, each once, in scrambled order.
        Event e = {(i * 37) % 100, i};
        ASSERT_EQ(pqueue_insert(&q, &e), 0);
    }
    // Doubling from 1 until 100 elements fit gives 128.
    EXPECT_EQ(q.capacity, 128);
    for (i32 t = 0; t < 100; t++)
    {
        Event out;
        ASSERT_EQ(pqueue_extract(&q, &out), 0);
        EXPECT_EQ(out.time, t);
    }
    FreeQueue(q);
}

TEST(SlotArray, FreeListAndGrowth)
{
    SlotArray a;
    ASSERT_EQ(ssarray_init(&a, sizeof(i32), 2), 0);
    i32 s0, s1, s2;
    ASSERT_EQ(ssarray_alloc_slot(&a, &s0), 0);
    ASSERT_EQ(ssarray_alloc_slot(&a, &s1), 0);
    *(i32*)ssarray_element(&a, s0) = 100;
    *(i32*)ssarray_element(&a, s1) = 101;
    ASSERT_EQ(ssarray_alloc_slot(&a, &s2), 0); // doubles
    EXPECT_EQ(a.capacity, 4);
    EXPECT_EQ((std::vector<i32>{s0, s1, s2}), (std::vector<i32>{0, 1, 2}));
    EXPECT_EQ(*(i32*)ssarray_element(&a, s0), 100);
    EXPECT_EQ(*(i32*)ssarray_element(&a, s1), 101);

    // Slots handed out before the growth still free and come back.
    ssarray_free_slot(&a, s0);
    ssarray_free_slot(&a, s0); // second free ignored
    // Slot 3 lies within the capacity of 4, but only slots 0 to 2 have been used so far.
    ssarray_free_slot(&a, 3);  // never handed out
    ssarray_free_slot(&a, -1);
    EXPECT_EQ(a.free_head, 0);
    // A second free that was carried out would have linked slot 0 to itself, and the list would
    // never end.
    EXPECT_EQ(a.links[0], SSARRAY_END);
    i32 again;
    ASSERT_EQ(ssarray_alloc_slot(&a, &again), 0);
    EXPECT_EQ(again, 0);
    ASSERT_EQ(ssarray_alloc_slot(&a, &again), 0);
    EXPECT_EQ(again, 3); // free list empty again: the next fresh slot
    EXPECT_EQ(a.high_water, 4);
    FreeSlots(a);
}

} // namespace
