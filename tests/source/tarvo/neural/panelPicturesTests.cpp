// The equipment panels drawn into an MFD canvas and compared pixel for pixel
// with pictures built here from the panels' layout rules: solid stand-in art
// in colours of its own, so every pixel tells which rule drew it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/panels/equipmentPanels.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/mfd/weaponPanel.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/utils/uiValues.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"
#include "tools/reswriter/fontWriter.h"

namespace
{
const int kW = 74, kH = 58;

std::string Box(int w, int h, int colour)
{
    return hudtest::AnchoredBitmap(w, h, std::string((size_t)(w * h), (char)colour), 0, 0, false);
}

// The expected picture: a canvas-sized array of colours.
struct Picture
{
    std::vector<u8> p = std::vector<u8>(kW * kH, 0);
    void Fill(int x0, int y0, int x1, int y1, u8 c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p[(size_t)(y * kW + x)] = c;
    }
    // An outline of [x0, x1) x [y0, y1).
    void Outline(int x0, int y0, int x1, int y1, u8 c)
    {
        Fill(x0, y0, x1, y0 + 1, c);
        Fill(x0, y1 - 1, x1, y1, c);
        Fill(x0, y0, x0 + 1, y1, c);
        Fill(x1 - 1, y0, x1, y1, c);
    }
};

// Differences as "x,y: got a, want b" lines (at most 12 of them).
std::string Differences(const hudtest::Canvas& got, const Picture& want, int y0 = 0, int y1 = kH)
{
    std::ostringstream out;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < kW; ++x)
            if (got.At(x, y) != want.p[(size_t)(y * kW + x)] && n++ < 12)
                out << x << "," << y << ": got " << (int)got.At(x, y) << ", want "
                    << (int)want.p[(size_t)(y * kW + x)] << "\n";
    if (n > 12)
        out << "... " << n << " pixels differ\n";
    return out.str();
}

class PanelPictures : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        // The weapon's picture (0x29, by type index) and the panel art of
        // 0x26: the beam's overload states (39..41) and the gauge's scale (42).
        std::vector<std::string> pictures(40, Box(8, 6, 0x31));
        w.AddCompound(0x29, 2, pictures);
        std::vector<std::string> art(46, Box(1, 1, 0x20));
        art[39] = Box(6, 4, 0x39);
        art[40] = Box(6, 4, 0x40);
        art[41] = Box(6, 4, 0x41);
        art[42] = Box(2, 2, 0x42);
        w.AddCompound(0x26, 2, art);
        // The small and the large font (603, 607): solid glyphs 7 wide; the
        // ammunition names (0x86D, by global type index).
        std::map<int, int> widths;
        for (int c = '0'; c <= 'Z'; c++)
            widths[c] = 7;
        const std::vector<uint8_t> font = reswriter::MakeFont(false, 32, 126, widths, 7);
        w.Add(603, RES_TYPE_FONT, std::string(font.begin(), font.end()));
        w.Add(607, RES_TYPE_FONT, std::string(font.begin(), font.end()));
        w.AddCompound(0x86D, RES_TYPE_TEXT,
                      std::vector<std::string>(NUM_OBJ_TYPES, std::string("AMMO") + '\0'));
        Write("p.res", w);
        ASSERT_GE(ResOpenResFile("p.res", RES_OPEN_READ, true, false), 0);
        std::memset(&player_state, 0, sizeof player_state);
        hud_status_reset();
        mfd_init_state();
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        tarvo::Install(static_cast<ObjectInterface*>(nullptr));
        tarvo::Install(static_cast<ObjectGame*>(nullptr));
        ui_scale_reset();
        weapon_panel_init(nullptr);
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        mfd_current_canvas = &canvas.c;
    }
    void TearDown() override
    {
        mfd_current_canvas = nullptr;
        GameResFiles::TearDown();
    }
    void Draw()
    {
        MfdRecord rec = {};
        std::fill(canvas.pixels.begin(), canvas.pixels.end(), (u8)0);
        weapon_panel_expose(&rec, MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL);
    }
    hudtest::Canvas canvas{kW, kH};
};

// The beam's panel: the picture centred at y 7, the overload art at the
// left, the gauge's scale at (47, 27) under 13 heat lines at x 47 + 2i (line
// i from y 43 up by its height when the heat reaches 8i; colour 88 for
// lines 0-4, 64 for 5-9, 53 from 10), and the power slider: an outline in
// colour 75 around (1, 52)-(71, 56) and its fill up to the setting.
TEST_F(PanelPictures, BeamPanelAsTheRulesDrawIt)
{
    if (ui_value(9) != kW || ui_value(10) != kH)
        GTEST_SKIP() << "no UI layout values";
    static const int kLineHeight[13] = {1, 2, 2, 3, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    struct Case
    {
        u8 heat, setting;
        u8 art; // the overload state's art
    } cases[] = {
        {0, 10, 0x39}, {20, 35 | ENERGY_OVERLOAD, 0x40}, {29, 59, 0x39}, {30, 40, 0x41}, {100, 59, 0x41}};
    for (const Case& c : cases)
    {
        player_state.current_weapon = 0;
        player_state.weapon_slots[0] = {4, 0, c.heat, c.setting, 0};
        Draw();
        Picture want;
        want.Fill(0, 0, kW, kH, 1); // the screens' black of the normal view
        want.Fill((kW - 8) / 2, 7, (kW - 8) / 2 + 8, 13, 0x31);
        want.Fill(47, 27, 49, 29, 0x42);
        for (int i = 0; i <= 12; ++i)
            if (c.heat >= 8 * i)
                want.Fill(47 + 2 * i, 44 - kLineHeight[i], 48 + 2 * i, 44, i < 5 ? 88 : i < 10 ? 64 : 53);
        want.Fill(1, 30, 7, 34, c.art);
        want.Outline(1, 52, 71, 56, 75);
        const int s = (c.setting & 0x7F) < 10 ? 1 : (c.setting & 0x7F) - 10;
        const int fill = ((s * 2 + 1) * 45219) >> 16;
        want.Fill(1, 52, 1 + fill, 56, 75);
        EXPECT_EQ(Differences(canvas, want), "") << "heat " << (int)c.heat << ", setting " << (int)c.setting;
    }
}

// A gun with rounds loaded: the round count (large font, colour 53) and the
// ammunition's name (small font, colour 75) end at the panel's right edge,
// whole, however many digits the count has.
TEST_F(PanelPictures, TheRoundsAndTheAmmunitionEndWholeAtTheRightEdge)
{
    if (ui_value(9) != kW || ui_value(10) != kH)
        GTEST_SKIP() << "no UI layout values";
    std::memset(gun_props, 0, sizeof gun_props);
    gun_props[0].flags = 0x01; // ammunition subclass 0, type 0
    player_state.current_weapon = 0;
    player_state.weapon_slots[0] = {0, 0, 12, 0, 0};
    Draw();
    auto columns = [&](u8 colour, int y0, int y1)
    {
        int first = kW, last = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kW; ++x)
                if (canvas.At(x, y) == colour)
                    first = std::min(first, x), last = std::max(last, x);
        return std::make_pair(first, last);
    };
    EXPECT_EQ(columns(53, kH - 22, kH - 15), std::make_pair(kW - 15, kW - 2)) << "\"12\": two glyphs of 7";
    EXPECT_EQ(columns(75, kH - 6, kH), std::make_pair(kW - 29, kW - 2)) << "\"AMMO\": four glyphs of 7";
}
} // namespace
