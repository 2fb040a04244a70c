// Render command lists: the hand-off of GPU work from the game thread, which
// records, to the main thread, which alone talks to the RHI. A recording site
// wraps its work in a lambda; the lambda is placed in the current frame's
// 64 MiB frame memory as a command and linked to the end of the list. The
// main thread swaps the two frames once per engine frame and executes the
// frame the game thread finished, so recording of frame N+1 overlaps the
// execution of frame N. With r_gameThreadRenderCommands off, or on the main
// thread, or while the application shuts down, the work runs at once.
//
// Usage:
//   zul::cRenderCommands->Enqueue([tex, w, h] { tex->Resize(w, h); });   // record or run now
//   zul::cRenderCommands->FlushCommands();   // make the recorded work run now
//
// Single producer (the recording thread) and single consumer (the main
// thread); appends take no lock.
#pragma once
#include <atomic>
#include <new>
#include <utility>

#include "zulEngine/source/common/ztypes.h"

class zulRenderCommandBase
{
public:
    zulRenderCommandBase() = default;
    zulRenderCommandBase(const zulRenderCommandBase&) = delete;
    zulRenderCommandBase& operator=(const zulRenderCommandBase&) = delete;
    // Run without freeing: the memory belongs to the frame block.
    virtual ~zulRenderCommandBase() {}
    virtual void Execute() = 0;

    zulRenderCommandBase* next = nullptr;
};

// The one command class: the lambda lives right after the base fields; the
// destructor releases what it captured.
template <class F> class zulRenderCommand final : public zulRenderCommandBase
{
public:
    explicit zulRenderCommand(F&& work) : m_work(std::move(work)) {}
    explicit zulRenderCommand(const F& work) : m_work(work) {}
    void Execute() override { m_work(); }

private:
    F m_work;
};

class zulRenderCommandList
{
public:
    static constexpr u32 FRAME_MEMORY_SIZE = 0x4000000; // 64 MiB per frame
    static constexpr u32 ALLOCATION_ALIGN = 128;
    static constexpr i64 FLUSH_WARNING_MS = 5000;

    struct Frame
    {
        std::atomic<u32> used{0};
        u8* block = nullptr;
        zulRenderCommandBase* head = nullptr;
        zulRenderCommandBase* tail = nullptr;
    };

    zulRenderCommandList() = default;
    ~zulRenderCommandList();
    zulRenderCommandList(const zulRenderCommandList&) = delete;
    zulRenderCommandList& operator=(const zulRenderCommandList&) = delete;

    // Renderer start: frame memory (once), enabled from the cvar, one Swap so
    // that recording starts in frame 1.
    void Init();

    // size rounded up to 128 bytes; fatal past the 64 MiB of the frame.
    void* AllocateFromFrameData(u64 size);
    // Ends a frame: the other frame becomes current and is emptied. Its
    // commands must all have run.
    void Swap();
    // Runs and destroys the commands of one frame in order, then empties it.
    void Execute(int frameIndex);
    // Off the game thread: runs the current frame at once. On the game
    // thread: asks the main thread to run it and waits for that.
    void FlushCommands();

    // Renderer restart: the commands of both frames are dropped unexecuted;
    // their destructors still run so captured references are released.
    void DiscardAll();
    // How many times DiscardAll ran: a recorder that skips work the GPU
    // already has (an unchanged upload) knows from a change that the work
    // may never have run, and that the resources may have been made anew.
    u32 GetDiscardCount() const { return m_discards.load(); }

    // Records the work as a command of the current frame when recording is
    // allowed (ShouldRecord), else runs it now.
    template <class F> void Enqueue(F&& work)
    {
        if (ShouldRecord())
            Record(std::forward<F>(work));
        else
            work();
    }
    // Records unconditionally into the current frame.
    template <class F> void Record(F&& work)
    {
        typedef zulRenderCommand<typename std::decay<F>::type> Command;
        void* memory = AllocateFromFrameData(sizeof(Command));
        Append(new (memory) Command(std::forward<F>(work)));
    }
    void Append(zulRenderCommandBase* command);

    // enabled, the caller is not the main thread, the application is not
    // shutting down.
    bool ShouldRecord() const;

    // Main-thread side of a game-thread flush: when a flush is pending, runs
    // the current frame and releases the waiting thread. True when it ran.
    bool ServeFlush();
    // Game-thread side of a flush; returns once the main thread has served it.
    void RequestFlushAndWait();

    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    // Copies r_gameThreadRenderCommands into the enabled flag.
    void RefreshEnabled();
    int GetFrameIndex() const { return m_frameIndex; }
    bool IsFlushPending() const { return m_pendingFlush.load() == 1; }
    const Frame& GetFrame(int index) const { return m_frames[index & 1]; }
    // Bytes handed out by the current frame at its last Swap (the "Render
    // Command Memory" figure).
    u32 GetLastFrameMemory() const { return m_lastFrameMemory; }

private:
    Frame m_frames[2];
    std::atomic<i32> m_pendingFlush{0};
    std::atomic<u32> m_discards{0};
    bool m_bEnabled = false;
    u8 m_frameIndex = 0;
    Frame* m_pCurrent = nullptr;
    u32 m_lastFrameMemory = 0;
};

namespace zul
{
extern zulRenderCommandList* cRenderCommands;
}
