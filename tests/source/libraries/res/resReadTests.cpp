#include "tests/source/libraries/res/resTestSupport.h"

namespace
{

resw::Writer SampleWriter()
{
    resw::Writer w;
    w.Add(0x100, RES_TYPE_RAW, "raw bytes");
    w.AddHole("hole!");
    w.Add(0x102, RES_TYPE_TEXT, std::string("t\0x", 3));
    w.AddCompound(0x101, RES_TYPE_RAW, {"first", "", "third item"});
    w.Add(0x103, RES_TYPE_RAW, "");
    return w;
}

TEST_F(ResFiles, WrittenFileReadsBackItemForItem)
{
    ASSERT_TRUE(SampleWriter().WriteFile(dir.File("base/a.res")));
    int slot = ResOpenResFile("a.res", RES_OPEN_READ, true, false);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(Data(0x100), "raw bytes");
    // Texts are loaded as UTF-8, four bytes of room per stored byte.
    EXPECT_EQ(Data(0x102), std::string("t\0x", 3) + std::string(9, '\0'));
    EXPECT_EQ(res_desc_table[0x102].type, RES_TYPE_TEXT);
    EXPECT_EQ(Item(0x101, 0), Padded("first"));
    EXPECT_EQ(Item(0x101, 1), Padded(""));
    EXPECT_EQ(Item(0x101, 2), Padded("third item"));
    EXPECT_EQ(*(const u16*)ResGetPtr(0x101), 3);
    EXPECT_EQ(res_desc_table[0x100].file_offset, 128);
    EXPECT_EQ(res_desc_table[0x102].file_offset, 128 + 12 + 8); // after the hole
    EXPECT_EQ(res_desc_table[0x100].file_slot, slot);
    EXPECT_TRUE(ResExists(0x103));
    EXPECT_FALSE(ResExists(0x104));
    EXPECT_EQ(res_highest_id, 0x103);

    try
    {
        ResGetRefPtr(RES_REF(0x101, 3));
        ADD_FAILURE() << "index 3 of 3 items accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Resource 0101 doesn't have index 0003");
    }
    // A plain resource has no item table to index.
    try
    {
        ResGetRefPtr(RES_REF(0x100, 0));
        ADD_FAILURE() << "an item of a plain resource";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Resource 0100 is not a compound resource");
    }
    EXPECT_THROW(ResGetPtr(0x104), std::runtime_error);
    EXPECT_THROW(ResGetPtr(9000), std::runtime_error);
    // The lookups for ids taken from data answer null instead.
    EXPECT_EQ(ResFindPtr(0x100), ResGetPtr(0x100));
    EXPECT_EQ(ResFindRefPtr(RES_REF(0x101, 2)), ResGetRefPtr(RES_REF(0x101, 2)));
    for (i32 id : {0x104, 9000, -1, 0xFFFF})
        EXPECT_EQ(ResFindPtr(id), nullptr) << id;
    for (ResRef ref : {RES_REF(0x101, 3), RES_REF(0x100, 0), RES_REF(0x104, 0), RES_REF(0x1FFF, 0)})
        EXPECT_EQ(ResFindRefPtr(ref), nullptr) << std::hex << ref;

    // Closing without dropping keeps the data, detached from any file.
    EXPECT_EQ(ResCloseResFile(slot, false), 0);
    EXPECT_EQ(Data(0x100), "raw bytes");
    EXPECT_EQ(res_desc_table[0x100].file_slot, -1);
    EXPECT_EQ(res_file_slots[slot].file, nullptr);
}

// A save keeps the holes its rewritten resources leave: opening it, loaded
// whole, again and again (the load page, then the load) enters none of
// them, so nothing sits under id 0 to collide with the next hole.
// The fatal error for a resource that is not loaded names the file that
// lists it, or says that no file read does.
TEST_F(ResFiles, NotLoadedNamesTheFileThatListsIt)
{
    resw::Writer w;
    w.Add(0x268, 0, "lazy");
    ASSERT_TRUE(w.WriteFile(dir.File("base/objart.res")));
    const int slot = ResOpenResFile("objart.res", RES_OPEN_READ, false, false);
    ASSERT_GE(slot, 0);
    struct
    {
        ResId id;
        const char* message;
    } cases[] = {
        {0x268, "Resource 0268 is not loaded (listed in objart.res)\n"},
        {0x269, "Resource 0269 is not loaded (no resource file read lists it)\n"},
    };
    for (const auto& c : cases)
    {
        try
        {
            ResGetPtr(c.id);
            ADD_FAILURE() << "a resource that is not loaded was handed out";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    ResCloseResFile(slot, true);
}

TEST_F(ResFiles, HolesAreNoResources)
{
    resw::Writer w = SampleWriter();
    w.AddHole("hole two");
    ASSERT_TRUE(w.WriteFile(dir.File("save/s.dat")));
    for (int round = 0; round < 2; round++)
    {
        int slot = ResOpenResFile("s.dat", RES_OPEN_READ, true, true);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(Data(0x102), std::string("t\0x", 3) + std::string(9, '\0'));
        EXPECT_EQ(Data(0), "<none>");
        EXPECT_EQ(ResCloseResFile(slot, true), 0);
    }
    EXPECT_EQ(app.printed.find("COLLISION"), std::string::npos) << app.printed;
}

TEST_F(ResFiles, LoadOnDemandAndDrop)
{
    resw::Writer w;
    w.Add(0x10, 0, "lazy");
    w.Add(0x11, 0, "eager", RES_FLAG_LOAD_ON_OPEN);
    ASSERT_TRUE(w.WriteFile(dir.File("base/b.res")));
    int slot = ResOpenResFile("b.res", RES_OPEN_READ, false, false);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(Data(0x10), "<none>");
    EXPECT_EQ(Data(0x11), "eager");
    ResLoadFileResources(slot);
    EXPECT_EQ(Data(0x10), "lazy");
    ResCloseResFile(slot, true);
    EXPECT_EQ(Data(0x10), "<none>");
    EXPECT_EQ(res_desc_table[0x10].file_offset, 0);
}

TEST_F(ResFiles, CompoundItemsBeyondTheSizeAreCut)
{
    // Hand-made compound data whose second offset points past the end.
    std::string data = resw::Writer::CompoundData({"abcd", "efgh"});
    data[2 + 4 * 2] = (char)0x7F;         // offset of item 2 (the end) made huge
    data[2 + 4 * 1] = (char)(2 + 12 + 2); // item 1 starts inside item 0
    resw::Writer w;
    w.Add(0x20, 0, data, RES_FLAG_COMPOUND);
    ASSERT_TRUE(w.WriteFile(dir.File("base/c.res")));
    ASSERT_GE(ResOpenResFile("c.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Item(0x20, 0), Padded("ab"));
    EXPECT_EQ(Item(0x20, 1), Padded("cdefgh"));
}

TEST_F(ResFiles, DamagedItemTablesAreRefused)
{
    // Offsets count from the resource's start; the table of two items takes 14 bytes.
    struct Case
    {
        int index;
        char offset;
    } cases[] = {
        {1, 12}, // item 1 inside the table
        {0, 3},  // item 0 inside the table
        {0, 19}, // after item 1 (at 18)
    };
    for (const Case& c : cases)
    {
        std::string data = resw::Writer::CompoundData({"abcd", "efgh"});
        data[2 + 4 * c.index] = c.offset;
        resw::Writer w;
        w.Add(0x20, 0, data, RES_FLAG_COMPOUND);
        ASSERT_TRUE(w.WriteFile(dir.File("base/d.res")));
        int slot = ResOpenResFile("d.res", RES_OPEN_READ, true, false);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(res_desc_table[0x20].data, nullptr);
        EXPECT_TRUE(Warned("resource 0020 has a damaged item table"));
        ResCloseResFile(slot, true);
        app.Clear();
    }
}

// A patch entry merged over a resource of another kind or type is refused;
// the old resource stays.
TEST_F(ResFiles, PatchCompoundOverAnotherKindIsRefused)
{
    resw::Writer base;
    base.Add(0x100, RES_TYPE_RAW, "plain");
    base.AddCompound(0x101, RES_TYPE_RAW, {"a", "b"});
    ASSERT_TRUE(base.WriteFile(dir.File("base/base.res")));
    resw::Writer patch;
    patch.AddCompound(0x100, RES_TYPE_RAW, {"", "XY"});
    patch.AddCompound(0x101, RES_TYPE_BITMAP, {"", "XY"});
    ASSERT_TRUE(patch.WriteFile(dir.File("base/patch.res")));
    ASSERT_GE(ResOpenResFile("base.res", RES_OPEN_READ, true, false), 0);
    ASSERT_GE(ResOpenResFile("patch.res", RES_OPEN_REPLACE, true, false), 0);
    EXPECT_EQ(Data(0x100), "plain");
    EXPECT_EQ(Item(0x101, 1), Padded("b"));
    EXPECT_TRUE(Warned("patch entry 100 is not a compound of the type"));
    EXPECT_TRUE(Warned("patch entry 101 is not a compound of the type"));
}

TEST_F(ResFiles, PatchFileReplacesLoadedResources)
{
    resw::Writer base;
    base.Add(0x100, 0, "old");
    base.AddCompound(0x101, 0, {"a", "bb", "c"});
    ASSERT_TRUE(base.WriteFile(dir.File("base/base.res")));
    resw::Writer patch;
    patch.Add(0x100, 0, "new!");
    patch.AddCompound(0x101, 0, {"", "XY", ""});
    patch.Add(0x200, 0, "extra");
    ASSERT_TRUE(patch.WriteFile(dir.File("base/patch.res")));

    int b = ResOpenResFile("base.res", RES_OPEN_READ, true, false);
    int p = ResOpenResFile("patch.res", RES_OPEN_REPLACE, true, false);
    ASSERT_EQ(b, 0);
    ASSERT_EQ(p, 1);
    EXPECT_EQ(Data(0x100), "new!");
    EXPECT_EQ(res_desc_table[0x100].file_slot, b); // stays with its first file
    EXPECT_EQ(Item(0x101, 0), Padded("a"));        // empty items keep the old bytes
    EXPECT_EQ(Item(0x101, 1), Padded("XY"));
    EXPECT_EQ(Item(0x101, 2), Padded("c"));
    EXPECT_EQ(Data(0x200), "extra");
    EXPECT_EQ(res_desc_table[0x200].file_slot, p);
    ASSERT_EQ(app.printList.size(), 1u);
    EXPECT_EQ(app.printList[0], "NO PREVIOUS RESOURCE TO REPLACE BY ID 200!!\n");

    // Reading the same file twice collides.
    ASSERT_GE(ResOpenResFile("base.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(app.printList.back(), "RESOURCE ID COLLISION AT ID 101!!\n");
}

TEST_F(ResFiles, DamagedFilesAreRefused)
{
    std::string good = SampleWriter().Bytes();
    dir.Write("base/cut.res", good.substr(0, good.size() - 10));
    std::string far = good;
    far[124] = (char)0xF0; // directory offset far beyond the end
    dir.Write("base/far.res", far);
    std::string magic = good;
    magic[3] = 'r';
    dir.Write("base/magic.res", magic);
    dir.Write("base/tiny.res", good.substr(0, 40));

    for (const char* name : {"cut.res", "far.res", "magic.res", "tiny.res"})
    {
        EXPECT_EQ(ResOpenResFile(name, RES_OPEN_READ, true, false), RES_ERR_NOT_RES_FILE) << name;
        EXPECT_EQ(ResOpenResFile(name, RES_OPEN_UPDATE, false, false), RES_ERR_NOT_RES_FILE) << name;
        EXPECT_EQ(res_file_slots[0].file, nullptr) << name;
    }
    EXPECT_TRUE(Warned("cut.res"));
    EXPECT_TRUE(Warned("far.res"));
    EXPECT_EQ(ResOpenResFile("missing.res", RES_OPEN_READ, false, false), RES_ERR_CANNOT_OPEN);
    EXPECT_EQ(ResOpenResFile("missing.res", RES_OPEN_UPDATE, false, false), RES_ERR_CANNOT_OPEN);
}

TEST_F(ResFiles, BadEntriesAreSkippedWithAWarning)
{
    resw::Writer w;
    w.Add(0x100, 0, "fine");
    w.Add(0x100, 0, "big id");
    w.Add(0x101, 0, "long");
    w.Add(0x102, 0, "after");
    std::string bytes = w.Bytes();
    size_t dir_at = bytes.size() - 6 - 4 * 10;
    bytes[dir_at + 6 + 10 + 1] = (char)0x90; // id 0x9000: outside the table
    bytes[dir_at + 6 + 20 + 8] = (char)0x10; // stored size of 0x101 beyond the file
    dir.Write("base/bad.res", bytes);
    ASSERT_GE(ResOpenResFile("bad.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x100), "fine");
    EXPECT_EQ(Data(0x101), "<none>");
    EXPECT_FALSE(ResExists(0x101));
    EXPECT_TRUE(Warned("id 9000"));
    EXPECT_TRUE(Warned("resource 101"));
}

// The declared size is allocated when a resource loads: it must fit what the
// stored bytes can hold, plain or compressed.
TEST_F(ResFiles, DeclaredSizesBeyondTheStoredDataAreSkipped)
{
    resw::Writer w;
    w.Add(0x100, 0, "plain");
    w.Add(0x101, 0, std::string(400, 'a'), RES_FLAG_LZW);
    w.Add(0x102, 0, std::string(400, 'b'), RES_FLAG_LZW);
    std::string bytes = w.Bytes();
    const size_t dir_at = bytes.size() - 6 - 3 * 10;
    bytes[dir_at + 6 + 2] = 6;               // "plain" declares 6 bytes
    bytes[dir_at + 6 + 10 + 4] = (char)0xF0; // 0x101 declares 15 MB
    dir.Write("base/sizes.res", bytes);
    ASSERT_GE(ResOpenResFile("sizes.res", RES_OPEN_READ, true, false), 0);
    EXPECT_FALSE(ResExists(0x100));
    EXPECT_FALSE(ResExists(0x101));
    EXPECT_EQ(Data(0x102), std::string(400, 'b'));
    EXPECT_TRUE(Warned("resource 100 declares 6 bytes, more than its 5 stored bytes hold"));
    EXPECT_TRUE(Warned("resource 101 declares"));
}

TEST_F(ResFiles, AllSlotsTaken)
{
    ASSERT_TRUE(resw::Writer().WriteFile(dir.File("base/e.res")));
    for (int i = 0; i < RES_MAX_FILES; i++)
        ASSERT_EQ(ResOpenResFile("e.res", RES_OPEN_READ, false, false), i);
    EXPECT_EQ(ResOpenResFile("e.res", RES_OPEN_READ, false, false), RES_ERR_NO_SLOT);
}

} // namespace
