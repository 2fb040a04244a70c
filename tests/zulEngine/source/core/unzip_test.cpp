// Zip reader: archives from our writer and from the system's zip command,
// damaged and lying archives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/unzip.h"
#include "zulEngine/source/common/platformFile.h"

namespace
{
// Overwrites two bytes in place, low byte first as in all zip header fields: 0x1234 is stored as
// 34 12. The string must already reach past at + 1.
void Patch16(std::string& bytes, size_t at, unsigned v)
{
    bytes[at] = char(v & 0xFF);
    bytes[at + 1] = char((v >> 8) & 0xFF);
}
void Patch32(std::string& bytes, size_t at, unsigned v)
{
    Patch16(bytes, at, v & 0xFFFF);
    Patch16(bytes, at + 2, v >> 16);
}

// The same length and seed give the same bytes, so a test can rebuild the expected data instead of
// keeping it. The generator relies on unsigned wraparound. Blocks of 4096 bytes alternate between
// the letters a to p, taken from the top four bits, and the raw top byte.
std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        // Half text-like, half noise: both deflate paths get exercised.
        s[i] = (i / 4096) % 2 ? char(seed >> 24) : char('a' + (seed >> 28));
    }
    return s;
}

// One entry as the reader returned it: the name as cut to the buffer, the unpacked bytes and the
// header information.
struct Entry
{
    std::string name;
    std::string data;
    UnzipEntryInfo info;
};

// Every entry of the archive, read through the public interface; empty
// with ok == false when the archive does not open or an entry fails.
std::vector<Entry> ReadAll(const std::string& path, bool inMemory, bool* ok)
{
    std::vector<Entry> out;
    *ok = false;
    UnzipFile* zip = Unzip_Open(path.c_str(), inMemory);
    if (!zip)
        return out;
    *ok = true;
    for (int rc = Unzip_FirstEntry(zip); rc == UNZIP_OK; rc = Unzip_NextEntry(zip))
    {
        Entry e;
        char name[512];
        if (Unzip_GetCurrentEntryInfo(zip, &e.info, name, sizeof(name)) != UNZIP_OK ||
            Unzip_OpenEntry(zip) != UNZIP_OK)
        {
            *ok = false;
            // Leaves the loop but not the function, so the archive is still closed. Entries read
            // before the failure stay in the list, which means callers must check ok and not just
            // whether the list is empty.
            break;
        }
        e.name = name;
        e.data.resize(e.info.uncompressedSize);
        // The buffer has the size the directory declares. An empty entry passes null with size 0,
        // and the read must then return 0.
        i64 got = Unzip_ReadEntry(zip, e.data.empty() ? nullptr : &e.data[0], e.data.size());
        // The byte count alone is not enough: a flipped byte in a stored entry leaves the length
        // right, and only Unzip_EntryComplete tells the difference.
        if (got != i64(e.data.size()) || !Unzip_EntryComplete(zip))
            *ok = false;
        Unzip_CloseEntry(zip);
        out.push_back(e);
    }
    Unzip_Close(zip);
    return out;
}

// Opens the archive and its first entry; the result of Unzip_OpenEntry, or
// a note that the archive itself was refused.
constexpr int kRefused = 1;
// The result of Unzip_FirstEntry is not looked at, so the code returned is that of opening the
// entry. The archive is closed without closing the entry first.
int OpenFirst(const std::string& path)
{
    UnzipFile* zip = Unzip_Open(path.c_str(), false);
    if (!zip)
        return kRefused;
    Unzip_FirstEntry(zip);
    int rc = Unzip_OpenEntry(zip);
    Unzip_Close(zip);
    return rc;
}
} // namespace

TEST(Unzip, WriterArchivesReadBackFromFileAndMemory)
{
    zultest::TempDir dir;
    const std::string big = Pattern(300000, 7);
    struct Case
    {
        const char* stub;
        // The four cases put bytes before the archive, after it, on both sides and on neither, so
        // the offsets must hold with and without a stub.
        const char* comment;
    } cases[] = {{"", ""}, {"#!/bin/sh\nexit 0\n", ""}, {"", "a comment"}, {"MZ stub bytes", "both"}};
    for (const Case& c : cases)
    {
        zpfpack::ZipWriter w;
        w.SetStub(c.stub);
        w.SetComment(c.comment);
        // Packs a DOS date and time. The year counts from 1980, so 44 is 2024, and seconds are
        // stored halved, so 10 is 20 seconds. The stored month 7 is July, which the reader reports
        // as 6 because its months start at zero.
        w.SetDosDateTime((uint32_t(44) << 25) | (uint32_t(7) << 21) | (uint32_t(15) << 16) | (13u << 11) |
                         (45u << 5) | 10u);
        w.Add("Data/Big.bin", big, zpfpack::kDeflated);
        w.Add("data/raw.bin", big.substr(0, 70000), zpfpack::kStored);
        w.Add("empty.txt", "", zpfpack::kDeflated);
        w.Add("a/b/c/deep.txt", "deep", zpfpack::kStored);
        ASSERT_TRUE(w.WriteFile(dir.File("t.zpf")));
        for (bool inMemory : {false, true})
        {
            SCOPED_TRACE(std::string(c.stub) + "|" + c.comment + (inMemory ? "|memory" : "|file"));
            bool ok = false;
            std::vector<Entry> e = ReadAll(dir.File("t.zpf"), inMemory, &ok);
            ASSERT_TRUE(ok);
            ASSERT_EQ(e.size(), 4u);
            EXPECT_EQ(e[0].name, "Data/Big.bin");
            // In the zip format method 8 is deflate and 0 is stored.
            EXPECT_EQ(e[0].info.compressionMethod, 8u);
            // Compared inside EXPECT_TRUE, so a failure does not print 300000 bytes.
            EXPECT_TRUE(e[0].data == big);
            EXPECT_EQ(e[1].info.compressionMethod, 0u);
            EXPECT_TRUE(e[1].data == big.substr(0, 70000));
            EXPECT_EQ(e[2].data, "");
            EXPECT_EQ(e[3].name, "a/b/c/deep.txt");
            EXPECT_EQ(e[3].data, "deep");
            EXPECT_EQ(e[0].info.year, 2024);
            EXPECT_EQ(e[0].info.month, 6);
            EXPECT_EQ(e[0].info.day, 15);
            EXPECT_EQ(e[0].info.hour, 13);
            EXPECT_EQ(e[0].info.minute, 45);
            EXPECT_EQ(e[0].info.second, 20);
        }
    }
}

// Entries past 2 GiB (and the directory past 3 GiB): the file is sparse, the
// archive lies behind a gap of zeros, every offset moved by the gap.
TEST(Unzip, EntriesBeyondTwoGigabytesRead)
{
    zultest::TempDir dir;
    // 3 GiB: too large for a signed 32-bit offset but still within an unsigned one, so a signed
    // step anywhere in the reader would show.
    const u32 gap = 0xC0000000u;
    zpfpack::ZipWriter w;
    w.Add("far.txt", "far away", zpfpack::kStored);
    w.Add("deflated.bin", Pattern(5000, 3), zpfpack::kDeflated);
    std::string bytes = w.Finish();
    // Reads a 32-bit little-endian offset, adds the gap and writes it back. The top byte is
    // widened to u32 before its shift, so that a set high bit does not land in the sign of an int.
    auto shift = [&](size_t at)
    {
        u32 v =
            (u8)bytes[at] | (u8)bytes[at + 1] << 8 | (u8)bytes[at + 2] << 16 | (u32)(u8)bytes[at + 3] << 24;
        v += gap;
        for (int k = 0; k < 4; k++)
            bytes[at + k] = (char)(v >> (8 * k));
    };
    for (const zpfpack::EntryRecord& r : w.Entries())
        shift(r.centralHeaderOffset + 42);
    // Byte 16 of the end record holds the offset of the central directory.
    shift(w.EndRecordOffset() + 16);
    {
        // The inner block ends the handle's life before ReadAll opens the same file.
        zulScopedFileHandle f(zulPlatform::cFile->OpenWrite(dir.File("far.zpf").c_str(), false));
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->Seek(gap));
        ASSERT_TRUE(f->Write(bytes.data(), bytes.size()));
    }
    bool ok = false;
    // Read from file only; the in-memory mode would have to hold more than 3 GiB.
    std::vector<Entry> e = ReadAll(dir.File("far.zpf"), false, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].data, "far away");
    EXPECT_TRUE(e[1].data == Pattern(5000, 3));
}

TEST(Unzip, ReadsArchivesOfTheZipCommand)
{
    zultest::TempDir dir;
    const std::string big = Pattern(200000, 3);
    dir.Write("src/Top.txt", "top level\n");
    dir.Write("src/Sub/Dir/Nested.bin", big);
    dir.Write("src/Sub/stored.txt", "x");
    // Changing into src first keeps the stored names relative to it. The second zip call adds an
    // archive comment, taken from Top.txt on standard input. The test needs a shell and the zip
    // command on the machine.
    std::string cmd =
        "cd '" + dir.File("src") + "' && zip -q -r ../cmd.zip . && zip -q -z ../cmd.zip < Top.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    bool ok = false;
    std::vector<Entry> e = ReadAll(dir.File("cmd.zip"), false, &ok);
    ASSERT_TRUE(ok);
    bool sawNested = false, sawFolder = false;
    // The order in which zip stores entries is not relied on, so they are found by name. A folder
    // is an entry of its own, with a trailing slash and no data.
    for (const Entry& x : e)
    {
        if (x.name == "Sub/Dir/Nested.bin")
            sawNested = x.data == big;
        if (x.name == "Sub/Dir/")
            sawFolder = x.data.empty();
    }
    EXPECT_TRUE(sawNested);
    EXPECT_TRUE(sawFolder);
}

TEST(Unzip, EndRecordSearchAndArchiveLevelChecks)
{
    zultest::TempDir dir;
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because none of the lambdas captures anything.
        std::string (*make)();
        bool opens;
    } cases[] = {
        {"empty archive (end record at offset 0)", [] { return zpfpack::ZipWriter().Finish(); }, true},
        {"empty archive behind a stub", [] { return "stub" + zpfpack::ZipWriter().Finish(); }, true},
        {"comment keeps the record within the last 64 KB",
         []
         {
             zpfpack::ZipWriter w;
             w.Add("a", "a");
             // The end record is 22 bytes long, so with a comment of 65513 bytes it starts exactly
             // 65535 bytes before the end of the file.
             w.SetComment(std::string(65535 - 22, 'c'));
             return w.Finish();
         },
         true},
        {"comment pushes the record out of the search",
         []
         {
             zpfpack::ZipWriter w;
             w.Add("a", "a");
             // The longest comment the format allows. The record now starts 65535 + 22 = 65557
             // bytes before the end, which the search does not reach, so the archive is refused
             // although its structure is intact.
             w.SetComment(std::string(65535, 'c'));
             return w.Finish();
         },
         false},
        {"spanned archive",
         []
         {
             zpfpack::ZipWriter w;
             w.Add("a", "a");
             std::string b = w.Finish();
             // Bytes 4 and 6 of the end record are the number of this disk and of the disk where
             // the directory starts. Anything but 0 means a multi-part archive.
             Patch16(b, w.EndRecordOffset() + 4, 1);
             Patch16(b, w.EndRecordOffset() + 6, 1);
             return b;
         },
         false},
        {"central directory claims to end after the record",
         []
         {
             zpfpack::ZipWriter w;
             w.Add("a", "a");
             std::string b = w.Finish();
             // Moves the directory's start close to 4 GiB, far behind the record that should
             // follow it.
             Patch32(b, w.EndRecordOffset() + 16, 0xFFFFFF00u);
             return b;
         },
         false},
        {"truncated archive",
         []
         {
             zpfpack::ZipWriter w;
             w.Add("a", Pattern(5000, 1));
             std::string b = w.Finish();
             // The end record sits at the tail, so cutting off the second half removes it.
             return b.substr(0, b.size() / 2);
         },
         false},
        {"not a zip at all", [] { return std::string("just some text, no record"); }, false},
        {"empty file", [] { return std::string(); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        dir.Write("t.zpf", c.make());
        for (bool inMemory : {false, true})
        {
            UnzipFile* zip = Unzip_Open(dir.File("t.zpf").c_str(), inMemory);
            EXPECT_EQ(zip != nullptr, c.opens);
            // Refused archives pass null here, so Unzip_Close has to accept it.
            Unzip_Close(zip);
        }
    }
    EXPECT_EQ(Unzip_Open(dir.File("missing.zpf").c_str(), false), nullptr);
    dir.Write("empty.zpf", zpfpack::ZipWriter().Finish());
    UnzipFile* zip = Unzip_Open(dir.File("empty.zpf").c_str(), false);
    EXPECT_EQ(Unzip_GetEntryCount(zip), 0u);
    // An archive without entries opens normally, and the end is reported by the first step
    // already.
    EXPECT_EQ(Unzip_FirstEntry(zip), UNZIP_END_OF_LIST);
    Unzip_Close(zip);
}

TEST(Unzip, ASignatureInTheCommentIsNotTheEndRecord)
{
    zultest::TempDir dir;
    zpfpack::ZipWriter w;
    w.Add("a", "a");
    w.Add("b", "bb");
    // A search from the end meets this signature before the real one. The comment is 34 bytes,
    // longer than a 22-byte record, so the false match cannot be dismissed for lack of room; its
    // fields, all x, have to rule it out.
    w.SetComment(std::string("PK\x05\x06", 4) + std::string(30, 'x'));
    dir.Write("t.zpf", w.Finish());
    for (bool inMemory : {false, true})
    {
        // Starts as a non-null text, so the check for null below proves that a successful open
        // resets it.
        const char* why = "unset";
        UnzipFile* zip = Unzip_Open(dir.File("t.zpf").c_str(), inMemory, &why);
        ASSERT_NE(zip, nullptr);
        EXPECT_EQ(why, nullptr);
        EXPECT_EQ(Unzip_GetEntryCount(zip), 2u);
        Unzip_Close(zip);
    }
}

TEST(Unzip, Zip64ArchivesAreRefusedInWords)
{
    zultest::TempDir dir;
    struct Case
    {
        const char* what;
        // The counts at 8 and 10 are 16 bits wide, the directory's size at 12 and offset at 16 are
        // 32 bits. A field with all bits set is the format's sign that the real value is in a
        // ZIP64 record.
        size_t at; // in the end record
        bool wide;
    } cases[] = {{"entry count", 8, false},
                 {"total count", 10, false},
                 {"directory size", 12, true},
                 {"directory offset", 16, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        zpfpack::ZipWriter w;
        w.Add("a", "a");
        std::string b = w.Finish();
        if (c.wide)
            Patch32(b, w.EndRecordOffset() + c.at, 0xFFFFFFFFu);
        else
            Patch16(b, w.EndRecordOffset() + c.at, 0xFFFF);
        dir.Write("t.zpf", b);
        const char* why = nullptr;
        EXPECT_EQ(Unzip_Open(dir.File("t.zpf").c_str(), false, &why), nullptr);
        EXPECT_STREQ(why ? why : "", "ZIP64 archives are not supported");
    }
    // The ZIP64 locator just before the record is enough.
    zpfpack::ZipWriter w;
    w.Add("a", "a");
    std::string b = w.Finish();
    const size_t end = w.EndRecordOffset();
    // The locator is 20 bytes: its signature and 16 more, left at zero here. The end record keeps
    // its ordinary values, so only the locator can cause the refusal.
    b.insert(end, std::string("PK\x06\x07", 4) + std::string(16, '\0'));
    dir.Write("t.zpf", b);
    const char* why = nullptr;
    EXPECT_EQ(Unzip_Open(dir.File("t.zpf").c_str(), true, &why), nullptr);
    EXPECT_STREQ(why ? why : "", "ZIP64 archives are not supported");
}

TEST(Unzip, EntryLevelChecksRefuseLyingHeaders)
{
    zultest::TempDir dir;
    const std::string data = Pattern(10000, 9);
    struct Case
    {
        const char* what;
        zpfpack::Method method;
        // Changes the finished archive in place, using the header offsets the writer recorded.
        // Where a case is about one particular check, it patches the local and the central header
        // alike, so that the comparison of the two does not refuse the entry first.
        void (*damage)(std::string& b, const zpfpack::EntryRecord& r);
        int expected;
    } cases[] = {
        {"untouched deflated", zpfpack::kDeflated, [](std::string&, const zpfpack::EntryRecord&) {},
         UNZIP_OK},
        {"local method differs", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r) { Patch16(b, r.localHeaderOffset + 8, 0); },
         UNZIP_BAD_ARCHIVE},
        {"local name length differs", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r) { Patch16(b, r.localHeaderOffset + 26, 3); },
         UNZIP_BAD_ARCHIVE},
        {"local CRC differs", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r) { Patch32(b, r.localHeaderOffset + 14, 1); },
         UNZIP_BAD_ARCHIVE},
        {"data descriptor flag allows other local sizes", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             // Flag value 8 says that the CRC and sizes follow the data, so the local header may
             // hold zeros. The central directory keeps the real values, and the entry must still
             // open.
             Patch16(b, r.localHeaderOffset + 6, 8);
             Patch16(b, r.centralHeaderOffset + 8, 8);
             Patch32(b, r.localHeaderOffset + 14, 0);
             Patch32(b, r.localHeaderOffset + 18, 0);
             Patch32(b, r.localHeaderOffset + 22, 0);
         },
         UNZIP_OK},
        {"unknown method", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             // Both headers name method 12, so they agree and the refusal must come from the
             // method itself.
             Patch16(b, r.localHeaderOffset + 8, 12);
             Patch16(b, r.centralHeaderOffset + 10, 12);
         },
         UNZIP_BAD_ARCHIVE},
        {"stored sizes disagree", zpfpack::kStored,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             // The compressed size stays at 10000. A stored entry has to have equal sizes, so this
             // is refused before anyone allocates 2 GiB for it.
             Patch32(b, r.localHeaderOffset + 22, 0x7FFFFFFF);
             Patch32(b, r.centralHeaderOffset + 24, 0x7FFFFFFF);
         },
         UNZIP_BAD_ARCHIVE},
        {"deflated size beyond any deflate ratio", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             // Deflate expands at most about 1032 to 1, so even 10000 compressed bytes give some
             // 10 MB, nowhere near the 4 GiB claimed here.
             Patch32(b, r.localHeaderOffset + 22, 0xFFFFFFFF);
             Patch32(b, r.centralHeaderOffset + 24, 0xFFFFFFFF);
         },
         UNZIP_BAD_ARCHIVE},
        {"compressed size past the archive", zpfpack::kStored,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             // All four size fields get the same value, so the headers agree and the stored sizes
             // match. What is left to object to is that 15728640 bytes cannot fit in an archive of
             // little more than 10000.
             for (unsigned at : {r.localHeaderOffset + 18, r.localHeaderOffset + 22,
                                 r.centralHeaderOffset + 20, r.centralHeaderOffset + 24})
                 Patch32(b, at, 0x00F00000);
         },
         UNZIP_BAD_ARCHIVE},
        {"local header offset past the archive", zpfpack::kStored,
         [](std::string& b, const zpfpack::EntryRecord& r)
         { Patch32(b, r.centralHeaderOffset + 42, 0x7FFFFFF0); },
         UNZIP_IO_ERROR},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zpfpack::ZipWriter w;
        w.Add("entry.bin", data, c.method);
        std::string b = w.Finish();
        c.damage(b, w.Entries()[0]);
        dir.Write("t.zpf", b);
        // The codes differ by cause: headers that contradict each other or the archive give
        // UNZIP_BAD_ARCHIVE, while a local header offset beyond the file gives UNZIP_IO_ERROR.
        EXPECT_EQ(OpenFirst(dir.File("t.zpf")), c.expected);
    }
}

TEST(Unzip, CorruptedDataIsNotReportedComplete)
{
    zultest::TempDir dir;
    const std::string data = Pattern(50000, 5);
    for (zpfpack::Method m : {zpfpack::kStored, zpfpack::kDeflated})
    {
        zpfpack::ZipWriter w;
        w.Add("x.bin", data, m);
        std::string b = w.Finish();
        const zpfpack::EntryRecord& r = w.Entries()[0];
        // Flips bits in the middle of the entry's data and leaves the headers alone, so the entry
        // still opens and the damage can only show while reading. XOR with a nonzero value is sure
        // to change the byte.
        b[r.dataOffset + r.compressedSize / 2] ^= 0x55;
        dir.Write("t.zpf", b);
        for (bool inMemory : {false, true})
        {
            SCOPED_TRACE(std::to_string(m) + (inMemory ? " memory" : " file"));
            bool ok = true;
            ReadAll(dir.File("t.zpf"), inMemory, &ok);
            EXPECT_FALSE(ok);
        }
    }
}

TEST(Unzip, LongNamesAreCutAndStepsPastTheEndAreRefused)
{
    zultest::TempDir dir;
    zpfpack::ZipWriter w;
    w.Add(std::string(600, 'n'), "long");
    w.Add("short", "s");
    ASSERT_TRUE(w.WriteFile(dir.File("t.zpf")));
    UnzipFile* zip = Unzip_Open(dir.File("t.zpf").c_str(), false);
    ASSERT_NE(zip, nullptr);
    char name[512];
    UnzipEntryInfo info;
    ASSERT_EQ(Unzip_FirstEntry(zip), UNZIP_OK);
    ASSERT_EQ(Unzip_GetCurrentEntryInfo(zip, &info, name, sizeof(name)), UNZIP_OK);
    // The 512-byte buffer takes 511 characters and the terminator, while nameLength still reports
    // the full 600.
    EXPECT_EQ(std::string(name), std::string(511, 'n'));
    EXPECT_EQ(info.nameLength, 600u);
    // Must be taken while the first entry is current; it is used below to come back after the walk
    // has reached the end.
    u32 firstPosition = Unzip_GetEntryPosition(zip);
    ASSERT_EQ(Unzip_NextEntry(zip), UNZIP_OK);
    ASSERT_EQ(Unzip_GetCurrentEntryInfo(zip, &info, name, sizeof(name)), UNZIP_OK);
    EXPECT_STREQ(name, "short");
    EXPECT_EQ(Unzip_NextEntry(zip), UNZIP_END_OF_LIST);
    // Jumping back by central-directory position finds the first entry again.
    ASSERT_EQ(Unzip_GoToEntryPosition(zip, firstPosition), UNZIP_OK);
    ASSERT_EQ(Unzip_OpenEntry(zip), UNZIP_OK);
    char data[8] = {};
    // Asks for 8 bytes of a 4-byte entry and gets 4. The rest of the zeroed buffer then ends the
    // string for the comparison.
    EXPECT_EQ(Unzip_ReadEntry(zip, data, sizeof(data)), 4);
    EXPECT_STREQ(data, "long");
    EXPECT_TRUE(Unzip_EntryComplete(zip));
    EXPECT_EQ(Unzip_CloseEntry(zip), UNZIP_OK);
    // With no entry open, a second close and a read are both refused with an error code.
    EXPECT_EQ(Unzip_CloseEntry(zip), UNZIP_BAD_PARAMETER);
    EXPECT_EQ(Unzip_ReadEntry(zip, data, 1), UNZIP_BAD_PARAMETER);
    Unzip_Close(zip);
}
