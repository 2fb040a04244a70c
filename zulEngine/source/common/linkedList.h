// Helpers for the engine's singly linked registries (a head, a tail and a
// next pointer in every node).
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
} // namespace zul
