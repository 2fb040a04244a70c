/*
 * Runs the engine's file object, its stdio open helpers and its directory walker on real files in
 * temporary folders. What one interface writes is mostly checked through the test folder's own
 * helpers, so a mistake made alike in reading and writing does not cancel out. Where a disk error
 * is needed, a file system with wrapped handles makes reads fail on demand. Opens that could wait
 * on a FIFO run on another thread under a time limit. The tests also fix who cleans up: the caller
 * deletes handles, frees ReadFile's buffer with std::free and ends a directory walk with Close.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string>

#include "tests/support/tempDir.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/platform/stdioFile.h"
#include "nativePlatformFile.h"

namespace
{
// The tests share this one object. Its directory walk takes no handle, so the object itself stands
// for the current walk, and a test that opens one has to close it before another starts.
zulPlatformFile* F()
{
    return zulPlatform::cFile;
}

// Makes repeatable test bytes: the same size gives the same content, so a failing comparison can
// be reproduced, and misplaced or repeated blocks show up as they would not in a constant fill.
std::string Pattern(size_t size)
{
    std::string s(size, '\0');
    u32 x = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        // The unsigned arithmetic wraps at 32 bits, which the generator relies on. The top byte is
        // taken because the low bits of such a sequence repeat after very few steps; the lowest
        // one simply alternates.
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// Turns a listing into a set, so the comparisons do not depend on the order in which the system
// returns folder entries. Equal names collapse into one; the test of the order reads the array
// directly instead.
std::set<std::string> ToSet(const zulArray<zulStr>& list)
{
    std::set<std::string> out;
    for (const zulStr& s : list)
        out.insert(s.CStr());
    return out;
}

// A handle whose reads fail from a chosen call on, as a disk error would.
class FailingReadHandle : public zulFileHandle
{
public:
    // Takes ownership of real, which the destructor deletes, so the code under test deletes just
    // the wrapper. goodReads is the number of Read calls that still reach the real handle.
    FailingReadHandle(zulFileHandle* real, int goodReads) : m_real(real), m_goodReads(goodReads) {}
    ~FailingReadHandle() override { delete m_real; }
    i64 Tell() override { return m_real->Tell(); }
    bool Seek(i64 p) override { return m_real->Seek(p); }
    bool SeekFromEnd(i64 o) override { return m_real->SeekFromEnd(o); }
    // The count is tested before the real handle is touched, so a refused read neither moves the
    // position nor writes the count out. With goodReads 1 the first call is passed on and the
    // second returns false.
    bool Read(void* b, u64 n, u64* c) override { return m_goodReads-- > 0 && m_real->Read(b, n, c); }
    bool Write(const void* b, u64 n, u64* c) override { return m_real->Write(b, n, c); }
    // Stays true even when the reads fail, so the code under test can learn of the error from
    // Read's result alone.
    bool IsValid() const override { return true; }

private:
    zulFileHandle* m_real;
    int m_goodReads;
};

// Replaces just the opening for reading. ReadFile, ReadFileToPtr and CopyFile are the inherited
// ones, and the tests count on them getting their handle through this virtual OpenRead.
class FailingReadFileSystem : public zultest::NativePlatformFile
{
public:
    // Copied into each handle when it is opened, so a change affects later opens and not a handle
    // already in use. The default 0 makes the first read fail.
    int goodReads = 0;
    zulFileHandle* OpenRead(const char* path, bool share) override
    {
        zulFileHandle* real = zultest::NativePlatformFile::OpenRead(path, share);
        // A failed open stays a null handle; otherwise a missing file would look like one that
        // opens and then cannot be read.
        return real ? new FailingReadHandle(real, goodReads) : nullptr;
    }
};
} // namespace

// The result tells an empty file (0) from one that cannot be read (-1), while the buffer is null
// in both cases. A caller therefore has to look at the size and not just at the pointer.
TEST(PlatformFile, ReadFileWholeFile)
{
    zultest::TempDir dir;
    dir.Write("empty.bin", "");
    dir.Write("five.bin", "hello");
    struct Case
    {
        const char* name;
        i64 size;
    } cases[] = {{"empty.bin", 0}, {"missing.bin", -1}, {"five.bin", 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value that is never dereferenced, so the null check below proves
        // that ReadFile itself cleared the pointer.
        u8* data = reinterpret_cast<u8*>(1);
        EXPECT_EQ(F()->ReadFile(dir.File(c.name).c_str(), &data), c.size);
        if (c.size <= 0)
        {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), "hello");
        EXPECT_EQ(data[5], 0); // always terminated
        std::free(data);
    }
    // A folder is not a file to read.
    u8* data = nullptr;
    EXPECT_EQ(F()->ReadFile(dir.Path().c_str(), &data), -1);

    // The holder starts with an old array to show that it is replaced. Its default deleter uses
    // delete[], so this buffer must come from new[], unlike ReadFile's, which goes to std::free.
    std::unique_ptr<u8[]> holder(new u8[3]{'o', 'l', 'd'});
    EXPECT_EQ(F()->ReadFileToPtr(dir.File("five.bin").c_str(), &holder), 5);
    // The string comparison runs to the first zero byte, so it also proves that a terminator
    // follows the five bytes.
    EXPECT_STREQ(reinterpret_cast<char*>(holder.get()), "hello");
}

TEST(PlatformFile, ShortReadGivesNoBuffer)
{
    zultest::TempDir dir;
    dir.Write("a.bin", Pattern(100));
    // goodReads is left at 0: the file exists and opens, so the -1 below comes from the failing
    // read and not from a missing file.
    FailingReadFileSystem fs;
    u8* data = reinterpret_cast<u8*>(1);
    EXPECT_EQ(fs.ReadFile(dir.File("a.bin").c_str(), &data), -1);
    EXPECT_EQ(data, nullptr);
    std::unique_ptr<u8[]> holder;
    EXPECT_EQ(fs.ReadFileToPtr(dir.File("a.bin").c_str(), &holder), -1);
    EXPECT_EQ(holder, nullptr);
}

TEST(PlatformFile, PathQueries)
{
    zultest::TempDir dir;
    dir.Write("f.txt", "12345");
    dir.Write("sub/g.txt", "");
    const std::string file = dir.File("f.txt");
    const std::string folder = dir.File("sub");
    const std::string missing = dir.File("nope");

    // Exists answers for files alone: a folder gives false there and true from DirectoryExists.
    // Sizes of folders and missing paths are 0, so a size of 0 does not show that a file is there.
    struct Case
    {
        std::string path;
        bool exists, isDir;
        u64 size;
    } cases[] = {
        {file, true, false, 5},
        {folder, false, true, 0},
        {missing, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(F()->Exists(c.path.c_str()), c.exists);
        EXPECT_EQ(F()->DirectoryExists(c.path.c_str()), c.isDir);
        EXPECT_EQ(F()->GetFileSize(c.path.c_str()), c.size);
        const zulFileInfo info = F()->GetFileInfo(c.path.c_str());
        EXPECT_EQ(info.isDirectory, c.isDir);
        EXPECT_EQ(info.size, c.size);
    }
    // The empty path counts as a folder that is there, but not as a file.
    EXPECT_TRUE(F()->DirectoryExists(""));
    EXPECT_FALSE(F()->Exists(""));

    EXPECT_FALSE(F()->IsReadOnly(file.c_str()));
    EXPECT_TRUE(F()->SetReadOnly(file.c_str(), true));
    EXPECT_TRUE(F()->IsReadOnly(file.c_str()));
    EXPECT_TRUE(F()->GetFileInfo(file.c_str()).isReadOnly);
    EXPECT_TRUE(F()->SetReadOnly(file.c_str(), false));
    EXPECT_FALSE(F()->IsReadOnly(file.c_str()));
    // Setting the flag on a missing file reports failure, whereas asking for it just gives false,
    // the same answer as for a writable file.
    EXPECT_FALSE(F()->SetReadOnly(missing.c_str(), true));
    EXPECT_FALSE(F()->IsReadOnly(missing.c_str()));
}

TEST(PlatformFile, NonAsciiNamesAndEitherSlash)
{
    zultest::TempDir dir;
    // Backslashes are separators too.
    const std::string folder = dir.Path() + "\\données 名前";
    ASSERT_TRUE(F()->CreateDirectory(folder.c_str()));
    EXPECT_TRUE(F()->CreateDirectory(folder.c_str())); // already there
    const std::string file = folder + "\\ünïcødé ✓.txt";
    zulFileHandle* out = F()->OpenWrite(file.c_str(), false);
    ASSERT_NE(out, nullptr);
    // strlen counts bytes, not letters: in UTF-8 this five-letter word takes seven bytes.
    EXPECT_TRUE(out->Write("grüße", std::strlen("grüße")));
    delete out;

    // Reading back with forward slashes proves that the backslashes were taken as separators; on a
    // system where a backslash is an ordinary character, they could otherwise have ended up inside
    // a file name.
    EXPECT_EQ(dir.Read("données 名前/ünïcødé ✓.txt"), "grüße");
    u8* data = nullptr;
    const std::string slashes = dir.File("données 名前/ünïcødé ✓.txt");
    ASSERT_EQ(F()->ReadFile(slashes.c_str(), &data), i64(std::strlen("grüße")));
    EXPECT_STREQ(reinterpret_cast<char*>(data), "grüße");
    std::free(data);

    zulArray<zulStr> list;
    // The base is passed with its closing slash, and the names come back relative to it, with
    // forward slashes. The folder itself is not an entry of the result.
    F()->ListDirectory(list, "", (dir.Path() + "/").c_str(), false);
    EXPECT_EQ(ToSet(list), std::set<std::string>{"données 名前/ünïcødé ✓.txt"});
}

TEST(PlatformFile, HandleReadWriteSeekAndAppend)
{
    zultest::TempDir dir;
    const std::string path = dir.File("h.txt");
    // Append creates a missing file; a second append lands at the end.
    for (const char* text : {"abc", "def"})
    {
        zulFileHandle* h = F()->OpenWrite(path.c_str(), true);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->Write(text, 3));
        // Deleting the handle closes the file, so the next open and the final check see finished
        // content.
        delete h;
    }
    EXPECT_EQ(dir.Read("h.txt"), "abcdef");

    zulFileHandle* h = F()->OpenWrite(path.c_str(), false); // truncates
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Length(), 0);
    EXPECT_TRUE(h->Printf("%s=%d\n", "x", 42));
    EXPECT_TRUE(h->Printf("%s", "")); // nothing to write is success
    EXPECT_EQ(h->Tell(), 5);
    delete h;
    EXPECT_EQ(dir.Read("h.txt"), "x=42\n");

    h = F()->OpenRead(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Length(), 5);
    EXPECT_TRUE(h->Seek(2));
    EXPECT_EQ(h->Length(), 5);
    EXPECT_EQ(h->Tell(), 2); // Length keeps the position
    char buf[16] = {};
    // Past the end: without a count out that is a failure, with one it is not.
    EXPECT_FALSE(h->Read(buf, 10));
    // Goes back to the start, so the next read does not depend on where the failed one left the
    // position.
    EXPECT_TRUE(h->Seek(0));
    // Starts at a value the read cannot produce, so the 5 below must have been stored by Read.
    u64 got = 99;
    EXPECT_TRUE(h->Read(buf, 10, &got));
    EXPECT_EQ(got, 5u);
    // The offset counts from the end and is negative to go back: 5 - 3 = 2, the position of "42"
    // and its newline.
    EXPECT_TRUE(h->SeekFromEnd(-3));
    EXPECT_TRUE(h->Read(buf, 3));
    EXPECT_EQ(std::string(buf, 3), "42\n");
    delete h;

    EXPECT_EQ(F()->OpenRead(dir.File("missing").c_str()), nullptr);
    // Opening for writing creates a missing file but not the folders above it.
    EXPECT_EQ(F()->OpenWrite(dir.File("no/such/folder/x").c_str()), nullptr);
}

TEST(PlatformFile, TransfersLargerThanOneChunk)
{
    zultest::TempDir dir;
    // Two full chunks and a remainder, so a transfer loop has to repeat, move its buffer position
    // on, and finish with a part of a chunk.
    const std::string data = Pattern(2 * ZUL_FILE_CHUNK + 12345);
    zulFileHandle* out = F()->OpenWrite(dir.File("big.bin").c_str());
    ASSERT_NE(out, nullptr);
    u64 written = 0;
    EXPECT_TRUE(out->Write(data.data(), data.size(), &written));
    // The count is the total over the whole transfer, not the size of the last piece.
    EXPECT_EQ(written, data.size());
    delete out;

    u8* read = nullptr;
    ASSERT_EQ(F()->ReadFile(dir.File("big.bin").c_str(), &read), i64(data.size()));
    EXPECT_EQ(std::memcmp(read, data.data(), data.size()), 0);
    std::free(read);

    // The destination comes first and the source second, as in Move and Replace. Swapping them
    // compiles without a word.
    ASSERT_TRUE(F()->CopyFile(dir.File("copy.bin").c_str(), dir.File("big.bin").c_str()));
    EXPECT_EQ(dir.Read("copy.bin"), data);
}

TEST(PlatformFile, CopyFile)
{
    zultest::TempDir dir;
    dir.Write("empty", "");
    dir.Write("old", "previous content");
    ASSERT_TRUE(F()->CopyFile(dir.File("empty copy").c_str(), dir.File("empty").c_str()));
    EXPECT_TRUE(dir.Exists("empty copy"));
    EXPECT_EQ(dir.Read("empty copy"), "");

    EXPECT_FALSE(F()->CopyFile(dir.File("x").c_str(), dir.File("missing").c_str()));
    // A missing source must be noticed without leaving an empty destination behind.
    EXPECT_FALSE(dir.Exists("x"));
    EXPECT_FALSE(F()->CopyFile(dir.File("no/folder/x").c_str(), dir.File("old").c_str()));

    // A read failing in the second chunk: false, and no partial destination.
    dir.Write("src", Pattern(ZUL_FILE_CHUNK + 100));
    // The destination has content beforehand to show that a failed copy does not bring it back:
    // the file is gone afterwards, neither old nor half new.
    dir.Write("dst", "to be replaced");
    FailingReadFileSystem fs;
    // The source is one chunk and 100 bytes long, so the first read succeeds and the second, for
    // the last 100 bytes, fails.
    fs.goodReads = 1;
    EXPECT_FALSE(fs.CopyFile(dir.File("dst").c_str(), dir.File("src").c_str()));
    EXPECT_FALSE(dir.Exists("dst"));
    // Now the very first read fails, before a byte has been copied, and still no empty destination
    // may remain.
    fs.goodReads = 0;
    EXPECT_FALSE(fs.CopyFile(dir.File("dst2").c_str(), dir.File("src").c_str()));
    EXPECT_FALSE(dir.Exists("dst2"));
}

TEST(PlatformFile, MoveDeleteAndFolders)
{
    zultest::TempDir dir;
    dir.Write("a", "A");
    dir.Write("b", "B");
    EXPECT_FALSE(F()->Move(dir.File("b").c_str(), dir.File("a").c_str())); // destination exists
    EXPECT_EQ(dir.Read("b"), "B");
    EXPECT_TRUE(F()->Move(dir.File("c").c_str(), dir.File("a").c_str()));
    EXPECT_FALSE(dir.Exists("a"));
    EXPECT_EQ(dir.Read("c"), "A");
    // The source was moved away above, so this is the case of a missing source.
    EXPECT_FALSE(F()->Move(dir.File("d").c_str(), dir.File("a").c_str()));

    EXPECT_TRUE(F()->Delete(dir.File("c").c_str()));
    // Deleting a missing file is a failure, while removing a missing folder further down is a
    // success.
    EXPECT_FALSE(F()->Delete(dir.File("c").c_str()));

    const std::string sub = dir.File("sub");
    EXPECT_TRUE(F()->CreateDirectory(sub.c_str()));
    EXPECT_FALSE(F()->CreateDirectory(dir.File("b").c_str())); // a file is in the way
    dir.Write("sub/f", "x");
    EXPECT_FALSE(F()->RemoveDirectory(sub.c_str())); // not empty
    EXPECT_TRUE(F()->Delete(dir.File("sub/f").c_str()));
    EXPECT_TRUE(F()->RemoveDirectory(sub.c_str()));
    EXPECT_TRUE(F()->RemoveDirectory(sub.c_str())); // gone is success
}

// A finished file takes the target's place whole, whether the target is
// there or not; nothing happens without a finished file.
TEST(PlatformFile, ReplacePutsAFinishedFileInPlace)
{
    zultest::TempDir dir;
    dir.Write("target", "old");
    dir.Write("target.tmp", "new");
    // Replace overwrites an existing target, which Move refuses to do. The finished file's name
    // disappears, as the file is moved and not copied.
    EXPECT_TRUE(F()->Replace(dir.File("target").c_str(), dir.File("target.tmp").c_str()));
    EXPECT_EQ(dir.Read("target"), "new");
    EXPECT_FALSE(dir.Exists("target.tmp"));
    dir.Write("sub/fresh.tmp", "made");
    EXPECT_TRUE(F()->Replace(dir.File("sub/fresh").c_str(), dir.File("sub/fresh.tmp").c_str()));
    EXPECT_EQ(dir.Read("sub/fresh"), "made");
    EXPECT_FALSE(F()->Replace(dir.File("target").c_str(), dir.File("missing.tmp").c_str()));
    EXPECT_EQ(dir.Read("target"), "new");
    // An empty target and a null source are both refused with false.
    EXPECT_FALSE(F()->Replace("", dir.File("target").c_str()));
    EXPECT_FALSE(F()->Replace(dir.File("target").c_str(), nullptr));
}

#ifndef _WIN32
// A file read by a fixed name may be a FIFO or a folder the user put there:
// both opens refuse it at once instead of waiting for a writer, and a plain
// file, also through a link, still opens.
TEST(PlatformFile, ReadOpensTakeOnlyPlainFiles)
{
    zultest::TempDir dir;
    dir.Write("plain", "text");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(dir.File("plain").c_str(), dir.File("link").c_str()), 0);
    struct Case
    {
        const char* name;
        bool opens;
    };
    const Case cases[] = {{"plain", true}, {"link", true}, {"fifo", false}, {"folder", false}};
    for (const Case& c : cases)
    {
        const std::string path = dir.File(c.name);
        // "handle" selects the file object's OpenRead; the other values are modes handed to the
        // stdio helper.
        for (const char* how : {"handle", "rb", "rb+", "rt"})
        {
            SCOPED_TRACE(std::string(c.name) + " " + how);
            // Opening a FIFO for reading normally blocks until a writer comes, so the open runs on
            // its own thread, where the test can time it.
            auto open = std::async(std::launch::async,
                                   [&]
                                   {
                                       if (std::strcmp(how, "handle") == 0)
                                       {
                                           zulFileHandle* h = F()->OpenRead(path.c_str(), false);
                                           delete h;
                                           return h != nullptr;
                                       }
                                       FILE* f = zulPlatform::OpenStdioFile(path.c_str(), how);
                                       if (f)
                                           std::fclose(f);
                                       return f != nullptr;
                                   });
            if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the open waits for a writer";
                // Lets the waiting open go on.
                const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                // The waiting has to end while the writer is still open. A future from std::async
                // also waits in its destructor, so without the writer above the test would hang on
                // leaving this block.
                open.wait();
                ::close(writer);
                continue;
            }
            EXPECT_EQ(open.get(), c.opens);
        }
    }
}
#endif

#ifndef _WIN32
// A write temporary is made anew whatever was left at its name: a link is
// removed, never written through; a FIFO is removed, never waited on; a
// leftover plain file is emptied; a folder fails the open.
TEST(PlatformFile, WriteTemporariesAreAlwaysNewPlainFiles)
{
    struct Case
    {
        const char* left; // what the name holds before the open
        bool opens;
    };
    const Case cases[] = {
        {"nothing", true}, {"plain", true}, {"link", true}, {"fifo", true}, {"folder", false}};
    for (const Case& c : cases)
    {
        for (const char* how : {"handle", "wb", "wb+"})
        {
            SCOPED_TRACE(std::string(c.left) + " " + how);
            // A new folder for each way of opening, since the previous open has already changed
            // what the temporary's name holds.
            zultest::TempDir dir;
            // The link case points at this file; if an open wrote through the link, its content
            // would change from "keep".
            dir.Write("outside", "keep");
            const std::string path = dir.File("a.dat.tmp");
            const std::string left = c.left;
            if (left == "plain")
                dir.Write("a.dat.tmp", "an older, longer text");
            else if (left == "link")
                ASSERT_EQ(::symlink(dir.File("outside").c_str(), path.c_str()), 0);
            else if (left == "fifo")
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            else if (left == "folder")
                ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            // Opening a FIFO for writing blocks until a reader comes, so this too runs on its own
            // thread under a time limit.
            auto open = std::async(std::launch::async,
                                   [&]
                                   {
                                       if (std::strcmp(how, "handle") == 0)
                                       {
                                           zulFileHandle* h = F()->OpenWriteTemporary(path.c_str());
                                           const bool ok = h && h->Write("new", 3);
                                           delete h;
                                           return ok;
                                       }
                                       FILE* f = zulPlatform::OpenStdioTemporary(path.c_str(), how);
                                       const bool ok = f && std::fwrite("new", 1, 3, f) == 3;
                                       if (f)
                                           std::fclose(f);
                                       return ok;
                                   });
            if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            {
                ADD_FAILURE() << "the open waits for a reader";
                // A non-blocking open for reading succeeds at once even without a writer, and its
                // presence lets the blocked open go on.
                const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                open.wait();
                ::close(reader);
                continue;
            }
            EXPECT_EQ(open.get(), c.opens);
            EXPECT_EQ(dir.Read("outside"), "keep");
            if (!c.opens)
                continue;
            struct stat st;
            // lstat looks at the name itself. stat would follow a link left in place and report
            // the plain file behind it.
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // The content must be exactly the new text. Had the plain leftover not been emptied,
            // writing three bytes over it would leave "newolder, longer text".
            EXPECT_EQ(dir.Read("a.dat.tmp"), "new");
        }
    }
}
#endif

#ifndef _WIN32
// A folder walk lists plain files only and never goes through a link: a
// link loop ends, a link out of the folder is not listed or entered, and a
// FIFO named like a package is left out.
TEST(PlatformFile, ListingsPassOverLinksAndFifos)
{
    // The second folder can be reached from the first only through the links made below, so
    // away.zpf in a listing would prove that one was followed.
    zultest::TempDir dir, outside;
    dir.Write("mods/a.zpf", "");
    dir.Write("mods/sub/b.zpf", "");
    outside.Write("away.zpf", "");
    ASSERT_EQ(::mkfifo(dir.File("mods/stuck.zpf").c_str(), 0600), 0);
    // Points back at its own parent: a walk that followed it would find mods/loop/a.zpf, then
    // mods/loop/loop/a.zpf, and so on.
    ASSERT_EQ(::symlink(dir.File("mods").c_str(), dir.File("mods/loop").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.File("mods/out").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("away.zpf").c_str(), dir.File("mods/link.zpf").c_str()), 0);
    const std::string base = dir.Path() + "/";
    const std::set<std::string> plain{"mods/a.zpf", "mods/sub/b.zpf"};
    zulArray<zulStr> listed;
    F()->ListDirectory(listed, "mods/", base.c_str(), false);
    EXPECT_EQ(ToSet(listed), plain);
    zulArray<zulStr> found;
    F()->ListFilesRecursive(found, "zpf", base.c_str(), false, false);
    EXPECT_EQ(ToSet(found), plain);
}
#endif

TEST(PlatformFile, ListingsAndDeletion)
{
    zultest::TempDir dir;
    dir.Write("maps/a.txt", "");
    dir.Write("maps/x/b.txt", "");
    dir.Write("maps/x/y/deep.zpf", "");
    dir.Write("maps/.git/c.txt", "");
    dir.Write("pak.zpf", "");
    // Here the folder's name holds the pattern and the file's does not, which shows that the whole
    // relative path is matched.
    dir.Write("zpf/readme", "");
    const std::string base = dir.Path() + "/";

    zulArray<zulStr> list;
    F()->ListDirectory(list, "maps/", base.c_str(), false);
    EXPECT_EQ(ToSet(list), (std::set<std::string>{"maps/a.txt", "maps/x/b.txt", "maps/x/y/deep.zpf"}));
    zulArray<zulStr> flat;
    F()->ListDirectory(flat, "maps/", base.c_str(), true);
    EXPECT_EQ(ToSet(flat), std::set<std::string>{"maps/a.txt"});

    // Without prefix the pattern may stand anywhere in the relative path; with it the path must
    // begin with the pattern, which leaves zpf/readme alone. Without recursion just the top
    // folder's files count, so pak.zpf remains. An empty pattern finds nothing instead of
    // everything.
    struct Case
    {
        const char* pattern;
        bool prefix, noRecursion;
        std::set<std::string> expected;
    } cases[] = {
        {"zpf", false, false, {"pak.zpf", "zpf/readme", "maps/x/y/deep.zpf"}},
        {"zpf", true, false, {"zpf/readme"}},
        {"zpf", false, true, {"pak.zpf"}},
        {"", false, false, {}},
        {"c.txt", false, false, {}}, // inside .git, never entered
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        zulArray<zulStr> found;
        F()->ListFilesRecursive(found, c.pattern, base.c_str(), c.prefix, c.noRecursion);
        EXPECT_EQ(ToSet(found), c.expected);
    }
    // Breadth first: the top folder's files come before deeper ones.
    zulArray<zulStr> ordered;
    F()->ListFilesRecursive(ordered, ".", base.c_str(), false, false);
    // Guards the index below, as an empty list has no last element.
    ASSERT_GE(ordered.Length(), 2u);
    EXPECT_STREQ(ordered[ordered.Length() - 1].CStr(), "maps/x/y/deep.zpf");

    // Deletes the files directly in the folder; subfolders and their files stay.
    F()->DeleteFilesInDirectory(dir.File("maps").c_str());
    EXPECT_FALSE(dir.Exists("maps/a.txt"));
    EXPECT_TRUE(dir.Exists("maps/x/b.txt"));
    EXPECT_TRUE(F()->DirectoryExists(dir.File("maps/x").c_str()));
}

TEST(PlatformDirectory, OpenErrors)
{
    zultest::TempDir dir;
    dir.Write("file", "");
    // The empty path gives ENOTDIR here, although the system's own opendir reports ENOENT for it.
    struct Case
    {
        const char* path;
        int err;
    } cases[] = {{nullptr, EFAULT}, {"", ENOTDIR}, {"/nonexistent/zul", ENOENT}};
    for (const Case& c : cases)
    {
        zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->Open(c.path));
        // errno is checked directly after Open, because later calls may change it.
        EXPECT_EQ(errno, c.err);
        // Each object from Create is ended with Close, also when its Open failed.
        d->Close();
    }
    zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
    EXPECT_FALSE(d->Open(dir.File("file").c_str()));
    EXPECT_EQ(errno, ENOTDIR);
    d->Close();
}

TEST(PlatformDirectory, IterateTellSeekRewind)
{
    zultest::TempDir dir;
    dir.Write("one", "");
    dir.Write("two", "");
    zulPlatformDirectory* d = zulPlatformDirectoryFactoryBase::Create();
    ASSERT_TRUE(d->Open(dir.Path().c_str()));
    EXPECT_EQ(d->Tell(), 0);
    std::set<std::string> names;
    std::string third;
    while (zulPlatformDirEntry* e = d->Next())
    {
        names.insert(e->GetName());
        // Tell counts the entries already returned, so 3 means that this is the third. Its name is
        // kept to check Seek below.
        if (d->Tell() == 3)
            third = e->GetName();
        // A successful step leaves errno at 0, so a caller can tell an entry from an error left
        // over from earlier.
        EXPECT_EQ(errno, 0);
    }
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "one", "two"}));
    // Past the last entry the position is -1 and not the number of entries.
    EXPECT_EQ(d->Tell(), -1);
    EXPECT_EQ(d->Next(), nullptr);

    d->Seek(3); // from the end: rewinds and steps three entries again
    EXPECT_EQ(d->Tell(), 3);
    zulPlatformDirEntry* fourth = d->Next();
    ASSERT_NE(fourth, nullptr);
    // After Seek(3) the next entry must be the fourth; getting the third again would mean that the
    // seek stopped one step early.
    EXPECT_NE(third, fourth->GetName());
    // -1 is the end position and may be sought; anything lower, such as this -2, is refused with
    // EINVAL.
    d->Seek(-2);
    EXPECT_EQ(errno, EINVAL);
    d->Seek(-1);
    EXPECT_EQ(d->Tell(), -1);
    d->Rewind();
    EXPECT_EQ(d->Tell(), 0);
    EXPECT_NE(d->Next(), nullptr);
    d->Close();

    // The same walk through the file-system object.
    ASSERT_TRUE(F()->OpenDirectory(dir.Path().c_str()));
    // Before the first ReadDirectory there is no current entry, and the name is empty.
    EXPECT_STREQ(F()->GetDirectoryEntryName().CStr(), "");
    int count = 0;
    while (F()->ReadDirectory())
    {
        EXPECT_FALSE(F()->GetDirectoryEntryName().IsEmpty());
        ++count;
    }
    // The two files plus "." and "..", which this walk returns as well.
    EXPECT_EQ(count, 4);
    F()->SeekDirectory(2);
    EXPECT_EQ(F()->TellDirectory(), 2);
    F()->RewindDirectory();
    EXPECT_EQ(F()->TellDirectory(), 0);
    F()->CloseDirectory();
    EXPECT_FALSE(F()->OpenDirectory(dir.File("missing").c_str()));
    // A failed open leaves nothing open: a new walk may start.
    ASSERT_TRUE(F()->OpenDirectory(dir.Path().c_str()));
    F()->CloseDirectory();
}
