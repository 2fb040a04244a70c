// Work threads, futures and one-shot asynchronous calls.
//
// zulWorkThread: a named thread that sleeps until Signal, runs one pass of its
// virtual Run and reports itself idle again; Wait blocks until it is idle.
// Derive from it and override Run (the game thread and the save thread do).
//
// zulFuture<T>: the result of work done on another thread; Get blocks until
// the value is there. zulAsync runs a callable once on its own short-lived
// thread ("async_anonymous") and completes a zulFuture<bool> with its result.
// A future must be complete before it is destroyed.
//
// Usage:
//   class cMyThread : public zulWorkThread { int Run() override { ...; return 0; } };
//   cMyThread t; t.Start("my_thread", 0x20000); t.Signal(); t.Wait();
//
//   zulFuture<bool> f = zulAsync(&OpenFile, name, reader);
//   bool ok = f.Get();
#pragma once
#include <atomic>
#include <tuple>
#include <utility>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/threads.h"

class zulWorkThread
{
public:
    zulWorkThread();
    virtual ~zulWorkThread();
    zulWorkThread(const zulWorkThread&) = delete;
    zulWorkThread& operator=(const zulWorkThread&) = delete;

    // One unit of work, run on the thread once per Signal.
    virtual int Run() { return 0; }

    // Starts the thread and returns once it waits for work, so a Signal right
    // after Start is never lost. A thread that existed is joined first.
    bool Start(const char* name, u32 stackSize);
    void Signal();
    // Blocks until the thread is idle (waiting for work, or ended).
    void Wait();
    void Stop();

    bool IsRunning() const { return m_bRunning; }
    bool HasFailed() const { return m_bFailed; }
    const zulStr& GetName() const { return m_name; }
    zulEventHandle GetIdleEvent() const { return m_hIdleEvent; }

    static int ThreadMain(void* data);

protected:
    zulStr m_name;
    zulThreadHandle m_hThread = nullptr;
    zulMutexHandle m_hMutex = nullptr;
    zulEventHandle m_hIdleEvent = nullptr;
    zulEventHandle m_hWorkEvent = nullptr;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bFailed{false};
    bool m_bQuit = false;
    bool m_bWorkPending = false;

private:
    // Stops and joins the thread, then frees the handles.
    void Close();
};

// Shared state between the thread that completes a future and its readers.
template <class T> class zulFutureState
{
public:
    zulFutureState() : m_hEvent(zulPlatform::cThread->NewEvent(true)) {}
    ~zulFutureState() { zulPlatform::cThread->DeleteEvent(m_hEvent); }
    zulFutureState(const zulFutureState&) = delete;
    zulFutureState& operator=(const zulFutureState&) = delete;

    bool IsComplete() const { return m_bComplete.load(std::memory_order_acquire); }
    // The flag is set before the event so a woken reader always sees it.
    void Complete(const T& value)
    {
        zulAssert(!IsComplete());
        m_value = value;
        m_bComplete.store(true, std::memory_order_release);
        zulPlatform::cThread->SetEvent(m_hEvent);
    }
    const T& Get()
    {
        while (!IsComplete())
            zulPlatform::cThread->WaitEvent(m_hEvent, ZUL_WAIT_INFINITE);
        return m_value;
    }

private:
    zulEventHandle m_hEvent;
    std::atomic<bool> m_bComplete{false};
    T m_value{};
};

template <class T> class zulFuture
{
public:
    zulFuture() = default;
    explicit zulFuture(const zulSharedPtr<zulFutureState<T>>& state) : m_pState(state) {}
    zulFuture(const zulFuture&) = default;
    zulFuture(zulFuture&&) noexcept = default;
    zulFuture& operator=(const zulFuture& o)
    {
        CheckComplete();
        m_pState = o.m_pState;
        return *this;
    }
    zulFuture& operator=(zulFuture&& o)
    {
        CheckComplete();
        m_pState = std::move(o.m_pState);
        return *this;
    }
    ~zulFuture() { CheckComplete(); }

    T Get()
    {
        zulAssert(m_pState.IsValid());
        return m_pState->Get();
    }
    bool IsValid() const { return m_pState.IsValid(); }
    bool IsComplete() const { return m_pState.IsValid() && m_pState->IsComplete(); }

private:
    void CheckComplete()
    {
        if (m_pState.IsValid())
            zulAssert(m_pState->IsComplete());
    }

    zulSharedPtr<zulFutureState<T>> m_pState;
};

namespace zulAsyncDetail
{
constexpr u32 kStackSize = 81920;

struct TaskBase
{
    virtual ~TaskBase() {}
    virtual bool Call() = 0;
    zulSharedPtr<zulFutureState<bool>> result;
    zulSharedPtr<zulFutureState<void*>> handle;
};

template <class F, class... Args> struct Task : TaskBase
{
    Task(F f, Args... args) : func(std::move(f)), args(std::move(args)...) {}
    bool Call() override { return bool(std::apply(func, args)); }
    F func;
    std::tuple<Args...> args;
};

// Starts the thread for a prepared task; the task is freed by the thread.
void Launch(TaskBase* task);
} // namespace zulAsyncDetail

// Runs func(args...) once on a new "async_anonymous" thread; the future
// receives its result converted to bool. The arguments are copied.
template <class F, class... Args> zulFuture<bool> zulAsync(F func, Args... args)
{
    auto* task = new zulAsyncDetail::Task<F, Args...>(std::move(func), std::move(args)...);
    task->result = zulSharedPtr<zulFutureState<bool>>(new zulFutureState<bool>);
    task->handle = zulSharedPtr<zulFutureState<void*>>(new zulFutureState<void*>);
    zulFuture<bool> future(task->result);
    zulAsyncDetail::Launch(task);
    return future;
}
