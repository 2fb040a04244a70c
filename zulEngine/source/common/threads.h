// Thread services: every thread, lock, semaphore, event and condition variable
// of the engine is made through zulPlatform::cThread, so the rest of the engine
// has no OS calls of its own. The portable body (zulPlatformThreadGeneric, over
// the standard library) is live on Linux; a Win32 body derives from it and
// replaces the synchronisation objects, priorities and affinity.
//
// Handles are opaque; the caller owns each from New... to Delete... (threads
// from CreateThread to Join, or to their own end after Release).
//
// Usage:
//   zulThreadHandle t = zulPlatform::cThread->CreateThread("game_thread", this, &Body, 0x40000);
//   ...
//   zulPlatform::cThread->Join(t, &result);
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulThread_s;
struct zulMutex_s;
struct zulSemaphore_s;
struct zulEvent_s;
struct zulCondVar_s;
typedef zulThread_s* zulThreadHandle;
typedef zulMutex_s* zulMutexHandle;
typedef zulSemaphore_s* zulSemaphoreHandle;
typedef zulEvent_s* zulEventHandle;
typedef zulCondVar_s* zulCondVarHandle;

typedef int (*zulThreadFunc)(void* data);

// Processor masks for the engine's thread roles.
class zulPlatformThreadAffinity
{
public:
    virtual ~zulPlatformThreadAffinity() {}
    virtual u64 GetGameThreadMask() = 0;
    virtual u64 GetAudioThreadMask() = 0;
    virtual u64 GetJobThreadMask() = 0;
    virtual u64 GetOtherThreadMask() = 0;
};

// Every processor for every role.
class zulPlatformThreadAffinityGeneric : public zulPlatformThreadAffinity
{
public:
    u64 GetGameThreadMask() override { return ~0ull; }
    u64 GetAudioThreadMask() override { return ~0ull; }
    u64 GetJobThreadMask() override { return ~0ull; }
    u64 GetOtherThreadMask() override { return ~0ull; }
};

// Wait time meaning "no limit".
constexpr int ZUL_WAIT_INFINITE = -1;

class zulPlatformThread
{
public:
    virtual ~zulPlatformThread() {}

    // Makes the calling thread the main thread; returns its id.
    virtual u32 InitMainThread() = 0;
    virtual bool IsInMainThread() = 0;
    virtual bool IsCurrentThread(zulThreadHandle thread) = 0;
    // Null when the thread cannot be started. The stack size is a request
    // that a body may not be able to honour.
    virtual zulThreadHandle CreateThread(const char* name, void* data, zulThreadFunc func, u32 stackSize) = 0;
    // Null for a null thread.
    virtual const char* GetThreadName(zulThreadHandle thread) = 0;
    // 0 lowest, 1 normal, 2 highest; other values change nothing.
    virtual bool SetPriority(zulThreadHandle thread, int priority) = 0;
    // Waits for the end, stores the thread function's result, frees the thread.
    // Never on a released thread, never on itself.
    virtual void Join(zulThreadHandle thread, int* result = nullptr) = 0;
    // The thread frees itself when its function returns; true when it was running.
    virtual bool Release(zulThreadHandle thread) = 0;
    virtual void SetAffinity(zulThreadHandle thread, u64 mask) = 0;
    virtual void Yield() = 0;

    // Recursive: the owner may lock again. Lock with tryOnly: 0 taken, 1 busy.
    // -1 for a null mutex.
    virtual zulMutexHandle NewMutex() = 0;
    virtual int LockMutex(zulMutexHandle mutex, bool tryOnly = false) = 0;
    virtual int UnlockMutex(zulMutexHandle mutex) = 0;
    virtual void DeleteMutex(zulMutexHandle mutex) = 0;

    virtual zulSemaphoreHandle NewSemaphore(int initialCount, int maximumCount) = 0;
    virtual void DeleteSemaphore(zulSemaphoreHandle semaphore) = 0;
    // Adds count when the total stays within the maximum (else false); each
    // added count can satisfy one waiter.
    virtual bool ReleaseSemaphore(zulSemaphoreHandle semaphore, int count) = 0;
    virtual bool TryWaitSemaphore(zulSemaphoreHandle semaphore) = 0;
    // True when a count was taken within ms (ZUL_WAIT_INFINITE: no limit).
    virtual bool WaitSemaphoreTimed(zulSemaphoreHandle semaphore, int ms) = 0;

    // Created not signalled. A manual-reset event stays signalled until reset
    // and wakes every waiter; an auto-reset one lets exactly one wait through.
    virtual zulEventHandle NewEvent(bool manualReset) = 0;
    virtual void DeleteEvent(zulEventHandle event) = 0;
    virtual void SetEvent(zulEventHandle event) = 0;
    virtual void ResetEvent(zulEventHandle event) = 0;
    virtual bool WaitEvent(zulEventHandle event, int ms) = 0;

    // Signal/Broadcast: 0, -1 for null. Wait: 1 woken, 0 time-out, -1 null.
    // The caller holds the mutex (once) around WaitCondVar.
    virtual zulCondVarHandle NewCondVar() = 0;
    virtual void DeleteCondVar(zulCondVarHandle condVar) = 0;
    virtual int SignalCondVar(zulCondVarHandle condVar) = 0;
    virtual int BroadcastCondVar(zulCondVarHandle condVar) = 0;
    virtual int WaitCondVar(zulCondVarHandle condVar, zulMutexHandle mutex, int ms) = 0;

    virtual zulPlatformThreadAffinity* GetAffinity() = 0;
};

namespace zulPlatform
{
extern zulPlatformThread* cThread;
}

// Holds a thread-services mutex for a scope.
class zulScopedLock
{
public:
    explicit zulScopedLock(zulMutexHandle mutex) : m_mutex(mutex)
    {
        zulPlatform::cThread->LockMutex(m_mutex);
    }
    ~zulScopedLock() { zulPlatform::cThread->UnlockMutex(m_mutex); }
    zulScopedLock(const zulScopedLock&) = delete;
    zulScopedLock& operator=(const zulScopedLock&) = delete;

private:
    zulMutexHandle m_mutex;
};
