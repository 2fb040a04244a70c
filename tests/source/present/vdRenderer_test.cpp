// The game renderer on the recording back end: the atlas packer and its
// lookups and limits, the bitmap cache's rounding and limits, camera and eye
// matrices against hand-computed ones, cluster splitting, and a frame's
// targets and draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tests/zulEngine/source/rendering/rendererFixture.h"
#include "tools/reswriter/bitmapWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "tests/support/hostTables.h"

// The renderer's own cvar (a test elsewhere registers another of this name).
extern zulCvar stereo_view;

namespace
{
// The resource fixture's set-up, usable next to the renderer's.
struct Resources : ResFiles
{
    void TestBody() override {}
    using ResFiles::dir;
    using ResFiles::SetUp;
    using ResFiles::TearDown;
    using ResFiles::Warned;
};

class RendererParts : public rendertest::RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        zul::cRenderCommands->SetEnabled(false);
        res.SetUp();
        vd::cAtlas->Clear();
        vd::cRenderer->Reset();
        vd::cSceneCluster->BeginFrame();
        vd::cBMCache->Reset();
        // The palette's blocks as at start-up, both written and read at
        // block 0: a test before may leave them on different blocks, or a
        // colour set that makes the same colour set here no change.
        vd::cPalette->StartFrameBlock();
    }
    void TearDown() override
    {
        vd::cAtlas->Clear();
        vd::cRenderer->Reset();
        vd::cSceneCluster->OnShutdown();
        vd::cPalette->ReleaseTextures();
        vd::cRenderState->Reset();
        res.TearDown();
        RendererTest::TearDown();
    }
    // A compound resource of flat bitmaps of the given sizes, opened.
    void Bitmaps(u16 id, const std::vector<std::pair<int, int>>& sizes, u8 colour = 7)
    {
        std::vector<std::string> items;
        for (const auto& s : sizes)
            items.push_back(reswriter::SolidBitmap(s.first, s.second, colour));
        resw::Writer w;
        w.AddCompound(id, RES_TYPE_BITMAP, items);
        const std::string name = "r" + std::to_string(id) + ".res";
        res.dir.Write("base/" + name, w.Bytes());
        ASSERT_GE(ResOpenResFile(name.c_str(), RES_OPEN_READ, true, false), 0);
    }
    Resources res;
    vdAtlasLocal& atlas = *vd::cAtlas;
};

// ---------------------------------------------------------------------------
// Atlas

TEST_F(RendererParts, AFreshAtlasHoldsOnlyTheTwoViewEntries)
{
    EXPECT_EQ(atlas.FixedCount(), 2);
    for (int i = 0; i < 2; i++)
    {
        const vdAtlasEntry* e = atlas.GetEntryByIndex(i);
        EXPECT_EQ(e->kind, vdAtlasEntry::KIND_VIEW);
        EXPECT_EQ(e->slot, i);
        EXPECT_EQ(e->width, 128);
        EXPECT_EQ(e->pageHeight, 128);
    }
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 0)), nullptr);
    EXPECT_EQ(atlas.GetEntryMip(1, RES_REF(100, 0)), nullptr);
    EXPECT_EQ(atlas.GetTextureEntry(0, 0), nullptr);
}

TEST_F(RendererParts, PackerOrderGroupsThenSizes)
{
    Bitmaps(100, {{64, 32}, {64, 64}, {16, 16}});
    Bitmaps(101, {{8, 8}});
    atlas.QueueResourceBitmap(0, RES_REF(100, 0), 0);
    atlas.QueueResourceBitmap(0, RES_REF(100, 1), 0);
    atlas.QueueResourceBitmap(0, RES_REF(100, 2), 0);
    atlas.QueueResourceBitmap(0, RES_REF(101, 0), 1);
    atlas.PackPending(512, 512);
    const vdAtlasEntry* small = atlas.GetEntry(RES_REF(101, 0));
    const vdAtlasEntry* big = atlas.GetEntry(RES_REF(100, 1));
    const vdAtlasEntry* wide = atlas.GetEntry(RES_REF(100, 0));
    const vdAtlasEntry* tiny = atlas.GetEntry(RES_REF(100, 2));
    ASSERT_TRUE(small && big && wide && tiny);
    // Group 1 first, then by height * 1024 + width, descending, on one shelf.
    EXPECT_EQ(small->x, 0);
    EXPECT_EQ(big->x, 8);
    EXPECT_EQ(wide->x, 72);
    EXPECT_EQ(tiny->x, 136);
    for (const vdAtlasEntry* e : {small, big, wide, tiny})
    {
        EXPECT_EQ(e->y, 0);
        EXPECT_EQ(e->kind, vdAtlasEntry::KIND_BITMAP);
        EXPECT_EQ(e->slot, 0);
        EXPECT_EQ(e->pageWidth, 512);
    }
    EXPECT_EQ(big->width, 64);
    EXPECT_EQ(big->height, 64);
    EXPECT_EQ(atlas.PageCount(), 1);
}

TEST_F(RendererParts, ASecondPackContinuesBelowTheLastShelf)
{
    Bitmaps(100, {{300, 100}, {300, 100}, {200, 50}});
    atlas.QueueResourceBitmap(0, RES_REF(100, 0), 0);
    atlas.QueueResourceBitmap(0, RES_REF(100, 1), 0);
    atlas.PackPending(512, 512);
    atlas.ClearPending();
    // Equal sizes go by reference, descending: item 1 first.
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 1))->y, 0);
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 0))->y, 100);
    atlas.QueueResourceBitmap(0, RES_REF(100, 2), 0);
    atlas.PackPending(512, 512);
    const vdAtlasEntry* e = atlas.GetEntry(RES_REF(100, 2));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->slot, 0);
    EXPECT_EQ(e->x, 0);
    EXPECT_EQ(e->y, 200);
    EXPECT_EQ(atlas.PageCount(), 1);
    // No room below: a new page.
    atlas.ClearPending();
    Bitmaps(102, {{100, 400}});
    atlas.QueueResourceBitmap(0, RES_REF(102, 0), 0);
    atlas.PackPending(512, 512);
    EXPECT_EQ(atlas.GetEntry(RES_REF(102, 0))->slot, 1);
    EXPECT_EQ(atlas.PageCount(), 2);
}

TEST_F(RendererParts, KeyedSlotsAndMipLookupsFallBack)
{
    Bitmaps(100, {{4, 4}});
    atlas.QueueBitmapKey(5, 2);
    atlas.QueueBitmapKey(5, 3);
    atlas.QueueBitmapKey(6, 0);
    atlas.QueueResourceBitmap(0, RES_REF(100, 0), 0);
    atlas.Pack();
    struct Case
    {
        int texture, level, expectLevel;
    } cases[] = {{5, 2, 2}, {5, 0, 2}, {5, 3, 3}, {6, 2, 0}, {6, 3, 0}, {7, 0, -1}, {54, 0, -1}, {-1, 0, -1}};
    for (const Case& c : cases)
    {
        const vdAtlasEntry* e = atlas.GetTextureEntry(c.texture, c.level);
        if (c.expectLevel < 0)
            EXPECT_EQ(e, nullptr) << c.texture << " " << c.level;
        else
        {
            ASSERT_NE(e, nullptr) << c.texture << " " << c.level;
            EXPECT_EQ(e->kind, vdAtlasEntry::KIND_KEYED);
            EXPECT_EQ(e->width, 128 >> c.expectLevel) << c.texture << " " << c.level;
        }
    }
    // Only mip 0 packed: mip 1 falls back to it; no entry past the item count.
    EXPECT_EQ(atlas.GetEntryMip(1, RES_REF(100, 0)), atlas.GetEntry(RES_REF(100, 0)));
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 1)), nullptr);
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 0xFFFF)), nullptr);
    EXPECT_EQ(atlas.GetEntry(RES_REF(5000, 0)), nullptr);
    // Slot values: stored, or nothing for slots that do not exist.
    atlas.SetTextureEntryValue(5, 2, RES_REF(100, 0));
    EXPECT_EQ((u32)atlas.GetTextureEntry(5, 2)->ref, RES_REF(100, 0));
    atlas.SetTextureEntryValue(60, 9, 1);
}

TEST_F(RendererParts, MipOneEntriesAreDoubledAndComposed)
{
    Bitmaps(100, {{4, 2}}, 9);
    atlas.QueueResourceBitmap(0, RES_REF(100, 0), 0);
    atlas.QueueResourceBitmap(1, RES_REF(100, 0), 0);
    atlas.PackPending(64, 64);
    const vdAtlasEntry* m1 = atlas.GetEntryMip(1, RES_REF(100, 0));
    const vdAtlasEntry* m0 = atlas.GetEntryMip(0, RES_REF(100, 0));
    ASSERT_TRUE(m0 && m1 && m0 != m1);
    EXPECT_EQ(m1->width, 8);
    EXPECT_EQ(m1->height, 4);
    atlas.ComposePages(zulTag_Mission);
    const u8* page = atlas.PagePixels(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page[m1->y * 64 + m1->x], 9);
    EXPECT_EQ(page[(m1->y + 3) * 64 + m1->x + 7], 9);
    EXPECT_EQ(page[m0->y * 64 + m0->x + 3], 9);
    EXPECT_EQ(page[63 * 64 + 63], 0);
    atlas.Upload();
    EXPECT_EQ(atlas.PagePixels(0), nullptr);
    ASSERT_NE(atlas.PageTexture(0), nullptr);
    EXPECT_NE(std::string(atlas.PageTexture(0)->GetName().CStr()).find("ATLASTEX"), std::string::npos)
        << atlas.PageTexture(0)->GetName().CStr();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
}

TEST_F(RendererParts, AtlasLimitsAreRefusedNotWrittenPast)
{
    // A bitmap larger than a page is named and left out.
    Bitmaps(100, {{600, 10}});
    atlas.QueueResourceBitmap(0, RES_REF(100, 0), 0);
    atlas.PackPending(512, 512);
    EXPECT_EQ(atlas.GetEntry(RES_REF(100, 0)), nullptr);
    EXPECT_TRUE(res.Warned("larger than a page"));
    // Resource ids from 3072 cannot be looked up.
    Bitmaps(3100, {{4, 4}});
    atlas.QueueResourceBitmap(0, RES_REF(3100, 0), 0);
    atlas.PackPending(512, 512);
    EXPECT_EQ(atlas.GetEntry(RES_REF(3100, 0)), nullptr);
    // Keyed slots outside 54 x 4 are not queued.
    const int pending = atlas.PendingCount();
    atlas.QueueBitmapKey(54, 0);
    atlas.QueueBitmapKey(0, 4);
    EXPECT_EQ(atlas.PendingCount(), pending);
    // A keyed slot named a texture larger than itself is left empty.
    Bitmaps(101, {{32, 32}}, 3);
    atlas.QueueBitmapKey(0, 3);
    atlas.PackPending(512, 512);
    atlas.SetTextureEntryValue(0, 3, RES_REF(101, 0));
    atlas.ComposePages(zulTag_Mission);
    EXPECT_TRUE(res.Warned("does not fit"));
    const vdAtlasEntry* slot = atlas.GetTextureEntry(0, 3);
    EXPECT_EQ(atlas.PagePixels(slot->slot)[slot->y * 512 + slot->x], 0);
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
    // The 65th temporary entry of a frame.
    GfxBitmap bm{};
    bm.w = bm.h = 4;
    for (int i = 0; i < 64; i++)
        EXPECT_NE(atlas.AddTemp(i, &bm), nullptr) << i;
    EXPECT_EQ(atlas.AddTemp(0, &bm), nullptr);
    atlas.ResetTemp();
    EXPECT_NE(atlas.AddTemp(0, &bm), nullptr);
}

// Rectangles for PackRects: {width, height, group}, refs counting down so
// equal keys keep this order.
std::vector<vdAtlasLocal::Rect> PackerRects(const std::vector<std::array<i32, 3>>& sizes)
{
    std::vector<vdAtlasLocal::Rect> rects;
    for (size_t i = 0; i < sizes.size(); i++)
        rects.push_back({(i32)i, 0, 0, sizes[i][0], sizes[i][1], sizes[i][2], (u32)(sizes.size() - i), -1});
    return rects;
}

// The rectangle made from sizes[i] (PackRects sorts them).
const vdAtlasLocal::Rect& Packed(const std::vector<vdAtlasLocal::Rect>& rects, i32 i)
{
    return *std::find_if(rects.begin(), rects.end(),
                         [i](const vdAtlasLocal::Rect& r) { return r.pending == i; });
}

// Every rectangle on one of the pages opened, inside it and apart from the
// others on it.
void ExpectInsideAndApart(const std::vector<vdAtlasLocal::Rect>& rects, int pages, i32 W, i32 H)
{
    for (size_t i = 0; i < rects.size(); i++)
    {
        const vdAtlasLocal::Rect& a = rects[i];
        ASSERT_TRUE(a.page >= 0 && a.page < pages) << i;
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= W && a.y + a.height <= H)
            << i << ": " << a.width << "x" << a.height << " at " << a.x << "," << a.y;
        for (size_t j = i + 1; j < rects.size(); j++)
        {
            const vdAtlasLocal::Rect& b = rects[j];
            EXPECT_FALSE(a.page == b.page && a.x < b.x + b.width && b.x < a.x + a.width &&
                         a.y < b.y + b.height && b.y < a.y + a.height)
                << i << " and " << j << " overlap";
        }
    }
}

TEST_F(RendererParts, PackedRectanglesStayInsideTheirPages)
{
    // The groups sort first, so a taller group-0 rectangle follows the short
    // group-1 shelf near the page's bottom: it goes to a new page rather than
    // past the bottom, and the rectangles before it stay where they were.
    std::vector<vdAtlasLocal::Rect> rects = PackerRects({{100, 90, 1}, {10, 5, 1}, {10, 20, 0}});
    int pages = atlas.PackRects(rects, 100, 100);
    ExpectInsideAndApart(rects, pages, 100, 100);
    EXPECT_EQ(pages, 2);
    const struct
    {
        i32 page, x, y;
    } places[] = {{0, 0, 0}, {0, 0, 90}, {1, 0, 0}};
    for (i32 i = 0; i < 3; i++)
    {
        const vdAtlasLocal::Rect& r = Packed(rects, i);
        EXPECT_EQ(r.page, places[i].page) << i;
        EXPECT_EQ(r.x, places[i].x) << i;
        EXPECT_EQ(r.y, places[i].y) << i;
    }

    // Mixed sets, several packs in a row on pages of varied sizes.
    struct Case
    {
        u32 seed;
        i32 width, height, most, count;
    } cases[] = {
        {1, 256, 256, 64, 200}, {2, 512, 128, 100, 300}, {3, 128, 512, 128, 150}, {4, 300, 200, 7, 900}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        atlas.Clear();
        u32 seed = c.seed;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        i32 placedBottom = 0;
        for (int pack = 0; pack < 3; pack++)
        {
            std::vector<std::array<i32, 3>> sizes;
            for (i32 i = 0; i < c.count; i++)
                sizes.push_back({1 + (i32)(next() % c.most), 1 + (i32)(next() % c.most), (i32)(next() % 2)});
            rects = PackerRects(sizes);
            const int before = atlas.PageCount();
            pages = atlas.PackRects(rects, c.width, c.height);
            ExpectInsideAndApart(rects, pages, c.width, c.height);
            // A pack that goes on on the open page stays below what is there.
            if (atlas.PageCount() - pages < before)
                for (const vdAtlasLocal::Rect& r : rects)
                    if (r.page == 0)
                        EXPECT_GE(r.y, placedBottom);
            placedBottom = 0;
            for (const vdAtlasLocal::Rect& r : rects)
                if (r.page == pages - 1)
                    placedBottom = std::max(placedBottom, r.y + r.height);
        }
    }
}

// A row rests on the rectangles under it, and starts from the end where the
// last row came lower: the room over a row's shorter rectangles is used, so
// four rectangles fit one page that shelves at the row's full height could
// not hold.
TEST_F(RendererParts, RowsRestOnTheShorterRectanglesUnderThem)
{
    std::vector<vdAtlasLocal::Rect> rects =
        PackerRects({{100, 60, 0}, {100, 20, 0}, {100, 40, 0}, {100, 40, 0}});
    const int pages = atlas.PackRects(rects, 200, 80);
    ExpectInsideAndApart(rects, pages, 200, 80);
    EXPECT_EQ(pages, 1);
    const struct
    {
        i32 x, y;
    } places[] = {{0, 0}, {0, 60}, {100, 0}, {100, 40}};
    for (i32 i = 0; i < 4; i++)
    {
        EXPECT_EQ(Packed(rects, i).x, places[i].x) << i;
        EXPECT_EQ(Packed(rects, i).y, places[i].y) << i;
    }
}

// A plain shelf packer on a fresh atlas: the rectangles sorted by group,
// then height x 1024 + width, then ref, all descending; each placed at the
// shelf's x on its floor, a new shelf at the full height of the last one's
// tallest rectangle when the next is wider than the shelf's rest, a new
// page when it is taller than the room below.
struct ShelfPlace
{
    i32 pending, page, x, y;
};
std::vector<ShelfPlace> ShelfSteps(std::vector<vdAtlasLocal::Rect> rects, i32 W, i32 H)
{
    std::sort(rects.begin(), rects.end(),
              [](const vdAtlasLocal::Rect& a, const vdAtlasLocal::Rect& b)
              {
                  if (a.group != b.group)
                      return a.group > b.group;
                  const i64 ka = (i64)a.height * 1024 + a.width, kb = (i64)b.height * 1024 + b.width;
                  return ka != kb ? ka > kb : a.ref > b.ref;
              });
    i32 shelfRest = -1, below = -1, x = -1, shelfY = -1, shelfHeight = 0, page = -1;
    std::vector<ShelfPlace> out;
    for (const vdAtlasLocal::Rect& r : rects)
    {
        if (r.width > shelfRest)
        {
            shelfY += shelfHeight, x = 0, below -= shelfHeight, shelfHeight = 0;
            shelfRest = page >= 0 ? W : shelfRest;
            if (r.height > below)
                page++, shelfRest = W, below = H, x = 0, shelfY = 0;
        }
        out.push_back({r.pending, page, x, shelfY});
        shelfRest -= r.width, x += r.width, shelfHeight = std::max(shelfHeight, r.height);
    }
    return out;
}

// The packer keeps the shelf steps' order and their first shelf; rectangles
// of one height that fill each row land where the shelf steps put them
// (with room left in a row, the packer fills it with later rectangles of
// the group); where a shelf leaves
// room over its shorter rectangles, the packer's own placing (rows resting
// on what lies under them) differs from the shelf steps and takes no more
// pages than they do.
TEST_F(RendererParts, PackingFollowsTheShelfStepsWhereNoRoomIsLeftOverShortRectangles)
{
    std::vector<std::array<i32, 3>> mixed;
    for (i32 i = 0; i < 120; i++)
        mixed.push_back({8 + (i * 37) % 56, 8 + (i * 53) % 48, i % 3 == 0 ? 1 : 0});
    const struct
    {
        std::vector<std::array<i32, 3>> sizes;
        i32 W, H;
        bool sameHeights; // of one height, filling each row: every place is the shelf steps'
        int shelfPages;   // the pages the shelf steps take (0: not pinned)
    } cases[] = {
        {std::vector<std::array<i32, 3>>(20, {32, 32, 0}), 128, 128, true, 2},
        {{{64, 16, 0}, {64, 16, 0}, {32, 16, 0}, {32, 16, 0}, {32, 16, 0}, {32, 16, 0}}, 128, 64, true, 1},
        {{{100, 60, 0}, {100, 20, 0}, {100, 40, 0}, {100, 40, 0}}, 200, 80, false, 2},
        {mixed, 256, 128, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " rectangles on " << c.W << " x " << c.H);
        std::vector<vdAtlasLocal::Rect> rects = PackerRects(c.sizes);
        const std::vector<ShelfPlace> shelf = ShelfSteps(rects, c.W, c.H);
        const int pages = atlas.PackRects(rects, c.W, c.H);
        ExpectInsideAndApart(rects, pages, c.W, c.H);
        const int shelfPages = shelf.back().page + 1;
        if (c.shelfPages)
            EXPECT_EQ(shelfPages, c.shelfPages);
        EXPECT_LE(pages, shelfPages);
        bool differs = false;
        for (size_t i = 0; i < shelf.size(); i++)
        {
            ASSERT_EQ(rects[i].pending, shelf[i].pending) << "the order, at " << i;
            const bool same =
                rects[i].page == shelf[i].page && rects[i].x == shelf[i].x && rects[i].y == shelf[i].y;
            differs |= !same;
            if (c.sameHeights || (shelf[i].page == 0 && shelf[i].y == 0))
                EXPECT_TRUE(same) << "rectangle " << shelf[i].pending << " at " << rects[i].x << ","
                                  << rects[i].y << " page " << rects[i].page << ", the shelf steps' "
                                  << shelf[i].x << "," << shelf[i].y << " page " << shelf[i].page;
        }
        EXPECT_EQ(differs, !c.sameHeights);
        atlas.Clear();
    }
}

// A row's rest too narrow for the next rectangle takes a later one of the
// same group, never one of the next group: the groups keep their order.
TEST_F(RendererParts, ARowsRestTakesALaterRectangleOfItsGroupOnly)
{
    const struct
    {
        i32 thirdGroup;
        i32 x, y; // where the 30 by 30 rectangle goes
    } cases[] = {{1, 60, 0}, {0, 0, 40}};
    for (const auto& c : cases)
    {
        std::vector<vdAtlasLocal::Rect> rects =
            PackerRects({{60, 40, 1}, {60, 40, 1}, {30, 30, c.thirdGroup}});
        const int pages = atlas.PackRects(rects, 100, 200);
        ExpectInsideAndApart(rects, pages, 100, 200);
        EXPECT_EQ(Packed(rects, 2).x, c.x) << c.thirdGroup;
        EXPECT_EQ(Packed(rects, 2).y, c.y) << c.thirdGroup;
        atlas.Clear();
    }
}

TEST_F(RendererParts, APackOnPagesOfAnotherSizeStartsANewPage)
{
    // The page-size settings change between two packs with room left below
    // the first one's shelf: the second pack's bitmap goes on a new page of
    // its own size, never on the open page of the old size (a wider one
    // would lie past its side).
    const struct
    {
        const char* what;
        i32 firstW, firstH, secondW, secondH, bitmapW;
    } cases[] = {
        {"wider", 512, 512, 1024, 1024, 600},
        {"narrower", 1024, 1024, 512, 512, 200},
        {"taller", 512, 512, 512, 1024, 200},
    };
    u16 id = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        atlas.Clear();
        Bitmaps(id, {{300, 100}, {c.bitmapW, 50}});
        atlas.QueueResourceBitmap(0, RES_REF(id, 0), 0);
        atlas.PackPending(c.firstW, c.firstH);
        atlas.ClearPending();
        atlas.QueueResourceBitmap(0, RES_REF(id, 1), 0);
        atlas.PackPending(c.secondW, c.secondH);
        atlas.ClearPending();
        const vdAtlasEntry* e = atlas.GetEntry(RES_REF(id, 1));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->slot, 1);
        EXPECT_EQ(e->x, 0);
        EXPECT_EQ(e->y, 0);
        EXPECT_EQ(e->pageWidth, c.secondW);
        EXPECT_EQ(e->pageHeight, c.secondH);
        EXPECT_LE(e->x + e->width, e->pageWidth);
        EXPECT_EQ(atlas.PageCount(), 2);
        id++;
    }
}

TEST_F(RendererParts, TheEntryCountIsCapped)
{
    // 8190 keyed slots are allowed: 2 preset entries + 8190 = 8192.
    for (int round = 0; round < 38; round++)
    {
        for (int t = 0; t < 54; t++)
            for (int l = 0; l < 4; l++)
                atlas.QueueBitmapKey(t, l);
        atlas.PackPending(16384, 16384);
        atlas.ClearPending();
    }
    EXPECT_EQ(atlas.FixedCount(), 8192);
    EXPECT_TRUE(res.Warned("more than 8192 entries"));
}

// ---------------------------------------------------------------------------
// Bitmap cache

TEST_F(RendererParts, BitmapCacheRoundsRowsAndKeepsTheFirstOfAnId)
{
    const vdAtlasEntry* e = nullptr;
    struct Case
    {
        int width, row;
    } cases[] = {{1, 4}, {4, 4}, {125, 128}, {128, 128}};
    i32 used = 0;
    for (const Case& c : cases)
    {
        GfxBitmap* bm = vd::cBMCache->Add(&e, (u16)c.width, 3, c.width, 2);
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->row, c.row);
        EXPECT_EQ(bm->w, c.row);
        EXPECT_EQ(bm->flags, 3);
        used += c.row * 2;
        EXPECT_EQ(vd::cBMCache->MemoryUsed(), used);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, vdAtlasEntry::KIND_TEMP);
    }
    GfxBitmap* first = vd::cBMCache->Find(&e, 4);
    GfxBitmap* second = vd::cBMCache->Add(nullptr, 4, 0, 8, 8);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vd::cBMCache->Find(nullptr, 4), first);
    EXPECT_EQ(vd::cBMCache->BitmapCount(), 5);
    EXPECT_TRUE(vd::cBMCache->Contains(125));
    vd::cBMCache->Reset();
    EXPECT_EQ(vd::cBMCache->Find(nullptr, 4), nullptr);
    EXPECT_FALSE(vd::cBMCache->Contains(125));
}

TEST_F(RendererParts, BitmapCacheLimits)
{
    EXPECT_EQ(vd::cBMCache->Add(nullptr, 1, 0, 129, 4), nullptr);
    EXPECT_EQ(vd::cBMCache->Add(nullptr, 1, 0, 4, 129), nullptr);
    // 64 bitmaps of 128 x 128 fill the megabyte exactly, and are accepted.
    for (int i = 0; i < 64; i++)
        ASSERT_NE(vd::cBMCache->AllocUnmapped(nullptr, nullptr, 0, 128, 128), nullptr) << i;
    EXPECT_EQ(vd::cBMCache->MemoryUsed(), 0x100000);
    EXPECT_EQ(vd::cBMCache->AllocUnmapped(nullptr, nullptr, 0, 4, 4), nullptr);
    vd::cBMCache->Reset();
    EXPECT_EQ(vd::cBMCache->BitmapCount(), 0);
    EXPECT_EQ(vd::cBMCache->MemoryUsed(), 0);
}

// ---------------------------------------------------------------------------
// Cameras and eyes

void ExpectMatrix(const zulMatrix& got, const float (&want)[16], const char* what)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got.m[i], want[i], 1e-5f) << what << " element " << i;
}

TEST_F(RendererParts, CameraFromAnglesMatchesHandComputedMatrices)
{
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(0);
    // A quarter turn about y, nothing else; position 1.5, 2, -3.25.
    const i32 pos[3] = {0x18000, 0x20000, (i32)0xFFFCC000};
    const u16 angles[3] = {0, 0x4000, 0};
    r.SetCameraAngles(pos, angles);
    const vdContext& v = *r.CurrentView();
    EXPECT_FLOAT_EQ(v.cameraPosition[0], 1.5f);
    EXPECT_FLOAT_EQ(v.cameraPosition[2], -3.25f);
    // RY(-pi/2): rows (0, 0, 1), (0, 1, 0), (-1, 0, 0).
    const float rotation[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    ExpectMatrix(v.cameraRotation, rotation, "rotation");
    // Times diag(1, -1, -1, 1).
    const float world[16] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    ExpectMatrix(v.cameraWorld, world, "camera world");
    // Pitch a quarter turn (angle 0) and roll a half (angle 2): RY(0) RX(-pi/2) RZ(-pi).
    const u16 pitchRoll[3] = {0x4000, 0, 0x8000};
    r.SetCameraAngles(pos, pitchRoll);
    // RX(-pi/2) rows (1,0,0), (0,0,-1), (0,1,0); RZ(-pi) = diag(-1, -1, 1).
    const float pr[16] = {-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ExpectMatrix(r.CurrentView()->cameraRotation, pr, "pitch and roll");
    // The billboard drops the roll: the inverse of RX(-pi/2).
    const float billboard[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    ExpectMatrix(r.CurrentView()->billboard, billboard, "billboard");
}

TEST_F(RendererParts, StereoEyesAndTheEyeProjection)
{
    vdRendererLocal& r = *vd::cRenderer;
    vdContext* v = r.SelectView(4);
    r.SetStereo(true);
    r.SetViewSize(0, 0, 200, 100, 90.f);
    const i32 pos[3] = {0x10000, 0, 0};
    const u16 angles[3] = {0, 0x4000, 0};
    r.SetCameraAngles(pos, angles);
    f32 c[3], e0[3], e1[3];
    r.GetCameraValues(-1, &c[0], &c[1], &c[2]);
    r.GetCameraValues(0, &e0[0], &e0[1], &e0[2]);
    r.GetCameraValues(1, &e1[0], &e1[1], &e1[2]);
    EXPECT_FLOAT_EQ(c[0], 1.f);
    // Along the rotation's first column (0, 0, -1): 0.05 apart, centred.
    EXPECT_NEAR(e0[2] - c[2], 0.025f, 1e-6f);
    EXPECT_NEAR(e1[2] - c[2], -0.025f, 1e-6f);
    EXPECT_FLOAT_EQ(e0[0], 1.f);
    vdRendererLocal::SetupEye(*v, 1);
    const zulRenderView& rv = v->eyes[1].view;
    // Horizontal 90 degrees at aspect 2: vertical 2 atan(1 / 2).
    EXPECT_NEAR(rv.fov, 2.f * std::atan(0.5f) * 180.f / 3.14159265f, 1e-3f);
    EXPECT_NEAR(rv.focalY, 0.5f, 1e-5f);
    EXPECT_NEAR(rv.focalX, 1.f, 1e-5f);
    EXPECT_FLOAT_EQ(rv.zNear, 0.01f);
    EXPECT_FLOAT_EQ(rv.zFar, 64.f);
    // View matrix: T(-eye) x rotation x flip; the eye maps to the origin.
    const zulMatrix& vm = v->eyes[1].viewMatrix;
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(e1[0] * vm.m[k] + e1[1] * vm.m[4 + k] + e1[2] * vm.m[8 + k] + vm.m[12 + k], 0.f, 1e-5f);
    // Frustum planes from the combined matrix: a point ahead of the eye is
    // inside all six (plane . (p, 1) >= 0). Ahead is -z in view space.
    const zulMatrix inv = zulMatrixInverseGeneral(vm);
    const float ahead[3] = {-5.f * inv.m[8] + inv.m[12], -5.f * inv.m[9] + inv.m[13],
                            -5.f * inv.m[10] + inv.m[14]};
    for (int p = 0; p < 6; p++)
    {
        const zulPlane& pl = rv.planes[p];
        EXPECT_GT(pl.a * ahead[0] + pl.b * ahead[1] + pl.c * ahead[2] + pl.d, 0.f) << "plane " << p;
    }
}

TEST_F(RendererParts, ObjectMatrixPlacesAfterRotating)
{
    vdRendererLocal& r = *vd::cRenderer;
    const i32 pos[3] = {0x20000, 0x8000, 0};
    r.SetObjectMatrix(pos, 0, 0x4000, 0); // a quarter turn about y
    const zulMatrix& m = r.ObjectMatrix();
    // The point (1, 0, 0) goes to (0, 0, -1), then moves by (2, 0.5, 0).
    EXPECT_NEAR(m.m[0] + m.m[12], 2.f, 1e-5f);
    EXPECT_NEAR(m.m[1] + m.m[13], 0.5f, 1e-5f);
    EXPECT_NEAR(m.m[2] + m.m[14], -1.f, 1e-5f);
}

// ---------------------------------------------------------------------------
// Scene clusters

TEST_F(RendererParts, ClustersSplitOnTexturesPagesAndState)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    vdAtlasEntry pageA1 = {vdAtlasEntry::KIND_BITMAP, 0, 0, 0, 0, 0, 8, 8, 64, 64};
    vdAtlasEntry pageA2 = {vdAtlasEntry::KIND_KEYED, 0, 0, 0, 8, 0, 8, 8, 64, 64};
    vdAtlasEntry pageB = {vdAtlasEntry::KIND_BITMAP, 1, 0, 0, 0, 0, 8, 8, 64, 64};
    vdAtlasEntry pageC = {vdAtlasEntry::KIND_BITMAP, 2, 0, 0, 0, 0, 8, 8, 64, 64};
    auto face = [&](const vdAtlasEntry* e)
    {
        c.SetTexture(e, false, false, false, 0);
        for (int k = 0; k < 3; k++)
            c.AddVertex((f32)k, 0, 0, 0, 0, 7);
        c.AddTriangle(0, 1, 2, true);
    };
    face(&pageA1);
    face(&pageA2); // same page: same texture
    face(&pageB);  // second texture
    EXPECT_EQ(c.GetClusterCount(), 0);
    EXPECT_EQ(c.Current().vertices.back().flags, VDV_TEXTURED | VDV_SECOND);
    face(&pageC); // a third page closes the cluster
    EXPECT_EQ(c.GetClusterCount(), 1);
    c.SetCulling(true); // unchanged: no close
    c.SetBlendIndex(0);
    c.SetPaletteTable(1);
    c.SetDepthTest(false);
    EXPECT_EQ(c.GetClusterCount(), 1);
    c.SetBlendIndex(2);
    EXPECT_EQ(c.GetClusterCount(), 2);
    face(&pageA1);
    c.SetTexture(nullptr, false, false, false, 1); // lines: a new cluster
    EXPECT_EQ(c.GetClusterCount(), 3);
    c.AddColorVertex(0, 0, 0, 0xFF0000FF);
    c.AddColorVertex(1, 0, 0, 0xFF0000FF);
    c.AddLine(0, 1);
    vdVoxelDraw voxel = {};
    EXPECT_EQ(c.AddVoxel(voxel), 0);
    EXPECT_EQ(c.GetClusterCount(), 4);
    c.Break();
    EXPECT_EQ(c.GetClusterCount(), 4);
    const auto& list = c.Current().drawList;
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[4].kind, vdDrawEntry::VOXEL);
    const auto& clusters = c.Current().clusters;
    EXPECT_EQ(clusters[0].textureCount, 2);
    EXPECT_EQ(clusters[0].indexCount, 9);
    EXPECT_EQ(clusters[1].firstIndex, 9);
    EXPECT_EQ(clusters[2].blend, 2);
    EXPECT_EQ(clusters[3].primitive, 1);
    EXPECT_EQ(clusters[3].indexCount, 2);
    // The atlas words of a textured vertex.
    const vdClusterVertex& tv = c.Current().vertices[3];
    EXPECT_EQ(tv.wordA, (8 << 16) + 8);
    EXPECT_EQ(tv.wordB, (8 << 16) + 0);
    c.BeginFrame();
    EXPECT_EQ(c.GetDrawCount(), 0);
    EXPECT_EQ(c.GetClusterCount(), 0);
}

TEST_F(RendererParts, CanSplitQuadAddsTheCentre)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    const vdAtlasEntry e = {vdAtlasEntry::KIND_BITMAP, 0, 0, 0, 0, 0, 8, 8, 64, 64};
    const i32 winding[4] = {2, 0, 1, 3};
    struct Case
    {
        u8 light[4];
        float y[4];
        bool heightTest, split;
    } cases[] = {
        {{7, 23, 39, 55}, {0, 1, 2, 3}, true, true},
        {{7, 7, 39, 39}, {0, 1, 2, 3}, false, false}, // w0 = w1 (2, 0) and w3 = w2 (3, 1)
        {{7, 23, 7, 23}, {0, 1, 2, 3}, false, false}, // w0 = w3 (2, 3) and w1 = w2 (0, 1)
        {{7, 23, 39, 55}, {0, 0, 1, 3}, true, false}, // w1 (0) and w2 (1) at one height
        {{7, 23, 39, 55}, {0, 0, 1, 3}, false, true},
    };
    for (const Case& k : cases)
    {
        c.BeginFrame();
        c.SetTexture(&e, false, false, false, 0);
        for (int i = 0; i < 4; i++)
            c.AddVertex((f32)i, k.y[i], 0, (f32)i / 4, 0, k.light[i]);
        EXPECT_EQ(c.CanSplitQuad(winding, k.heightTest), k.split);
        if (k.split)
        {
            ASSERT_EQ(c.Current().vertices.size(), 5u);
            const vdClusterVertex& m = c.Current().vertices[4];
            EXPECT_FLOAT_EQ(m.x, 1.5f);
            EXPECT_FLOAT_EQ(m.u, 0.375f);
            EXPECT_EQ(m.colour[0], (u8)((k.light[0] + k.light[1] + k.light[2] + k.light[3]) >> 2));
            EXPECT_EQ(m.flags, VDV_TEXTURED);
        }
        else
            EXPECT_EQ(c.Current().vertices.size(), 4u);
    }
}

TEST_F(RendererParts, IndicesPastSixtyFiveThousandVerticesStayExact)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    c.SetTexture(nullptr, false, false, false, 0);
    for (int i = 0; i < 70000; i++)
        c.AddColorVertex((f32)i, 0, 0, 0xFFFFFFFF);
    c.SetTexture(nullptr, false, false, false, 0);
    c.AddColorVertex(0, 0, 0, 0xFFFFFFFF);
    c.AddColorVertex(1, 0, 0, 0xFFFFFFFF);
    c.AddColorVertex(2, 0, 0, 0xFFFFFFFF);
    c.AddTriangle(0, 1, 2, false);
    c.Break();
    const auto& idx = c.Current().indices;
    ASSERT_EQ(idx.size(), 6u);
    EXPECT_EQ(idx[0], 70000u);
    EXPECT_EQ(idx[5], 70000u);
    EXPECT_EQ(idx[1], 70001u);
    c.Upload();
    ASSERT_NE(c.IndexBuffer(), nullptr);
    EXPECT_EQ(c.IndexBuffer()->m_stride, 4u);
    EXPECT_GE(c.VertexBuffer()->m_size, 70003u * 36u);
}

TEST_F(RendererParts, DrawRangeDrawsClustersWithTheirTextures)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    vd::cRenderState->SelectFilterPrograms(2);
    const vdAtlasEntry e = {vdAtlasEntry::KIND_BITMAP, 0, 0, 0, 0, 0, 8, 8, 64, 32};
    c.SetTexture(&e, false, false, false, 0);
    for (int k = 0; k < 3; k++)
        c.AddVertex((f32)k, 0, 0, 0, 0, 7);
    c.AddTriangle(0, 1, 2, true);
    c.SetPaletteTable(2);
    c.SetTexture(nullptr, false, false, false, 0);
    c.AddColorVertex(0, 0, 0, 0xFFFFFFFF);
    c.AddColorVertex(1, 0, 0, 0xFFFFFFFF);
    c.AddColorVertex(2, 0, 0, 0xFFFFFFFF);
    c.AddTriangle(0, 1, 2, false);
    c.Break();
    c.Upload();
    rhi.ClearLog();
    c.DrawRange(0, -1);
    EXPECT_EQ(rhi.Calls("DrawElements"),
              (std::vector<std::string>{"DrawElements 0 3 0", "DrawElements 0 6 3"}));
    // The first cluster is all light-table faces, the second plain colours.
    const auto binds = rhi.Calls("Shader::Bind");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0], "Shader::Bind progs/tarvoSceneNearestPalette");
    EXPECT_EQ(binds[1], "Shader::Bind progs/tarvoSceneNearest");
    rhi.ClearLog();
    c.DrawRange(1, 2);
    EXPECT_EQ(rhi.Calls("DrawElements"), (std::vector<std::string>{"DrawElements 0 6 3"}));
}

// A cluster is drawn with the light-table-only program while it holds no
// view image and no plain colour, whichever way one enters it.
TEST_F(RendererParts, ClustersKnowWhetherEveryFaceIsLitThroughTheTables)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    const vdAtlasEntry page = {vdAtlasEntry::KIND_BITMAP, 0, 0, 0, 0, 0, 8, 8, 64, 32};
    vdAtlasEntry view = page;
    view.kind = vdAtlasEntry::KIND_VIEW;
    view.slot = 1;
    auto face = [&c]
    {
        for (int k = 0; k < 3; k++)
            c.AddVertex((f32)k, 0, 0, 0, 0, 7);
        c.AddTriangle(0, 1, 2, true);
    };
    c.SetTexture(&page, false, false, false, 0);
    face();
    c.Break();
    c.SetTexture(&view, false, false, false, 0);
    face();
    c.SetCulling(false); // a state change closes the cluster; the view faces go on
    face();
    c.SetTexture(&page, false, false, false, 0);
    c.Break();
    face();
    c.SetVertexColor(1, 0xFF00FF00);
    c.Break();
    c.SetTexture(&page, false, false, false, 0);
    face();
    c.AddColorVertex(0, 0, 0, 0xFFFFFFFF);
    c.Break();
    const auto& clusters = c.Current().clusters;
    ASSERT_EQ(clusters.size(), 5u);
    const int want[5] = {1, 0, 0, 0, 0};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(clusters[i].paletteOnly, want[i]) << "cluster " << i;
    c.BeginFrame();
    c.SetTexture(&page, false, false, false, 0);
    face();
    c.Break();
    EXPECT_EQ(c.Current().clusters.back().paletteOnly, 1);
}

// ---------------------------------------------------------------------------
// A frame on the renderer

struct AACase
{
    int level, samples;
};

class RendererFrame : public RendererParts, public ::testing::WithParamInterface<AACase>
{
};

TEST_P(RendererFrame, TargetsPerEyeAndTheViewDraw)
{
    const AACase k = GetParam();
    Cvar_Find("r_antialiasing")->SetInt(k.level);
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(0);
    r.SetViewSize(0, 0, 320, 200, 74.f);
    r.CreateRenderTargets();
    EXPECT_EQ(r.Samples(), k.samples);
    const vdContext& v = *r.GetView(0);
    ASSERT_NE(v.targets[0].colour.Get(), nullptr);
    EXPECT_EQ(v.targets[0].colour->m_width, 320);
    EXPECT_EQ(v.targets[0].target->m_samples, k.samples);
    EXPECT_EQ(v.targets[0].resolve.Get() != nullptr, k.samples > 1);
    EXPECT_EQ(v.targets[0].msaa.Get() != nullptr, k.samples > 1);
    EXPECT_EQ(v.targets[1].colour.Get(), nullptr);
    r.ResetClusters();
    r.BeginViewDraw();
    const i32 pos[3] = {0, 0, 0};
    const u16 angles[3] = {0, 0, 0};
    r.SetCameraAngles(pos, angles);
    vd::cSceneCluster->SetTexture(nullptr, false, false, false, 0);
    vd::cSceneCluster->AddColorVertex(0, 0, 1, 0xFFFFFFFF);
    vd::cSceneCluster->AddColorVertex(1, 0, 1, 0xFFFFFFFF);
    vd::cSceneCluster->AddColorVertex(0, 1, 1, 0xFFFFFFFF);
    vd::cSceneCluster->AddTriangle(0, 1, 2, true);
    r.EndViewDraw();
    EXPECT_EQ(v.needsDrawing, 1);
    EXPECT_EQ(v.endDraw, 1);
    rhi.ClearLog();
    r.FlushClusterGeometry();
    EXPECT_EQ(v.needsDrawing, 0);
    EXPECT_EQ(rhi.Calls("BindRenderTarget"), (std::vector<std::string>{"BindRenderTarget 320 15"}));
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 1u);
    EXPECT_EQ(rhi.Calls("UnbindRenderTarget").size(), 1u);
    // No new submissions: the view keeps its image and is not drawn.
    rhi.ClearLog();
    r.FlushClusterGeometry();
    EXPECT_TRUE(rhi.Calls("BindRenderTarget").empty());
    Cvar_Find("r_antialiasing")->SetInt(0);
}

INSTANTIATE_TEST_SUITE_P(Antialiasing, RendererFrame,
                         ::testing::Values(AACase{0, 1}, AACase{2, 4}, AACase{3, 8}, AACase{9, 16}));

TEST_F(RendererParts, AStereoViewDrawsBothEyesAndAnUnsizedViewIsSkipped)
{
    vdRendererLocal& r = *vd::cRenderer;
    r.SelectView(1);
    r.BeginViewDraw();
    r.EndViewDraw();
    r.FlushClusterGeometry();
    EXPECT_TRUE(res.Warned("drawn before its size"));
    EXPECT_TRUE(rhi.Calls("BindRenderTarget").empty());

    r.SelectView(5);
    r.SetStereo(true);
    r.SetViewSize(0, 0, 64, 64, 80.f);
    r.CreateRenderTargets();
    ASSERT_NE(r.GetView(5)->targets[1].colour.Get(), nullptr);
    r.BeginViewDraw();
    r.EndViewDraw();
    rhi.ClearLog();
    r.FlushClusterGeometry();
    EXPECT_EQ(rhi.Calls("BindRenderTarget").size(), 2u);
    // A view entry of the atlas binds view 4 + its slot.
    rhi.ClearLog();
    vd::cAtlas->BindEntry(vd::cAtlas->GetEntryByIndex(1), 2);
    EXPECT_EQ(rhi.Calls("BindTexture"), (std::vector<std::string>{"BindTexture 64x64"}));
    r.ReleaseRenderTargets();
    EXPECT_EQ(r.GetView(5)->targets[0].colour.Get(), nullptr);
}

TEST_F(RendererParts, BeginFrameRunsTheViewSetUpOnceAndDropsTheFovChange)
{
    static int setups, fovs;
    setups = fovs = 0;
    HostTablesSaver saved;
    struct CountingView : vdClassicViewNone
    {
        void ClassicViewCanvasSetup() override { setups++; }
        void ClassicSetViewFov(i32) override { fovs++; }
    } view;
    struct InGame : vdClassicGameNone
    {
        i32 ClassicCurrentLoop() override { return 0; }
    } game;
    vd::Install(&view);
    vd::Install(&game);
    stereo_view.SetInt(0);
    Cvar_Find("r_fov")->Set("74");
    vdRendererLocal& r = *vd::cRenderer;
    r.BeginFrame(); // takes in the current values
    setups = fovs = 0;
    Cvar_Find("r_fov")->Set("80");
    stereo_view.SetInt(1);
    r.BeginFrame();
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(fovs, 0);
    r.BeginFrame();
    EXPECT_EQ(setups, 1);
    Cvar_Find("r_fov")->Set("90");
    r.BeginFrame();
    EXPECT_EQ(fovs, 1);
    EXPECT_EQ(setups, 1);
    stereo_view.SetInt(0);
    Cvar_Find("r_fov")->Set("74");
}

TEST_F(RendererParts, TheStereoAnchorAndPassPlaceHudSlicesInTheView)
{
    vdSliceSetLocal& s = *vd::cSlices;
    s.Reset();
    struct Step
    {
        float p[3];
        float anchor[3];
    } steps[] = {
        {{10, 0, 0}, {8, -0.5f, 0.5f}},   // 100 > 7 from the origin
        {{9.5f, 1, 1}, {8, -0.5f, 0.5f}}, // 4.75: stays
        {{11, 0, 0}, {9, -0.5f, 0.5f}},   // 9.5: moves
    };
    for (const Step& st : steps)
    {
        s.UpdateStereoAnchor(st.p);
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(s.StereoAnchor()[k], st.anchor[k]);
    }
    // Slice 3 (the view itself) is left out; a visible bitmap slice and a
    // view slice are drawn with the linear programs.
    // A size no window has (a bad config) is taken as nothing, not packed
    // by shifting a negative value.
    vdUICoords::SetWindowSize(-1920, 1080);
    vdUICoords::SetWindowSize(1920, 1080);
    vdUICoords::Refresh();
    s.SetWindowSize(1920, 1080);
    s.LayoutHud();
    std::vector<u8> pixels(16 * 16, 5);
    GfxBitmap bm{};
    bm.bits = pixels.data();
    bm.type = GFX_BMT_FLAT8;
    bm.w = bm.h = 16;
    bm.row = 16;
    s.UploadBitmap(5, &bm);
    s.Show(6); // bitmap 5
    s.Show(3);
    vd::cRenderer->SelectView(0);
    vd::cRenderer->SetViewSize(0, 0, 32, 32, 74.f);
    vd::cRenderer->CreateRenderTargets();
    s.SetBitmapIndex(9, 32);
    s.SetViewIndex(9, 0);
    s.SetDrawKind(9, 0);
    s.Show(9);
    rhi.ClearLog();
    s.DrawStereoPass();
    const auto binds = rhi.Calls("Shader::Bind");
    EXPECT_NE(std::find(binds.begin(), binds.end(), "Shader::Bind progs/tarvoLinear"), binds.end());
    EXPECT_EQ(rhi.Calls("DrawElements").size(), 2u);
    s.Reset();
    s.ReleaseTextures();
    vdUICoords::ResetTables();
}

TEST_F(RendererParts, StarRotationFollowsTheGameTime)
{
    static u32 time;
    static u8 flags;
    HostTablesSaver saved;
    struct Clock : vdClassicGameNone
    {
        u32 ClassicGameTime() override { return time; }
        u8 ClassicStateFlags() override { return flags; }
    } game;
    vd::Install(&game);
    struct Case
    {
        u32 time;
        u8 flags;
        u16 rotation;
    } cases[] = {{1000, 0, 200}, {0x12345, 0x10, (u16)(0x2345 * 3)}, {0xFFFFFFFF, 0, (u16)(0xFFFFFFFFu / 5)}};
    for (const Case& c : cases)
    {
        time = c.time;
        flags = c.flags;
        vd::cRenderer->SetAnimationTime();
        EXPECT_EQ(vd::cSceneCluster->Current().starRotation, c.rotation);
    }
}
} // namespace

// The views read the palette and light tables of the frame they draw: the
// tables go up before the first view, and an unchanged table is not sent
// again (the slices' composite uploads once more).
TEST_F(RendererParts, ChangedViewsDrawWithThisFramesPalette)
{
    vdRendererLocal& r = *vd::cRenderer;
    vd::cPalette->Init();
    vd::cPalette->Upload();
    const u8 red[3] = {255, 0, 0};
    vd::cPalette->Set(9, 1, red);
    r.SelectView(0);
    r.SetViewSize(0, 0, 64, 64, 80.f);
    r.CreateRenderTargets();
    r.BeginViewDraw();
    r.EndViewDraw();
    rhi.ClearLog();
    r.FlushClusterGeometry();
    const std::vector<std::string> calls = rhi.Calls();
    size_t update = calls.size(), bind = calls.size();
    for (size_t i = 0; i < calls.size(); i++)
    {
        if (update == calls.size() && calls[i].rfind("Texture::Update", 0) == 0)
            update = i;
        if (bind == calls.size() && calls[i].rfind("BindRenderTarget", 0) == 0)
            bind = i;
    }
    ASSERT_LT(bind, calls.size());
    EXPECT_LT(update, bind);
    rhi.ClearLog();
    vd::cPalette->Upload();
    EXPECT_TRUE(rhi.Calls("Texture::Update").empty());
}
