// The text of CRASHLOG.TXT, shared by the per-OS crash handlers: each gathers
// the facts of a crash its own way (exception code, registers, memory, the
// faulting stack) and WriteReport lays them out, buffered as the report is
// written everywhere. Nothing here allocates, locks or calls the C library's
// formatting, so a fault handler may use it.
//
// Usage: static zulCrashReport::Writer s_out(&WriteToReportFile);
//        zulCrashReport::Facts facts = {}; ...fill...
//        zulCrashReport::WriteReport(s_out, facts, &SafeRead);
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

namespace zulCrashReport
{
// The name put after "caused" ("an Unknown" for any other code).
const char* ExceptionName(u32 code);

// Pieces of at most 1024 characters gather in an 8192-byte buffer, which
// goes to the sink whenever more than 7168 bytes are pending before a piece,
// and at Flush.
class Writer
{
public:
    typedef void (*Sink)(const char* data, size_t size);
    explicit Writer(Sink sink) : m_sink(sink) {}
    void Printf(const char* format, ...) __attribute__((format(ZUL_PRINTF_FORMAT, 2, 3)));
    void Flush();

private:
    Sink m_sink;
    size_t m_pending = 0;
    char m_buffer[8192];
};

struct Registers
{
    u32 segCs, segSs, contextFlags, mxCsr, eflags;
    u64 rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, rip;
    u64 dr0, dr1, dr2, dr3, dr6, dr7;
    u64 debugControl, lastBranchToRip, lastBranchFromRip, lastExceptionToRip, lastExceptionFromRip;
};

// Copies memory that may not be mapped; false instead of a second fault.
typedef bool (*SafeRead)(void* dst, const void* src, size_t size);

struct Facts
{
    const char* program; // the executable's name without extension
    u32 code;
    const char* module; // file name of the module holding the fault
    u64 address;        // the faulting instruction
    bool haveTime;
    int month, day, year, hour, minute, second;
    const char* exePath;
    const char* user;
    bool haveVersion;
    unsigned major, minor, build;
    int processors, processorType;
    bool haveMemory;
    int memoryLoad;                                                    // percent
    u64 physTotal, physFree, pageTotal, pageFree, virtTotal, virtFree; // bytes
    bool accessViolation;
    u64 accessAddress;
    bool accessWritten;
    Registers regs;
    const u64* frames; // the backtrace, the faulting frame first
    int frameCount;
    u64 stackStart; // the faulting stack pointer
    u64 stackWords; // 64-bit values from there to the stack's base
};

// Writes the whole report and flushes the writer.
void WriteReport(Writer& out, const Facts& facts, SafeRead read);
} // namespace zulCrashReport

namespace zulPlatform
{
// The OS body's part of the program's entry, before main is guarded (on
// Windows: the lookup of the system's version query for the report).
void PrepareMainCrashReport();
} // namespace zulPlatform
