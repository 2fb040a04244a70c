/*
 * Runs work on other threads in two ways: a long-lived worker that repeats Run on request, and a
 * one-shot call whose result lands in a future. Once the worker runs, its mutex guards
 * m_bWorkPending and m_bQuit. Signal and Stop set the work event, and ThreadMain answers with the
 * idle event that Start and Wait block on. For one-shot calls, Launch hands the task to AsyncMain,
 * which completes the result and then frees the task.
 */
#include "zulEngine/source/common/async.h"

namespace
{
zulPlatformThread* T()
{
    return zulPlatform::cThread;
}
} // namespace

zulWorkThread::zulWorkThread() {}

zulWorkThread::~zulWorkThread()
{
    Close();
}

void zulWorkThread::Close()
{
    if (m_hThread)
    {
        // A live thread would never end on its own; joining it unstopped hangs.
        Stop();
        T()->Join(m_hThread);
        m_hThread = nullptr;
    }
    // The mutex and events go after the join, since ThreadMain uses them up to its last steps.
    if (m_hMutex)
        T()->DeleteMutex(m_hMutex);
    if (m_hIdleEvent)
        T()->DeleteEvent(m_hIdleEvent);
    if (m_hWorkEvent)
        T()->DeleteEvent(m_hWorkEvent);
    m_hMutex = nullptr;
    m_hIdleEvent = m_hWorkEvent = nullptr;
}

bool zulWorkThread::Start(const char* name, u32 stackSize)
{
    Close();
    m_name = name ? name : "";
    m_hMutex = T()->NewMutex();
    m_hIdleEvent = T()->NewEvent(true);
    m_hWorkEvent = T()->NewEvent(false);
    m_bFailed = false;
    m_bWorkPending = false;
    m_bQuit = false;
    // Set before the thread exists, because ThreadMain clears it at its end and a later store here
    // could undo that.
    m_bRunning = true;
    m_hThread = T()->CreateThread(m_name.CStr(), this, &zulWorkThread::ThreadMain, stackSize);
    if (!m_hThread)
    {
        m_bRunning = false;
        return false;
    }
    T()->SetPriority(m_hThread, 1);
    T()->WaitEvent(m_hIdleEvent, ZUL_WAIT_INFINITE);
    return true;
}

void zulWorkThread::Signal()
{
    zulScopedLock lock(m_hMutex);
    // A flag, not a count: two Signals before the thread takes it give one Run, while one made
    // during Run gives another.
    m_bWorkPending = true;
    T()->ResetEvent(m_hIdleEvent);
    T()->SetEvent(m_hWorkEvent);
}

void zulWorkThread::Wait()
{
    if (m_hIdleEvent)
        T()->WaitEvent(m_hIdleEvent, ZUL_WAIT_INFINITE);
}

void zulWorkThread::Stop()
{
    if (!m_bRunning || !m_hMutex)
        return;
    {
        zulScopedLock lock(m_hMutex);
        if (m_bQuit)
            return;
        // The pending flag gets ThreadMain past its idle branch to read m_bQuit; it then leaves
        // without calling Run, even if a Signal was still waiting.
        m_bWorkPending = true;
        T()->ResetEvent(m_hIdleEvent);
        m_bQuit = true;
        T()->SetEvent(m_hWorkEvent);
    }
    Wait();
}

int zulWorkThread::ThreadMain(void* data)
{
    zulWorkThread* self = static_cast<zulWorkThread*>(data);
    int result = 0;
    for (;;)
    {
        T()->LockMutex(self->m_hMutex);
        if (!self->m_bWorkPending)
        {
            T()->SetEvent(self->m_hIdleEvent);
            T()->UnlockMutex(self->m_hMutex);
            T()->WaitEvent(self->m_hWorkEvent, ZUL_WAIT_INFINITE);
            continue;
        }
        self->m_bWorkPending = false;
        T()->ResetEvent(self->m_hWorkEvent);
        // Read under the mutex: Stop writes it there.
        const bool quit = self->m_bQuit;
        T()->UnlockMutex(self->m_hMutex);
        if (quit)
            break;
        try
        {
            result = self->Run();
        }
        catch (...)
        {
            zulScopedLock lock(self->m_hMutex);
            self->m_bFailed = true;
            self->m_bWorkPending = false;
            // Makes a later Stop return early instead of resetting the idle event of a thread that
            // is ending.
            self->m_bQuit = true;
            T()->ResetEvent(self->m_hWorkEvent);
            break;
        }
        T()->Yield();
    }
    // Not running before idle: whoever wakes on the idle event sees the end.
    self->m_bRunning = false;
    T()->SetEvent(self->m_hIdleEvent);
    return result;
}

namespace zulAsyncDetail
{
namespace
{
int AsyncMain(void* data)
{
    zulAssert(data);
    TaskBase* task = static_cast<TaskBase*>(data);
    task->result->Complete(task->Call());
    // The handle is published after CreateThread returns; release only then.
    void* handle = task->handle->Get();
    T()->Release(static_cast<zulThreadHandle>(handle));
    delete task;
    return 0;
}
} // namespace

void Launch(TaskBase* task)
{
    // Keeps the state alive to the end of Complete below: once its flag is set, the new thread may
    // pass Get and delete the task before Complete has set the event.
    zulSharedPtr<zulFutureState<void*>> handleState = task->handle;
    zulThreadHandle thread = T()->CreateThread("async_anonymous", task, &AsyncMain, kStackSize);
    if (!thread)
    {
        // No thread to be had: do the work here so the future still completes.
        task->result->Complete(task->Call());
        delete task;
        return;
    }
    handleState->Complete(thread);
}
} // namespace zulAsyncDetail
