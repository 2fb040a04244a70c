// Slot names and the checked copy of a slot over the working archive: a
// damaged slot is refused with a message and leaves "currsave.dat" as it was.
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "source/tarvo/objects/vdSaveLevel.h"
#include "tests/support/resFolders.h"
#include "tools/levelwriter/missionWriter.h"
#include "tools/reswriter/resWriter.h"
#include "zulEngine/source/common/zstring.h"

namespace
{
// Packs each value as four bytes, lowest first, so 17476 (0x4444) becomes 44 44 00 00. The bytes
// come from shifts, so the result doesn't depend on the machine's byte order.
std::string I32s(std::initializer_list<i32> values)
{
    std::string s;
    for (i32 v : values)
        for (int k = 0; k < 4; k++)
            s += (char)((u32)v >> (8 * k) & 0xFF);
    return s;
}

// The record resources of a save without level archives; resource `id`
// replaced by `bytes` (left out when `bytes` is "-").
resw::Writer GoodSave(const std::string& comment, u16 id = 0, const std::string& bytes = "")
{
    resw::Writer w;
    // Swaps in the caller's bytes when the id matches. The default id 0 matches none of the
    // resources below, so a call with only a comment gives a wholly good save.
    auto add = [&](u16 at, const std::string& good, u8 flags)
    {
        if (at != id)
            w.Add(at, 48, good, flags);
        else if (bytes != "-")
            w.Add(at, 48, bytes, flags);
    };
    add(4000, comment + std::string(1, '\0'), 1);
    // An older build's save: its marker asks for no check record.
    std::string player(1429, '\x11');
    // The length 4 is passed because the literal holds zero bytes; without it the string would end
    // after \x06. Replacing four bytes with four keeps the record at 1429 bytes.
    player.replace(VD_SAVE_MARKER_OFFSET, 4, std::string("\x06\0\0\0", 4));
    add(4001, player, 0);
    // Three numbers, starting with capacity 64 and count 3, then nine more bytes: 12 + 9 = 21, the
    // size the short header case below is told to expect.
    add(590, I32s({64, 3, 8}) + std::string(9, '\0'), 0);
    add(591, std::string(512, '\x22'), 0);
    add(3999, I32s({17476}), 0);
    return w;
}

// Starts each test with a valid currsave.dat on disk and its bytes in m_working, so a test can
// prove that a refused slot changed nothing.
class SaveSlots : public zultest::ResFolders
{
protected:
    SaveSlots() : ResFolders(true) {}
    void SetUp() override
    {
        ResFolders::SetUp();
        ASSERT_TRUE(GoodSave("working").WriteFile(dir.Path() + "/save/currsave.dat"));
        m_working = dir.Read("save/currsave.dat");
    }
    // Compares the whole content, so a copy that was begun and then given up shows as well.
    bool WorkingUnchanged() { return dir.Read("save/currsave.dat") == m_working; }

    std::string m_working;
};
} // namespace

TEST(SaveFileNames, SlotsAndNamedFiles)
{
    struct Case
    {
        i32 slot;
        const char* name; // nullptr: refused, buffer kept
    } cases[] = {
        {0, "savgam00.dat"},          {7, "savgam07.dat"}, {99, "savgam99.dat"}, {0x7FFFFFFE, "quicksav.dat"},
        {0x7FFFFFFD, "currsave.dat"}, {100, nullptr},      {-1, nullptr},        {0x7FFFFFFF, nullptr}};
    for (const Case& c : cases)
    {
        // Reset each round, since an accepted slot leaves its own name in the shared buffer. A
        // refused slot must leave "keep" standing.
        std::strcpy(save_file_name, "keep");
        EXPECT_EQ(make_save_file_name(c.slot), c.name != nullptr) << c.slot;
        EXPECT_STREQ(save_file_name, c.name ? c.name : "keep") << c.slot;
    }
}

TEST(SaveFileNames, ValidSaveMaskGatesNumberedSlots)
{
    // The mask is 0xDF: slots 0 to 7 are valid except 5.
    EXPECT_FALSE(save_slot_loadable(5, 0xFFu & ~(1u << 5)));
    EXPECT_TRUE(save_slot_loadable(5, 1u << 5));
    // The quick save and the working archive have no bit in the mask, so they stay loadable even
    // when it is 0.
    EXPECT_TRUE(save_slot_loadable(0x7FFFFFFE, 0));
    EXPECT_TRUE(save_slot_loadable(0x7FFFFFFD, 0));
    EXPECT_FALSE(save_slot_loadable(-1, 0xFFFFFFFFu));
    // Slot 40 is past the 32 bits of the mask, so it is refused even with all of them set.
    EXPECT_FALSE(save_slot_loadable(40, 0xFFFFFFFFu));
}

TEST_F(SaveSlots, GoodSlotIsCopiedOverTheWorkingArchive)
{
    // The comment differs from the fixture's "working", so the two files can only be equal after a
    // real copy.
    ASSERT_TRUE(GoodSave("slot three").WriteFile(dir.Path() + "/save/savgam03.dat"));
    zulStr problem;
    EXPECT_EQ(copy_save_slot_to_working(3, &problem), 0) << problem.CStr();
    EXPECT_EQ(dir.Read("save/currsave.dat"), dir.Read("save/savgam03.dat"));
    // The check leaves nothing of the slot loaded.
    EXPECT_EQ(res_desc_table[4001].data, nullptr);
}

TEST_F(SaveSlots, OldMarkerIsAccepted)
{
    // 8738 stands in for the usual 17476; both pass, while 1234 is refused in the next test.
    ASSERT_TRUE(GoodSave("old", 3999, I32s({8738})).WriteFile(dir.Path() + "/save/savgam01.dat"));
    zulStr problem;
    EXPECT_EQ(copy_save_slot_to_working(1, &problem), 0) << problem.CStr();
}

TEST_F(SaveSlots, DamagedSlotsAreRefusedAndTheWorkingArchiveKept)
{
    // Each case rebuilds a good save with one resource replaced (or dropped).
    struct Case
    {
        const char* what;
        // For 4001 the size decides: 1357 bytes are refused, while the 1429 of GoodSave and the
        // 1397 of a mission archive pass.
        u16 id;
        std::string bytes; // "-": the resource is left out
        const char* message;
    } cases[] = {
        {"foreign player size", 4001, std::string(1357, '\0'), "Unknown player structure size: 1357"},
        {"no player record", 4001, "-", "the player record is missing"},
        {"wrong marker", 3999, I32s({1234}), "3999"},
        {"schedule count above capacity", 590, I32s({64, 65, 8}) + std::string(9, '\0'),
         "Bad global schedule"},
        {"schedule capacity above 64", 590, I32s({65, 3, 8}) + std::string(9, '\0'), "Bad global schedule"},
        {"short schedule header", 590, I32s({64, 3, 8}), "expected 21"},
        {"short events", 591, std::string(500, '\0'), "expected 512"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(GoodSave("bad", c.id, c.bytes).WriteFile(dir.Path() + "/save/savgam02.dat"));
        // Fresh for each case, so a message left by an earlier one can't satisfy the checks below.
        zulStr problem;
        EXPECT_EQ(copy_save_slot_to_working(2, &problem), SAVE_SLOT_DAMAGED) << c.what;
        EXPECT_NE(std::strstr(problem.CStr(), "savgam02.dat"), nullptr) << c.what << ": " << problem.CStr();
        EXPECT_NE(std::strstr(problem.CStr(), c.message), nullptr) << c.what << ": " << problem.CStr();
        EXPECT_TRUE(WorkingUnchanged()) << c.what;
    }
}

TEST_F(SaveSlots, TruncatedMissingAndForeignFilesAreRefused)
{
    const std::string good = GoodSave("cut").Bytes();
    zulStr problem;
    dir.Write("save/savgam04.dat", good.substr(0, good.size() / 2));
    EXPECT_EQ(copy_save_slot_to_working(4, &problem), SAVE_SLOT_DAMAGED) << problem.CStr();
    EXPECT_TRUE(WorkingUnchanged());

    dir.Write("save/savgam05.dat", "not a resource file at all, just text");
    EXPECT_EQ(copy_save_slot_to_working(5, &problem), SAVE_SLOT_DAMAGED);
    EXPECT_TRUE(WorkingUnchanged());

    // Slot 6 was never written, which is reported apart from damage. Slot 100 fails earlier still,
    // as it has no file name.
    EXPECT_EQ(copy_save_slot_to_working(6, &problem), SAVE_SLOT_UNREADABLE);
    EXPECT_NE(std::strstr(problem.CStr(), "savgam06.dat"), nullptr);
    EXPECT_EQ(copy_save_slot_to_working(100, &problem), SAVE_SLOT_BAD_NAME);
    EXPECT_TRUE(WorkingUnchanged());
}

TEST_F(SaveSlots, AnyMenuSlotCountsAsASaveGame)
{
    EXPECT_FALSE(save_game_exists()); // the working archive and quick save are no slots
    dir.Write("save/quicksav.dat", "x");
    // Slot 8 doesn't count but slot 7 does. One byte of content is enough, so the test is for the
    // file's presence and not its validity.
    dir.Write("save/savgam08.dat", "x");
    EXPECT_FALSE(save_game_exists());
    dir.Write("save/savgam07.dat", "x");
    EXPECT_TRUE(save_game_exists());
}

TEST_F(SaveSlots, WorkingArchiveSlotCopiesNothing)
{
    zulStr problem;
    // This slot names currsave.dat itself, so source and target are the same file; the call
    // succeeds and the bytes stay.
    EXPECT_EQ(copy_save_slot_to_working(0x7FFFFFFD, &problem), 0);
    EXPECT_TRUE(WorkingUnchanged());
}

TEST(SaveComments, CodePageOrMarkedUtf8)
{
    const std::string mark = "\xEF\xBB\xBF";
    auto Repeat = [](const std::string& s, int n)
    {
        std::string r;
        for (int k = 0; k < n; k++)
            r += s;
        return r;
    };
    // 3 + 20 * 2 = 43 bytes. The euro sign becomes "?", and 13 two-byte characters bring the text
    // to 27 bytes; a fourteenth would make 29, over the limit of 28.
    const std::string longUtf8 = "\xE2\x82\xAC" + Repeat("\xC3\xA9", 20);
    struct Case
    {
        const char* comment;
        // Built with explicit lengths so the final zero is part of the comparison.
        std::string stored; // terminator included
    } cases[] = {
        {"Medical deck", std::string("Medical deck", 13)},
        {"", std::string(1, '\0')},
        // Characters the code page has are stored as its bytes.
        {"caf\xC3\xA9 \xC3\xBC", std::string("caf\x82 \x81", 7)},
        // One it lacks turns the whole into marked UTF-8 with '?' for it.
        {"deck \xE2\x82\xAC 9", mark + std::string("deck ? 9", 9)},
        {"\xC3\xA9\xE2\x82\xAC", mark + std::string("\xC3\xA9?", 4)},
        // Long comments are cut: 31 code-page bytes, or 28 bytes of UTF-8
        // never inside a character.
        {"0123456789012345678901234567890123456789", std::string("0123456789012345678901234567890", 32)},
        {longUtf8.c_str(), mark + "?" + Repeat("\xC3\xA9", 13) + std::string(1, '\0')},
    };
    for (const Case& c : cases)
    {
        char out[32];
        const i32 n = encode_save_comment(c.comment, out);
        // Stops the test before the next line could read past the 32 bytes of out.
        ASSERT_LE(n, 32) << c.comment;
        EXPECT_EQ(std::string(out, (size_t)n), c.stored) << c.comment;
    }
}

TEST_F(SaveSlots, MissionArchivePassesTheSaveCheck)
{
    std::string text = "height_shift 3\n";
    // 20 + 20 + 24 makes a row of 64 tiles.
    text += "row 22 " + std::string(20, '#') + std::string(20, '.') + std::string(24, '#') + "\n";
    resw::Writer w;
    std::string why;
    ASSERT_TRUE(write_mission_archive(w, {{1, text}, {2, text}}, 1, &why)) << why;
    ASSERT_TRUE(w.WriteFile(dir.Path() + "/save/archive.dat"));
    zulStr problem;
    EXPECT_TRUE(check_save_file("archive.dat", &problem)) << problem.CStr();
    // Stays -1 if the archive has no player record, which the size check then reports.
    i32 playerSize = -1;
    bool level1 = false, level2 = false;
    for (const resw::Entry& e : w.Entries())
    {
        if (e.id == 4001)
            playerSize = (i32)e.data.size();
        // Level n has its resource at 4002 + 100 * n + 2, so 4104 and 4204 show that both levels
        // were written.
        level1 |= e.id == 4002 + 100 + 2;
        level2 |= e.id == 4002 + 200 + 2;
    }
    EXPECT_EQ(playerSize, 1397);
    EXPECT_TRUE(level1 && level2);

    // A level text that can't be used must fail the whole write, with a reason that names the
    // level.
    EXPECT_FALSE(write_mission_archive(w, {{1, "tile 3 3 colour 4\n"}}, 1, &why));
    EXPECT_NE(why.find("level 1"), std::string::npos) << why;
}
