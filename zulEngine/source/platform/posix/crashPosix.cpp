// Crash reports on POSIX: fault signals are caught on an alternate stack,
// CRASHLOG.TXT is written from the signal context, and the guarded body is
// left through siglongjmp, the stand-in for a structured-exception handler.
// There is no minidump here; the log says so.
//
// The handler may have interrupted the program anywhere: inside malloc, under
// the loader's or the time zone's lock. So it only makes system calls and
// reads what was gathered before any fault (the paths, the user, the thread's
// stack bounds, the time zone's offset); it allocates nothing, takes no lock
// and formats its text itself.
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
// The top of the thread's stack, read when the thread is first guarded.
thread_local u64 t_stackBase = 0;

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

// The top of the calling thread's stack, 0 when unknown. Never from the
// handler: the query allocates (and reads /proc for the main thread).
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
// The log's line after a reported crash, made before any fault: the crashed
// code may have held the allocator's or stdout's lock, so the line goes out
// with one write of its own.
char s_notice[4200];
size_t s_noticeSize = 0;
// After a reported crash the program has this long to end (its fatal error,
// the log, the box): a lock the crashed code held would otherwise hang it
// for good.
constexpr unsigned kAftermathSeconds = 10;
// Local time minus UTC in seconds, refreshed whenever a thread is guarded:
// converting the time in the handler would take the time zone's lock.
std::atomic<long> s_utcOffset{0};

void RefreshUtcOffset()
{
    time_t now = time(nullptr);
    struct tm t;
    if (localtime_r(&now, &t))
        s_utcOffset.store(t.tm_gmtoff);
}

// Days since 1970-01-01 to year, month (1-12) and day of the proleptic
// Gregorian calendar.
void CivilFromDays(long long days, int* year, int* month, int* day)
{
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    *day = (int)(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = (int)(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

// The file name of the mapping that holds address, from /proc/self/maps read
// with plain system calls into name; false when none is found.
bool ModuleOf(u64 address, char* name, size_t capacity)
{
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Lines are "start-end perms offset dev inode   path".
    static char text[8192];
    size_t have = 0;
    bool found = false;
    for (;;)
    {
        const ssize_t got = read(fd, text + have, sizeof(text) - 1 - have);
        if (got > 0)
            have += (size_t)got;
        const bool ended = got <= 0;
        size_t lineStart = 0;
        for (size_t i = 0; i < have && !found; ++i)
        {
            if (text[i] != '\n' && !(ended && i + 1 == have))
                continue;
            const size_t lineEnd = text[i] == '\n' ? i : i + 1;
            const char* p = text + lineStart;
            const char* end = text + lineEnd;
            lineStart = i + 1;
            u64 from = 0, to = 0;
            for (; p < end && *p != '-'; ++p)
                from = from * 16 + (u64)(*p <= '9' ? *p - '0' : (*p | 32) - 'a' + 10);
            for (++p; p < end && *p != ' '; ++p)
                to = to * 16 + (u64)(*p <= '9' ? *p - '0' : (*p | 32) - 'a' + 10);
            if (address < from || address >= to)
                continue;
            // The path follows the permissions, offset, device and inode.
            for (int field = 0; field < 4 && p < end; ++field)
            {
                while (p < end && *p == ' ')
                    ++p;
                while (p < end && *p != ' ')
                    ++p;
            }
            while (p < end && *p == ' ')
                ++p;
            const char* base = p;
            for (const char* q = p; q < end; ++q)
                if (*q == '/')
                    base = q + 1;
            if (base == end || *p != '/')
                break; // anonymous memory: no module
            size_t n = 0;
            for (; base < end && n + 1 < capacity; ++base)
                name[n++] = *base;
            name[n] = 0;
            found = true;
        }
        if (found || ended)
            break;
        // Keep the unfinished line; a line longer than the buffer is dropped.
        if (lineStart == 0 && have == sizeof(text) - 1)
            lineStart = have;
        memmove(text, text + lineStart, have - lineStart);
        have -= lineStart;
    }
    close(fd);
    return found;
}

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
    RefreshUtcOffset();
    const int notice = snprintf(s_notice, sizeof(s_notice),
                                "Crash report written to %s (no minidump on this platform)\n", s_reportPath);
    s_noticeSize = notice > 0 ? (size_t)notice < sizeof(s_notice) ? (size_t)notice : sizeof(s_notice) - 1 : 0;
}

// The aftermath's deadline: the process ends with the fatal error's code.
void OnAftermathDeadline(int)
{
    static const char text[] = "The program did not end within 10 seconds of a crash: ended now\n";
    ssize_t put = write(STDERR_FILENO, text, sizeof(text) - 1);
    (void)put;
    _exit(3);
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
    static char module[256];
    if (ModuleOf(f.regs.rip, module, sizeof(module)))
        f.module = module;

    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) == 0)
    {
        const long long local = (long long)now.tv_sec + s_utcOffset.load();
        const long long days = (local >= 0 ? local : local - 86399) / 86400;
        const long long second = local - days * 86400;
        f.haveTime = true;
        CivilFromDays(days, &f.year, &f.month, &f.day);
        f.hour = (int)(second / 3600);
        f.minute = (int)(second / 60 % 60);
        // The report's time has two-second steps.
        f.second = (int)(second % 60) & ~1;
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

    // Skip the handler's own frames: start at the faulting instruction. The
    // unwinder was loaded before any fault (InstallHandlers); it then neither
    // allocates nor loads anything.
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

    const u64 base = t_stackBase;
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
                       struct sigaction deadline;
                       memset(&deadline, 0, sizeof(deadline));
                       deadline.sa_handler = &OnAftermathDeadline;
                       sigemptyset(&deadline.sa_mask);
                       sigaction(SIGALRM, &deadline, nullptr);
                   });
}
} // namespace

namespace zulPlatform
{
bool RunWithCrashReport(void (*fn)(void* data), void* data)
{
    InstallHandlers();
    RefreshUtcOffset();
    if (!t_stackBase)
        t_stackBase = StackBase();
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
    if (crashed)
    {
        // The crashed code may have held any lock (the allocator's, stdout's,
        // the log's): from here nothing is freed and the line is written
        // directly, and the rest of the way out has a deadline. The thread
        // keeps its alternate stack.
        alarm(kAftermathSeconds);
        // The log's "hh:mm:ss: " in front, from the offset taken before.
        char line[sizeof(s_notice) + 16];
        size_t at = 0;
        struct timespec now;
        if (clock_gettime(CLOCK_REALTIME, &now) == 0)
        {
            const long long local = (long long)now.tv_sec + s_utcOffset.load();
            const long long second = (local % 86400 + 86400) % 86400;
            for (long long part : {second / 3600, second / 60 % 60, second % 60})
            {
                line[at++] = (char)('0' + part / 10);
                line[at++] = (char)('0' + part % 10);
                line[at++] = ':';
            }
            line[at++] = ' ';
        }
        memcpy(line + at, s_notice, s_noticeSize);
        ssize_t put = write(STDOUT_FILENO, line, at + s_noticeSize);
        (void)put;
        return true;
    }
    if (ownStack)
    {
        stack_t ss = {};
        ss.ss_flags = SS_DISABLE;
        sigaltstack(&ss, nullptr);
        free(t_altStack);
        t_altStack = nullptr;
    }
    return false;
}

void CancelCrashDeadline()
{
    alarm(0);
}

void PrepareMainCrashReport()
{
    // The system's version comes from uname when a report is written.
}
} // namespace zulPlatform
