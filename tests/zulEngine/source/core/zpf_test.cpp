// Package file system: mounting, lookup order, reading, ownership of what
// is read, damaged packages, loose files, listings, mod list and key.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "tests/zulEngine/source/core/cvar_testApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
// Each test writes small packages into its own temporary folder, mounts them in a fresh file
// system and compares what comes back through Read and List with the bytes that went in. The
// captured application collects warnings and printed text, so a test can also check how a failure
// was reported. SetUp and TearDown put the console variables back because those outlive a single
// test. Several tests call Shutdown themselves to unmount everything and start another round on
// the same object.
class Zpf : public ::testing::Test
{
protected:
    // The base path goes on the command line before Init runs. It lets tests pass bare names such
    // as "a.zpf" with true as the last argument and have them found in the temporary folder. The
    // developer variable is off so that loose files there don't stand in for packaged ones.
    void SetUp() override
    {
        capture.app.SetCommandLine({"zultest", "-basepath", dir.Path()});
        developer.Set("0");
        fs.Init();
    }
    // Console variables are shared by the whole process, so a value left behind by one test would
    // change how the next one reads its files.
    void TearDown() override
    {
        fs.Shutdown();
        developer.Set("0");
        Cvar_Set("sys_zpfram", "0");
    }

    // Reads through the file system; "<missing>" for -1. Frees the block.
    std::string Read(const char* name, zulMemoryTag& tag = zulTag_Static)
    {
        // Starts as null so that the failure branch can check that ReadFile stored nothing.
        void* data = nullptr;
        i64 size = fs.ReadFile(name, &data, tag);
        if (size < 0)
        {
            EXPECT_EQ(data, nullptr);
            return "<missing>";
        }
        // ReadFile puts a zero byte behind the data and doesn't count it in the size: "fine" gives
        // 4, with the zero at index 4. Tests that build a string straight from the pointer depend
        // on it.
        EXPECT_EQ(static_cast<char*>(data)[size], 0);
        std::string out(static_cast<char*>(data), size_t(size));
        ZUL_FREE(data);
        return out;
    }

    std::vector<std::string> List(const char* pattern, bool folderOnly)
    {
        zulStrArray list;
        fs.GetMatchingFiles(list, pattern, folderOnly);
        std::vector<std::string> out;
        for (const zulStr& s : list)
            out.push_back(s.CStr());
        // Sorting makes the comparison independent of the order in which the file system reports
        // its matches.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order: the file system goes first, then the captured
    // application, and the folder with the packages last.
    zultest::TempDir dir;
    zultest::ScopedCaptureApp capture;
    zulPakFileLocal fs;
};

TEST_F(Zpf, LatestPackageWinsAndCaseIsIgnored)
{
    // The whole scenario runs once with sys_zpfram off and once with it on; both settings must
    // give the same answers. The variable is set before the packages are mounted.
    for (const char* ram : {"0", "1"})
    {
        SCOPED_TRACE(std::string("sys_zpfram ") + ram);
        Cvar_Set("sys_zpfram", ram);
        zpfpack::ZipWriter a;
        a.Add("Data/File.txt", "a-first");
        a.Add("data/FILE.TXT", "a-second", zpfpack::kStored); // same lower-case name: the later entry wins
        a.Add("only/in/a.txt", "only a");
        ASSERT_TRUE(a.WriteFile(dir.File("a.zpf")));
        zpfpack::ZipWriter b;
        b.Add("DATA/file.txt", std::string(100000, 'b'));
        ASSERT_TRUE(b.WriteFile(dir.File("b.zpf")));

        // With true the name is looked up under the base path; the next package is given by its
        // full path with false. Mounting b later puts its entry in front of both entries in a.
        ASSERT_TRUE(fs.LoadZipFile("a.zpf", ZPF_KIND_ADDON, true));
        EXPECT_EQ(Read("data/file.txt"), "a-second");
        ASSERT_TRUE(fs.LoadZipFile(dir.File("b.zpf").c_str(), ZPF_KIND_ADDON, false));
        EXPECT_EQ(Read("Data/FILE.txt"), std::string(100000, 'b'));
        EXPECT_EQ(Read("ONLY/IN/A.TXT"), "only a");
        EXPECT_TRUE(fs.FileExists("only/in/a.txt"));
        // "only/in" is just the leading part of an entry name, and a folder doesn't count as a
        // file.
        EXPECT_FALSE(fs.FileExists("only/in"));
        EXPECT_EQ(Read("nothing.txt"), "<missing>");
        EXPECT_EQ(Read(""), "<missing>");

        // Removing b uncovers the entry it was hiding, so the same name gives a's text again.
        fs.RemoveFile(dir.File("b.zpf").c_str(), ZPF_KIND_ADDON);
        EXPECT_EQ(Read("data/file.txt"), "a-second");
        // The package is no longer mounted, so a second removal changes nothing and leaves a
        // warning.
        fs.RemoveFile(dir.File("b.zpf").c_str(), ZPF_KIND_ADDON);
        EXPECT_NE(capture.app.warnings.find("RemoveFile"), std::string::npos);
        // Leaves nothing mounted for the second round, which writes and mounts the same two
        // packages again.
        fs.Shutdown();
        EXPECT_EQ(Read("data/file.txt"), "<missing>");
    }
}

// Reads one entry under different tags and then ends the blocks in different ways: by purging a
// tag, unmounting the package and freeing directly. None of these may disturb a block held by
// someone else.
TEST_F(Zpf, EveryCallerOwnsWhatItReads)
{
    const std::string text(5000, 'x');
    zpfpack::ZipWriter w;
    w.Add("shared.txt", text);
    ASSERT_TRUE(w.WriteFile(dir.File("p.zpf")));
    ASSERT_TRUE(fs.LoadZipFile("p.zpf", ZPF_KIND_ADDON, true));

    // The first block belongs to zulTag_Auto and goes away with the purge below, so it must be
    // neither read nor freed after that. The other two are freed by hand.
    void* first = nullptr;
    void* second = nullptr;
    void* third = nullptr;
    ASSERT_EQ(fs.ReadFile("shared.txt", &first, zulTag_Auto), i64(text.size()));
    ASSERT_EQ(fs.ReadFile("shared.txt", &second, zulTag_Static), i64(text.size()));
    // Two reads of one file must not share a block, or the purge would take the second caller's
    // text as well.
    EXPECT_NE(first, second);
    EXPECT_EQ(zulTaggedMemory::GetBlock(second, __FILE__, __LINE__)->tag, &zulTag_Static);
    // Purging the first caller's tag leaves the second caller's data alone.
    zulTaggedMemory::Purge(zulTag_Auto, __FILE__, __LINE__);
    EXPECT_EQ(std::string(static_cast<char*>(second)), text);
    // Unmounting does not take data from its holder either.
    fs.RemoveFile(dir.File("p.zpf").c_str(), ZPF_KIND_ADDON);
    EXPECT_EQ(std::string(static_cast<char*>(second)), text);
    ASSERT_TRUE(fs.LoadZipFile("p.zpf", ZPF_KIND_ADDON, true));
    ASSERT_EQ(fs.ReadFile("shared.txt", &third, zulTag_Static), i64(text.size()));
    // Freeing one block must leave the third, read after the package was mounted again, and any
    // later read of the same entry intact.
    ZUL_FREE(second);
    EXPECT_EQ(std::string(static_cast<char*>(third)), text);
    ZUL_FREE(third);
    EXPECT_EQ(Read("shared.txt"), text);
}

TEST_F(Zpf, DamagedEntriesReadAsMissing)
{
    // The length matters for the size cases: 20000 is 0x4E20, so adding one to its second byte
    // declares 0x4F20, or 20256, which is 256 more than the data unpacks to. Setting the top byte
    // to 0x7F declares about two billion.
    const std::string data(20000, 'd');
    // In a zip, the CRC-32 sits at offset 14 of the local header and 16 of the central one, and
    // the unpacked size at 22 and 24. Those cases change both copies, so the two headers still
    // agree and comparing them would reveal nothing; the unpacked data has to be checked.
    struct Case
    {
        const char* what;
        zpfpack::Method method;
        // A plain function pointer is enough because the lambdas capture nothing; each edits the
        // finished archive in place at offsets taken from the entry's record.
        void (*damage)(std::string& b, const zpfpack::EntryRecord& r);
    } cases[] = {
        {"flipped stored byte", zpfpack::kStored,
         [](std::string& b, const zpfpack::EntryRecord& r) { b[r.dataOffset + 10] ^= 1; }},
        {"flipped deflated byte", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         { b[r.dataOffset + r.compressedSize / 2] ^= 0x40; }},
        {"wrong CRC in both headers", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             b[r.localHeaderOffset + 14] ^= 1;
             b[r.centralHeaderOffset + 16] ^= 1;
         }},
        {"huge declared size", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             for (unsigned at : {r.localHeaderOffset + 22, r.centralHeaderOffset + 24})
                 b[at + 3] = char(0x7F);
         }},
        {"declared size larger than the data gives", zpfpack::kDeflated,
         [](std::string& b, const zpfpack::EntryRecord& r)
         {
             for (unsigned at : {r.localHeaderOffset + 22, r.centralHeaderOffset + 24})
                 b[at + 1] = char(b[at + 1] + 1);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        zpfpack::ZipWriter w;
        w.Add("good.txt", "fine");
        w.Add("bad/entry.bin", data, c.method);
        std::string bytes = w.Finish();
        // Index 1 is bad/entry.bin because good.txt was added first.
        c.damage(bytes, w.Entries()[1]);
        dir.Write("d.zpf", bytes);
        // Without this, a warning from the previous case could satisfy the checks below.
        capture.app.Clear();
        // Mounting succeeds in each case; the damage comes to light when the entry itself is read.
        // The warning then names both the entry and its package.
        ASSERT_TRUE(fs.LoadZipFile("d.zpf", ZPF_KIND_ADDON, true));
        EXPECT_EQ(Read("bad/entry.bin"), "<missing>");
        EXPECT_NE(capture.app.warnings.find("bad/entry.bin"), std::string::npos);
        EXPECT_NE(capture.app.warnings.find("d.zpf"), std::string::npos);
        // One bad entry must not make its neighbours unreadable.
        EXPECT_EQ(Read("good.txt"), "fine");
        fs.Shutdown();
    }
}

TEST_F(Zpf, UnopenablePackages)
{
    dir.Write("junk.zpf", "not a zip");
    dir.Write("empty.zpf", zpfpack::ZipWriter().Finish());
    // An archive without entries is still a valid package, even as the main one.
    EXPECT_TRUE(fs.LoadZipFile("empty.zpf", ZPF_KIND_MAIN, true));
    // A package that is there but unreadable is damaged, not missing.
    EXPECT_FALSE(fs.LoadZipFile("junk.zpf", ZPF_KIND_ADDON, true));
    EXPECT_NE(capture.app.warnings.find("junk.zpf is damaged"), std::string::npos) << capture.app.warnings;
    EXPECT_EQ(capture.app.warnings.find("Unable to find"), std::string::npos);
    // Drops the damage message so that the next check sees only what the absent file causes.
    capture.app.Clear();
    EXPECT_FALSE(fs.LoadZipFile("absent.zpf", ZPF_KIND_ADDON, true));
    EXPECT_NE(capture.app.warnings.find("Unable to find"), std::string::npos);
    // The same junk that merely returns false as an add-on stops the load with an exception when
    // it is the main package.
    EXPECT_THROW(fs.LoadZipFile("junk.zpf", ZPF_KIND_MAIN, true), std::runtime_error);
}

// A central-directory entry that does not read leaves the rest of the
// listing unknown: the package is damaged, not mounted with part of its
// files; the main package's damage is fatal. Messages name it with the
// slashes it was given.
TEST_F(Zpf, DamagedDirectoryEntryMarksThePackageDamaged)
{
    zpfpack::ZipWriter w;
    w.Add("first.txt", "one");
    w.Add("scripts/main.txt", "two");
    w.Add("third.txt", "three");
    std::string bytes = w.Finish();
    // Breaks the first byte of the second entry's central header signature. The first entry reads,
    // the second doesn't, and the third isn't counted, hence "1 of its 3" in the message.
    bytes[w.Entries()[1].centralHeaderOffset] = 'X';
    dir.Write("sub/cut.zpf", bytes);

    EXPECT_FALSE(fs.LoadZipFile("sub/cut.zpf", ZPF_KIND_ADDON, true));
    // A reference, not a copy, so it shows the warnings as they stand when it is used.
    const std::string& warned = capture.app.warnings;
    EXPECT_NE(warned.find("sub/cut.zpf is damaged: 1 of its 3 entries could be read"), std::string::npos)
        << warned;
    // The first entry was read correctly, yet it isn't available because the package as a whole
    // was refused.
    EXPECT_EQ(Read("first.txt"), "<missing>");
    EXPECT_NE(capture.app.printed.find("Loading " + dir.File("sub/cut.zpf")), std::string::npos)
        << capture.app.printed;
    EXPECT_EQ(capture.app.printed.find('\\'), std::string::npos) << capture.app.printed;
    EXPECT_THROW(fs.LoadZipFile("sub/cut.zpf", ZPF_KIND_MAIN, true), std::runtime_error);
}

TEST_F(Zpf, LooseFilesInDeveloperMode)
{
    zpfpack::ZipWriter w;
    w.Add("cfg/thing.txt", "packaged");
    ASSERT_TRUE(w.WriteFile(dir.File("p.zpf")));
    ASSERT_TRUE(fs.LoadZipFile("p.zpf", ZPF_KIND_ADDON, true));
    dir.Write("cfg/thing.txt", "loose");
    dir.Write("cfg/only-loose.txt", "loose only");

    // With developer off, loose files are ignored both where they would replace a packaged file
    // and where no package has the name.
    EXPECT_EQ(Read("cfg/thing.txt"), "packaged");
    EXPECT_EQ(Read("cfg/only-loose.txt"), "<missing>");
    EXPECT_FALSE(fs.FileExists("cfg/only-loose.txt"));
    // Takes effect at once, without mounting again, and the loose file now comes before the
    // packaged one.
    developer.Set("1");
    EXPECT_EQ(Read("cfg/thing.txt"), "loose");
    EXPECT_EQ(Read("cfg/only-loose.txt"), "loose only");
    EXPECT_TRUE(fs.FileExists("cfg/only-loose.txt"));

    dir.Write("inside/secret.txt", "secret");
    // Leaves the base folder and comes back in: for a folder "/tmp/t1" the name is
    // "../t1/inside/secret.txt". The file exists at that place, so a miss can only come from the
    // form of the name.
    const std::string outside = "../" + dir.Path().substr(dir.Path().rfind('/') + 1) + "/inside/secret.txt";
    // Names that climb with "..", at the start or in the middle, and names that begin at a root or
    // with a drive letter must all be refused, by ReadFile and FileExists alike.
    for (const std::string& name :
         {outside, dir.File("inside/secret.txt"), std::string("cfg/../inside/secret.txt"),
          std::string("\\inside\\secret.txt"), std::string("C:/inside/secret.txt")})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(name.c_str()), "<missing>");
        EXPECT_FALSE(fs.FileExists(name.c_str()));
    }
    // The plain relative name works, which proves the refusals above weren't due to an absent
    // file.
    EXPECT_EQ(Read("inside/secret.txt"), "secret");
}

// A pattern is compared with the start of the lower-case entry name: "b" finds ba/x.txt but not
// ab/y.txt, and "shaders/a" finds shaders/a.glsl. Folder-only drops matches in deeper folders, so
// shaders/sub/c.glsl appears only when it is off.
TEST_F(Zpf, MatchingFiles)
{
    zpfpack::ZipWriter w;
    w.Add("shaders/a.glsl", "1");
    w.Add("Shaders/B.glsl", "2");
    w.Add("shaders/sub/c.glsl", "3");
    w.Add("ba/x.txt", "4");
    w.Add("ab/y.txt", "5");
    // A name without an extension is left out of the listings, and so is the one below that starts
    // with a dot: even the empty pattern returns nothing.
    w.Add("shaders/noext", "6");
    w.Add(".hidden.txt", "7");
    // A folder entry of its own, which must not show up among the files.
    w.AddFolder("shaders/sub");
    ASSERT_TRUE(w.WriteFile(dir.File("m.zpf")));
    ASSERT_TRUE(fs.LoadZipFile("m.zpf", ZPF_KIND_ADDON, true));

    typedef std::vector<std::string> Names;
    struct Case
    {
        const char* pattern;
        bool folderOnly;
        Names expected;
    } cases[] = {
        {"shaders/", false, {"shaders/a.glsl", "shaders/b.glsl", "shaders/sub/c.glsl"}},
        {"shaders/", true, {"shaders/a.glsl", "shaders/b.glsl"}},
        {"shaders", true, {"shaders/a.glsl", "shaders/b.glsl"}},
        {"shaders/a", true, {"shaders/a.glsl"}},
        {"ab/", true, {"ab/y.txt"}},
        {"ba/", true, {"ba/x.txt"}},
        {"b", false, {"ba/x.txt"}},
        {"", true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.pattern) + (c.folderOnly ? " folder-only" : ""));
        EXPECT_EQ(List(c.pattern, c.folderOnly), c.expected);
    }
}

TEST_F(Zpf, ModList)
{
    zpfpack::ZipWriter w;
    w.Add("x.txt", "x");
    for (const char* name : {"main.zpf", "a.zpf", "b.zpf"})
        ASSERT_TRUE(w.WriteFile(dir.File(name)));
    ASSERT_TRUE(fs.LoadZipFile("main.zpf", ZPF_KIND_MAIN, true));
    ASSERT_TRUE(fs.LoadZipFile("a.zpf", ZPF_KIND_ADDON, true));
    ASSERT_TRUE(fs.LoadZipFile(dir.File("b.zpf").c_str(), ZPF_KIND_ADDON, false));
    // Starts with text in it to show that GetModList replaces the content and doesn't append. The
    // result skips the main package, keeps mounting order and drops the folder from b's full path.
    zulStr out("junk");
    fs.GetModList(out, ';');
    EXPECT_STREQ(out.CStr(), "a.zpf;b.zpf");

    // 95 letters and ".zpf" make 99 characters; with "a.zpf;b.zpf;" in front, the list would be
    // 111 long. It is then replaced as a whole by a fixed text, not cut off.
    const std::string longName(95, 'l');
    ASSERT_TRUE(w.WriteFile(dir.File(longName + ".zpf")));
    ASSERT_TRUE(fs.LoadZipFile((longName + ".zpf").c_str(), ZPF_KIND_ADDON, true));
    fs.GetModList(out, ';');
    EXPECT_STREQ(out.CStr(), "[MODLIST TOO LARGE]");
}

// The key is the SHA-1 of 14 fields per entry in a fixed order, built here
// from the central directory bytes themselves. The fields hold distinct
// values where the writer lets them, so two of them swapped change the key
// (disk number, comment and extra-field lengths are all 0).
TEST_F(Zpf, ArchiveKeyKnownAnswer)
{
    zpfpack::ZipWriter w;
    // The DOS format packs the date into the upper 16 bits and the time into the lower 16, with
    // seconds halved: 13, 45 and 10 mean 13:45:20.
    w.SetDosDateTime((44u << 25) | (7u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 10u);
    // Repeated letters compress well, so the packed size differs from the unpacked 3003 and
    // swapping those two fields would show.
    w.Add("known/answer.txt", std::string(3000, 'k') + "end", zpfpack::kDeflated);
    std::string bytes = w.Finish();
    const size_t c = w.Entries()[0].centralHeaderOffset;
    // Stores a value low byte first, as zip does, at an offset from the start of the central
    // header: 0x0800 becomes 00 08. The local header stays as it was written.
    auto put16 = [&](size_t at, u32 v)
    {
        bytes[c + at] = (char)v;
        bytes[c + at + 1] = (char)(v >> 8);
    };
    put16(8, 0x0800);  // flags: UTF-8 name
    put16(36, 0x0001); // internal attributes: text
    put16(38, 0x81A4); // external attributes, low half
    put16(40, 0x0001); //   high half
    {
        FILE* f = fopen(dir.File("known.zpf").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // The cast to u8 comes first so that a byte such as 0xA4 isn't sign-extended to 0xFFFFFFA4
    // where char is signed. u32at joins two of these halves: 0x81A4 and 0x0001 give 0x000181A4.
    auto u16at = [&](size_t at) { return (u32)(u8)bytes[c + at] | (u32)(u8)bytes[c + at + 1] << 8; };
    auto u32at = [&](size_t at) { return u16at(at) | u16at(at + 2) << 16; };
    const u32 fields[14] = {
        u32at(20),                   // compressed size
        u16at(10),                   // method
        u32at(16),                   // CRC-32
        u16at(34),                   // disk number start
        u16at(14) << 16 | u16at(12), // DOS date and time
        u32at(38),                   // external attributes
        u16at(8),                    // flags
        u16at(36),                   // internal attributes
        u16at(28),                   // name length
        u16at(32),                   // comment length
        u16at(30),                   // extra-field length
        u32at(24),                   // uncompressed size
        u16at(4),                    // version made by
        u16at(6),                    // version needed
    };
    // 14 fields of 4 bytes each. Fields that take 16 bits in the zip are widened to 32 before
    // hashing.
    u8 serial[56];
    // Shifting writes the lowest byte first on any machine: 0x000181A4 becomes A4 81 01 00.
    for (int f = 0; f < 14; ++f)
        for (int b = 0; b < 4; ++b)
            serial[f * 4 + b] = (u8)(fields[f] >> (8 * b));
    zulHash expected(HASH_SHA1);
    expected.Init();
    expected.Update(serial, sizeof(serial));
    expected.Final();
    // The text comes in a block the caller must free, so it is copied before the block is
    // released.
    char* hex = expected.ToHexString();
    const std::string want = hex;
    ZUL_FREE(hex);

    fs.LoadZipFile("known.zpf", ZPF_KIND_ADDON, true);
    // The key can be read only after WrapUp has completed it.
    fs.WrapUp();
    EXPECT_EQ(fs.GetArchiveHash(), want);
}

TEST_F(Zpf, ArchiveKeyCoversMetadataNotNames)
{
    // Builds, mounts and unmounts one package per call, so that each key covers a single archive.
    // Before WrapUp the key is an empty string; RestartHash followed by another WrapUp computes it
    // again from what is mounted.
    auto keyOf = [this](const char* name, const char* data)
    {
        zpfpack::ZipWriter w;
        w.Add(name, data);
        EXPECT_TRUE(w.WriteFile(dir.File("k.zpf")));
        fs.Init();
        fs.LoadZipFile("k.zpf", ZPF_KIND_ADDON, true);
        EXPECT_STREQ(fs.GetArchiveHash(), "");
        fs.WrapUp();
        std::string key = fs.GetArchiveHash();
        fs.RestartHash();
        fs.WrapUp();
        EXPECT_EQ(key, fs.GetArchiveHash()); // one package: the rebuilt key is the same
        fs.Shutdown();
        return key;
    };
    std::string base = keyOf("one.txt", "same data");
    EXPECT_EQ(base.size(), 40u);
    EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Both names have 7 characters. The name's length is part of the key, so a longer name would
    // change it even though the letters themselves don't count.
    EXPECT_EQ(keyOf("two.txt", "same data"), base);
    // The other text differs in CRC and also in length, 10 bytes against 9.
    EXPECT_NE(keyOf("one.txt", "other data"), base);

    zpfpack::ZipWriter w;
    w.Add("x", "x");
    ASSERT_TRUE(w.WriteFile(dir.File("late.zpf")));
    fs.Init();
    fs.WrapUp();
    // Once WrapUp has run, the set of packages is closed, and mounting even an add-on throws.
    EXPECT_THROW(fs.LoadZipFile("late.zpf", ZPF_KIND_ADDON, true), std::runtime_error);
}

// Checks against archives from the zip command line tool, which must be installed where the test
// runs.
TEST_F(Zpf, PackagesOfTheZipCommand)
{
    dir.Write("src/Maps/Level1.MAP", std::string(30000, 'm'));
    dir.Write("src/readme.txt", "hello");
    // Zipping from inside src keeps the entry names relative. The second call replaces readme.txt
    // with an uncompressed copy (-0), so one package holds both deflated and stored data.
    std::string cmd = "cd '" + dir.File("src") + "' && zip -q -r ../z.zpf . && zip -q -0 ../z.zpf readme.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(fs.LoadZipFile("z.zpf", ZPF_KIND_ADDON, true));
    EXPECT_EQ(Read("maps/level1.map"), std::string(30000, 'm'));
    EXPECT_EQ(Read("README.TXT"), "hello");
    // zip -r also stores an entry for the folder, which must not be listed.
    EXPECT_EQ(List("maps/", false), (std::vector<std::string>{"maps/level1.map"}));
}
} // namespace
