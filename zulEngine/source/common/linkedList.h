// Helpers for the engine's linked lists: the singly linked registries (a
// head, a tail and a next pointer in every node) and the lists linked both
// ways (a head, and prev and next in every node).
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zul
{
// Unlinks and deletes the nodes that doomed picks, keeping the others in
// their order; head and tail follow. Returns how many went.
template <class Node, class Doomed>
u32 DeleteListNodes(Node*& head, Node*& tail, Node* Node::*next, Doomed doomed)
{
    u32 deleted = 0;
    Node* prev = nullptr;
    for (Node* node = head; node;)
    {
        Node* following = node->*next;
        if (doomed(*node))
        {
            if (prev)
                prev->*next = following;
            else
                head = following;
            if (tail == node)
                tail = prev;
            delete node;
            ++deleted;
        }
        else
        {
            prev = node;
        }
        node = following;
    }
    return deleted;
}

// Takes a node out of a list linked both ways; its links are cleared.
template <class Node> void UnlinkNode(Node*& head, Node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

// Puts a node at the head of a list linked both ways.
template <class Node> void LinkNodeAtHead(Node*& head, Node* node)
{
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    head = node;
}
} // namespace zul
