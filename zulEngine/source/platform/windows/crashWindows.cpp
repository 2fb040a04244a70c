// Crash reports on Windows: a structured exception that no frame handles on a
// guarded thread reaches the process's unhandled-exception filter, which
// writes CRASHLOG.TXT and a minidump (DbgHelp, loaded at run time) next to the
// executable and then resumes the thread at the guard's exit, abandoning the
// guarded body. mingw-w64 has no __try/__except, hence this route.
#include "zulEngine/source/platform/crashReport.h"

#include "zulEngine/source/platform/windows/winHeaders.h"
#include <dbghelp.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/platform/platformApp.h"

namespace
{
constexpr int kEngineMajor = 3, kEngineMinor = 9;
constexpr int kGameMajor = 1, kGameMinor = 2, kGamePatch = 16;
constexpr size_t kResumeStackSize = 16 * 1024;

// Per guarded thread: where to resume, and the re-entry flag of the filter.
thread_local void* t_jump[5] = {};
thread_local bool t_guarded = false;
thread_local bool t_inFilter = false;
thread_local unsigned char* t_resumeStack = nullptr;

// The report's output buffer and file are shared, like the crash itself.
char s_buffer[8192];
size_t s_pending = 0;
HANDLE s_file = INVALID_HANDLE_VALUE;
wchar_t s_reportPath[MAX_PATH + 16];

void FlushBuffer()
{
    DWORD put = 0;
    if (s_pending)
        WriteFile(s_file, s_buffer, (DWORD)s_pending, &put, nullptr);
    s_pending = 0;
}

void Out(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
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
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), src, dst, size, &got) && got == size;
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

const char* ExceptionNameOf(u32 code)
{
    for (const ExceptionName& e : kNames)
    {
        if (e.code == code)
            return e.name;
    }
    return "an Unknown";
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

void WriteSystemPart()
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    FILETIME ft;
    WORD dosDate = 0, dosTime = 0;
    char when[64] = "";
    if (SystemTimeToFileTime(&local, &ft) && FileTimeToDosDateTime(&ft, &dosDate, &dosTime))
        snprintf(when, sizeof(when), "%d/%d/%d %02d:%02d:%02d", (dosDate >> 5) & 0xf, dosDate & 0x1f,
                 (dosDate >> 9) + 1980, dosTime >> 11, (dosTime >> 5) & 0x3f, (dosTime & 0x1f) * 2);
    Out("Error occurred at %s.\r\n", when);

    char exePath[MAX_PATH] = "Unknown";
    if (!GetModuleFileNameA(nullptr, exePath, MAX_PATH))
        strcpy(exePath, "Unknown");
    char user[256] = "Unknown";
    DWORD userSize = sizeof(user);
    if (!GetUserNameA(user, &userSize))
        strcpy(user, "Unknown");
    Out("%s, run by %s.\r\n", exePath, user);

    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (s_rtlGetVersion && s_rtlGetVersion(&version) == 0)
        Out("Operating system: %u.%u.%u\r\n", (unsigned)version.dwMajorVersion,
            (unsigned)version.dwMinorVersion, (unsigned)version.dwBuildNumber);
    else
        Out("Operating system unknown\r\n");

    SYSTEM_INFO si;
    GetSystemInfo(&si);
    Out("%d processor%s, type %d.\r\n", (int)si.dwNumberOfProcessors, si.dwNumberOfProcessors < 2 ? "" : "s",
        (int)si.dwProcessorType);

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    GlobalMemoryStatusEx(&memory);
    auto mb = [](DWORDLONG bytes) { return (unsigned long long)((bytes + 1048575) / 1048576); };
    Out("%d%% memory in use.\r\n", (int)memory.dwMemoryLoad);
    Out("%llu MB physical memory.\r\n", mb(memory.ullTotalPhys));
    Out("%llu MB physical memory free.\r\n", mb(memory.ullAvailPhys));
    Out("%llu MB page file.\r\n", mb(memory.ullTotalPageFile));
    Out("%llu MB paging file free.\r\n", mb(memory.ullAvailPageFile));
    Out("%llu MB user address space.\r\n", mb(memory.ullTotalVirtual));
    Out("%llu MB user address space free.\r\n", mb(memory.ullAvailVirtual));
}

void WriteContext(const CONTEXT& c)
{
    Out("\r\nContext:\r\n");
    Out("SegCs:        0x%08x SegSs: 0x%08x\r\n", (unsigned)c.SegCs, (unsigned)c.SegSs);
    Out("ContextFlags: 0x%08x MxCsr: 0x%08x EFlags: 0x%08x\r\n", (unsigned)c.ContextFlags, (unsigned)c.MxCsr,
        (unsigned)c.EFlags);
    Out("Rax: 0x%016llx Rcx: 0x%016llx Rdx: 0x%016llx\r\n", c.Rax, c.Rcx, c.Rdx);
    Out("Rbx: 0x%016llx Rsp: 0x%016llx Rbp: 0x%016llx\r\n", c.Rbx, c.Rsp, c.Rbp);
    Out("Rsi: 0x%016llx Rdi: 0x%016llx R8:  0x%016llx\r\n", c.Rsi, c.Rdi, c.R8);
    Out("R9:  0x%016llx R10: 0x%016llx R11: 0x%016llx\r\n", c.R9, c.R10, c.R11);
    Out("R12: 0x%016llx R13: 0x%016llx R14: 0x%016llx\r\n", c.R12, c.R13, c.R14);
    Out("R15: 0x%016llx Rip: 0x%016llx\r\n", c.R15, c.Rip);
    Out("Dr0: 0x%016llx Dr1: 0x%016llx Dr2: 0x%016llx\r\n", c.Dr0, c.Dr1, c.Dr2);
    Out("Dr3: 0x%016llx Dr6: 0x%016llx Dr7: 0x%016llx\r\n", c.Dr3, c.Dr6, c.Dr7);
    Out("DebugControl:         0x%016llx LastBranchToRip:    0x%016llx\r\n", c.DebugControl,
        c.LastBranchToRip);
    Out("LastBranchFromRip:    0x%016llx LastExceptionToRip: 0x%016llx\r\n", c.LastBranchFromRip,
        c.LastExceptionToRip);
    Out("LastExceptionFromRip: 0x%016llx\r\n", c.LastExceptionFromRip);
}

void WriteBacktrace(const CONTEXT& faulting)
{
    Out("\r\n\r\nBacktrace:\r\n");
    CONTEXT c = faulting;
    // Bounded: a corrupt stack must not keep the report from its end.
    for (int frame = 0; c.Rip != 0 && frame < 256; ++frame)
    {
        Out("%016llx\r\n", c.Rip);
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
    Out("\r\n");
}

void WriteStack(const CONTEXT& c)
{
    Out("\r\nStack:\r\n");
    const u64 base = (u64)((NT_TIB*)NtCurrentTeb())->StackBase;
    u64 addr = c.Rsp;
    u64 count = addr < base ? (base - addr) / 8 : 0;
    if (count > 3072)
        count = 3072;
    for (u64 i = 0; i < count; i += 4)
    {
        u64 values[4] = {};
        const int n = (int)(count - i < 4 ? count - i : 4);
        if (!SafeRead(values, (void*)(addr + i * 8), n * 8))
        {
            Out("Could not access stack.\r\n");
            break;
        }
        Out("0x%016llx: ", addr + i * 8);
        for (int k = 0; k < 4; ++k)
        {
            if (k < n)
                Out("%016llx ", values[k]);
            else
                Out("         ");
        }
        char text[33];
        const unsigned char* bytes = (const unsigned char*)values;
        for (int k = 0; k < n * 8; ++k)
            text[k] = bytes[k] < 32 || bytes[k] == 127 ? '.' : (char)bytes[k];
        text[n * 8] = 0;
        Out("%s\r\n", text);
    }
    Out("\r\n");
}

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

void WriteMinidump(EXCEPTION_POINTERS* info)
{
    HMODULE dbghelp = LoadLibraryW(L"DBGHELP.DLL");
    if (!dbghelp)
        return;
    MiniDumpWriteDumpFn writeDump = (MiniDumpWriteDumpFn)(void*)GetProcAddress(dbghelp, "MiniDumpWriteDump");
    if (!writeDump)
        return;
    wchar_t path[MAX_PATH + 16];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length < 3 || length >= MAX_PATH)
        return;
    wcscpy(path + length - 3, L"dmp");
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

    char exePath[MAX_PATH] = "";
    wchar_t wide[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
    {
        wcscpy(s_reportPath, wide);
        wchar_t* slash = wcsrchr(s_reportPath, L'\\');
        wcscpy(slash ? slash + 1 : s_reportPath, L"CRASHLOG.TXT");
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, exePath, MAX_PATH, nullptr, nullptr);
    }
    else
    {
        wcscpy(s_reportPath, L"CRASHLOG.TXT");
        strcpy(exePath, "Unknown");
    }
    s_file = CreateFileW(s_reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (s_file == INVALID_HANDLE_VALUE)
        return false;
    SetFilePointer(s_file, 0, nullptr, FILE_END);
    s_pending = 0;

    // The program's name: the executable's file name without its extension.
    char program[MAX_PATH];
    strcpy(program, FileNameOf(exePath));
    if (char* dot = strrchr(program, '.'))
        *dot = 0;

    char module[MAX_PATH] = "Unknown";
    MEMORY_BASIC_INFORMATION mbi;
    char modulePath[MAX_PATH];
    if (VirtualQuery(record.ExceptionAddress, &mbi, sizeof(mbi)) &&
        GetModuleFileNameA((HMODULE)mbi.AllocationBase, modulePath, MAX_PATH))
        strcpy(module, FileNameOf(modulePath));

    Out("IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n");
    Out("%s caused %s Exception (0x%08x)\r\nin module %s at %04x:%016llx\r\n\r\n", program,
        ExceptionNameOf((u32)record.ExceptionCode), (unsigned)record.ExceptionCode, module,
        (unsigned)context.SegCs, (unsigned long long)(DWORD64)record.ExceptionAddress);
    Out("Engine version: %i.%i\r\nGame version: %i.%i.%i\r\n\r\n", kEngineMajor, kEngineMinor, kGameMajor,
        kGameMinor, kGamePatch);
    WriteSystemPart();
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
        Out("Access violation at %016llx. The memory could not be %s.\r\n",
            (unsigned long long)record.ExceptionInformation[1],
            record.ExceptionInformation[0] ? "written" : "read");
    WriteContext(context);

    Out("\r\nBytes at CS:IP:\r\n");
    unsigned char code[16];
    if (SafeRead(code, (void*)context.Rip, sizeof(code)))
    {
        for (unsigned char b : code)
            Out("%02x ", b);
    }
    WriteBacktrace(context);
    WriteStack(context);
    Out("\r\n===== [end of %s] =====\r\n", "CRASHLOG.TXT");
    FlushBuffer();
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
    if (!t_guarded || !WriteCrashLog(info))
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
    delete[] stack;
    if (crashed && cApp)
    {
        char path[MAX_PATH * 3] = "";
        WideCharToMultiByte(CP_UTF8, 0, s_reportPath, -1, path, sizeof(path), nullptr, nullptr);
        cApp->LogLine("Crash report written to %s\n", path);
    }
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
    if (HMODULE ntdll = GetModuleHandleA("ntdll"))
        s_rtlGetVersion = (RtlGetVersionFn)(void*)GetProcAddress(ntdll, "RtlGetVersion");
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
