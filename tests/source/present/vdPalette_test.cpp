// The game palette's tables, its two frame blocks and its textures, and the
// render state's program choices, on the recording back end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdRenderState.h"
#include "source/libraries/2d/gfxcolour.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tableSaver.h"

namespace
{
// Checks the colours the palette puts into its blocks and textures, and the programs the render
// state binds. Most palette tests change a setting through pal and then compare entries of the
// block from WriteBlock, often one table against another instead of fixed colours. The frame tests
// follow how a change reaches both blocks, and the render state tests read the back end's call
// log. The palette and the render state are globals shared by the tests, so the fixture puts known
// settings in place first and drops them again afterwards.
u32 Pack(u32 r, u32 g, u32 b, u32 a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// A palette of distinct colours: index i is (i, 255 - i, i / 2).
std::vector<u8> TestPalette()
{
    // Three bytes for each of the 256 entries. Index 200, for example, becomes (200, 55, 100).
    std::vector<u8> rgb(768);
    for (int i = 0; i < 256; i++)
    {
        rgb[3 * i] = (u8)i;
        rgb[3 * i + 1] = (u8)(255 - i);
        rgb[3 * i + 2] = (u8)(i / 2);
    }
    return rgb;
}

class PaletteTest : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        pal.SetShadeTables(nullptr, nullptr);
        pal.SetCurrentShadeTable(nullptr);
        // Gamma is 16.16 fixed point, so 0x10000 is 1.0 and leaves the colours as they are.
        pal.SetGamma(0x10000);
        pal.ResetRemap();
        const std::vector<u8> rgb = TestPalette();
        pal.Set(0, 256, rgb.data());
    }
    void TearDown() override
    {
        // Tests hand in shade tables that are local vectors, already destroyed by now, so the
        // palette must not go on pointing at them.
        pal.SetShadeTables(nullptr, nullptr);
        pal.SetCurrentShadeTable(nullptr);
        pal.ReleaseTextures();
        vd::cRenderState->Reset();
        RendererTest::TearDown();
    }
    // The calls since the log was cleared, without the "LoadShader" a
    // program's first use adds.
    std::vector<std::string> StateCalls() const
    {
        std::vector<std::string> calls = rhi.Calls();
        // Whether a program is loaded here depends on which tests ran before, so these entries
        // would make the result vary with the test order. rfind with position 0 matches at the
        // start of the string.
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const std::string& c) { return c.rfind("LoadShader ", 0) == 0; }),
                    calls.end());
        return calls;
    }
    vdPaletteLocal& pal = *vd::cPalette;
};

TEST_F(PaletteTest, GammaOneKeepsColoursAndIndexZeroIsTransparent)
{
    const vdPaletteBlock& b = pal.WriteBlock();
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(pal.GammaTable()[i], i);
    EXPECT_EQ(b.raw[0] >> 24, 0u);
    EXPECT_EQ(b.gamma[0] >> 24, 0u);
    EXPECT_EQ(b.raw[200], Pack(200, 55, 100, 255));
    // Entry 0 is left out, and the other 255 entries of four bytes must be the same before and
    // after gamma.
    EXPECT_EQ(std::memcmp(b.raw + 1, b.gamma + 1, 255 * 4), 0);
}

TEST_F(PaletteTest, GetReturnsTheGammaCorrectedColours)
{
    pal.SetGamma(0x20000); // squares: mid grey darkens
    u8 out[6];
    pal.Get(100, 2, out);
    EXPECT_EQ(out[0], pal.GammaTable()[100]);
    EXPECT_EQ(out[1], pal.GammaTable()[155]);
    // With gamma 2.0, 128 becomes about 255 * (128/255)^2 = 64. The ends 0 and 255 stay where they
    // are.
    EXPECT_LT(pal.GammaTable()[128], 70);
    EXPECT_EQ(pal.GammaTable()[255], 255);
    EXPECT_EQ(pal.GammaTable()[0], 0);
}

TEST_F(PaletteTest, FullBrightIndicesAndDarkestLevel)
{
    const vdPaletteBlock& b = pal.WriteBlock();
    for (int j = 0; j < 256; j++)
    {
        // Indices 3 to 7 and 11 to 31 keep their full colour at all 16 levels. The others are
        // black at level 15, with just the alpha kept, which is 0 for index 0.
        const bool full = (j >= 3 && j <= 7) || (j >= 11 && j <= 31);
        if (full)
            for (int level = 0; level < 16; level++)
                EXPECT_EQ(b.light[level][j], b.gamma[j]) << j;
        else
            EXPECT_EQ(b.light[15][j], b.raw[j] & 0xFF000000u) << j;
    }
    EXPECT_EQ(b.light[0][100], b.gamma[100]);
}

TEST_F(PaletteTest, DosShadeTableReadsTheClassicRows)
{
    std::vector<u8> shade(16 * 256), bw(16 * 256);
    for (int level = 0; level < 16; level++)
        for (int j = 0; j < 256; j++)
        {
            // The cast wraps at 256: index 250 at level 10 gives 4. The two tables follow
            // different rules, so a lookup in the wrong one shows up.
            shade[level * 256 + j] = (u8)(j + level);
            bw[level * 256 + j] = (u8)level;
        }
    // The renderer's cvar unit is not linked into this test.
    static zulCvar s_dos("dos_shade_table", "0", "DOS shade table", CVF_BOOL);
    zulCvar* cvar = Cvar_Find("dos_shade_table");
    ASSERT_NE(cvar, nullptr);
    cvar->SetInt(1);
    pal.SetShadeTables(shade.data(), bw.data());
    pal.BuildShadeTables();
    // The flag matters while the tables are built, so it can go back to 0 before they are read,
    // and the next tests build with the usual rule again.
    cvar->SetInt(0);
    const vdPaletteBlock& b = pal.WriteBlock();
    // Row 4, column 10 of the shade table holds 14, and the entry is that index's gamma colour.
    // Row 7 of the second table holds 7 in every column.
    EXPECT_EQ(b.light[4][10], b.gamma[14]);
    EXPECT_EQ(b.light[4][5], b.gamma[9]); // no full-bright rule with the classic rows
    EXPECT_EQ(b.lightBw[7][200], b.gamma[7]);
}

TEST_F(PaletteTest, TintTablesAfterResetRemap)
{
    const vdPaletteBlock& b = pal.WriteBlock();
    for (int level = 0; level < 16; level++)
    {
        EXPECT_EQ(b.filterTint[level][0], 0xFFFFFFFFu);
        EXPECT_EQ(b.addTint[level][0], 0xFF000000u);
        // Steps of 37 sample seven indices, 1 to 223. After a reset, filter entries other than 0
        // lead to index 0 and add entries lead to themselves.
        for (int i = 1; i < 256; i += 37)
        {
            EXPECT_EQ(b.filterTint[level][i], b.light[level][0]);
            EXPECT_EQ(b.addTint[level][i], b.light[level][i]);
        }
        for (int i = 0; i < 256; i++)
        {
            const u32 g = b.greyAddTint[level][i];
            // Grey add values stay within 0 to 31, are equal in red and green, and keep the alpha
            // of the coloured entry.
            EXPECT_LE(g & 0xFF, 31u);
            EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF);
            EXPECT_EQ(g >> 24, b.addTint[level][i] >> 24);
        }
    }
    // Grey filter entries use the largest channel exactly.
    const u32 c = b.filterTint[0][0];
    EXPECT_EQ(b.greyFilterTint[0][0], c);
}

TEST_F(PaletteTest, FileRangesAreClamped)
{
    std::vector<u8> rgb(3 * 40, 7);
    pal.Set(240, 40, rgb.data()); // only 16 entries fit
    EXPECT_EQ(pal.WriteBlock().raw[255], Pack(7, 7, 7, 255));
    // A negative start, a start past the end and a negative count have no expectation of their
    // own; the test passes if they return without harm.
    pal.Set(-10, 5, rgb.data());
    pal.Set(300, 5, rgb.data());
    pal.Set(10, -3, rgb.data());
    u8 out[3 * 40];
    // The filler shows how far Get writes: entries 250 to 255 are 6 * 3 = 18 bytes, so byte 17 is
    // the last one written and byte 18 keeps 0xAB.
    std::memset(out, 0xAB, sizeof(out));
    pal.Get(250, 40, out); // six entries written
    EXPECT_EQ(out[17], 7);
    EXPECT_EQ(out[18], 0xAB);
    pal.SetTintEntry(300, 0, 0, 0);
    pal.SetTintEntry(-1, 0, 0, 0);
    // Init makes textures 0 to 6, so 7 and -1 are the nearest numbers outside the range.
    pal.BindTexture(7);
    pal.BindTexture(-1);
}

TEST_F(PaletteTest, SetTintEntryBuildsTheInverseTableWhenMissing)
{
    // An earlier test may have left an inverse table behind, which would hide whether SetTintEntry
    // builds one.
    gfx_free_colour_tables();
    ASSERT_EQ(gfx_inverse_table, nullptr);
    // a = 1.0: no filter (w = 0, b' = 0 -> black), add = the colour itself.
    const u32 packed = gfx_pack_colour(200 * 4 / 4, 55, 100);
    pal.SetTintEntry(9, 0x10000, 0, packed);
    ASSERT_NE(gfx_inverse_table, nullptr);
    // The expected index is looked up in the table that the call has just built, which is why the
    // assertion above stops the test when there is none.
    EXPECT_EQ(pal.AddRemap()[9], gfx_inverse8(200, 55, 100));
    EXPECT_EQ(pal.FilterRemap()[9], gfx_inverse8(0, 0, 0));
    // a = 0, b = 0: filter white (w = 1.0), add black.
    pal.SetTintEntry(10, 0, 0, packed);
    EXPECT_EQ(pal.FilterRemap()[10], gfx_inverse8(255, 255, 255));
    EXPECT_EQ(pal.AddRemap()[10], gfx_inverse8(0, 0, 0));
}

TEST_F(PaletteTest, ColourLookupsReadTheLevelFromBits8To11)
{
    u8 out[4];
    const vdPaletteBlock& b = pal.WriteBlock();
    // The light is 0xFA00 and its bits 8 to 11 are 0xA, so level 10 is read and the four bits
    // above are ignored.
    pal.GetShadedColor(out, 100, 0x0A00 | 0xF000);
    u32 c;
    std::memcpy(&c, out, 4);
    EXPECT_EQ(c, b.light[10][100]);
    pal.GetLitColor(out, 100, 0x0300);
    std::memcpy(&c, out, 4);
    EXPECT_EQ(c, b.addTint[3][100]);
    // Set 1 reads the black and white rows, here at level 3.
    pal.GetShadedColorOfSet(out, 1, 100, 0x0300);
    std::memcpy(&c, out, 4);
    EXPECT_EQ(c, b.lightBw[3][100]);
}

TEST_F(PaletteTest, InitCreatesNumberedTexturesAndUploadSendsAll)
{
    pal.Init();
    for (int n = 0; n < 7; n++)
    {
        ASSERT_NE(pal.Texture(n), nullptr);
        EXPECT_EQ(pal.Texture(n)->m_width, 256);
        // Texture 0 is the plain palette in one row; the other six have a row for each of the 16
        // light levels.
        EXPECT_EQ(pal.Texture(n)->m_height, n == 0 ? 1 : 16);
    }
    const std::string first = pal.Texture(0)->GetName().CStr();
    ASSERT_NE(pal.SolidIndexTexture(), nullptr);
    EXPECT_EQ(pal.SolidIndexTexture()->m_width, 4);
    EXPECT_EQ(pal.SolidIndexTexture()->m_format, RPF_R8);
    pal.Init();
    // The number begins after the six letters of PALTEX. A second Init makes seven more numbered
    // textures, so the first one's number rises by 7; the solid index texture takes no number.
    const int a = std::atoi(first.c_str() + 6);
    EXPECT_EQ(std::string(pal.Texture(0)->GetName().CStr()), "PALTEX" + std::to_string(a + 7));
    rhi.ClearLog();
    pal.Upload();
    EXPECT_EQ(rhi.Calls("Texture::Update"),
              (std::vector<std::string>{"Texture::Update 0 0 256 1", "Texture::Update 0 0 256 16",
                                        "Texture::Update 0 0 256 16", "Texture::Update 0 0 256 16",
                                        "Texture::Update 0 0 256 16", "Texture::Update 0 0 256 16",
                                        "Texture::Update 0 0 256 16"}));
}

// A change made in any tic reaches every later frame's block, with 0, 1 or
// 2 tics per frame (the frame index toggles once per frame).
TEST_F(PaletteTest, ChangesSurviveFramesWithZeroOneOrTwoTics)
{
    // The numbers are tics per frame. Each pattern ends with two frames of one tic, so both blocks
    // are brought up to date before the final check.
    const std::vector<std::vector<int>> patterns = {
        {1, 1, 1, 1}, {2, 1, 1, 1}, {1, 0, 1, 1, 1}, {2, 0, 2, 1, 1}};
    for (const std::vector<int>& tics : patterns)
    {
        zul::cRenderCommands->SetEnabled(true);
        pal.StartFrameBlock();
        const std::vector<u8> rgb = TestPalette();
        // Puts index 77 back to its usual colour, or the marker left by the previous pattern would
        // make this one pass by itself.
        pal.Set(0, 256, rgb.data());
        const u8 marker[3] = {1, 2, 3};
        bool changed = false;
        for (size_t f = 0; f < tics.size(); f++)
        {
            for (int t = 0; t < tics[f]; t++)
            {
                pal.SwapFrameBlocks();
                // The change is made after the swap of the very first tic, so from the second tic
                // on a swap must carry it into whichever block is written next.
                if (changed)
                    EXPECT_EQ(pal.WriteBlock().raw[77], Pack(1, 2, 3, 255)) << "frame " << f << " tic " << t;
                if (f == 0 && t == 0)
                {
                    pal.Set(77, 1, marker);
                    changed = true;
                }
            }
            RunRecorded();
            NextFrame();
            // Swapping the command lists ends the frame and turns the frame index, even in a frame
            // without tics.
            zul::cRenderCommands->Swap();
        }
        EXPECT_EQ(pal.Block(0).raw[77], Pack(1, 2, 3, 255));
        EXPECT_EQ(pal.Block(1).raw[77], Pack(1, 2, 3, 255));
        zul::cRenderCommands->SetEnabled(false);
        // Commands left in the lists must not run in the next pattern or test.
        zul::cRenderCommands->DiscardAll();
    }
}

TEST_F(PaletteTest, WithoutRecordingBothPointersStayOnBlockZero)
{
    // The fixture has switched recording off, so the frame index has no second block to offer and
    // writer and renderer share one.
    pal.StartFrameBlock();
    pal.SwapFrameBlocks();
    pal.SelectRenderBlock();
    EXPECT_EQ(&pal.WriteBlock(), &pal.Block(0));
    EXPECT_EQ(&pal.RenderBlock(), &pal.Block(0));
}

TEST_F(PaletteTest, ShadeSetFollowsTheCurrentShadeTable)
{
    // Both tables hold nothing but zeros, so the choice can come only from which pointer is the
    // current one.
    std::vector<u8> shade(4096), bw(4096);
    pal.SetShadeTables(shade.data(), bw.data());
    pal.SetCurrentShadeTable(bw.data());
    pal.SelectShadeSet();
    EXPECT_EQ(pal.WriteBlock().blackAndWhite, 1);
    pal.SetCurrentShadeTable(shade.data());
    pal.SelectShadeSet();
    EXPECT_EQ(pal.WriteBlock().blackAndWhite, 0);
}

TEST_F(PaletteTest, ConnectingGivesTheClassicRendererThePalette)
{
    vd::ConnectPalette();
    EXPECT_EQ(gfx_renderer_palette, vd::cPalette);
}

using RenderStateTest = PaletteTest;

TEST_F(RenderStateTest, ModesBindTheirProgramsOnce)
{
    pal.Init();
    vdRenderStateLocal& rs = *vd::cRenderState;
    rs.SelectFilterPrograms(2);
    rhi.ClearLog();
    rs.SetMode(2);
    const std::vector<std::string> masked = StateCalls();
    ASSERT_GE(masked.size(), 3u);
    EXPECT_EQ(masked.front(), "Shader::Bind progs/tarvoNearestMasked");
    EXPECT_EQ(masked.back(), "SetTextureUnit 1");
    rhi.ClearLog();
    // Another shader is bound behind the render state's back. It compares modes, not bound
    // programs, so code that binds its own shader must call Reset before it relies on SetMode
    // again.
    zulRHI::cShaders->BindDefaultShader();
    rs.SetMode(2); // unchanged mode: nothing, whatever was bound meanwhile
    EXPECT_EQ(rhi.Calls("Shader::Bind"), std::vector<std::string>{});
    // Mode 5 comes first so that mode 6 is a change, and its calls are logged alone.
    rs.SetMode(5);
    rhi.ClearLog();
    rs.SetMode(6);
    const std::vector<std::string> scene = StateCalls();
    ASSERT_GE(scene.size(), 2u);
    EXPECT_EQ(scene[0], "BindDefaultShader");
    EXPECT_EQ(scene[1], "Shader::Bind progs/tarvoSceneNearest");
    // Filter choice 1 picks the linear programs and 2 the nearest ones; it shows at the next
    // change of mode.
    rs.SelectFilterPrograms(1);
    rs.SetMode(3);
    EXPECT_EQ(rhi.Calls("Shader::Bind").back(), "Shader::Bind progs/tarvoModelLinear");
}

TEST_F(RenderStateTest, PixelTypes)
{
    pal.Init();
    vdRenderStateLocal& rs = *vd::cRenderState;
    struct Case
    {
        int type, filter;
        const char* program;
    } cases[] = {{PXT_IDX8, 1, "Shader::Bind progs/tarvoLinear"},
                 {PXT_IDX8, 2, "Shader::Bind progs/tarvoNearest"},
                 {PXT_YCBCR, 2, "Shader::Bind progs/tarvoYCbCr"},
                 {PXT_RGBA8, 2, "BindDefaultShader"}};
    for (const Case& c : cases)
    {
        rhi.ClearLog();
        rs.SetPixelType(c.type, c.filter);
        const std::vector<std::string> calls = StateCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], c.program);
        // The same type and filter a second time must leave no call at all in the log.
        rhi.ClearLog();
        rs.SetPixelType(c.type, c.filter);
        EXPECT_TRUE(rhi.Calls().empty());
    }
    rhi.ClearLog();
    // Coming back from RGBA8, the indexed type has to bind the palette's 256x1 texture again,
    // which is why the test starts with Init.
    rs.SetPixelType(PXT_IDX8, 2);
    EXPECT_EQ(rhi.Calls("BindTexture"), std::vector<std::string>{"BindTexture 256x1"});
}
} // namespace
