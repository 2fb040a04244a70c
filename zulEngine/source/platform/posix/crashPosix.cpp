// Crash reports on POSIX: fault signals are caught on an alternate stack,
// CRASHLOG.TXT is written from the signal context, and the guarded body is
// left through siglongjmp, the stand-in for a structured-exception handler.
// There is no minidump here; the log says so.
#include "zulEngine/source/platform/crashReport.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/platform/generic/crashReportText.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t kAltStackSize = 64 * 1024;

thread_local sigjmp_buf* t_jump = nullptr;
thread_local bool t_inFilter = false;
thread_local void* t_altStack = nullptr;

// The report's file is shared; one thread writes at a time.
std::atomic<int> s_reportBusy{0};
int s_file = -1;
char s_reportPath[4096];

void WriteToReport(const char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t n = write(s_file, data + done, size - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
}

zulCrashReport::Writer s_out(&WriteToReport);

// Copies memory that may not be mapped; false instead of a second fault.
bool SafeRead(void* dst, const void* src, size_t size)
{
    struct iovec local = {dst, size};
    struct iovec remote = {const_cast<void*>(src), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)size;
}

using zulCrashReport::Registers;

// The faulting thread's registers, and the page-fault error code (bit 1:
// the access was a write).
Registers ReadRegisters(const ucontext_t* uc, u64* err)
{
    Registers r = {};
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r.rax = (u64)g[REG_RAX];
    r.rcx = (u64)g[REG_RCX];
    r.rdx = (u64)g[REG_RDX];
    r.rbx = (u64)g[REG_RBX];
    r.rsp = (u64)g[REG_RSP];
    r.rbp = (u64)g[REG_RBP];
    r.rsi = (u64)g[REG_RSI];
    r.rdi = (u64)g[REG_RDI];
    r.r8 = (u64)g[REG_R8];
    r.r9 = (u64)g[REG_R9];
    r.r10 = (u64)g[REG_R10];
    r.r11 = (u64)g[REG_R11];
    r.r12 = (u64)g[REG_R12];
    r.r13 = (u64)g[REG_R13];
    r.r14 = (u64)g[REG_R14];
    r.r15 = (u64)g[REG_R15];
    r.rip = (u64)g[REG_RIP];
    r.eflags = (u32)g[REG_EFL];
    *err = (u64)g[REG_ERR];
    // cs, gs, fs and (on newer kernels) ss packed 16 bits each.
    u64 csgsfs = (u64)g[REG_CSGSFS];
    r.segCs = (u32)(csgsfs & 0xffff);
    r.segSs = (u32)((csgsfs >> 48) & 0xffff);
    if (uc->uc_mcontext.fpregs)
        r.mxCsr = uc->uc_mcontext.fpregs->mxcsr;
#else
    (void)uc;
    *err = 0;
#endif
    return r;
}

u32 ExceptionCode(int sig, const siginfo_t* info, const Registers& regs)
{
    switch (sig)
    {
        case SIGSEGV:
        {
            // A fault just below the stack pointer is the stack running out.
            u64 addr = (u64)(uintptr_t)info->si_addr;
            if (addr < regs.rsp + 4096 && addr + 65536 > regs.rsp)
                return 0xC00000FD;
            return 0xC0000005;
        }
        case SIGBUS:
            return info->si_code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGILL:
            return info->si_code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
        case SIGTRAP:
            return 0x80000003;
        case SIGFPE:
            switch (info->si_code)
            {
                case FPE_INTDIV:
                    return 0xC0000094;
                case FPE_INTOVF:
                    return 0xC0000095;
                case FPE_FLTDIV:
                    return 0xC000008E;
                case FPE_FLTOVF:
                    return 0xC0000091;
                case FPE_FLTUND:
                    return 0xC0000093;
                case FPE_FLTRES:
                    return 0xC000008F;
                case FPE_FLTINV:
                    return 0xC0000090;
                case FPE_FLTSUB:
                    return 0xC000008C;
            }
            return 0;
    }
    return 0;
}

const char* Basename(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The top of the calling thread's stack, 0 when unknown.
u64 StackBase()
{
    u64 base = 0;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0)
            base = (u64)(uintptr_t)addr + size;
        pthread_attr_destroy(&attr);
    }
    return base;
}

// What does not change while the program runs is read before any fault: a
// handler that allocates or takes a library lock would hang when the fault
// happened inside the allocator or under that lock.
struct ProcessFacts
{
    char exePath[4096];
    bool haveExe;
    char program[256];
    char user[256];
    bool haveUser;
    bool haveVersion;
    u32 major, minor, build;
    int processors;
    long pageSize;
};
ProcessFacts s_facts;

void GatherProcessFacts()
{
    ProcessFacts& p = s_facts;
    ssize_t len = readlink("/proc/self/exe", p.exePath, sizeof(p.exePath) - 1);
    p.haveExe = len > 0;
    p.exePath[p.haveExe ? len : 0] = 0;
    if (p.haveExe)
        snprintf(s_reportPath, sizeof(s_reportPath), "%.*sCRASHLOG.TXT",
                 (int)(Basename(p.exePath) - p.exePath), p.exePath);
    else
        snprintf(s_reportPath, sizeof(s_reportPath), "Unknown");
    snprintf(p.program, sizeof(p.program), "%s", p.haveExe ? Basename(p.exePath) : "Unknown");
    if (p.haveExe)
        if (char* dot = strrchr(p.program, '.'))
            *dot = 0;
    p.haveUser = false;
    if (struct passwd* pw = getpwuid(getuid()))
    {
        snprintf(p.user, sizeof(p.user), "%s", pw->pw_name);
        p.haveUser = true;
    }
    struct utsname un;
    p.haveVersion = uname(&un) == 0 && sscanf(un.release, "%u.%u.%u", &p.major, &p.minor, &p.build) >= 2;
    p.processors = (int)sysconf(_SC_NPROCESSORS_ONLN);
    p.pageSize = sysconf(_SC_PAGESIZE);
    // The time zone is loaded on first use; after that localtime_r only reads it.
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
}

// The process's resident size in pages from /proc/self/statm; 0 if unknown.
long ResidentPages()
{
    int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[128];
    const ssize_t n = read(fd, text, sizeof(text) - 1);
    close(fd);
    long pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages;
}

// Writes CRASHLOG.TXT; false when the file cannot be created.
bool WriteCrashLog(int sig, siginfo_t* info, ucontext_t* uc)
{
    const ProcessFacts& p = s_facts;
    s_file = open(s_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0644);
    if (s_file < 0)
        return false;

    zulCrashReport::Facts f = {};
    u64 err = 0;
    f.regs = ReadRegisters(uc, &err);
    f.program = p.program;
    f.code = ExceptionCode(sig, info, f.regs);
    f.address = f.regs.rip;
    Dl_info dl;
    if (dladdr((void*)(uintptr_t)f.regs.rip, &dl) && dl.dli_fname && *dl.dli_fname)
        f.module = Basename(dl.dli_fname);

    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t))
    {
        f.haveTime = true;
        f.month = t.tm_mon + 1;
        f.day = t.tm_mday;
        f.year = t.tm_year + 1900;
        f.hour = t.tm_hour;
        f.minute = t.tm_min;
        // The report's time has two-second steps.
        f.second = t.tm_sec & ~1;
    }
    f.exePath = p.haveExe ? p.exePath : nullptr;
    if (p.haveUser)
        f.user = p.user;
    f.haveVersion = p.haveVersion;
    f.major = p.major;
    f.minor = p.minor;
    f.build = p.build;
    f.processors = p.processors;
    f.processorType = 8664;

    struct sysinfo si;
    if (sysinfo(&si) == 0)
    {
        const u64 unit = si.mem_unit ? si.mem_unit : 1;
        const u64 total = si.totalram * unit, freeRam = si.freeram * unit;
        const u64 space = 1ull << 47;
        const u64 used = (u64)ResidentPages() * (u64)p.pageSize;
        f.haveMemory = true;
        f.memoryLoad = total ? (int)(100 - freeRam * 100 / total) : 0;
        f.physTotal = total;
        f.physFree = freeRam;
        f.pageTotal = total + si.totalswap * unit;
        f.pageFree = freeRam + si.freeswap * unit;
        f.virtTotal = space;
        f.virtFree = space > used ? space - used : 0;
    }

    if (f.code == 0xC0000005)
    {
        f.accessViolation = true;
        f.accessAddress = (u64)(uintptr_t)info->si_addr;
        f.accessWritten = (err & 2) != 0;
    }
    // Debug and branch-record registers are not visible to user code here.

    // Skip the handler's own frames: start at the faulting instruction.
    void* frames[128];
    const int n = backtrace(frames, 128);
    u64 trace[129];
    int count = 0;
    int from = -1;
    for (int i = 0; i < n && from < 0; ++i)
        if ((u64)(uintptr_t)frames[i] == f.regs.rip)
            from = i;
    if (from < 0)
    {
        trace[count++] = f.regs.rip;
        from = n;
    }
    for (int i = from; i < n; ++i)
        trace[count++] = (u64)(uintptr_t)frames[i];
    f.frames = trace;
    f.frameCount = count;

    const u64 base = StackBase();
    f.stackStart = f.regs.rsp;
    f.stackWords = base > f.regs.rsp ? (base - f.regs.rsp) / 8 : 0;

    zulCrashReport::WriteReport(s_out, f, &SafeRead);
    close(s_file);
    s_file = -1;
    return true;
}

void DieBySignal(int sig)
{
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnFault(int sig, siginfo_t* info, void* context)
{
    if (t_inFilter || !t_jump)
    {
        DieBySignal(sig);
        return;
    }
    t_inFilter = true;
    // Another thread may be writing its report: the buffer and file are shared.
    int expected = 0;
    while (!s_reportBusy.compare_exchange_weak(expected, 1))
    {
        expected = 0;
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    bool written = WriteCrashLog(sig, info, (ucontext_t*)context);
    s_reportBusy.store(0);
    if (!written)
    {
        DieBySignal(sig);
        return;
    }
    siglongjmp(*t_jump, 1);
}

void InstallHandlers()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       GatherProcessFacts();
                       // backtrace loads its unwinder on first use; not inside a handler.
                       void* warm[2];
                       backtrace(warm, 2);
                       struct sigaction sa;
                       memset(&sa, 0, sizeof(sa));
                       sa.sa_sigaction = &OnFault;
                       sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
                       sigemptyset(&sa.sa_mask);
                       for (int sig : kFaultSignals)
                           sigaction(sig, &sa, nullptr);
                   });
}
} // namespace

namespace zulPlatform
{
bool RunWithCrashReport(void (*fn)(void* data), void* data)
{
    InstallHandlers();
    bool ownStack = false;
    if (!t_altStack)
    {
        // A stack overflow leaves no room on the thread's own stack.
        t_altStack = malloc(kAltStackSize);
        stack_t ss = {};
        ss.ss_sp = t_altStack;
        ss.ss_size = kAltStackSize;
        sigaltstack(&ss, nullptr);
        ownStack = true;
    }
    sigjmp_buf jump;
    sigjmp_buf* outer = t_jump;
    t_jump = &jump;
    volatile bool crashed = false;
    if (sigsetjmp(jump, 1) == 0)
        fn(data);
    else
        crashed = true;
    t_jump = outer;
    if (ownStack)
    {
        stack_t ss = {};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        free(t_altStack);
        t_altStack = nullptr;
    }
    if (crashed && cApp)
        cApp->LogLine("Crash report written to %s (no minidump on this platform)\n", s_reportPath);
    return crashed;
}

void PrepareMainCrashReport()
{
    // The system's version comes from uname when a report is written.
}
} // namespace zulPlatform
