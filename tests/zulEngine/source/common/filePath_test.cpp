/*
 * Checks how zulFilePath takes a text apart into volume, folders, name and extension, and how
 * GetPath and GetFileName put the pieces together again. The tables pair a path with the result
 * expected from the getters, so another form of path needs just a row. The static predicates are
 * tried on plain texts, without a path object. The last test listens to assertions through a
 * recorder, because there the report itself is the result being checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/assertRecorder.h"
#include "zulEngine/source/common/filePath.h"
#include "zulEngine/source/common/assertHandler.h"

namespace
{
const std::string GUID = "Volume{01234567-89ab-cdef-0123-456789abcdef}";

// Copies the folder names into standard strings, so that a test can compare the whole list at once
// and gtest can print both lists on a mismatch.
std::vector<std::string> Folders(const zulFilePath& p)
{
    std::vector<std::string> out;
    for (const zulStr& f : p.GetFolders())
        out.push_back(f.CStr());
    return out;
}
} // namespace

TEST(FilePath, SplitsPaths)
{
    struct Case
    {
        std::string path;
        std::string volume, name, extension;
        std::vector<std::string> folders;
        // Having a volume and being relative are separate answers: C:x.txt has volume C but no
        // separator after it, so it is relative, while /root.txt has no volume and is absolute.
        bool hasExtension, relative;
        std::string path3, path1; // GetPath(3) and GetPath(1)
    } cases[] = {
        {"C:/games/save/slot.dat",
         "C",
         "slot",
         "dat",
         {"games", "save"},
         true,
         false,
         "C:\\games\\save\\",
         "C:\\games\\save"},
        {"//server/share/a.txt",
         "server",
         "a",
         "txt",
         {"share"},
         true,
         false,
         "\\\\server\\share\\",
         "\\\\server\\share"},
        {"\\\\?\\" + GUID + "\\dir\\x.txt",
         GUID,
         "x",
         "txt",
         {"dir"},
         true,
         false,
         "\\\\?\\" + GUID + "\\dir\\",
         "\\\\?\\" + GUID + "\\dir"},
        {"foo/bar.txt", "", "bar", "txt", {"foo"}, true, true, "foo\\", "foo"},
        {"x.txt", "", "x", "txt", {}, true, true, "", ""},
        {"C:x.txt", "C", "x", "txt", {}, true, true, "C:", "C:"},
        {"dir.d/file", "", "file", "", {"dir.d"}, false, true, "dir.d\\", "dir.d"},
        {".hidden", "", ".hidden", "", {}, false, true, "", ""},
        {"dir/.hidden", "", ".hidden", "", {"dir"}, false, true, "dir\\", "dir"},
        {"archive.tar.gz", "", "archive.tar", "gz", {}, true, true, "", ""},
        {"a//b/c.txt", "", "c", "txt", {"a", "b"}, true, true, "a\\b\\", "a\\b"},
        {"/root.txt", "", "root", "txt", {}, true, false, "\\", "\\"},
        {"noext", "", "noext", "", {}, false, true, "", ""},
        {"1:/x", "", "x", "", {"1:"}, false, true, "1:\\", "1:"}, // not a drive letter
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const zulFilePath p(zulStr(c.path.c_str()));
        EXPECT_STREQ(p.GetVolume().CStr(), c.volume.c_str());
        EXPECT_STREQ(p.GetName().CStr(), c.name.c_str());
        EXPECT_STREQ(p.GetExtension().CStr(), c.extension.c_str());
        EXPECT_EQ(Folders(p), c.folders);
        EXPECT_EQ(p.HasExtension(), c.hasExtension);
        EXPECT_EQ(p.IsRelative(), c.relative);
        EXPECT_STREQ(p.GetPath(3).CStr(), c.path3.c_str());
        EXPECT_STREQ(p.GetPath(1).CStr(), c.path1.c_str());
    }
}

TEST(FilePath, SeparatorFlagsAndFileName)
{
    const zulFilePath p(zulStr("C:\\a\\b\\c.txt"));
    // Flag 1 puts the volume in front, flag 2 closes the path with a separator and flag 8 asks for
    // forward slashes.
    EXPECT_STREQ(p.GetPath(1 | 2 | 8).CStr(), "C:/a/b/");
    // With 4 and 8 both set the backslash wins, which is also the separator used when neither is
    // given.
    EXPECT_STREQ(p.GetPath(1 | 2 | 8 | 4).CStr(), "C:\\a\\b\\");
    EXPECT_STREQ(p.GetPath(2).CStr(), "\\a\\b\\"); // without the volume
    EXPECT_STREQ(p.GetFileName().CStr(), "c.txt");
    EXPECT_STREQ(zulFilePath(zulStr("dir/README")).GetFileName().CStr(), "README");
}

TEST(FilePath, FolderAndFile)
{
    // The folder text may end with a separator or not: C:/users/me still yields both folders here,
    // and save/ below yields one folder without an empty one after it.
    const zulFilePath p(zulStr("C:/users/me"), zulStr("history.txt"));
    EXPECT_STREQ(p.GetVolume().CStr(), "C");
    EXPECT_EQ(Folders(p), (std::vector<std::string>{"users", "me"}));
    EXPECT_STREQ(p.GetFileName().CStr(), "history.txt");
    EXPECT_STREQ((p.GetPath(3) + p.GetFileName()).CStr(), "C:\\users\\me\\history.txt");

    zulFilePath moved;
    moved = zulFilePath(zulStr("save/"), zulStr("a.dat"));
    EXPECT_EQ(Folders(moved), std::vector<std::string>{"save"});
    EXPECT_TRUE(moved.IsRelative());
    moved.Clear();
    EXPECT_TRUE(moved.GetFolders().IsEmpty());
    EXPECT_TRUE(moved.IsRelative());
    EXPECT_FALSE(moved.HasExtension());
}

TEST(FilePath, Predicates)
{
    struct Case
    {
        const char* text;
        bool fileNameOnly, unc;
    } cases[] = {
        {"a.txt", true, false}, {"", false, false},       {"C:a", false, false},  {"a/b", false, false},
        {"//srv", false, true}, {"\\\\srv", false, true}, {"///x", false, false}, {"/x", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zulFilePath::IsFileNameOnly(zulStr(c.text)), c.fileNameOnly);
        // An empty text makes IsUncPath assert, so that case is left to IsUncPathReportsShortText,
        // which has a recorder in place.
        if (c.text[0] != 0)
        {
            EXPECT_EQ(zulFilePath::IsUncPath(zulStr(c.text)), c.unc);
        }
    }
    const std::string guid = "\\\\?\\" + GUID + "\\";
    EXPECT_TRUE(zulFilePath::IsVolumeGuidPath(zulStr(guid.c_str())));
    // The full text has 4 + 44 + 1 = 49 characters, so the first 48 lack just the closing
    // backslash, and that alone makes the predicate refuse it.
    EXPECT_FALSE(zulFilePath::IsVolumeGuidPath(zulStr(guid.substr(0, 48).c_str())));
    EXPECT_STREQ(zulFilePath::VolumeToString(zulStr("")).CStr(), "");
    EXPECT_STREQ(zulFilePath::VolumeToString(zulStr("D")).CStr(), "D:");
    EXPECT_STREQ(zulFilePath::VolumeToString(zulStr("srv")).CStr(), "\\\\srv");
    EXPECT_STREQ(zulFilePath::VolumeToString(zulStr(GUID.c_str())).CStr(), ("\\\\?\\" + GUID).c_str());
}

// A text shorter than the characters IsUncPath reads is reported as a read
// past its end; the read itself stops on the terminator.
TEST(FilePath, IsUncPathReportsShortText)
{
    zultest::AssertRecorder rec;
    struct Case
    {
        const char* text;
        // Characters are read one by one until one rules the path out. For // the third read has
        // index 2 with length 2 and asserts, while /x is settled at its second character and
        // reports nothing.
        size_t asserts;
    } cases[] = {{"", 1}, {"/", 1}, {"\\\\", 1}, {"//", 1}, {"/x", 0}, {"//s", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        rec.asserts.clear();
        zulFilePath::IsUncPath(zulStr(c.text));
        EXPECT_EQ(rec.asserts.size(), c.asserts);
        if (!rec.asserts.empty())
        {
            EXPECT_EQ(rec.asserts[0], "index < length");
        }
    }
}
