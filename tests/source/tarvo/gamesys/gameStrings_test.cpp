#include <cstring>
#include <map>
#include <vector>

#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/objects/objectStore.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tools/reswriter/fontWriter.h"
#include "tests/support/tarvoTables.h"

TEST_F(GameResFiles, StringLookupsCutAndFallBackToEmpty)
{
    resw::Writer w;
    w.AddCompound(0x868, RES_TYPE_TEXT, {std::string("Welcome aboard.") + '\0', std::string("x") + '\0'});
    // The per-type letters in code page 437: A, u-umlaut, e-acute.
    std::vector<std::string> letters(82, std::string(1, '\0'));
    letters[81] = std::string("A\x81\x82") + '\0';
    w.AddCompound(2156, RES_TYPE_TEXT, letters);
    // The object names by type index: the door's (class 10's first type)
    // after the others.
    const i32 door = known_type_index(0x0A0000);
    ASSERT_GT(door, 0);
    std::vector<std::string> names((size_t)door, std::string("crate") + '\0');
    names.push_back(std::string("door") + '\0');
    w.AddCompound(36, RES_TYPE_TEXT, names);
    Write("strings.res", w);
    vd::ResTable().SetBase("strings", "strings.res");
    const int slot = vd::ResTable().Open("strings", true);
    ASSERT_GE(slot, 0);

    char buffer[8];
    EXPECT_STREQ(get_string_by_ref(RES_REF(0x868, 0), buffer, sizeof buffer), "Welcome");
    EXPECT_STREQ(get_string_by_ref(RES_REF(0x868, 0), nullptr, 0), "Welcome aboard.");
    EXPECT_STREQ(get_string_by_ref(RES_REF(0x868, 2), buffer, sizeof buffer), ""); // past the count
    EXPECT_STREQ(get_string_by_ref(RES_REF(0x999, 0), nullptr, 0), "");            // no such resource
    char one[1] = {'z'};
    EXPECT_STREQ(get_string_by_ref(RES_REF(0x868, 1), one, 1), "");

    // The letters as open_game_strings decodes them.
    const char* p = get_string_by_ref(RES_REF(2156, 81), nullptr, 0);
    EXPECT_STREQ(p, "A\xC3\xBC\xC3\xA9");

    // Object names by type index; a triple of no type has no name.
    EXPECT_STREQ(get_object_name(0x0A0000, buffer, sizeof buffer), "door");
    EXPECT_STREQ(get_object_name(0x0F0000, buffer, sizeof buffer), "");
    ResCloseResFile(slot, true);
}

TEST_F(GameResFiles, FormattedReferencesAndMenuFontsTakeOnlyWhatTheyNeed)
{
    // "%S" names strings as every other lookup does: a missing item or a
    // resource without items is the empty string, not a read of whatever
    // the reference points at.
    resw::Writer w;
    w.AddCompound(0x868, RES_TYPE_TEXT, {std::string("fine") + '\0'});
    w.Add(0x869, RES_TYPE_TEXT, std::string("plain") + '\0');
    Write("strings.res", w);
    vd::ResTable().SetBase("strings", "strings.res");
    const int slot = vd::ResTable().Open("strings", true);
    ASSERT_GE(slot, 0);
    EXPECT_STREQ(format_ref_lookup(RES_REF(0x868, 0)), "fine");
    EXPECT_STREQ(format_ref_lookup(RES_REF(0x868, 7)), "");
    EXPECT_STREQ(format_ref_lookup(RES_REF(0x869, 0)), "");
    ResCloseResFile(slot, true);

    // Fonts 622 and 621 as compounds of fonts: a compound is no font.
    std::map<int, int> widths;
    for (int c = 32; c < 127; c++)
        widths[c] = 4;
    const std::vector<uint8_t> f = reswriter::MakeFont(false, 32, 126, widths, 7);
    const std::string font(f.begin(), f.end());
    resw::Writer fonts;
    fonts.Add(623, RES_TYPE_FONT, font);
    fonts.AddCompound(621, RES_TYPE_FONT, {font, font});
    Write("menufont.res", fonts);
    vd::ResTable().SetBase("menufont", "menufont.res");
    load_menu_font();
    EXPECT_EQ(menu_fonts[0], nullptr); // 622 is missing
    EXPECT_NE(menu_fonts[1], nullptr);
    EXPECT_EQ(menu_fonts[2], nullptr);
    close_game_resources();
}
