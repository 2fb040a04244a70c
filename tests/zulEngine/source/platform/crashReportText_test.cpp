// The crash report's own formatting (it may not use the C library's from a
// fault handler) gives what printf gives for the conversions the report uses.
#include "zulEngine/source/platform/generic/crashReportText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

namespace
{
std::string g_written;

void Collect(const char* data, size_t size)
{
    g_written.append(data, size);
}
} // namespace

TEST(CrashReportText, WriterFormatsAsPrintfDoes)
{
    zulCrashReport::Writer out(&Collect);
    g_written.clear();
    std::string expected;
    char piece[256];
#define BOTH(...)                                                                                            \
    do                                                                                                       \
    {                                                                                                        \
        out.Printf(__VA_ARGS__);                                                                             \
        snprintf(piece, sizeof(piece), __VA_ARGS__);                                                         \
        expected += piece;                                                                                   \
        expected += '|';                                                                                     \
        out.Printf("|");                                                                                     \
    } while (0)
    BOTH("%d/%d/%d %02d:%02d:%02d.", 12, 3, 2026, 1, 0, 58);
    BOTH("%d %i %d %d", 0, -7, INT_MIN, INT_MAX);
    BOTH("%02d %02d %5d %05d", -3, 123, -42, -42);
    BOTH("0x%08x %04x:%016llx %02x ", 0xc00000fdu, 0x33u, 0x7ffd1234abcdULL, 0xffu);
    BOTH("%016llx %llx %llu", ~0ULL, 0ULL, 18446744073709551615ULL);
    BOTH("%lu %ld %lld", 4000000000UL, -5L, LLONG_MIN);
    BOTH("%s caused %s (%c) 100%%", "crashprobe", "an Access Violation", 'x');
    BOTH("[%s]", "");
#undef BOTH
    out.Flush();
    EXPECT_EQ(g_written, expected);
}

// Pieces longer than the piece buffer are cut, and the report's buffer goes
// out whole whatever the number of pieces.
TEST(CrashReportText, LongPiecesAreCutAndEverythingArrives)
{
    zulCrashReport::Writer out(&Collect);
    g_written.clear();
    const std::string long1 = std::string(2000, 'a');
    out.Printf("%s", long1.c_str());
    for (int i = 0; i < 1000; ++i)
        out.Printf("%04d\r\n", i);
    out.Flush();
    ASSERT_EQ(g_written.size(), 1024u + 6000u);
    EXPECT_EQ(g_written.substr(0, 1024), std::string(1024, 'a'));
    EXPECT_EQ(g_written.substr(g_written.size() - 6), "0999\r\n");
}
