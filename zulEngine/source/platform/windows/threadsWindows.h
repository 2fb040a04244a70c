// The live thread services on Windows: thread creation, names and joins stay
// with the portable body; mutexes are critical sections, semaphores and events
// are kernel objects, condition variables sleep on the critical section, and
// priority and affinity go to the thread's Win32 handle.
#pragma once
#include "zulEngine/source/platform/generic/threadsGeneric.h"

class zulPlatformThreadWindows : public zulPlatformThreadGeneric
{
public:
    constexpr zulPlatformThreadWindows() {}

    zulThreadHandle CreateThread(const char* name, void* data, zulThreadFunc func, u32 stackSize) override;
    bool SetPriority(zulThreadHandle thread, int priority) override;
    void Join(zulThreadHandle thread, int* result = nullptr) override;
    bool Release(zulThreadHandle thread) override;
    void SetAffinity(zulThreadHandle thread, u64 mask) override;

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

    // The Win32 handle of a thread made by CreateThread; null when unknown.
    static void* GetNativeHandle(zulThreadHandle thread);
};

// Confines the engine's threads to one NUMA node (win_numanode), computed on
// the first request.
class zulPlatformThreadAffinityWindows : public zulPlatformThreadAffinity
{
public:
    u64 GetGameThreadMask() override { return GetMask(); }
    u64 GetAudioThreadMask() override { return GetMask(); }
    u64 GetJobThreadMask() override { return GetMask(); }
    u64 GetOtherThreadMask() override { return GetMask(); }

private:
    u64 GetMask();

    u64 m_mask = ~0ull;
    bool m_computed = false;
};
