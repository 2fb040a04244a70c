/*
 * Lays out the crash report as text from facts the caller has already gathered. WriteReport goes
 * through the sections in order, from the exception line to the stack dump. Each line passes
 * through Writer::Printf, which has FormatText build it in a local piece and then appends that to
 * the writer's buffer; the buffer goes to the sink when nearly full and once more at the end. The
 * code bytes and the stack are fetched only through the caller's read function, and a failed read
 * puts placeholder text in the report instead of ending it.
 */
#include "zulEngine/source/platform/generic/crashReportText.h"

#include <cstdarg>
#include <cstring>

namespace
{
constexpr int kEngineMajor = 3, kEngineMinor = 9;
constexpr int kGameMajor = 1, kGameMinor = 2, kGamePatch = 16;
// Counted in 64-bit words: 3072 of them are 24576 bytes, printed as 768 rows of four.
constexpr u64 kMaxStackWords = 3072;

// The name carries its own article because WriteReport prints it between "caused" and "Exception",
// as in "caused an Access Violation Exception".
struct ExceptionNameEntry
{
    u32 code;
    const char* name;
};
constexpr ExceptionNameEntry kNames[] = {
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

// Rounds up to whole megabytes: 0 stays 0, 1 byte gives 1, 1048576 gives 1 and 1048577 gives 2.
unsigned long long MB(u64 bytes)
{
    return (unsigned long long)((bytes + 1048575) / 1048576);
}

// Gives the argument the exact type that %llx takes, whatever type u64 is built on, since a
// variadic call does not convert it.
unsigned long long X(u64 value)
{
    return (unsigned long long)value;
}

// The report is written from a fault handler, which may have interrupted the
// C library anywhere (inside the allocator, under a locale lock): the text is
// formatted here, without it. Takes the conversions the report uses: d i u x
// c s and %, with the flag 0, a width and the length l or ll.
size_t FormatText(char* out, size_t capacity, const char* format, va_list args)
{
    size_t n = 0;
    auto put = [&](char c)
    {
        // One place is kept for the closing zero and characters beyond that are dropped, so the
        // returned length is at most capacity - 1.
        if (n + 1 < capacity)
            out[n++] = c;
    };
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
        {
            put(*p);
            continue;
        }
        // Kept so that an unknown conversion can be echoed from its percent sign on.
        const char* start = p++;
        const bool zeros = *p == '0';
        if (zeros)
            ++p;
        int width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + (*p++ - '0');
        int longs = 0;
        while (*p == 'l')
            ++longs, ++p;
        // Filled lowest digit first and printed backwards; the largest 64-bit value needs 20
        // digits in decimal and 16 in hex.
        char digits[24];
        int count = 0;
        bool negative = false;
        switch (*p)
        {
            case 'd':
            case 'i':
            {
                const long long v = longs >= 2 ? va_arg(args, long long)
                                    : longs    ? va_arg(args, long)
                                               : va_arg(args, int);
                negative = v < 0;
                // Negating in unsigned arithmetic also works for the lowest long long, whose
                // magnitude does not fit the signed type.
                unsigned long long u = negative ? 0ull - (unsigned long long)v : (unsigned long long)v;
                do
                    digits[count++] = (char)('0' + u % 10);
                while (u /= 10);
                break;
            }
            case 'u':
            case 'x':
            {
                unsigned long long u = longs >= 2 ? va_arg(args, unsigned long long)
                                       : longs    ? va_arg(args, unsigned long)
                                                  : va_arg(args, unsigned);
                const unsigned base = *p == 'x' ? 16 : 10;
                do
                    digits[count++] = "0123456789abcdef"[u % base];
                while (u /= base);
                break;
            }
            case 's':
            case 'c':
            {
                char one[2] = {0, 0};
                const char* text = "(null)";
                // A char arrives promoted to int, so it is fetched as one. A null string pointer
                // leaves "(null)" in place.
                if (*p == 'c')
                    one[0] = (char)va_arg(args, int), text = one;
                else if (const char* given = va_arg(args, const char*))
                    text = given;
                const int length = *p == 'c' ? 1 : (int)strlen(text);
                for (int pad = length; pad < width; ++pad)
                    put(' ');
                for (int i = 0; i < length; ++i)
                    put(text[i]);
                continue;
            }
            case '%':
                put('%');
                continue;
            default:
                // Not one of ours: shown as written.
                for (const char* q = start; q <= p && *q; ++q)
                    put(*q);
                // The format ended inside a conversion: stepping back lets the loop's ++p land on
                // the closing zero instead of passing it.
                if (!*p)
                    --p;
                continue;
        }
        const int length = count + (negative ? 1 : 0);
        // The sign goes before zero padding but after space padding: -5 gives "-005" with %04d and
        // "  -5" with %4d.
        if (negative && zeros)
            put('-');
        for (int pad = length; pad < width; ++pad)
            put(zeros ? '0' : ' ');
        if (negative && !zeros)
            put('-');
        while (count)
            put(digits[--count]);
    }
    if (capacity)
        out[n] = 0;
    return n;
}

void WriteSystem(zulCrashReport::Writer& out, const zulCrashReport::Facts& f)
{
    if (f.haveTime)
        out.Printf("Error occurred at %d/%d/%d %02d:%02d:%02d.\r\n", f.month, f.day, f.year, f.hour, f.minute,
                   f.second);
    else
        out.Printf("Error occurred at .\r\n");
    out.Printf("%s, run by %s.\r\n", f.exePath ? f.exePath : "Unknown", f.user ? f.user : "Unknown");
    if (f.haveVersion)
        out.Printf("Operating system: %u.%u.%u\r\n", f.major, f.minor, f.build);
    else
        out.Printf("Operating system unknown\r\n");
    out.Printf("%d processor%s, type %d.\r\n", f.processors, f.processors < 2 ? "" : "s", f.processorType);
    // Memory is the last section here, so returning early leaves out nothing else.
    if (!f.haveMemory)
        return;
    out.Printf("%d%% memory in use.\r\n", f.memoryLoad);
    out.Printf("%llu MB physical memory.\r\n", MB(f.physTotal));
    out.Printf("%llu MB physical memory free.\r\n", MB(f.physFree));
    out.Printf("%llu MB page file.\r\n", MB(f.pageTotal));
    out.Printf("%llu MB paging file free.\r\n", MB(f.pageFree));
    out.Printf("%llu MB user address space.\r\n", MB(f.virtTotal));
    out.Printf("%llu MB user address space free.\r\n", MB(f.virtFree));
}

// Segment and flag registers print as 8 hex digits and the others as 16, zero-padded so that the
// columns line up.
void WriteContext(zulCrashReport::Writer& out, const zulCrashReport::Registers& r)
{
    out.Printf("\r\nContext:\r\n");
    out.Printf("SegCs:        0x%08x SegSs: 0x%08x\r\n", r.segCs, r.segSs);
    out.Printf("ContextFlags: 0x%08x MxCsr: 0x%08x EFlags: 0x%08x\r\n", r.contextFlags, r.mxCsr, r.eflags);
    out.Printf("Rax: 0x%016llx Rcx: 0x%016llx Rdx: 0x%016llx\r\n", X(r.rax), X(r.rcx), X(r.rdx));
    out.Printf("Rbx: 0x%016llx Rsp: 0x%016llx Rbp: 0x%016llx\r\n", X(r.rbx), X(r.rsp), X(r.rbp));
    out.Printf("Rsi: 0x%016llx Rdi: 0x%016llx R8:  0x%016llx\r\n", X(r.rsi), X(r.rdi), X(r.r8));
    out.Printf("R9:  0x%016llx R10: 0x%016llx R11: 0x%016llx\r\n", X(r.r9), X(r.r10), X(r.r11));
    out.Printf("R12: 0x%016llx R13: 0x%016llx R14: 0x%016llx\r\n", X(r.r12), X(r.r13), X(r.r14));
    out.Printf("R15: 0x%016llx Rip: 0x%016llx\r\n", X(r.r15), X(r.rip));
    out.Printf("Dr0: 0x%016llx Dr1: 0x%016llx Dr2: 0x%016llx\r\n", X(r.dr0), X(r.dr1), X(r.dr2));
    out.Printf("Dr3: 0x%016llx Dr6: 0x%016llx Dr7: 0x%016llx\r\n", X(r.dr3), X(r.dr6), X(r.dr7));
    out.Printf("DebugControl:         0x%016llx LastBranchToRip:    0x%016llx\r\n", X(r.debugControl),
               X(r.lastBranchToRip));
    out.Printf("LastBranchFromRip:    0x%016llx LastExceptionToRip: 0x%016llx\r\n", X(r.lastBranchFromRip),
               X(r.lastExceptionToRip));
    out.Printf("LastExceptionFromRip: 0x%016llx\r\n", X(r.lastExceptionFromRip));
}

void WriteStack(zulCrashReport::Writer& out, u64 start, u64 count, zulCrashReport::SafeRead read)
{
    out.Printf("\r\nStack:\r\n");
    if (count > kMaxStackWords)
        count = kMaxStackWords;
    u64 first = 0;
    // Probing one word first separates a stack that cannot be read at all, which gets only the
    // message, from one that becomes unreadable partway, where the rows already printed stay. A
    // count of 0 skips the read.
    if (count == 0 || !read(&first, (const void*)(uintptr_t)start, sizeof(first)))
    {
        out.Printf("Could not access stack.\r\n\r\n");
        return;
    }
    for (u64 i = 0; i < count; i += 4)
    {
        u64 values[4] = {};
        // The last row may be short: with a count of 6, the second row starts at i = 4 and has n =
        // 2, so only 16 bytes are read.
        const u64 n = count - i < 4 ? count - i : 4;
        if (!read(values, (const void*)(uintptr_t)(start + i * 8), n * 8))
        {
            out.Printf("Could not access stack.\r\n");
            break;
        }
        out.Printf("0x%016llx: ", X(start + i * 8));
        for (u64 k = 0; k < 4; ++k)
        {
            if (k < n)
                out.Printf("%016llx ", X(values[k]));
            else
                out.Printf("         ");
        }
        // Each value's bytes, lowest first.
        char text[33];
        for (u64 k = 0; k < n * 8; ++k)
        {
            // k / 8 picks the word and k % 8 the byte within it: the word 0x4241 gives "AB" and
            // six dots. Zero bytes become dots too, so %s prints all n * 8 characters.
            const unsigned char c = (unsigned char)(values[k / 8] >> (8 * (k % 8)));
            text[k] = c < 32 || c == 127 ? '.' : (char)c;
        }
        text[n * 8] = 0;
        out.Printf("%s\r\n", text);
    }
    out.Printf("\r\n");
}
} // namespace

namespace zulCrashReport
{
const char* ExceptionName(u32 code)
{
    for (const ExceptionNameEntry& e : kNames)
    {
        if (e.code == code)
            return e.name;
    }
    return "an Unknown";
}

void Writer::Printf(const char* format, ...)
{
    // Flushing beforehand guarantees room for the piece: at most 7168 pending bytes plus 1024 new
    // ones just fill the 8192-byte buffer.
    if (m_pending > 7168)
        Flush();
    char piece[1025];
    va_list args;
    va_start(args, format);
    const size_t length = FormatText(piece, sizeof(piece), format, args);
    va_end(args);
    // The closing zero stays behind, because the sink is given a size and the next piece must
    // follow on directly.
    memcpy(m_buffer + m_pending, piece, length);
    m_pending += length;
}

void Writer::Flush()
{
    if (m_pending)
        m_sink(m_buffer, m_pending);
    m_pending = 0;
}

void WriteReport(Writer& out, const Facts& f, SafeRead read)
{
    out.Printf("IMPORTANT!: When submitting a crashlog, DO NOT modify or remove any part of this file.\r\n");
    out.Printf("%s caused %s Exception (0x%08x)\r\nin module %s at %04x:%016llx\r\n\r\n", f.program,
               ExceptionName(f.code), f.code, f.module ? f.module : "Unknown", f.regs.segCs, X(f.address));
    out.Printf("Engine version: %i.%i\r\nGame version: %i.%i.%i\r\n\r\n", kEngineMajor, kEngineMinor,
               kGameMajor, kGameMinor, kGamePatch);
    WriteSystem(out, f);
    if (f.accessViolation)
        out.Printf("Access violation at %016llx. The memory could not be %s.\r\n", X(f.accessAddress),
                   f.accessWritten ? "written" : "read");
    WriteContext(out, f.regs);

    out.Printf("\r\nBytes at CS:IP:\r\n");
    unsigned char code[16];
    // The 16 bytes are read all or nothing. After a jump to a bad address rip itself is
    // unreadable, and the row then shows 16 pairs of question marks.
    if (read(code, (const void*)(uintptr_t)f.regs.rip, sizeof(code)))
    {
        for (unsigned char b : code)
            out.Printf("%02x ", b);
    }
    else
    {
        for (int i = 0; i < 16; ++i)
            out.Printf("?? ");
    }

    out.Printf("\r\n\r\nBacktrace:\r\n");
    for (int i = 0; i < f.frameCount; ++i)
        out.Printf("%016llx\r\n", X(f.frames[i]));
    out.Printf("\r\n");

    WriteStack(out, f.stackStart, f.stackWords, read);
    out.Printf("\r\n===== [end of %s] =====\r\n", "CRASHLOG.TXT");
    // Whatever is still buffered, at least the closing line, reaches the sink only through this
    // call.
    out.Flush();
}
} // namespace zulCrashReport
