/*
 * Covers the writing side of the resource files: creating, appending, rewriting, packing,
 * replacing a save and copying. Where a case writes, ResOpenResFile in a writing mode gives a
 * slot, SetData ties bytes in a descriptor to that slot, and ResWriteResource stores them at the
 * slot's write_position. ResCloseResFile must come before the checks of the finished file, which
 * read its raw bytes or load it again through res_desc_table. Expected sizes add up a 128-byte
 * header, data padded to four bytes, a 6-byte directory head and 10 bytes per entry.
 */
#include "tests/source/libraries/res/resTestSupport.h"

namespace
{

TEST_F(ResFiles, CreatingAnEmptyFile)
{
    int slot = ResOpenResFile("new.res", RES_OPEN_UPDATE_OR_CREATE, false, false);
    ASSERT_EQ(slot, 0);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    std::string bytes = dir.Read("base/new.res");
    ASSERT_EQ(bytes.size(), 134u);
    EXPECT_EQ(bytes.substr(0, 16), RES_MAGIC);
    EXPECT_EQ(bytes[16], '\x1A');
    EXPECT_EQ(bytes.substr(17, 107), std::string(107, '\0'));
    // The header's last four bytes hold the directory offset, low byte first: 0x80 is 128, right
    // behind the header. The directory head follows, with an entry count of 0 and 0x80 again.
    EXPECT_EQ(bytes.substr(124), std::string("\x80\0\0\0\0\0\x80\0\0\0", 10));
}

TEST_F(ResFiles, WritingPadsAndRewritingLeavesNoHole)
{
    int slot = ResOpenResFile("w.res", RES_OPEN_CREATE, false, false);
    ASSERT_GE(slot, 0);
    SetData(0x10, slot, "12345");
    // The result is the padded size: 5 bytes take 8, which moves the next write to 128 + 8 = 136.
    EXPECT_EQ(ResWriteResource(0x10), 8);
    EXPECT_EQ(res_file_slots[slot].edit->write_position, 136);
    SetData(0x11, slot, "abcdefgh", 0, RES_TYPE_TEXT);
    EXPECT_EQ(ResWriteResource(0x11), 8);
    // Without a compressor the LZW flag is dropped and the bytes stored.
    ResCompressFunc compressor = res_compress_hook;
    // The hook is global, so it is put back straight after the one write that must do without it.
    res_compress_hook = nullptr;
    SetData(0x12, slot, std::string(100, 'z'), RES_FLAG_LZW);
    EXPECT_EQ(ResWriteResource(0x12), 100);
    res_compress_hook = compressor;
    EXPECT_EQ(res_file_slots[slot].edit->write_position, 244);
    SetData(0x10, slot, "rewritten");
    EXPECT_EQ(ResWriteResource(0x10), 12);
    EXPECT_EQ(res_file_slots[slot].edit->dir_head->count, 3);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);

    std::string bytes = dir.Read("base/w.res");
    // The first 8 bytes of 0x10 are gone. Left are 0x11 (8), 0x12 (100) and the new 0x10 (9 padded
    // to 12), so 0x11 now starts at 128.
    EXPECT_EQ(bytes.size(), 128u + 8 + 100 + 12 + 6 + 3 * 10);
    EXPECT_EQ(bytes.substr(128, 8), "abcdefgh");
    ASSERT_GE(ResOpenResFile("w.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x10), "rewritten");
    EXPECT_EQ(Data(0x11), "abcdefgh" + std::string(24, '\0')); // a text: UTF-8 with room
    EXPECT_EQ(Data(0x12), std::string(100, 'z'));
    EXPECT_EQ(res_desc_table[0x12].flags & RES_FLAG_LZW, 0);
}

TEST_F(ResFiles, HolesArePacked)
{
    resw::Writer w;
    w.Add(0x30, 0, "keep one");
    w.AddHole(std::string(13, 'h'));
    w.Add(0x31, 0, "keep two");
    w.AddHole("hh");
    w.Add(0x32, 0, "three");
    ASSERT_TRUE(w.WriteFile(dir.File("base/h.res")));

    int slot = ResOpenResFile("h.res", RES_OPEN_UPDATE, false, false);
    ASSERT_GE(slot, 0);
    ResEditInfo* edit = res_file_slots[slot].edit;
    EXPECT_TRUE(edit->flags & RES_EDIT_NEEDS_PACK);
    EXPECT_EQ(edit->capacity, 128u);
    // The result counts the holes' own sizes, 13 + 2, without the padding that brings them to 16
    // and 4 in the file.
    EXPECT_EQ(ResPackFile(slot), 15);
    EXPECT_FALSE(edit->flags & RES_EDIT_NEEDS_PACK);
    EXPECT_EQ(edit->dir_head->count, 3);
    EXPECT_EQ(edit->write_position, 128 + 8 + 8 + 8);
    // Packing also updates the descriptor: 0x31 lay at 128 + 8 + 16 = 152 and moves down to 136.
    EXPECT_EQ(res_desc_table[0x31].file_offset, 136);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    EXPECT_EQ(dir.Read("base/h.res").size(), 152u + 6 + 30);

    // A removed entry of an update file stays a hole until packed.
    slot = ResOpenResFile("h.res", RES_OPEN_UPDATE, false, false);
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(ResRemoveEntry(0x30));
    // An id the file does not list is answered with false.
    EXPECT_FALSE(ResRemoveEntry(0x33));
    EXPECT_EQ(res_file_slots[slot].edit->dir_head->count, 3);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);

    ASSERT_GE(ResOpenResFile("h.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x30), "<none>");
    EXPECT_EQ(Data(0x31), "keep two");
    EXPECT_EQ(Data(0x32), "three");
}

TEST_F(ResFiles, UpdateAppendsToAnExistingFile)
{
    resw::Writer w;
    w.Add(0x40, 0, "first");
    ASSERT_TRUE(w.WriteFile(dir.File("base/u.res")));
    int slot = ResOpenResFile("u.res", RES_OPEN_UPDATE_OR_CREATE, false, false);
    ASSERT_GE(slot, 0);
    // Opening an existing file in this mode keeps its contents: new data starts after "first", 5
    // bytes padded to 8.
    EXPECT_EQ(res_file_slots[slot].edit->write_position, 136);
    SetData(0x41, slot, "second");
    EXPECT_EQ(ResWriteResource(0x41), 8);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    ASSERT_GE(ResOpenResFile("u.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x40), "first");
    EXPECT_EQ(Data(0x41), "second");
}

TEST_F(ResFiles, SaveFilesAreReplacedOnlyWhenWhole)
{
    int slot = ResOpenResFile("game.sav", RES_OPEN_CREATE, false, true);
    ASSERT_GE(slot, 0);
    SetData(0x50, slot, "saved state");
    EXPECT_EQ(ResWriteResource(0x50), 12);
    EXPECT_FALSE(dir.Exists("save/game.sav"));
    // Until the close, the new save exists only under its .tmp name, so an interrupted write
    // cannot damage an existing game.sav.
    EXPECT_TRUE(dir.Exists("save/game.sav.tmp"));
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    EXPECT_TRUE(dir.Exists("save/game.sav"));
    EXPECT_FALSE(dir.Exists("save/game.sav.tmp"));

    // Updating works on a copy; the original is untouched until close.
    std::string before = dir.Read("save/game.sav");
    slot = ResOpenResFile("game.sav", RES_OPEN_UPDATE, false, true);
    ASSERT_GE(slot, 0);
    SetData(0x51, slot, "more");
    EXPECT_EQ(ResWriteResource(0x51), 4);
    EXPECT_EQ(dir.Read("save/game.sav"), before);
    ASSERT_EQ(ResCloseResFile(slot, true), 0);
    ASSERT_GE(ResOpenResFile("game.sav", RES_OPEN_READ, true, true), 0);
    EXPECT_EQ(Data(0x50), "saved state");
    EXPECT_EQ(Data(0x51), "more");
}

TEST_F(ResFiles, CopyToSavegame)
{
    resw::Writer w;
    w.Add(0x60, 0, "template");
    ASSERT_TRUE(w.WriteFile(dir.File("base/start.res")));
    // The last argument picks the folder of the source: false reads from base, true from save. The
    // copy goes to save either way.
    EXPECT_EQ(ResCopyToSavegame("start.res", "slot1.sav", false), 0);
    EXPECT_EQ(dir.Read("save/slot1.sav"), dir.Read("base/start.res"));
    EXPECT_FALSE(dir.Exists("save/slot1.sav.tmp"));
    EXPECT_EQ(ResCopyToSavegame("slot1.sav", "slot2.sav", true), 0);
    EXPECT_EQ(dir.Read("save/slot2.sav"), dir.Read("base/start.res"));
    EXPECT_EQ(ResCopyToSavegame("missing.res", "slot3.sav", false), RES_FILE_ERROR);
    EXPECT_FALSE(dir.Exists("save/slot3.sav"));
}

TEST_F(ResFiles, WriterCommandMakesReadableFiles)
{
    dir.Write("in.txt", "from the command");
    // The argument reads id:type=file, with the id in hexadecimal; type 1 comes back as
    // RES_TYPE_TEXT below.
    std::string command =
        std::string(RESWRITER_PATH) + " " + dir.File("base/cmd.res") + " 1A:1=" + dir.File("in.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_GE(ResOpenResFile("cmd.res", RES_OPEN_READ, true, false), 0);
    EXPECT_EQ(Data(0x1A), "from the command" + std::string(48, '\0')); // UTF-8, 4 bytes of room each
    EXPECT_EQ(res_desc_table[0x1A].type, RES_TYPE_TEXT);
}

} // namespace
