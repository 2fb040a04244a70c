// The two frames of render commands and their hand-off between the game
// thread and the main thread.
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/bind.h"

#include <cstdint>
#include <cstdlib>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"

namespace
{
zulRenderCommandList s_commandList;

// Takes effect at the next ShouldRecord; commands already recorded stay in their list and still
// have to be executed.
void OnGameThreadRenderCommandsChanged(zulCvar* cvar)
{
    s_commandList.SetEnabled(cvar->GetBool());
}

zulCvar
    r_gameThreadRenderCommands(zulCvar::kListed, "r_gameThreadRenderCommands", "1",
                               "Render commands are issued from the game thread. If disabled, both game and "
                               "renderer will operate on the main thread",
                               CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f, false, &OnGameThreadRenderCommandsChanged);

// Bytes to skip so that the first command starts on a 128-byte boundary, which malloc does not
// promise. A block at 0x1010 gives 0x1080 - 0x1010 = 112; an aligned block gives 0.
u32 AlignLeadIn(const u8* block)
{
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t a = zulRenderCommandList::ALLOCATION_ALIGN;
    return (u32)(((p + a - 1) & ~(a - 1)) - p);
}
} // namespace

zulRenderCommandList* zul::cRenderCommands = &s_commandList;

// Frees raw memory only. Destructors of commands are run by Execute or DiscardAll, so one of these
// must have emptied the lists before.
zulRenderCommandList::~zulRenderCommandList()
{
    for (Frame& f : m_frames)
    {
        std::free(f.block);
        f.block = nullptr;
    }
}

void zulRenderCommandList::Init()
{
    m_pendingFlush.store(0);
    for (Frame& f : m_frames)
    {
        f.used.store(0);
        // A repeated Init keeps the blocks it already has.
        if (!f.block)
        {
            f.block = static_cast<u8*>(std::malloc(FRAME_MEMORY_SIZE));
            if (!f.block)
                zulPlatform::cApp->Error("zulRenderCommandList::Init: Out of memory\n");
        }
    }
    m_bEnabled = r_gameThreadRenderCommands.GetBool();
    // On the first call m_pCurrent is still null, so Swap records no memory figure and only
    // selects and empties a frame.
    Swap();
}

void* zulRenderCommandList::AllocateFromFrameData(u64 size)
{
    // Rounds up to a multiple of 128: 130 becomes 256 and 128 stays 128. As the counter starts at
    // the lead-in, each offset handed out stays aligned.
    const u64 rounded = (size + ALLOCATION_ALIGN - 1) & ~u64(ALLOCATION_ALIGN - 1);
    // A request larger than the whole block cannot fit; testing it first
    // keeps the 32-bit counter from wrapping.
    if (rounded > FRAME_MEMORY_SIZE)
        zulPlatform::cApp->Error(
            "zulRenderCommandList::AllocateFromFrameData: Exceeded max allocated memory\n");
    // fetch_add returns the old counter, which is the offset of this request, so two requests
    // cannot get the same range.
    const u32 previous = m_pCurrent->used.fetch_add((u32)rounded);
    if ((u64)previous + rounded > FRAME_MEMORY_SIZE)
        zulPlatform::cApp->Error(
            "zulRenderCommandList::AllocateFromFrameData: Exceeded max allocated memory\n");
    return m_pCurrent->block + previous;
}

// Links the command behind the tail before moving the tail, so the chain from head stays whole.
// The tail is only read when head is set.
void zulRenderCommandList::Append(zulRenderCommandBase* command)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    Frame* frame = m_pCurrent;
    if (frame->head)
    {
        frame->tail->next = command;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        frame->tail = command;
    }
    else
    {
        frame->head = command;
        frame->tail = command;
    }
}

void zulRenderCommandList::Swap()
{
    if (m_pCurrent)
    {
        // The counter began at the alignment lead-in, so the figure includes it along with the
        // rounding of each request.
        m_lastFrameMemory = m_pCurrent->used.load();
        zulEngineStats::RenderCommandMemory().m_bytes = (i32)m_lastFrameMemory;
    }
    m_frameIndex ^= 1;
    m_pCurrent = &m_frames[m_frameIndex];
    m_pCurrent->used.store(AlignLeadIn(m_pCurrent->block));
    // The links are dropped without running destructors, which is why the frame must have been
    // executed or discarded by now.
    m_pCurrent->head = nullptr;
    m_pCurrent->tail = nullptr;
}

void zulRenderCommandList::Execute(int frameIndex)
{
    Frame& frame = m_frames[frameIndex & 1];
    zulRenderCommandBase* command = frame.head;
    while (command)
    {
        // The link is read first because the command no longer exists after its destructor.
        zulRenderCommandBase* next = command->next;
        command->Execute();
        command->~zulRenderCommandBase();
        command = next;
    }
    // Emptying the list makes a second Execute of this frame do nothing. The memory counter is
    // left alone, so commands recorded after a flush land behind the old ones until Swap starts
    // the block again.
    frame.tail = nullptr;
    frame.head = nullptr;
}

void zulRenderCommandList::DiscardAll()
{
    // Counted even when both lists are empty, since recorders compare the number to detect a
    // restart.
    m_discards.fetch_add(1);
    for (Frame& frame : m_frames)
    {
        zulRenderCommandBase* command = frame.head;
        while (command)
        {
            zulRenderCommandBase* next = command->next;
            command->~zulRenderCommandBase();
            command = next;
        }
        frame.head = nullptr;
        frame.tail = nullptr;
    }
}

void zulRenderCommandList::RefreshEnabled()
{
    m_bEnabled = r_gameThreadRenderCommands.GetBool();
}

bool zulRenderCommandList::ShouldRecord() const
{
    return m_bEnabled && !zulPlatform::cThread->IsInMainThread() && !zulPlatform::cApp->IsShuttingDown();
}

void zulRenderCommandList::FlushCommands()
{
    if (zul::InGameThread())
        RequestFlushAndWait();
    else
        Execute(m_frameIndex);
}

// Exchanging 1 for 1 only tests the flag. It stays 1 while the commands run, so the game thread
// keeps waiting.
bool zulRenderCommandList::ServeFlush()
{
    i32 expected = 1;
    if (!m_pendingFlush.compare_exchange_strong(expected, 1))
        return false;
    Execute(m_frameIndex);
    // Must follow Execute: clearing the flag is what lets the game thread return and append to
    // this list again.
    m_pendingFlush.exchange(0);
    return true;
}

void zulRenderCommandList::RequestFlushAndWait()
{
    m_pendingFlush.exchange(1);
    i64 start = zulPlatform::cTimer->GetMS();
    for (;;)
    {
        i32 expected = 1;
        // Fails, and so returns, once ServeFlush has put the flag back to 0.
        if (!m_pendingFlush.compare_exchange_strong(expected, 1))
            return;
        // Going on to record while the main thread may run this very list
        // would break the single-producer rule, so a late main thread is
        // only reported, and waited for.
        if (zulPlatform::cTimer->GetMS() - start >= FLUSH_WARNING_MS)
        {
            zulPlatform::cApp->Warning(
                "zulRenderCommandList::FlushCommands: Hanged for 5 seconds waiting on the main thread\n");
            // Restarting the clock spaces the warnings 5 seconds apart instead of one per turn of
            // the loop.
            start = zulPlatform::cTimer->GetMS();
        }
        zulPlatform::cTimer->Sleep(1);
    }
}

void zulBind::RenderCommandList()
{
    Cvar_Register({&r_gameThreadRenderCommands});
}
