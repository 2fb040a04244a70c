// zul::BasePath and zul::WriteToBasePath: paths and writes under zf_basepath.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/tempDir.h"
#include "zulEngine/source/core/basePath.h"
#include "zulEngine/source/core/cvar.h"

TEST(BasePath, WritesTheTextUnderTheBaseFolder)
{
    zultest::TempDir dir;
    const std::string oldBase = zf_basepath.GetString();
    zf_basepath.Set(dir.Path().c_str());

    std::string expected = dir.Path() + "/a/b.txt";
    for (char& c : expected)
        c = c == '/' ? '\\' : c;
    EXPECT_STREQ(zul::BasePath("a/b.txt").CStr(), expected.c_str());

    zul::WriteToBasePath(zulStr("hello\n"), "out.txt");
    EXPECT_EQ(dir.Read("out.txt"), "hello\n");

    // An empty string neither creates nor truncates.
    dir.Write("keep.txt", "kept");
    zul::WriteToBasePath(zulStr(), "keep.txt");
    zul::WriteToBasePath(zulStr(), "none.txt");
    EXPECT_EQ(dir.Read("keep.txt"), "kept");
    EXPECT_FALSE(dir.Exists("none.txt"));

    // More than one 1 MB chunk.
    std::string big(2 * 1048576 + 17, 'z');
    big[1048576] = 'M';
    zul::WriteToBasePath(zulStr(big.c_str()), "big.txt");
    EXPECT_EQ(dir.Read("big.txt"), big);

    // A folder that does not exist: nothing written, nothing thrown.
    zul::WriteToBasePath(zulStr("x"), "missing/folder/x.txt");
    EXPECT_FALSE(dir.Exists("missing/folder/x.txt"));

    zf_basepath.Set(oldBase.c_str());
}
