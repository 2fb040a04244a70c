/*
 * Builds threads, mutexes, semaphores, events and condition variables on the standard library,
 * each behind a heap record that its handle points to. A thread record is freed by Join, or by the
 * thread itself once Release has succeeded; an atomic state settles which. Semaphores and events
 * keep their counters under their own mutex and sleep on a condition variable until a predicate
 * over those counters holds. Thread ids come from one process-wide counter.
 */
#include "zulEngine/source/platform/generic/threadsGeneric.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "zulEngine/source/common/zassert.h"

namespace
{
// Ownership of a thread record. Both sides leave STATE_RUNNING by compare-exchange, so exactly one
// wins: if the thread finishes first, the record waits for Join; if Release comes first, the
// thread frees it.
enum : int
{
    STATE_RUNNING = 0,
    STATE_RELEASED = 1,
    STATE_FINISHED = 2,
    STATE_RELEASED_FINISHED = 3
};

std::atomic<u32> s_nextThreadId{1};

zulPlatformThreadAffinityGeneric s_affinity;
} // namespace

// Thread record, one per created thread.
struct zulThread_s
{
    // Set by the thread itself before its function runs, so IsCurrentThread is
    // right from the first instruction of the function.
    std::atomic<u32> id{0};
    std::thread* thread = nullptr;
    // Stays -1 until the thread's function returns.
    int result = -1;
    std::atomic<int> state{STATE_RUNNING};
    std::string name;
    void* data = nullptr;
    zulThreadFunc func = nullptr;
};

struct zulMutex_s
{
    std::recursive_mutex mutex;
};

// The count stays within maximum on release and never drops below zero on a wait, since both are
// checked under the mutex.
struct zulSemaphore_s
{
    int count = 0;
    int maximum = 0;
    std::mutex mutex;
    std::condition_variable cond;
};

// For an auto-reset event, signalled stores a set that found no spare waiter, while pendingWakes
// counts sets already promised to sleeping ones. Both are guarded by the mutex.
struct zulEvent_s
{
    std::mutex mutex;
    std::condition_variable cond;
    int waiters = 0;
    // Wake-ups handed to auto-reset waiters that have not yet taken them.
    int pendingWakes = 0;
    bool manualReset = false;
    bool signalled = false;
};

struct zulCondVar_s
{
    std::condition_variable_any cond;
};

// The std::thread must be joined, detached or null by now, because destroying a joinable one
// terminates the process.
static void DeleteRecord(zulThread_s* record)
{
    delete record->thread;
    delete record;
}

static void Trampoline(zulThread_s* record)
{
    record->id.store(zulPlatformThreadGeneric::CurrentThreadId());
    record->result = record->func(record->data);
    int expected = STATE_RUNNING;
    // On failure the exchange loads the actual state into expected, which is how an earlier
    // Release is recognised. After a successful exchange the record belongs to the joiner and must
    // not be touched here.
    if (!record->state.compare_exchange_strong(expected, STATE_FINISHED) && expected == STATE_RELEASED)
    {
        record->state.store(STATE_RELEASED_FINISHED);
        // Release comes after CreateThread returned, so the thread object is
        // stored by now.
        record->thread->detach();
        DeleteRecord(record);
    }
}

u32 zulPlatformThreadGeneric::CurrentThreadId()
{
    // Drawn on a thread's first call and kept for its life: the first caller gets 1, the next new
    // thread 2.
    thread_local u32 id = s_nextThreadId.fetch_add(1);
    return id;
}

u32 zulPlatformThreadGeneric::InitMainThread()
{
    // Must run on the main thread, as it records the caller. Until then the stored id is 0, which
    // matches no thread.
    m_mainThreadId = CurrentThreadId();
    return m_mainThreadId;
}

bool zulPlatformThreadGeneric::IsInMainThread()
{
    return CurrentThreadId() == m_mainThreadId;
}

bool zulPlatformThreadGeneric::IsCurrentThread(zulThreadHandle thread)
{
    zulAssert(thread);
    if (!thread)
        return false;
    // A thread that has not yet stored its id still shows 0, so the comparison is false rather
    // than wrong.
    return thread->id.load() == CurrentThreadId();
}

zulThreadHandle zulPlatformThreadGeneric::CreateThread(const char* name, void* data, zulThreadFunc func,
                                                       u32 stackSize)
{
    zulThread_s* record = nullptr;
    try
    {
        record = new zulThread_s;
        record->name = name ? name : "";
        record->data = data;
        record->func = func;
        record->thread = new std::thread(Trampoline, record);
    }
    catch (...)
    {
        // If std::thread's constructor threw, no thread runs and record->thread is still null, so
        // the record can be freed here.
        if (record)
            DeleteRecord(record);
        return nullptr;
    }
    return record;
}

const char* zulPlatformThreadGeneric::GetThreadName(zulThreadHandle thread)
{
    return thread ? thread->name.c_str() : nullptr;
}

bool zulPlatformThreadGeneric::SetPriority(zulThreadHandle thread, int priority)
{
    return false;
}

void zulPlatformThreadGeneric::Join(zulThreadHandle thread, int* result)
{
    if (!thread)
        return;
    if (thread->thread && thread->thread->joinable())
        thread->thread->join();
    // Read only after the join, which guarantees that the thread's write to result is visible. The
    // handle is dead once Join returns, and must not come here after a successful Release.
    if (result)
        *result = thread->result;
    DeleteRecord(thread);
}

bool zulPlatformThreadGeneric::Release(zulThreadHandle thread)
{
    if (!thread)
        return false;
    int expected = STATE_RUNNING;
    // True hands the record to the thread, which may free it at any moment, so the handle must not
    // be used again. False for a thread that has already finished leaves the record with the
    // caller, who still has to Join it.
    return thread->state.compare_exchange_strong(expected, STATE_RELEASED);
}

bool zulPlatformThreadGeneric::HasEnded(zulThreadHandle thread)
{
    return thread && thread->state.load() == STATE_FINISHED;
}

void zulPlatformThreadGeneric::SetAffinity(zulThreadHandle thread, u64 mask) {}

void zulPlatformThreadGeneric::Yield()
{
    std::this_thread::yield();
}

zulMutexHandle zulPlatformThreadGeneric::NewMutex()
{
    return new zulMutex_s;
}

// Returns 0 when locked, 1 when tryOnly finds another thread holding it, and -1 for a null handle.
// The mutex is recursive, so each successful lock needs its own unlock.
int zulPlatformThreadGeneric::LockMutex(zulMutexHandle mutex, bool tryOnly)
{
    if (!mutex)
        return -1;
    if (tryOnly)
        return mutex->mutex.try_lock() ? 0 : 1;
    mutex->mutex.lock();
    return 0;
}

int zulPlatformThreadGeneric::UnlockMutex(zulMutexHandle mutex)
{
    if (!mutex)
        return -1;
    mutex->mutex.unlock();
    return 0;
}

void zulPlatformThreadGeneric::DeleteMutex(zulMutexHandle mutex)
{
    delete mutex;
}

zulSemaphoreHandle zulPlatformThreadGeneric::NewSemaphore(int initialCount, int maximumCount)
{
    zulSemaphore_s* s = new zulSemaphore_s;
    s->count = initialCount;
    s->maximum = maximumCount;
    return s;
}

void zulPlatformThreadGeneric::DeleteSemaphore(zulSemaphoreHandle semaphore)
{
    delete semaphore;
}

bool zulPlatformThreadGeneric::ReleaseSemaphore(zulSemaphoreHandle semaphore, int count)
{
    if (!semaphore || count <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(semaphore->mutex);
        // All or nothing: with count 3 and maximum 4, releasing 2 fails and the count stays 3.
        if (semaphore->count + count > semaphore->maximum)
            return false;
        semaphore->count += count;
    }
    // Every added count may release a waiter; waking only one would leave the
    // others asleep with counts available.
    if (count == 1)
        semaphore->cond.notify_one();
    else
        semaphore->cond.notify_all();
    return true;
}

bool zulPlatformThreadGeneric::TryWaitSemaphore(zulSemaphoreHandle semaphore)
{
    if (!semaphore)
        return false;
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    if (semaphore->count <= 0)
        return false;
    --semaphore->count;
    return true;
}

bool zulPlatformThreadGeneric::WaitSemaphoreTimed(zulSemaphoreHandle semaphore, int ms)
{
    if (!semaphore)
        return false;
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    auto ready = [semaphore] { return semaphore->count > 0; };
    // Negative ms waits without limit; 0 tests the count and returns at once. Either way the lock
    // is held again afterwards, so the count seen by the predicate is still there to take.
    if (ms < 0)
        semaphore->cond.wait(lock, ready);
    else if (!semaphore->cond.wait_for(lock, std::chrono::milliseconds(ms), ready))
        return false;
    --semaphore->count;
    return true;
}

zulEventHandle zulPlatformThreadGeneric::NewEvent(bool manualReset)
{
    zulEvent_s* e = new zulEvent_s;
    e->manualReset = manualReset;
    return e;
}

void zulPlatformThreadGeneric::DeleteEvent(zulEventHandle event)
{
    delete event;
}

// A manual-reset event stays signalled and wakes everyone. An auto-reset one lets a single wait
// through per handed wake: with two sleepers, two sets make pendingWakes 2, and a third finds no
// spare waiter and sets signalled. Further sets then merge into that one flag.
void zulPlatformThreadGeneric::SetEvent(zulEventHandle event)
{
    // A null handle has no mutex to lock.
    std::mutex* const m_pMutex = event ? &event->mutex : nullptr;
    zulAssert(m_pMutex);
    if (!m_pMutex)
        return;
    std::lock_guard<std::mutex> lock(event->mutex);
    if (event->manualReset)
    {
        event->signalled = true;
        event->cond.notify_all();
    }
    else if (event->waiters > event->pendingWakes)
    {
        // Hand the wake to exactly one waiter; spurious wake-ups cannot steal
        // it because a waiter only leaves by taking a pending wake.
        ++event->pendingWakes;
        event->cond.notify_one();
    }
    else
    {
        event->signalled = true;
    }
}

void zulPlatformThreadGeneric::ResetEvent(zulEventHandle event)
{
    std::mutex* const m_pMutex = event ? &event->mutex : nullptr;
    zulAssert(m_pMutex);
    if (!m_pMutex)
        return;
    std::lock_guard<std::mutex> lock(event->mutex);
    // Wakes already handed out in pendingWakes are kept, so those waiters still get through.
    event->signalled = false;
}

bool zulPlatformThreadGeneric::WaitEvent(zulEventHandle event, int ms)
{
    std::mutex* const m_pMutex = event ? &event->mutex : nullptr;
    zulAssert(m_pMutex);
    if (!m_pMutex)
        return false;
    std::unique_lock<std::mutex> lock(event->mutex);
    if (event->signalled)
    {
        if (!event->manualReset)
            event->signalled = false;
        return true;
    }
    // A poll leaves before it is counted in waiters; otherwise SetEvent could hand a wake to a
    // thread that will not sleep.
    if (ms == 0)
        return false;

    ++event->waiters;
    bool woken;
    if (event->manualReset)
    {
        auto ready = [event] { return event->signalled; };
        if (ms < 0)
        {
            event->cond.wait(lock, ready);
            woken = true;
        }
        else
        {
            woken = event->cond.wait_for(lock, std::chrono::milliseconds(ms), ready);
        }
    }
    else
    {
        // An auto-reset event can also become signalled while we wait (SetEvent
        // saw no spare waiter); take that as our wake too.
        auto ready = [event] { return event->pendingWakes > 0 || event->signalled; };
        if (ms < 0)
        {
            event->cond.wait(lock, ready);
            woken = true;
        }
        else
        {
            woken = event->cond.wait_for(lock, std::chrono::milliseconds(ms), ready);
        }
        // The predicate is checked once more at the timeout, so a wake handed over at the last
        // moment is taken here, not lost. A pending wake is used before signalled, which leaves
        // the stored signal for a later wait.
        if (woken)
        {
            if (event->pendingWakes > 0)
                --event->pendingWakes;
            else
                event->signalled = false;
        }
    }
    --event->waiters;
    return woken;
}

zulCondVarHandle zulPlatformThreadGeneric::NewCondVar()
{
    return new zulCondVar_s;
}

void zulPlatformThreadGeneric::DeleteCondVar(zulCondVarHandle condVar)
{
    delete condVar;
}

int zulPlatformThreadGeneric::SignalCondVar(zulCondVarHandle condVar)
{
    if (!condVar)
        return -1;
    condVar->cond.notify_one();
    return 0;
}

int zulPlatformThreadGeneric::BroadcastCondVar(zulCondVarHandle condVar)
{
    if (!condVar)
        return -1;
    condVar->cond.notify_all();
    return 0;
}

// Returns 1 when woken, 0 on timeout and -1 for a null handle. The caller must hold the mutex
// exactly once: waiting unlocks one level, so a deeper recursive lock would keep the signalling
// thread out. No predicate is used, so 1 may be a spurious wake and callers must recheck their
// condition.
int zulPlatformThreadGeneric::WaitCondVar(zulCondVarHandle condVar, zulMutexHandle mutex, int ms)
{
    if (!condVar || !mutex)
        return -1;
    if (ms < 0)
    {
        condVar->cond.wait(mutex->mutex);
        return 1;
    }
    return condVar->cond.wait_for(mutex->mutex, std::chrono::milliseconds(ms)) == std::cv_status::timeout ? 0
                                                                                                          : 1;
}

zulPlatformThreadAffinity* zulPlatformThreadGeneric::GetAffinity()
{
    return &s_affinity;
}
