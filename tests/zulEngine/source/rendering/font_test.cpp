// Fonts and text on the recording back end, with the free font the engine
// ships under its own name: atlas packing within page bounds, blank
// characters, sharing of font files, measuring on both threads and drawing
// (one upload per new glyph, quads per page); and a font of bitmap strikes
// only.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "imageFiles.h"
#include "rendererFixture.h"
#include "zulEngine/source/rendering/renderFont.h"

namespace
{
using rendertest::RendererTest;

std::string ReadHostFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FontTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_oldPak = zul::cPakFile;
        zul::cPakFile = &pak;
        pak.files[zulFont::kDefaultFontPath] = ReadHostFile(ZUL_TEST_FONT_FILE);
        ASSERT_FALSE(pak.files[zulFont::kDefaultFontPath].empty()) << ZUL_TEST_FONT_FILE;
    }
    void TearDown() override
    {
        zulFonts::DestroyAll();
        zul::cPakFile = m_oldPak;
        RendererTest::TearDown();
    }
    imagetest::MemoryPak pak;

private:
    zulPakFileLocal* m_oldPak = nullptr;
};

TEST_F(FontTest, DefaultFontsAreSharedBySizeAndShareTheirFile)
{
    zulFont* a = zulFont::GetDefaultFont(16);
    ASSERT_TRUE(a->IsLoaded());
    EXPECT_EQ(zulFont::GetDefaultFont(16), a);
    EXPECT_STREQ(a->GetName().CStr(), "fonts/FreeUniversal-Regular_16.000000");
    zulFont* b = zulFont::GetDefaultFont(12);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetFileData(), b->GetFileData());
    EXPECT_GT(a->GetLineHeight(), b->GetLineHeight());
    EXPECT_EQ(a->GetPageCount(), 1u);
    char page[64];
    std::snprintf(page, sizeof(page), "zulFont_%p_atlas_0", (void*)a);
    EXPECT_STRCASEEQ(a->GetPage(0)->GetName().CStr(), page);
}

TEST_F(FontTest, AMissingFontIsEmptyAndMeasuresNothing)
{
    zulFont font;
    EXPECT_FALSE(font.LoadTrueTypeFont("fonts/none.ttf", "none", 20, false, 1));
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_NE(app.app.warnings.find("zulFont::LoadTrueTypeFont: Unable to load fonts/none.ttf\n"),
              std::string::npos);
    f32 w = 1, h = 1;
    font.MeasureString("abc", 1, (u64)-1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(font.GetLineHeight(), 0);
    rhi.ClearLog();
    zulFont::DrawString(&font, "abc", 0, 0, 1, fontDrawInfo_s().colourTop);
    EXPECT_TRUE(rhi.Calls("DrawElements").empty());
}

TEST_F(FontTest, GlyphsStartRightOfTheWhiteBlockAndBlanksTakeNoTexels)
{
    zulFont* font = zulFont::GetDefaultFont(16);
    const u8* px = font->GetPixels();
    EXPECT_EQ(px[(2 * 512 + 3) * 4 + 3], 255); // white block, row 2 column 3
    EXPECT_EQ(px[(3 * 512 + 3) * 4 + 3], 0);
    fontGlyph_s* g = nullptr;
    ASSERT_TRUE(font->GetGlyph(' ', g));
    EXPECT_GT(g->advance, 0);
    EXPECT_EQ(g->bx1, g->bx0);
    ASSERT_TRUE(font->GetGlyph(0xA0, g));
    EXPECT_EQ(font->GetCursorX(), 4);
    ASSERT_TRUE(font->GetGlyph('M', g));
    EXPECT_EQ(g->tx0, 4);
    EXPECT_EQ(g->ty0, 0);
    EXPECT_EQ(font->GetCursorX(), g->tx1 + 1);
    EXPECT_LT(g->by0, 0);
    EXPECT_EQ(zulFont::DecodeByte(0x80), 0x20ACu);
    EXPECT_EQ(zulFont::DecodeByte(0x81), 0x81u);
    EXPECT_EQ(zulFont::DecodeByte(0x9F), 0x178u);
    EXPECT_EQ(zulFont::DecodeByte('A'), u32('A'));
}

// Large glyphs of every height fill shelves and pages: every record stays
// inside its page, no two overlap, and a new page starts at (0, 0) on
// cleared texels.
TEST_F(FontTest, PackingKeepsEveryGlyphInsideItsPage)
{
    zulFont font;
    ASSERT_TRUE(font.LoadTrueTypeFont(zulFont::kDefaultFontPath, "big", 90, false, 1));
    std::vector<std::pair<u32, fontGlyph_s>> placed;
    // Short glyphs first, then tall ones: a taller glyph on the last shelf
    // must not run off the page.
    const std::string order = "acemnorsuvwxz.,-~=+:;"
                              "bdfhklt"
                              "gjpqy"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ()[]{}|$@&%";
    for (unsigned char c : order)
    {
        fontGlyph_s* g = nullptr;
        ASSERT_TRUE(font.GetGlyph(c, g));
        placed.emplace_back(c, *g);
    }
    for (u32 cp = 0xC0; cp < 0x180; ++cp)
    {
        fontGlyph_s* g = nullptr;
        if (font.GetGlyph(cp, g))
            placed.emplace_back(cp, *g);
    }
    ASSERT_GE(font.GetPageCount(), 2u);
    for (size_t i = 0; i < placed.size(); ++i)
    {
        const fontGlyph_s& g = placed[i].second;
        if (g.tx1 == g.tx0)
            continue;
        EXPECT_LE(g.tx1 + 1, 512) << placed[i].first;
        EXPECT_LE(g.ty1 + 1, 512) << placed[i].first;
        for (size_t j = 0; j < i; ++j)
        {
            const fontGlyph_s& o = placed[j].second;
            if (o.page != g.page || o.tx1 == o.tx0)
                continue;
            const bool apart = g.tx0 >= o.tx1 || o.tx0 >= g.tx1 || g.ty0 >= o.ty1 || o.ty0 >= g.ty1;
            EXPECT_TRUE(apart) << placed[i].first << " overlaps " << placed[j].first;
        }
    }
    const auto firstOnPage1 =
        std::find_if(placed.begin(), placed.end(),
                     [](const std::pair<u32, fontGlyph_s>& p) { return p.second.page == 1; });
    ASSERT_NE(firstOnPage1, placed.end());
    EXPECT_EQ(firstOnPage1->second.tx0, 0);
    EXPECT_EQ(firstOnPage1->second.ty0, 0);
    // The white block of page 0 is gone from the cleared buffer of page 1.
    if (font.GetPageCount() == 2)
        EXPECT_EQ(font.GetPixels()[(1 * 512 + 1) * 4 + 3], 0);
}

TEST_F(FontTest, MeasuringCountsLinesAndSkipsCarriageReturns)
{
    zulFont* font = zulFont::GetDefaultFont(16);
    const f32 L = (f32)font->GetLineHeight();
    f32 w = 0, h = 0;
    font->MeasureString("", 1, (u64)-1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, L);
    f32 wBc = 0, hBc = 0;
    font->MeasureString("bc", 2, (u64)-1, wBc, hBc);
    font->MeasureString("a\nbc", 2, (u64)-1, w, h);
    EXPECT_EQ(w, wBc);
    EXPECT_EQ(h, 2 * L * 2);
    f32 wr = 0, hr = 0;
    font->MeasureString("b\rc", 2, (u64)-1, wr, hr);
    EXPECT_EQ(wr, wBc);
    font->MeasureString("bcdef", 2, 2, wr, hr);
    EXPECT_EQ(wr, wBc);

    // The game thread measures with its own face and advance table, never
    // touching the atlas.
    const u16 cursor = font->GetCursorX();
    f32 gameW = 0, gameH = 0;
    OnGameThread([&] { font->MeasureString("xyz\nq", 1, (u64)-1, gameW, gameH); });
    EXPECT_EQ(font->GetCursorX(), cursor);
    font->MeasureString("xyz\nq", 1, (u64)-1, w, h);
    EXPECT_EQ(gameW, w);
    EXPECT_EQ(gameH, h);
}

TEST_F(FontTest, DrawingUploadsOnlyNewGlyphsAndAlignsEachLine)
{
    zulFont* font = zulFont::GetDefaultFont(16);
    font->FlushAtlas();
    rhi.ClearLog();
    fontDrawInfo_s info;
    info.x = 100;
    info.y = 10;
    info.alignment = 1;
    font->SetText("Wide line\nab", 0, (u64)-1);
    font->DrawText(info);
    EXPECT_EQ(rhi.Calls("Texture::Update").size(), 1u);
    const std::vector<std::string> draws = rhi.Calls("DrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // Quads: W i d e l i n e a b (the space draws nothing).
    const zulBatchedVertex* v = zul::cBatchedVertices->GetVertices();
    const u32 n = zul::cBatchedVertices->GetVertexCount();
    ASSERT_EQ(n, 10u * 4u);
    f32 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    font->MeasureString("Wide line", 1, (u64)-1, w1, h1);
    font->MeasureString("ab", 1, (u64)-1, w2, h2);
    // Each line is centred on x by its own width: the first glyph of a
    // line starts near x - width / 2.
    EXPECT_NEAR(v[0].x, std::floor(100 - w1 / 2), 3.0f);
    EXPECT_NEAR(v[8 * 4].x, 100 - w2 / 2, 3.0f);
    EXPECT_GT(v[8 * 4].y, v[0].y);

    rhi.ClearLog();
    font->SetText("Wide line\nab", 0, (u64)-1);
    font->DrawText(info);
    EXPECT_TRUE(rhi.Calls("Texture::Update").empty());

    // Shadow and underline: two passes, each with its underline quad.
    rhi.ClearLog();
    info.shadow = info.underline = true;
    font->SetText("ab", 0, (u64)-1);
    const u32 before = zul::cBatchedVertices->GetVertexCount();
    font->DrawText(info);
    EXPECT_EQ(zul::cBatchedVertices->GetVertexCount() - before, 2u * 3u * 4u);
}
// A font of one-bit bitmap strikes only draws at any asked size, from the
// strike nearest it; each bit becomes a fully opaque or a clear texel.
TEST_F(FontTest, BitmapOnlyFontsDrawFromTheNearestStrike)
{
    pak.files["fonts/strikes.otb"] = ReadHostFile(ZUL_TEST_BITMAP_FONT_FILE);
    ASSERT_FALSE(pak.files["fonts/strikes.otb"].empty()) << ZUL_TEST_BITMAP_FONT_FILE;
    // The file's strikes are 12, 14, 16, 18, 20, 22, 24, 28 and 32 pixels.
    const std::pair<f32, i32> cases[] = {{1, 12}, {12, 12}, {15.2f, 16}, {16, 16}, {27, 28}, {100, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        zulFont font;
        ASSERT_TRUE(font.LoadTrueTypeFont("fonts/strikes.otb", "strikes", c.first, false, 1))
            << app.app.warnings;
        EXPECT_EQ(font.GetLineHeight(), c.second);
        fontGlyph_s* g = nullptr;
        ASSERT_TRUE(font.GetGlyph('M', g));
        EXPECT_GT(g->advance, 0);
        // The glyph is a whole cell of the strike.
        EXPECT_EQ(g->ty1 - g->ty0, c.second);
        ASSERT_GT(g->tx1, g->tx0);
        int opaque = 0, other = 0;
        for (int y = g->ty0; y < g->ty1; ++y)
            for (int x = g->tx0; x < g->tx1; ++x)
            {
                const u8* texel = font.GetPixels() + ((size_t)y * 512 + x) * 4;
                opaque += texel[3] == 255 && texel[0] == 255;
                other += texel[3] != 255 && texel[3] != 0;
            }
        // Two stems of the glyph's height at least.
        EXPECT_GE(opaque, c.second);
        EXPECT_EQ(other, 0);
        f32 w = 0, h = 0;
        font.MeasureString("MM", 1, (u64)-1, w, h);
        EXPECT_EQ(w, 2.0f * g->advance);
    }
    EXPECT_EQ(app.app.warnings, "");
}
} // namespace
