// The demo's names in the inventory's columns: each line draws a name at
// the column's left end and its count, version or state right-aligned at
// its right end, so a name too long for its column runs into them. Drawn
// in the demo's own fonts, as rasterised from resources.txt: the classic
// one (603) and the one of the 640-wide UI modes (1840), which draws the
// panel at twice its units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objects.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/support/sourceText.h"
#include "tools/reswriter/rasterFont.h"

namespace
{
// The quoted strings of a line of resources.txt, from `at` on.
std::vector<std::string> DemoQuotedStrings(const std::string& line, size_t at = 0)
{
    std::vector<std::string> out;
    while ((at = line.find('"', at)) != std::string::npos)
    {
        const size_t end = line.find('"', at + 1);
        if (end == std::string::npos)
            break;
        out.push_back(line.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return out;
}

class DemoInventoryNames : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        // The texts and fonts the columns draw, from the first file that
        // gives each (the game's strings and fonts; the mods come later).
        std::map<u16, std::vector<std::string>> texts;
        std::map<u16, std::string> fonts;
        std::map<int, std::vector<uint8_t>> made;
        std::istringstream lines(zultest::SourceTreeText(ZUL_DEMO_RESOURCES));
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            std::string word, id;
            if (!(words >> word >> id))
                continue;
            const u16 res = (u16)std::strtoul(id.c_str(), nullptr, 0);
            if (word == "strings" && (res == 0x86D || res == 0x870) && !texts.count(res))
                texts[res] = DemoQuotedStrings(line);
            else if (word == "item" && (res == 0x86C || res == 0x87E))
            {
                size_t index = 0;
                words >> index;
                std::vector<std::string>& items = texts[res];
                items.resize(std::max(items.size(), index + 1));
                const std::vector<std::string> text = DemoQuotedStrings(line);
                if (items[index].empty() && !text.empty())
                    items[index] = text[0];
            }
            else if (word == "ttffont" && (res == 603 || res == 1840))
            {
                int first = 0, last = 0, pixels = 0, cells_of = 0, times = 0;
                std::string path;
                words >> first >> last >> pixels >> path;
                const std::string ttf = zultest::SourceTreeText(path.c_str());
                ASSERT_FALSE(ttf.empty()) << path;
                // Cells as wide as an earlier font's advances times a scale,
                // as the demo tool makes them.
                std::vector<int> cells;
                if (words >> cells_of >> times)
                {
                    ASSERT_TRUE(made.count(cells_of)) << "font " << cells_of << " is made above " << res;
                    for (int a : reswriter::FontAdvances(made[cells_of]))
                        cells.push_back(a * times);
                }
                std::vector<uint8_t> font;
                std::string why;
                ASSERT_TRUE(reswriter::RasterFont(ttf, pixels, first, last, cells, font, why)) << why;
                made[res] = font;
                fonts[res] = std::string(font.begin(), font.end());
            }
        }
        ASSERT_EQ(fonts.size(), 2u) << ZUL_DEMO_RESOURCES;
        ASSERT_EQ(texts.size(), 4u) << ZUL_DEMO_RESOURCES;
        resw::Writer w;
        for (const auto& t : texts)
            w.AddCompound(t.first, 1, t.second);
        for (const auto& f : fonts)
            w.Add(f.first, 3, f.second);
        Write("names.res", w);
        slot = ResOpenResFile("names.res", RES_OPEN_READ, true, false);
        ASSERT_GE(slot, 0);
        inventory_reset();
        letters = String(RES_REF(0x86C, 81));
    }
    void TearDown() override
    {
        if (slot >= 0)
            ResCloseResFile(slot, true);
        GameResFiles::TearDown();
    }
    static std::string String(u32 ref)
    {
        char text[200] = {};
        get_string_by_ref(ref, text, sizeof text);
        return text;
    }
    int slot = -1;
    std::string letters;
};

// The e-mail reader places each word by 603's widths and draws it in 1840
// at twice the size: a character 1840 drew narrower or wider than twice its
// 603 width left the gaps between words looking doubled, or ran words
// together.
TEST_F(DemoInventoryNames, TheHighResolutionFontAdvancesTwiceTheClassicOne)
{
    const GfxFont* classic = (const GfxFont*)ResGetPtr(603);
    const GfxFont* hires = (const GfxFont*)ResGetPtr(1840);
    ASSERT_NE(classic, nullptr);
    ASSERT_NE(hires, nullptr);
    int differ = 0;
    for (char c = 32; c < 127; ++c)
    {
        const char text[2] = {c, 0};
        i32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        font_string_size(classic, text, &w1, &h1);
        font_string_size(hires, text, &w2, &h2);
        if (w2 != 2 * w1 && differ++ < 8)
            ADD_FAILURE() << "'" << c << "': " << w1 << " in 603, " << w2 << " in 1840";
    }
    EXPECT_EQ(differ, 0);
    // A line of words: its width is twice the classic width too.
    const char* line = "Station office, first letter: the reader works.";
    i32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    font_string_size(classic, line, &w1, &h1);
    font_string_size(hires, line, &w2, &h2);
    EXPECT_EQ(w2, 2 * w1);
}

// One line of a column: the name and what is drawn right of it.
struct ColumnLine
{
    int row;
    std::string name, status;
};

TEST_F(DemoInventoryNames, EveryNameFitsItsColumnBesideItsCountOrState)
{
    std::vector<ColumnLine> lines;
    // The weapons (row 0): a gun's state is its rounds after the loaded
    // kind's letter, or the word for rounds carried but not loaded; an
    // energy weapon's (subclasses 4 and 5) is one of four words; a weapon
    // for hand-to-hand (3) has none.
    std::vector<std::string> gun = {String(RES_REF(0x86C, 23))}, energy;
    for (char c : letters)
        gun.push_back(std::string(1, c) + " 99");
    for (u16 item = 24; item <= 27; item++)
        energy.push_back(String(RES_REF(0x86C, item)));
    for (i32 sub = 0; sub < 6; sub++)
        for (i32 type = 0; type < obj_type_counts[0][sub] && type < 5; type++)
            for (const std::string& s : sub == 3 ? std::vector<std::string>{""} : sub >= 4 ? energy : gun)
                lines.push_back({0, String(RES_REF(0x86D, (u16)triple_type_index(sub << 8 | type))), s});
    // The counted, ware and group lists of the pages a player turns to (the
    // message lists' titles come from the messages, not the names): a count
    // of two digits, a version of one.
    for (int r = 1; r < INV_NUM_ROWS; r++)
    {
        InventoryDisplay* row = &inventory_display[r];
        const bool shown =
            row->page == 0 || row->page == 1 || row->page == 2 || row->page == 5 || row->page == 7;
        if (!shown || !row->name_fn)
            continue;
        for (i32 p = row->first; p < row->count; p++)
        {
            char name[200] = {}, status[200] = {};
            row->name_fn(row, p, name, sizeof name);
            if (row->quantity_fn)
                row->quantity_fn(row, p, row->quantity_fn == &inventory_version_text ? 9 : 99, status,
                                 sizeof status);
            lines.push_back({r, name, status});
        }
    }
    // The general items (rows 5 and 6): any object of class 7 and up, its
    // name alone.
    for (i32 t = triple_type_index(0x070000); t < NUM_OBJ_TYPES; t++)
        for (int r : {5, 6})
            lines.push_back({r, String(RES_REF(0x86D, (u16)t)), ""});
    ASSERT_GT(lines.size(), 300u);

    for (const auto& font : {std::pair<u16, int>{603, 1}, {1840, 2}})
    {
        const GfxFont* f = (const GfxFont*)ResGetPtr(font.first);
        ASSERT_NE(f, nullptr);
        const int scale = font.second;
        auto width = [&](const std::string& s)
        {
            i32 w = 0, h = 0;
            if (!s.empty())
                font_string_size(f, s.c_str(), &w, &h);
            return (int)w;
        };
        int failed = 0;
        for (const ColumnLine& l : lines)
        {
            const InventoryDisplay& row = inventory_display[l.row];
            const int room = (row.right - row.left) * scale;
            // A unit apart at least, as a blank would keep them.
            const int used = width(l.name) + (l.status.empty() ? 0 : scale + width(l.status));
            if (used > room && failed++ < 12)
                ADD_FAILURE() << "font " << font.first << ", row " << l.row << ": \"" << l.name << "\" and \""
                              << l.status << "\" take " << used << " of " << room << " pixels";
        }
        EXPECT_EQ(failed, 0) << "font " << font.first;
    }
}
} // namespace
