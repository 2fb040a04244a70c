/*
 * Implements threads, mutexes, semaphores, events and condition variables on Win32, and works out
 * a processor mask for a NUMA node. Threads are started by the generic body, but through a
 * trampoline that names the thread and duplicates a real Win32 handle to it. A table under one
 * lock maps thread records to those handles; CreateThread fills it, priority and affinity calls
 * look handles up, and Join and Release take them out and close them. The synchronisation objects
 * are passed around as opaque handles that are cast back here.
 */
#include "zulEngine/source/platform/windows/threadsWindows.h"
#include "zulEngine/source/platform/bind.h"

#include "zulEngine/source/platform/windows/winHeaders.h"

#include <mutex>
#include <unordered_map>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/platform/platformBodies.h"
#include "zulEngine/source/common/platformApp.h"

static zulCvar win_allowmanualaffinitymask(
    zulCvar::kListed, "win_allowmanualaffinitymask", "0",
    "If 0, then let the OS deal with scheduling, if not then affinity mask is set by the engine",
    CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f, false);
// GetMask reads this only when it computes the mask, then keeps the result, so a later change does
// not alter a mask already computed.
static zulCvar
    win_numanode(zulCvar::kListed, "win_numanode", "0",
                 "Specifies the desired NUMA Node to use on the system to keep all threads on the same "
                 "node. -1 skips this and allows allocation on any thread.",
                 CVF_INT | CVF_ARCHIVE, 0.f, 1.f, false);

namespace
{
// Constant-initialised, so static initialisers elsewhere can already use it.
zulPlatformThreadWindows s_threads;
// Initialising this constant is what calls InitMainThread, on the thread that runs the static
// initialisers.
const u32 s_mainThreadId = s_threads.InitMainThread();
zulPlatformThreadAffinityWindows s_affinity;

// Allocated on the heap and used through its pointer, because a critical section must not be moved
// or copied once initialised.
struct WinMutex
{
    CRITICAL_SECTION cs;
};

struct WinCondVar
{
    CONDITION_VARIABLE cv;
};

WinMutex* AsMutex(zulMutexHandle m)
{
    return reinterpret_cast<WinMutex*>(m);
}
HANDLE AsHandle(void* h)
{
    return static_cast<HANDLE>(h);
}
// A negative time waits without limit, and 0 only tests the state.
DWORD WaitTime(int ms)
{
    return ms < 0 ? INFINITE : (DWORD)ms;
}

// Win32 handles of the threads made here, by record. The portable record holds
// only the standard-library thread, whose native handle is not a Win32 one.
std::mutex& HandleLock()
{
    // A function-local static is built on first use, so threads may be created from static
    // initialisers too.
    static std::mutex lock;
    return lock;
}
// Touch this only while holding HandleLock. The table owns the handles stored in it.
std::unordered_map<zulThreadHandle, HANDLE>& Handles()
{
    static std::unordered_map<zulThreadHandle, HANDLE> handles;
    return handles;
}

// Passes ownership to the caller, who must close the handle. Finding and erasing under one lock
// means two callers cannot both get the same handle. Null means no entry was there.
HANDLE TakeHandle(zulThreadHandle thread)
{
    std::lock_guard<std::mutex> lock(HandleLock());
    auto it = Handles().find(thread);
    if (it == Handles().end())
        return nullptr;
    HANDLE h = it->second;
    Handles().erase(it);
    return h;
}

// Lives on the stack of CreateThread, so the new thread may use it only until it sets ready.
struct StartInfo
{
    zulThreadFunc func;
    void* data;
    const char* name;
    HANDLE self = nullptr;
    HANDLE ready = nullptr;
};

typedef HRESULT(WINAPI* SetThreadDescriptionFn)(HANDLE, PCWSTR);

// SetThreadDescription is looked up at run time because older Windows versions lack it; the thread
// then simply stays unnamed. The static keeps the result of the single lookup.
void NameCurrentThread(const char* name)
{
    static SetThreadDescriptionFn setDescription = (SetThreadDescriptionFn)(void*)GetProcAddress(
        GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription");
    if (!setDescription || !name || !*name)
        return;
    // The 64 characters include the terminator. A longer name makes the conversion fail, and no
    // name is set.
    wchar_t wide[64];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, 64) > 0)
        setDescription(GetCurrentThread(), wide);
}

// First code to run on the new thread. It copies func and data out of info before signalling,
// since info may be gone by the time func is called.
int StartTrampoline(void* p)
{
    StartInfo* info = (StartInfo*)p;
    zulThreadFunc func = info->func;
    void* data = info->data;
    NameCurrentThread(info->name);
    // GetCurrentThread returns a pseudo handle that means whichever thread uses it, so another
    // thread needs this duplicate. If duplication fails, self stays null and the creator stores no
    // entry.
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &info->self, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    // The creator owns info and may free it as soon as this is set.
    ::SetEvent(info->ready);
    return func(data);
}
} // namespace

zulPlatformThread* zulPlatform::ThreadBody()
{
    return &s_threads;
}

// Starts the trampoline through the generic body and returns once the thread has reported its
// handle. Null means that the event or the thread could not be made.
zulThreadHandle zulPlatformThreadWindows::CreateThread(const char* name, void* data, zulThreadFunc func,
                                                       u32 stackSize)
{
    StartInfo info{func, data, name};
    info.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!info.ready)
        return nullptr;
    zulThreadHandle thread = zulPlatformThreadGeneric::CreateThread(name, &info, &StartTrampoline, stackSize);
    if (thread)
    {
        // The wait keeps info alive while the new thread reads it, and makes info.self ready to
        // use here.
        WaitForSingleObject(info.ready, INFINITE);
        if (info.self)
        {
            std::lock_guard<std::mutex> lock(HandleLock());
            Handles()[thread] = info.self;
        }
    }
    CloseHandle(info.ready);
    return thread;
}

// The table still owns the returned handle: callers must not close it, and it is good only until
// Join or Release. Null if the thread has no entry.
void* zulPlatformThreadWindows::GetNativeHandle(zulThreadHandle thread)
{
    std::lock_guard<std::mutex> lock(HandleLock());
    auto it = Handles().find(thread);
    return it == Handles().end() ? nullptr : it->second;
}

// Maps 0, 1 and 2 to lowest, normal and highest. Other values change nothing but still return
// true, as does a thread without a stored handle; only a null thread gives false.
bool zulPlatformThreadWindows::SetPriority(zulThreadHandle thread, int priority)
{
    if (!thread)
        return false;
    static const int kPriorities[3] = {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_NORMAL,
                                       THREAD_PRIORITY_HIGHEST};
    if (priority < 0 || priority > 2)
        return true;
    HANDLE h = AsHandle(GetNativeHandle(thread));
    if (h)
        ::SetThreadPriority(h, kPriorities[priority]);
    return true;
}

// The stored handle is a duplicate, so closing it does not disturb the thread or the generic join.
// The entry goes first, while the record is still a valid key.
void zulPlatformThreadWindows::Join(zulThreadHandle thread, int* result)
{
    if (HANDLE h = TakeHandle(thread))
        CloseHandle(h);
    zulPlatformThreadGeneric::Join(thread, result);
}

bool zulPlatformThreadWindows::Release(zulThreadHandle thread)
{
    // Our handle copy is ours to close now; the record may vanish at any time.
    HANDLE h = TakeHandle(thread);
    bool running = zulPlatformThreadGeneric::Release(thread);
    if (h)
        CloseHandle(h);
    return running;
}

// Does nothing while win_allowmanualaffinitymask is off, leaving the scheduling to Windows.
void zulPlatformThreadWindows::SetAffinity(zulThreadHandle thread, u64 mask)
{
    if (!thread || !win_allowmanualaffinitymask.GetBool())
        return;
    if (HANDLE h = AsHandle(GetNativeHandle(thread)))
        SetThreadAffinityMask(h, (DWORD_PTR)mask);
}

zulMutexHandle zulPlatformThreadWindows::NewMutex()
{
    WinMutex* m = new WinMutex;
    InitializeCriticalSection(&m->cs);
    return reinterpret_cast<zulMutexHandle>(m);
}

// Returns 0 when the mutex is taken, 1 when a try finds it busy and -1 for a null handle. A
// critical section may be entered again by the thread that holds it, and then needs one unlock for
// each lock.
int zulPlatformThreadWindows::LockMutex(zulMutexHandle mutex, bool tryOnly)
{
    if (!mutex)
        return -1;
    if (tryOnly)
        return TryEnterCriticalSection(&AsMutex(mutex)->cs) ? 0 : 1;
    EnterCriticalSection(&AsMutex(mutex)->cs);
    return 0;
}

// Must be called by the thread that holds the mutex.
int zulPlatformThreadWindows::UnlockMutex(zulMutexHandle mutex)
{
    if (!mutex)
        return -1;
    LeaveCriticalSection(&AsMutex(mutex)->cs);
    return 0;
}

// No thread may hold or wait for the mutex at this point, since its memory is freed.
void zulPlatformThreadWindows::DeleteMutex(zulMutexHandle mutex)
{
    if (!mutex)
        return;
    DeleteCriticalSection(&AsMutex(mutex)->cs);
    delete AsMutex(mutex);
}

// Gives null if Windows rejects the counts, for example an initial count above the maximum.
zulSemaphoreHandle zulPlatformThreadWindows::NewSemaphore(int initialCount, int maximumCount)
{
    return reinterpret_cast<zulSemaphoreHandle>(
        CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr));
}

void zulPlatformThreadWindows::DeleteSemaphore(zulSemaphoreHandle semaphore)
{
    if (semaphore)
        CloseHandle(AsHandle(semaphore));
}

// If count would push the semaphore past its maximum, the call fails and the semaphore stays
// unchanged.
bool zulPlatformThreadWindows::ReleaseSemaphore(zulSemaphoreHandle semaphore, int count)
{
    return semaphore && ::ReleaseSemaphore(AsHandle(semaphore), count, nullptr);
}

bool zulPlatformThreadWindows::TryWaitSemaphore(zulSemaphoreHandle semaphore)
{
    return semaphore && WaitForSingleObject(AsHandle(semaphore), 0) == WAIT_OBJECT_0;
}

// False covers a timeout, a failed wait and a null handle alike.
bool zulPlatformThreadWindows::WaitSemaphoreTimed(zulSemaphoreHandle semaphore, int ms)
{
    return semaphore && WaitForSingleObject(AsHandle(semaphore), WaitTime(ms)) == WAIT_OBJECT_0;
}

// Events start unsignalled. A manual-reset event stays set until ResetEvent; otherwise a
// successful wait clears it, letting one waiter through for each set.
zulEventHandle zulPlatformThreadWindows::NewEvent(bool manualReset)
{
    return reinterpret_cast<zulEventHandle>(CreateEventW(nullptr, manualReset, FALSE, nullptr));
}

void zulPlatformThreadWindows::DeleteEvent(zulEventHandle event)
{
    if (event)
        CloseHandle(AsHandle(event));
}

void zulPlatformThreadWindows::SetEvent(zulEventHandle event)
{
    // The leading :: selects the Win32 function; without it the name would resolve to this method.
    if (event)
        ::SetEvent(AsHandle(event));
}

void zulPlatformThreadWindows::ResetEvent(zulEventHandle event)
{
    if (event)
        ::ResetEvent(AsHandle(event));
}

bool zulPlatformThreadWindows::WaitEvent(zulEventHandle event, int ms)
{
    return event && WaitForSingleObject(AsHandle(event), WaitTime(ms)) == WAIT_OBJECT_0;
}

zulCondVarHandle zulPlatformThreadWindows::NewCondVar()
{
    WinCondVar* c = new WinCondVar;
    InitializeConditionVariable(&c->cv);
    return reinterpret_cast<zulCondVarHandle>(c);
}

// Windows condition variables need no destroy call, so freeing the memory is enough, and deleting
// null does nothing. No thread may still be waiting.
void zulPlatformThreadWindows::DeleteCondVar(zulCondVarHandle condVar)
{
    delete reinterpret_cast<WinCondVar*>(condVar);
}

int zulPlatformThreadWindows::SignalCondVar(zulCondVarHandle condVar)
{
    if (!condVar)
        return -1;
    WakeConditionVariable(&reinterpret_cast<WinCondVar*>(condVar)->cv);
    return 0;
}

int zulPlatformThreadWindows::BroadcastCondVar(zulCondVarHandle condVar)
{
    if (!condVar)
        return -1;
    WakeAllConditionVariable(&reinterpret_cast<WinCondVar*>(condVar)->cv);
    return 0;
}

// The caller must hold the mutex. It is released during the sleep and held again on return, after
// a timeout too. Returns 1 when woken, 0 on timeout or failure and -1 for a null handle. Wake-ups
// can be spurious, so callers should test their condition again.
int zulPlatformThreadWindows::WaitCondVar(zulCondVarHandle condVar, zulMutexHandle mutex, int ms)
{
    if (!condVar || !mutex)
        return -1;
    if (SleepConditionVariableCS(&reinterpret_cast<WinCondVar*>(condVar)->cv, &AsMutex(mutex)->cs,
                                 WaitTime(ms)))
        return 1;
    return 0;
}

zulPlatformThreadAffinity* zulPlatformThreadWindows::GetAffinity()
{
    return &s_affinity;
}

namespace
{
typedef BOOL(WINAPI* GetLogicalProcessorInformationFn)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);

// 0 means not counted yet; CountNumaNodes returns at least 1.
int s_numaNodeCount = 0;

int CountNumaNodes()
{
    GetLogicalProcessorInformationFn query = (GetLogicalProcessorInformationFn)(void*)GetProcAddress(
        GetModuleHandleW(L"kernel32"), "GetLogicalProcessorInformation");
    if (!query)
        return 1;
    DWORD bytes = 0;
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION* info = nullptr;
    // The first query has no buffer, so it fails and puts the needed size in bytes. The loop
    // allocates that much and asks again, repeating if the need has grown meanwhile. Other errors
    // count as a single node.
    while (!query(info, &bytes))
    {
        free(info);
        info = nullptr;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            return 1;
        info = (SYSTEM_LOGICAL_PROCESSOR_INFORMATION*)malloc(bytes);
        if (!info)
            return 1;
    }
    int nodes = 0;
    for (DWORD i = 0; info && i < bytes / sizeof(*info); ++i)
        if (info[i].Relationship == RelationNumaNode)
            ++nodes;
    free(info);
    return nodes > 0 ? nodes : 1;
}

void ResetNumaNode()
{
    char text[16];
    snprintf(text, sizeof(text), "%i", 0);
    win_numanode.Set(text);
}
} // namespace

// Computes the mask once and returns the stored value afterwards. With a negative win_numanode or
// a single node, m_mask keeps the value it had.
u64 zulPlatformThreadAffinityWindows::GetMask()
{
    if (m_computed)
        return m_mask;
    // Set before the work, so that the early returns below are remembered as well.
    m_computed = true;
    if (win_numanode.GetInt() < 0)
        return m_mask;
    if (s_numaNodeCount == 0)
        s_numaNodeCount = CountNumaNodes();
    zulPlatform::cApp->Printf("RelationNumaNode count: %i\n", s_numaNodeCount);
    if (s_numaNodeCount == 1)
    {
        ResetNumaNode();
        return m_mask;
    }
    GROUP_AFFINITY affinity = {};
    // If the requested node cannot be queried, node 0 is used and the cvar is set back to match.
    // If that fails too, m_mask stays as it was.
    if (GetNumaNodeProcessorMaskEx((USHORT)win_numanode.GetInt(), &affinity))
        m_mask = affinity.Mask;
    else if (GetNumaNodeProcessorMaskEx(0, &affinity))
    {
        ResetNumaNode();
        m_mask = affinity.Mask;
    }
    return m_mask;
}

// Both cvars are static to this file, so they have to be registered from here.
void zulBind::OSSettings()
{
    Cvar_Register({&win_allowmanualaffinitymask, &win_numanode});
}
