/*
 * Keeps records in order between two sentinels inside the list record, so linking and unlinking
 * need no empty-list case. Nodes pass between the list and a free chain, while blocks go back to
 * the heap only all together. The sentinels are linked by address, so a list in use must not be
 * copied or moved.
 */
#include "source/libraries/dstruct/llist.h"

#include <cstring>

#include "source/libraries/dstruct/dsalloc.h"

int llist_init(LList* list, u16 node_size, u16 nodes_per_block)
{
    list->head.next = &list->tail;
    list->head.prev = nullptr;
    list->tail.next = nullptr;
    list->tail.prev = &list->head;
    list->free_list = nullptr;
    list->blocks = nullptr;
    list->node_size = node_size;
    list->nodes_per_block = nodes_per_block;
    return llist_grow_pool(list);
}

int llist_grow_pool(LList* list)
{
    // In size_t: a 16-bit product would wrap for large nodes and leave a
    // block too small for the nodes threaded through it.
    size_t node_size = list->node_size < sizeof(LListNode) ? sizeof(LListNode) : list->node_size;
    size_t count = list->nodes_per_block ? list->nodes_per_block : 1;
    u8* block = (u8*)DS_MALLOC(count * node_size + LLIST_BLOCK_HEADER);
    if (!block)
        return 7;
    // The previous block's address goes into the new header, which is how llist_free_all_blocks
    // reaches every block.
    std::memcpy(block, &list->blocks, sizeof(void*));
    list->blocks = block;
    u8* first = block + LLIST_BLOCK_HEADER;
    for (size_t i = 0; i < count; i++)
    {
        LListNode* node = (LListNode*)(first + i * node_size);
        node->next = i + 1 < count ? (LListNode*)(first + (i + 1) * node_size) : nullptr;
    }
    // This replaces the free chain instead of extending it, so grow only when the chain is empty.
    list->free_list = (LListNode*)first;
    return 0;
}

LListNode* llist_add(LList* list)
{
    if (!list->free_list && llist_grow_pool(list) != 0)
        return nullptr;
    LListNode* node = list->free_list;
    list->free_list = node->next;
    node->prev = list->tail.prev;
    node->next = &list->tail;
    list->tail.prev->next = node;
    list->tail.prev = node;
    return node;
}

void llist_remove(LList* list, LListNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // The freed node is the first one llist_add hands out again.
    node->next = list->free_list;
    list->free_list = node;
}

void llist_free_all_blocks(LList* list)
{
    void* block = list->blocks;
    while (block)
    {
        void* previous;
        std::memcpy(&previous, block, sizeof(void*));
        DS_FREE(block);
        block = previous;
    }
    std::memset(list, 0, sizeof(*list));
}
