// Doubly linked lists whose nodes come from the list's own pool of blocks.
// A node is a user record that begins with LListNode; the list hands out
// whole nodes of the size given at set-up. Iterate from head.next until the
// tail sentinel:
//   for (LListNode* n = list.head.next; n != &list.tail; n = n->next) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct LListNode
{
    LListNode* next;
    LListNode* prev;
};

struct LList
{
    LListNode head;       // head.prev is always null
    LListNode tail;       // tail.next is always null
    LListNode* free_list; // free nodes chained through next
    void* blocks;         // most recent block; its first 8 bytes link the previous one
    u16 node_size;        // whole node, links included
    u16 nodes_per_block;
};

// Each block starts with this many bytes of chain link before its nodes.
#define LLIST_BLOCK_HEADER 16

// 0, or 7 when the first block cannot be had.
int llist_init(LList* list, u16 node_size, u16 nodes_per_block);
int llist_grow_pool(LList* list);
// A node linked at the end of the list, or null when memory runs out.
LListNode* llist_add(LList* list);
void llist_remove(LList* list, LListNode* node);
// Frees every block and zeroes the record; llist_init must run again.
void llist_free_all_blocks(LList* list);
