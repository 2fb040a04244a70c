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
#include <string>
#include <sys/sysinfo.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/platform/platformApp.h"

namespace
{
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr size_t kAltStackSize = 64 * 1024;

thread_local sigjmp_buf* t_jump = nullptr;
thread_local bool t_inFilter = false;
thread_local void* t_altStack = nullptr;

// The report's output buffer and file are shared; one thread writes at a time.
std::atomic<int> s_reportBusy{0};
char s_buffer[8192];
size_t s_pending = 0;
int s_file = -1;
char s_reportPath[4096];

void FlushBuffer()
{
    size_t done = 0;
    while (done < s_pending)
    {
        ssize_t n = write(s_file, s_buffer + done, s_pending - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    s_pending = 0;
}

void Out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Out(const char* format, ...)
{
    if (s_pending > 7168)
        FlushBuffer();
    char piece[1025];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(piece, sizeof(piece), format, args);
    va_end(args);
    if (n < 0)
        return;
    size_t len = (size_t)n < sizeof(piece) ? (size_t)n : sizeof(piece) - 1;
    memcpy(s_buffer + s_pending, piece, len);
    s_pending += len;
}

// Copies memory that may not be mapped; false instead of a second fault.
bool SafeRead(void* dst, const void* src, size_t size)
{
    struct iovec local = {dst, size};
    struct iovec remote = {const_cast<void*>(src), size};
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == (ssize_t)size;
}

struct ExceptionName
{
    u32 code;
    const char* name;
};
constexpr ExceptionName kNames[] = {
    {0x40010005, "a Ctrl+C"},
    {0x40010008, "a Ctrl+Brk"},
    {0x80000002, "a Data Type Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In-Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Non-continuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "an Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failure"},
    {0xE06D7363, "a Microsoft C++"},
};

struct Registers
{
    u64 rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, rip;
    u32 cs, ss, eflags, mxcsr;
    u64 err;
};

Registers ReadRegisters(const ucontext_t* uc)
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
    r.err = (u64)g[REG_ERR];
    // cs, gs, fs and (on newer kernels) ss packed 16 bits each.
    u64 csgsfs = (u64)g[REG_CSGSFS];
    r.cs = (u32)(csgsfs & 0xffff);
    r.ss = (u32)((csgsfs >> 48) & 0xffff);
    if (uc->uc_mcontext.fpregs)
        r.mxcsr = uc->uc_mcontext.fpregs->mxcsr;
#else
    (void)uc;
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

void WriteStack(const Registers& regs)
{
    Out("\r\nStack:\r\n");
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
    u64 start = regs.rsp;
    u64 count = base > start ? (base - start) / 8 : 0;
    if (count > 3072)
        count = 3072;
    u64 first;
    if (count == 0 || !SafeRead(&first, (const void*)(uintptr_t)start, 8))
    {
        Out("Could not access stack.\r\n");
        Out("\r\n");
        return;
    }
    for (u64 i = 0; i < count; i += 4)
    {
        u64 values[4];
        u64 n = count - i < 4 ? count - i : 4;
        if (!SafeRead(values, (const void*)(uintptr_t)(start + i * 8), n * 8))
        {
            Out("Could not access stack.\r\n");
            break;
        }
        Out("0x%016llx: ", (unsigned long long)(start + i * 8));
        for (u64 k = 0; k < 4; ++k)
        {
            if (k < n)
                Out("%016llx ", (unsigned long long)values[k]);
            else
                Out("         ");
        }
        char chars[33];
        for (u64 k = 0; k < n * 8; ++k)
        {
            unsigned char c = (unsigned char)(values[k / 8] >> (8 * (k % 8)));
            chars[k] = (c < 32 || c == 127) ? '.' : (char)c;
        }
        chars[n * 8] = 0;
        Out("%s\r\n", chars);
    }
    Out("\r\n");
}

// Writes CRASHLOG.TXT; false when the file cannot be created.
bool WriteCrashLog(int sig, siginfo_t* info, ucontext_t* uc)
{
    char exePath[4096];
    ssize_t len = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
    bool haveExe = len > 0;
    exePath[haveExe ? len : 0] = 0;
    if (haveExe)
    {
        std::string folder(exePath, (size_t)(Basename(exePath) - exePath));
        snprintf(s_reportPath, sizeof(s_reportPath), "%sCRASHLOG.TXT", folder.c_str());
    }
    else
        snprintf(s_reportPath, sizeof(s_reportPath), "Unknown");
    char program[256] = "Unknown";
    if (haveExe)
    {
        snprintf(program, sizeof(program), "%s", Basename(exePath));
        if (char* dot = strrchr(program, '.'))
            *dot = 0;
    }
    s_file = open(s_reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_SYNC, 0644);
    if (s_file < 0)
        return false;
    s_pending = 0;

    const Registers regs = ReadRegisters(uc);
    const u32 code = ExceptionCode(sig, info, regs);
    const char* name = "an Unknown";
    for (const auto& e : kNames)
        if (e.code == code)
            name = e.name;
    const char* module = "Unknown";
    Dl_info dl;
    if (dladdr((void*)(uintptr_t)regs.rip, &dl) && dl.dli_fname && *dl.dli_fname)
        module = Basename(dl.dli_fname);

    Out("IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n");
    Out("%s caused %s Exception (0x%08x)\r\nin module %s at %04x:%016llx\r\n\r\n", program, name, code,
        module, regs.cs, (unsigned long long)regs.rip);
    Out("Engine version: %i.%i\r\nGame version: %i.%i.%i\r\n\r\n", 3, 9, 1, 2, 16);

    char when[64] = "";
    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t))
        snprintf(when, sizeof(when), "%d/%d/%d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900,
                 t.tm_hour, t.tm_min, t.tm_sec & ~1);
    Out("Error occurred at %s.\r\n", when);

    const char* user = "Unknown";
    if (struct passwd* pw = getpwuid(getuid()))
        user = pw->pw_name;
    Out("%s, run by %s.\r\n", haveExe ? exePath : "Unknown", user);

    struct utsname un;
    unsigned major = 0, minor = 0, build = 0;
    if (uname(&un) == 0 && sscanf(un.release, "%u.%u.%u", &major, &minor, &build) >= 2)
        Out("Operating system: %u.%u.%u\r\n", major, minor, build);
    else
        Out("Operating system unknown\r\n");

    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    Out("%d processor%s, type %d.\r\n", (int)cpus, cpus < 2 ? "" : "s", 8664);

    struct sysinfo si;
    if (sysinfo(&si) == 0)
    {
        const unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
        const unsigned long long mb = 1024ull * 1024ull;
        auto toMB = [&](unsigned long long bytes) { return (bytes + mb - 1) / mb; };
        unsigned long long total = si.totalram * unit, freeRam = si.freeram * unit;
        unsigned long long swapTotal = si.totalswap * unit, swapFree = si.freeswap * unit;
        unsigned long long space = 1ull << 47, used = 0;
        long pages = 0;
        FILE* statm = fopen("/proc/self/statm", "r");
        if (statm)
        {
            if (fscanf(statm, "%ld", &pages) == 1)
                used = (unsigned long long)pages * (unsigned long long)sysconf(_SC_PAGESIZE);
            fclose(statm);
        }
        Out("%d%% memory in use.\r\n", total ? (int)(100 - freeRam * 100 / total) : 0);
        Out("%llu MB physical memory.\r\n", toMB(total));
        Out("%llu MB physical memory free.\r\n", toMB(freeRam));
        Out("%llu MB page file.\r\n", toMB(total + swapTotal));
        Out("%llu MB paging file free.\r\n", toMB(freeRam + swapFree));
        Out("%llu MB user address space.\r\n", toMB(space));
        Out("%llu MB user address space free.\r\n", toMB(space > used ? space - used : 0));
    }

    if (code == 0xC0000005)
        Out("Access violation at %016llx. The memory could not be %s.\r\n",
            (unsigned long long)(uintptr_t)info->si_addr, (regs.err & 2) ? "written" : "read");

    Out("\r\nContext:\r\n");
    Out("SegCs:        0x%08x SegSs: 0x%08x\r\n", regs.cs, regs.ss);
    Out("ContextFlags: 0x%08x MxCsr: 0x%08x EFlags: 0x%08x\r\n", 0u, regs.mxcsr, regs.eflags);
    auto x = [](u64 v) { return (unsigned long long)v; };
    Out("Rax: 0x%016llx Rcx: 0x%016llx Rdx: 0x%016llx\r\n", x(regs.rax), x(regs.rcx), x(regs.rdx));
    Out("Rbx: 0x%016llx Rsp: 0x%016llx Rbp: 0x%016llx\r\n", x(regs.rbx), x(regs.rsp), x(regs.rbp));
    Out("Rsi: 0x%016llx Rdi: 0x%016llx R8:  0x%016llx\r\n", x(regs.rsi), x(regs.rdi), x(regs.r8));
    Out("R9:  0x%016llx R10: 0x%016llx R11: 0x%016llx\r\n", x(regs.r9), x(regs.r10), x(regs.r11));
    Out("R12: 0x%016llx R13: 0x%016llx R14: 0x%016llx\r\n", x(regs.r12), x(regs.r13), x(regs.r14));
    Out("R15: 0x%016llx Rip: 0x%016llx\r\n", x(regs.r15), x(regs.rip));
    // Debug and branch-record registers are not visible to user code here.
    Out("Dr0: 0x%016llx Dr1: 0x%016llx Dr2: 0x%016llx\r\n", 0ull, 0ull, 0ull);
    Out("Dr3: 0x%016llx Dr6: 0x%016llx Dr7: 0x%016llx\r\n", 0ull, 0ull, 0ull);
    Out("DebugControl:         0x%016llx LastBranchToRip:    0x%016llx\r\n", 0ull, 0ull);
    Out("LastBranchFromRip:    0x%016llx LastExceptionToRip: 0x%016llx\r\n", 0ull, 0ull);
    Out("LastExceptionFromRip: 0x%016llx\r\n", 0ull);

    Out("\r\nBytes at CS:IP:\r\n");
    unsigned char bytes[16];
    if (SafeRead(bytes, (const void*)(uintptr_t)regs.rip, sizeof(bytes)))
        for (unsigned char b : bytes)
            Out("%02x ", b);
    else
        for (int i = 0; i < 16; ++i)
            Out("?? ");

    Out("\r\n\r\nBacktrace:\r\n");
    void* frames[128];
    int n = backtrace(frames, 128);
    // Skip the handler's own frames: start at the faulting instruction.
    int from = -1;
    for (int i = 0; i < n && from < 0; ++i)
        if ((u64)(uintptr_t)frames[i] == regs.rip)
            from = i;
    if (from < 0)
    {
        Out("%016llx\r\n", x(regs.rip));
        from = n;
    }
    for (int i = from; i < n; ++i)
        Out("%016llx\r\n", (unsigned long long)(uintptr_t)frames[i]);
    Out("\r\n");

    WriteStack(regs);
    Out("\r\n===== [end of %s] =====\r\n", "CRASHLOG.TXT");
    FlushBuffer();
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

namespace
{
struct MainCall
{
    int (*fn)(int, char**);
    int argc;
    char** argv;
    int result;
};
} // namespace

int RunMainWithCrashReport(int (*mainFn)(int argc, char** argv), int argc, char** argv)
{
    MainCall call = {mainFn, argc, argv, 0};
    if (RunWithCrashReport(
            [](void* p)
            {
                MainCall* c = (MainCall*)p;
                c->result = c->fn(c->argc, c->argv);
            },
            &call))
        cApp->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    return call.result;
}
} // namespace zulPlatform
