// The engine input event queue and the portable parts of the input interface.
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/bind.h"

#include "zulEngine/source/common/timer.h"

namespace
{
// Indexed directly by button number, so the order is fixed: 0..14 follow SDL's numbering and 15
// and 16 are the triggers, which makes kButtonNames[15] "Left Trigger".
const char* const kButtonNames[ZUL_GAMEPAD_BUTTON_COUNT] = {
    "Gamepad A",  "Gamepad B",  "Gamepad X",   "Gamepad Y",    "Back",         "Guide",
    "Start",      "Left Stick", "Right Stick", "Left Bumper",  "Right Bumper", "D-Pad Up",
    "D-Pad Down", "D-Pad Left", "D-Pad Right", "Left Trigger", "Right Trigger"};

const char* const kButtonLocKeys[ZUL_GAMEPAD_BUTTON_COUNT] = {"$jb_xinput_a",
                                                              "$jb_xinput_b",
                                                              "$jb_xinput_x",
                                                              "$jb_xinput_y",
                                                              "$jb_xinput_back",
                                                              "$jb_xinput_guide",
                                                              "$jb_xinput_start",
                                                              "$jb_xinput_leftstick",
                                                              "$jb_xinput_rightstick",
                                                              "$jb_xinput_leftshoulder",
                                                              "$jb_xinput_rightshoulder",
                                                              "$jb_xinput_dpad_up",
                                                              "$jb_xinput_dpad_down",
                                                              "$jb_xinput_dpad_left",
                                                              "$jb_xinput_dpad_right",
                                                              "$jb_xinput_lefttrigger",
                                                              "$jb_xinput_righttrigger"};

} // namespace

// Head and tail both start at the stub, so the list always holds a node and Push needs no case for
// an empty queue.
zulInputEventQueue::zulInputEventQueue() : m_pHead(&m_stub)
{
    m_tail.store(&m_stub, std::memory_order_relaxed);
    m_nNodes.Increment();
}

zulInputEventQueue::~zulInputEventQueue()
{
    // Every node but the stub came from the pool; hand them back before the
    // pool frees its resting objects.
    Node* node = m_pHead;
    while (node)
    {
        // Read before the release, since a node handed back to the pool is no longer ours to read.
        Node* next = node->next.load(std::memory_order_acquire);
        if (node != &m_stub)
            m_freeList.Release(node);
        node = next;
    }
}

bool zulInputEventQueue::Push(const zulInputEvent& event)
{
    // Counted before the node is linked, so the consumer's decrement for this node cannot come
    // first.
    m_nNodes.Increment();
    Node* node = m_freeList.Get();
    node->event = event;
    // Must precede the exchange: once the node is the tail, another producer may store its link
    // here, and a later clear would lose that event.
    node->next.store(nullptr, std::memory_order_relaxed);
    Node* prev = m_tail.exchange(node, std::memory_order_acq_rel);
    // Pairs with the acquire load in TryPop, making the event visible with the link. Until this
    // store the consumer sees the queue end at prev, even if later pushes have completed.
    prev->next.store(node, std::memory_order_release);
    return true;
}

// The head is a spent node; the next event sits in its successor, which becomes the new head. With
// stub, A, B queued, the first pop returns A and keeps its node as head; the second returns B and
// recycles A's node. On false, out is untouched.
bool zulInputEventQueue::TryPop(zulInputEvent& out)
{
    Node* next = m_pHead->next.load(std::memory_order_acquire);
    if (!next)
        return false;
    out = next->event;
    next->event = zulInputEvent();
    Node* old = m_pHead;
    m_pHead = next;
    m_nNodes.Decrement();
    old->next.store(nullptr, std::memory_order_relaxed);
    // The stub is part of the queue object; it is simply left behind.
    if (old != &m_stub)
        m_freeList.Release(old);
    return true;
}

const char* zulPlatformInput::GetButtonName(int button)
{
    return button >= 0 && button < ZUL_GAMEPAD_BUTTON_COUNT ? kButtonNames[button] : nullptr;
}

u32 zulPlatformInput::GetTimeMS()
{
    // The 32-bit value wraps after about 49.7 days.
    return zulPlatform::cTimer ? (u32)zulPlatform::cTimer->GetMS() : 0;
}

const char* zulPlatformInput::GetButtonLocKey(int button)
{
    return button >= 0 && button < ZUL_GAMEPAD_BUTTON_COUNT ? kButtonLocKeys[button] : nullptr;
}

namespace zulPlatform
{
i32 EventModifiers(const zulInputEvent& event)
{
    // 0 means known to have no modifiers held, so it must not fall back to the present state.
    if (event.modifiers >= 0)
        return event.modifiers;
    return cInput ? cInput->GetModifierMask() : 0;
}

} // namespace zulPlatform

ZUL_PROVIDER(zulInputRHI, zulInputRHINone, zulPlatform::InputRHI, zulPlatform::Install, zulInstalled)
