// The portable thread services over the standard library: std::thread for
// threads, a recursive mutex, and mutex + condition variable for semaphores,
// events and condition variables. Live on Linux; the Win32 body derives from
// it and keeps the thread creation, naming and join parts.
#pragma once
#include "zulEngine/source/common/threads.h"

class zulPlatformThreadGeneric : public zulPlatformThread
{
public:
    constexpr zulPlatformThreadGeneric() {}

    u32 InitMainThread() override;
    bool IsInMainThread() override;
    bool IsCurrentThread(zulThreadHandle thread) override;
    zulThreadHandle CreateThread(const char* name, void* data, zulThreadFunc func, u32 stackSize) override;
    const char* GetThreadName(zulThreadHandle thread) override;
    bool SetPriority(zulThreadHandle thread, int priority) override;
    void Join(zulThreadHandle thread, int* result = nullptr) override;
    bool Release(zulThreadHandle thread) override;
    // Whether the thread's function has returned, without waiting or freeing
    // anything: for a test that must see a thread end before it releases or
    // joins it. Never on a released thread.
    static bool HasEnded(zulThreadHandle thread);
    void SetAffinity(zulThreadHandle thread, u64 mask) override;
    void Yield() override;

    zulMutexHandle NewMutex() override;
    int LockMutex(zulMutexHandle mutex, bool tryOnly = false) override;
    int UnlockMutex(zulMutexHandle mutex) override;
    void DeleteMutex(zulMutexHandle mutex) override;

    zulSemaphoreHandle NewSemaphore(int initialCount, int maximumCount) override;
    void DeleteSemaphore(zulSemaphoreHandle semaphore) override;
    bool ReleaseSemaphore(zulSemaphoreHandle semaphore, int count) override;
    bool TryWaitSemaphore(zulSemaphoreHandle semaphore) override;
    bool WaitSemaphoreTimed(zulSemaphoreHandle semaphore, int ms) override;

    zulEventHandle NewEvent(bool manualReset) override;
    void DeleteEvent(zulEventHandle event) override;
    void SetEvent(zulEventHandle event) override;
    void ResetEvent(zulEventHandle event) override;
    bool WaitEvent(zulEventHandle event, int ms) override;

    zulCondVarHandle NewCondVar() override;
    void DeleteCondVar(zulCondVarHandle condVar) override;
    int SignalCondVar(zulCondVarHandle condVar) override;
    int BroadcastCondVar(zulCondVarHandle condVar) override;
    int WaitCondVar(zulCondVarHandle condVar, zulMutexHandle mutex, int ms) override;

    zulPlatformThreadAffinity* GetAffinity() override;

    // The calling thread's id: small, unique for the process, never 0.
    static u32 CurrentThreadId();

protected:
    u32 m_mainThreadId = 0;
};
