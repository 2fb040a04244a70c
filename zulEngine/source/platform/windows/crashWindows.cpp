// Crash reports on Windows: a structured exception that no frame handles on a
// guarded thread reaches the process's unhandled-exception filter, which
// writes CRASHLOG.TXT and a minidump (DbgHelp, loaded at run time) next to the
// executable and then resumes the thread at the guard's exit, abandoning the
// guarded body. mingw-w64 has no __try/__except, hence this route.
//
// The filter may run while the faulting thread holds the heap's or the
// loader's lock (a fault inside HeapAlloc or a DLL's start-up): what it needs
// from the heap or the loader (the paths, the user, DbgHelp) is gathered
// before any fault, and the report's text is formatted without the C library.
#include "zulEngine/source/platform/crashReport.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <dbghelp.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/platform/generic/crashReportText.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
constexpr size_t kResumeStackSize = 16 * 1024;
constexpr int kMaxFrames = 256;

// Per guarded thread: where to resume, and the re-entry flag of the filter.
thread_local void* t_jump[5] = {};
thread_local bool t_guarded = false;
thread_local bool t_inFilter = false;
thread_local unsigned char* t_resumeStack = nullptr;

// The report's file is shared; one thread writes at a time.
volatile LONG s_reportBusy = 0;
HANDLE s_file = INVALID_HANDLE_VALUE;
wchar_t s_reportPath[MAX_PATH + 16];

void WriteToReport(const char* data, size_t size)
{
    DWORD put = 0;
    WriteFile(s_file, data, (DWORD)size, &put, nullptr);
}

zulCrashReport::Writer s_out(&WriteToReport);

// Copies memory that may not be mapped; false instead of a second fault.
bool SafeRead(void* dst, const void* src, size_t size)
{
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), src, dst, size, &got) && got == size;
}

// The last path component of a narrow path.
const char* FileNameOf(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
    {
        if (*p == '\\' || *p == '/')
            name = p + 1;
    }
    return name;
}

typedef LONG(WINAPI* RtlGetVersionFn)(OSVERSIONINFOW*);
// The system's own version query (the compatibility layer cannot bend its
// answer), looked up once by the program's entry; null until then, and the
// report then says the system is unknown.
RtlGetVersionFn s_rtlGetVersion = nullptr;

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

// What does not change while the program runs, read before any fault.
struct ProcessFacts
{
    char exePath[MAX_PATH * 3]; // UTF-8; empty when unknown
    char program[MAX_PATH * 3];
    char user[256];
    bool haveUser;
    wchar_t dumpPath[MAX_PATH + 16]; // empty when unknown
    MiniDumpWriteDumpFn writeDump;
    // The log's line after a reported crash (see RunWithCrashReport).
    char notice[MAX_PATH * 3 + 64];
    DWORD noticeSize;
};
ProcessFacts s_facts;

bool GatherProcessFacts()
{
    ProcessFacts& p = s_facts;
    wchar_t wide[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        wcscpy(s_reportPath, wide);
        wchar_t* slash = wcsrchr(s_reportPath, L'\\');
        wcscpy(slash ? slash + 1 : s_reportPath, L"CRASHLOG.TXT");
        if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, p.exePath, sizeof(p.exePath), nullptr, nullptr))
            p.exePath[0] = 0;
        if (length >= 3)
        {
            wcscpy(p.dumpPath, wide);
            wcscpy(p.dumpPath + length - 3, L"dmp");
        }
    }
    else
        wcscpy(s_reportPath, L"CRASHLOG.TXT");
    // The program's name: the executable's file name without its extension.
    strcpy(p.program, p.exePath[0] ? FileNameOf(p.exePath) : "Unknown");
    if (p.exePath[0])
        if (char* dot = strrchr(p.program, '.'))
            *dot = 0;
    DWORD userSize = sizeof(p.user);
    p.haveUser = GetUserNameA(p.user, &userSize) != 0;
    if (HMODULE dbghelp = LoadLibraryW(L"DBGHELP.DLL"))
        p.writeDump = (MiniDumpWriteDumpFn)(void*)GetProcAddress(dbghelp, "MiniDumpWriteDump");
    char path[MAX_PATH * 3] = "";
    WideCharToMultiByte(CP_UTF8, 0, s_reportPath, -1, path, sizeof(path), nullptr, nullptr);
    const int notice = snprintf(p.notice, sizeof(p.notice), "Crash report written to %s\n", path);
    p.noticeSize =
        notice > 0 ? (DWORD)(notice < (int)sizeof(p.notice) ? notice : (int)sizeof(p.notice) - 1) : 0;
    return true;
}

void EnsureProcessFacts()
{
    static const bool gathered = GatherProcessFacts();
    (void)gathered;
}

void GatherSystem(zulCrashReport::Facts& f)
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    FILETIME ft;
    WORD dosDate = 0, dosTime = 0;
    // Through the DOS format, as the report's time always was: even seconds.
    if (SystemTimeToFileTime(&local, &ft) && FileTimeToDosDateTime(&ft, &dosDate, &dosTime))
    {
        f.haveTime = true;
        f.month = (dosDate >> 5) & 0xf;
        f.day = dosDate & 0x1f;
        f.year = (dosDate >> 9) + 1980;
        f.hour = dosTime >> 11;
        f.minute = (dosTime >> 5) & 0x3f;
        f.second = (dosTime & 0x1f) * 2;
    }
    if (s_facts.exePath[0])
        f.exePath = s_facts.exePath;
    if (s_facts.haveUser)
        f.user = s_facts.user;

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (s_rtlGetVersion && s_rtlGetVersion(&version) == 0)
    {
        f.haveVersion = true;
        f.major = (unsigned)version.dwMajorVersion;
        f.minor = (unsigned)version.dwMinorVersion;
        f.build = (unsigned)version.dwBuildNumber;
    }

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    f.processors = (int)si.dwNumberOfProcessors;
    f.processorType = (int)si.dwProcessorType;

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    f.haveMemory = true;
    f.memoryLoad = (int)memory.dwMemoryLoad;
    f.physTotal = memory.ullTotalPhys;
    f.physFree = memory.ullAvailPhys;
    f.pageTotal = memory.ullTotalPageFile;
    f.pageFree = memory.ullAvailPageFile;
    f.virtTotal = memory.ullTotalVirtual;
    f.virtFree = memory.ullAvailVirtual;
}

zulCrashReport::Registers RegistersOf(const CONTEXT& c)
{
    zulCrashReport::Registers r = {};
    r.segCs = c.SegCs;
    r.segSs = c.SegSs;
    r.contextFlags = (u32)c.ContextFlags;
    r.mxCsr = (u32)c.MxCsr;
    r.eflags = (u32)c.EFlags;
    r.rax = c.Rax, r.rcx = c.Rcx, r.rdx = c.Rdx, r.rbx = c.Rbx, r.rsp = c.Rsp, r.rbp = c.Rbp;
    r.rsi = c.Rsi, r.rdi = c.Rdi, r.r8 = c.R8, r.r9 = c.R9, r.r10 = c.R10, r.r11 = c.R11;
    r.r12 = c.R12, r.r13 = c.R13, r.r14 = c.R14, r.r15 = c.R15, r.rip = c.Rip;
    r.dr0 = c.Dr0, r.dr1 = c.Dr1, r.dr2 = c.Dr2, r.dr3 = c.Dr3, r.dr6 = c.Dr6, r.dr7 = c.Dr7;
    r.debugControl = c.DebugControl;
    r.lastBranchToRip = c.LastBranchToRip;
    r.lastBranchFromRip = c.LastBranchFromRip;
    r.lastExceptionToRip = c.LastExceptionToRip;
    r.lastExceptionFromRip = c.LastExceptionFromRip;
    return r;
}

// The backtrace from the faulting frame: a copy of the context unwound
// through the function tables; a frame without an entry is a leaf whose
// return address is on top of the stack. Bounded, so that a corrupt stack
// cannot keep the report from its end.
int Unwind(const CONTEXT& faulting, u64* frames)
{
    CONTEXT c = faulting;
    int count = 0;
    while (c.Rip != 0 && count < kMaxFrames)
    {
        frames[count++] = c.Rip;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(c.Rip, &imageBase, nullptr);
        if (entry)
        {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, c.Rip, entry, &c, &handlerData, &establisher,
                             nullptr);
        }
        else
        {
            DWORD64 ret = 0;
            if (!SafeRead(&ret, (void*)c.Rsp, sizeof(ret)))
                break;
            c.Rip = ret;
            c.Rsp += 8;
        }
    }
    return count;
}

// DbgHelp was loaded before any fault. The dump writer itself works in this
// process and may need the heap: it runs after the report is closed, so a
// heap left locked by the fault costs the dump, never the report.
void WriteMinidump(EXCEPTION_POINTERS* info)
{
    MiniDumpWriteDumpFn writeDump = s_facts.writeDump;
    if (!writeDump || !s_facts.dumpPath[0])
        return;
    HANDLE file = CreateFileW(s_facts.dumpPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // The record's layout is packed: take it from the header, never by hand.
    MINIDUMP_EXCEPTION_INFORMATION exception = {GetCurrentThreadId(), info, FALSE};
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception, nullptr, nullptr);
    CloseHandle(file);
}

// The body of the filter; false when no report could be written.
bool WriteCrashLog(EXCEPTION_POINTERS* info)
{
    if (t_inFilter)
        return false;
    t_inFilter = true;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    const CONTEXT& context = *info->ContextRecord;

    s_file = CreateFileW(s_reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (s_file == INVALID_HANDLE_VALUE)
        return false;
    SetFilePointer(s_file, 0, nullptr, FILE_END);

    zulCrashReport::Facts f = {};
    f.program = s_facts.program;
    f.code = (u32)record.ExceptionCode;
    f.address = (u64)(DWORD64)record.ExceptionAddress;
    char module[MAX_PATH] = "Unknown";
    MEMORY_BASIC_INFORMATION mbi;
    char modulePath[MAX_PATH];
    if (VirtualQuery(record.ExceptionAddress, &mbi, sizeof(mbi)) &&
        GetModuleFileNameA((HMODULE)mbi.AllocationBase, modulePath, MAX_PATH))
        strcpy(module, FileNameOf(modulePath));
    f.module = module;
    GatherSystem(f);
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
    {
        f.accessViolation = true;
        f.accessAddress = (u64)record.ExceptionInformation[1];
        f.accessWritten = record.ExceptionInformation[0] != 0;
    }
    f.regs = RegistersOf(context);
    static u64 s_frames[kMaxFrames];
    f.frames = s_frames;
    f.frameCount = Unwind(context, s_frames);
    const u64 base = (u64)((NT_TIB*)NtCurrentTeb())->StackBase;
    f.stackStart = context.Rsp;
    f.stackWords = context.Rsp < base ? (base - context.Rsp) / 8 : 0;

    zulCrashReport::WriteReport(s_out, f, &SafeRead);
    CloseHandle(s_file);
    s_file = INVALID_HANDLE_VALUE;

    WriteMinidump(info);
    return true;
}

// Reached through the modified context of a crashed guarded thread, on its
// spare stack: back to the guard.
[[noreturn]] __attribute__((noinline)) void ResumeAfterCrash()
{
    __builtin_longjmp(t_jump, 1);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info)
{
    // A crash inside the filter on this thread is not reported again.
    if (!t_guarded || t_inFilter)
        return EXCEPTION_CONTINUE_SEARCH;
    // Another thread may be writing its report: the buffer and file are shared.
    while (InterlockedCompareExchange(&s_reportBusy, 1, 0) != 0)
        Sleep(1);
    const bool written = WriteCrashLog(info);
    InterlockedExchange(&s_reportBusy, 0);
    if (!written)
        return EXCEPTION_CONTINUE_SEARCH;
    // Leave the faulting body: continue in ResumeAfterCrash on a stack that
    // is known to be usable (the faulting one may be exhausted).
    CONTEXT* c = info->ContextRecord;
    c->Rsp = ((DWORD64)(t_resumeStack + kResumeStackSize) & ~(DWORD64)15) - 8;
    c->Rip = (DWORD64)&ResumeAfterCrash;
    return EXCEPTION_CONTINUE_EXECUTION;
}
} // namespace

namespace zulPlatform
{
bool RunWithCrashReport(void (*fn)(void* data), void* data)
{
    EnsureProcessFacts();
    // Ours must be the last filter set: the C runtime installs its own.
    SetUnhandledExceptionFilter(&CrashFilter);
    // A stack overflow leaves the faulting stack only a little headroom.
    ULONG guarantee = 32 * 1024;
    SetThreadStackGuarantee(&guarantee);

    void* outer[5];
    memcpy(outer, t_jump, sizeof(outer));
    const bool wasGuarded = t_guarded;
    unsigned char* outerStack = t_resumeStack;
    unsigned char* stack = new unsigned char[kResumeStackSize];
    t_resumeStack = stack;
    t_guarded = true;
    bool crashed = false;
    if (__builtin_setjmp(t_jump) == 0)
        fn(data);
    else
        crashed = true;
    t_guarded = wasGuarded;
    t_resumeStack = outerStack;
    memcpy(t_jump, outer, sizeof(outer));
    if (crashed)
    {
        // The crashed code may have held the heap's or the C runtime's
        // locks: the spare stack is not freed and the line goes out with one
        // write of its own.
        DWORD put = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s_facts.notice, s_facts.noticeSize, &put, nullptr);
        return true;
    }
    delete[] stack;
    return false;
}

void CancelCrashDeadline()
{
    // No deadline here: the filter's way out takes no lock of the C library.
}

void PrepareMainCrashReport()
{
    if (HMODULE ntdll = GetModuleHandleA("ntdll"))
        s_rtlGetVersion = (RtlGetVersionFn)(void*)GetProcAddress(ntdll, "RtlGetVersion");
    EnsureProcessFacts();
}
} // namespace zulPlatform
