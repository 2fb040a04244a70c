// Resource animations from the writer's descriptions, advanced by a fake
// classic clock; and the writer's command line building both item types.
#include <cstdlib>
#include <string>
#include <vector>

#include "resTestSupport.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/3d/polyobj.h"
#include "source/libraries/anim/anim.h"
#include "tools/reswriter/itemAsm.h"

namespace
{
void put16(std::string& s, size_t at, u32 v)
{
    s[at] = (char)(v & 0xFF);
    s[at + 1] = (char)((v >> 8) & 0xFF);
}

// A 2 x 2 run-length frame of one colour whose rectangle is (x, 0, x + 2, 2).
std::string rle_frame(u8 colour, int x)
{
    std::string s(28, '\0');
    s[4] = (char)GFX_BMT_RLE8;
    put16(s, 8, 2);
    put16(s, 10, 2);
    put16(s, 12, 2);
    s[14] = 1;
    s[15] = 1;
    put16(s, 16, (u32)x);
    put16(s, 18, 0);
    put16(s, 20, (u32)(x + 2));
    put16(s, 22, 2);
    return s + std::string("\x00\x04", 2) + (char)colour + std::string("\x80\x00\x00", 3);
}

struct Delivery
{
    u8 events;
    ResAnimEvent record;
    u32 frame;
    u32 time;
};
std::vector<Delivery> g_deliveries;
void owner(ResAnim* a, u8 events, ResAnimEvent* record)
{
    g_deliveries.push_back({events, *record, a->frame, classic_timer_ticks});
}

class AnimTest : public ResFiles
{
protected:
    void SetUp() override
    {
        ResFiles::SetUp();
        gfx_tables_init();
        if (!gfx_device_table)
            gfx_device_table = gfx_default_device.slots;
        pixels.assign(16, 0);
        canvas_init(&canvas, pixels.data(), GFX_BMT_FLAT8, 4, 4, 4);
        ASSERT_EQ(anim_init(), 0);
        classic_timer_ticks = 1000;
        g_deliveries.clear();
    }
    void TearDown() override
    {
        anim_shutdown();
        ResFiles::TearDown();
    }

    // Frames 0..4 of resource 0x501 (colours 10..14) and the animations.
    void Load(const std::vector<std::string>& scripts)
    {
        resw::Writer w;
        std::vector<std::string> frames;
        for (int k = 0; k < 5; k++)
            frames.push_back(rle_frame((u8)(10 + k), k));
        w.AddCompound(0x501, RES_TYPE_BITMAP, frames);
        std::vector<std::string> items;
        for (const std::string& s : scripts)
        {
            std::string bytes, error;
            EXPECT_TRUE(resw::AssembleAnim(s, bytes, error)) << error;
            items.push_back(bytes);
        }
        w.AddCompound(0x500, 0, items);
        ASSERT_TRUE(w.WriteFile(dir.File("base/anim.res")));
        ASSERT_GE(ResOpenResFile("anim.res", RES_OPEN_READ, true, false), 0);
    }

    // Advances the clock one tick at a time, updating after each.
    void Ticks(int n)
    {
        for (int k = 0; k < n; k++)
        {
            classic_timer_ticks++;
            AnimUpdateAll();
        }
    }

    std::string Frames() const
    {
        std::string s;
        for (const Delivery& d : g_deliveries)
            if (d.events & ANIM_EV_FRAME)
                s += std::to_string(d.frame & 0xFFFF) + "@" + std::to_string(d.time - 1000) + " ";
        return s;
    }

    std::vector<u8> pixels;
    GfxCanvas canvas;
};
} // namespace

TEST_F(AnimTest, FrameRunShowsEachFrameForItsDelay)
{
    Load({"anim 1 1 0x501\nrun 1 3 10\nshow 4\nwait 5\nstop\n"});
    ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, &canvas, &owner);
    ASSERT_NE(a, nullptr);
    Ticks(0);
    AnimUpdateAll();
    Ticks(45);
    EXPECT_EQ(Frames(), "1@0 2@10 3@20 4@30 ");
    EXPECT_EQ(pixels[0], 14); // frame 4 drawn at (0, 0) of the canvas
    EXPECT_EQ(pixels[5], 14);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_TRUE(a->flags & ANIM_F_STOPPED); // a stop alone is not the owner's business
    EXPECT_EQ(g_deliveries.back().events & ANIM_EV_STOPPED, 0);
    // The first delivery's rectangle is frame 1's.
    EXPECT_EQ(g_deliveries[0].record.left, 1);
    EXPECT_EQ(g_deliveries[0].record.right, 3);
}

TEST_F(AnimTest, LoopsRunTheirCountAndForeverLoopsCannotHang)
{
    Load({"anim 1 1 0x501\nloop 3\nmove 1 0 0\nwait 2\nendloop\nstop\n",
          "anim 1 1 0x501\nloop 0\nmove 1 0 0\nendloop\n"});
    AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    Ticks(20);
    int dx = 0;
    for (const Delivery& d : g_deliveries)
        dx += d.record.dx;
    EXPECT_EQ(dx, 3);

    g_deliveries.clear();
    ResAnim* spin = AnimPlay(RES_REF(0x500, 1), nullptr, nullptr, &owner);
    ASSERT_NE(spin, nullptr);
    Ticks(2); // returns: the step limit hands the frame back
    ASSERT_FALSE(g_deliveries.empty());
    EXPECT_FALSE(spin->flags & ANIM_F_STOPPED);
}

TEST_F(AnimTest, EndRemovesTheNodeInTheSameUpdate)
{
    Load({"anim 1 1 0x501\nshow 2\nend\n"});
    ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    ASSERT_NE(a, nullptr);
    Ticks(1);
    ASSERT_EQ(g_deliveries.size(), 1u);
    EXPECT_EQ(g_deliveries[0].events, ANIM_EV_FRAME | ANIM_EV_ENDED);
    EXPECT_EQ(res_anim_list.head.next, &res_anim_list.tail);
    EXPECT_EQ(res_anim_remove_count, 0);
}

TEST_F(AnimTest, RestartKeepsTheLoopCount)
{
    // The loop end at the top only loops once the loop start below has run;
    // after the restart it jumps back into the loop with the count kept.
    Load({"anim 1 1 0x501\nendloop\nwait 1\nloop 2\nmove 1 0 0\nwait 1\nrestart\n"});
    ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    Ticks(3);
    EXPECT_EQ(a->loop_count, 1);
    int dx = 0;
    for (const Delivery& d : g_deliveries)
        dx += d.record.dx;
    EXPECT_EQ(dx, 2);
}

TEST_F(AnimTest, RelativeTimingCatchesUpFrameByFrame)
{
    Load({"anim 1 1 0x501 relative\nshow 1\nwait 10\nshow 2\nwait 10\nshow 3\nwait 10\nstop\n",
          "anim 1 1 0x501\nshow 1\nwait 10\nshow 2\nwait 10\nshow 3\nwait 10\nstop\n"});
    AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    AnimUpdateAll();
    classic_timer_ticks += 25; // a late update
    AnimUpdateAll();
    AnimUpdateAll();
    EXPECT_EQ(Frames(), "1@0 2@25 3@25 ");

    anim_shutdown();
    anim_init();
    g_deliveries.clear();
    classic_timer_ticks = 1000;
    AnimPlay(RES_REF(0x500, 1), nullptr, nullptr, &owner);
    AnimUpdateAll();
    classic_timer_ticks += 25;
    AnimUpdateAll();
    AnimUpdateAll();
    EXPECT_EQ(Frames(), "1@0 2@25 ");
}

TEST_F(AnimTest, NullCanvasChangesFramesButDrawsNothingAndSignalsNeedTheMask)
{
    Load({"anim 1 1 0x501\nshow 3\nsignal 9\nwait 1\nsignal 7\nstop\n"});
    ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    Ticks(1);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(a->frame & 0xFFFF, 3u);
    EXPECT_EQ(g_deliveries[0].events, ANIM_EV_FRAME); // no signal without mask 0x10
    a->event_mask = ANIM_EV_SIGNAL;
    a->event_cb = &owner; // signals and stops go to the event callback only
    Ticks(2);
    EXPECT_EQ(g_deliveries.back().events & ANIM_EV_SIGNAL, ANIM_EV_SIGNAL);
    EXPECT_EQ(g_deliveries.back().record.signal, 7);
}

TEST_F(AnimTest, ScriptsThatRunOffTheirItemStopAndEmptyItemsDoNotPlay)
{
    Load({"anim 1 1 0x501\nshow 1\nmove 1 1 1\n", "anim 0 1 0x501\nshow 1\n",
          "anim 1 1 0x501\nop 8\n"}); // "rates" without its operands
    ResAnim* a = AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    Ticks(3);
    EXPECT_TRUE(a->flags & ANIM_F_STOPPED);
    EXPECT_EQ(AnimPlay(RES_REF(0x500, 1), nullptr, nullptr, &owner), nullptr);
    ResAnim* cut = AnimPlay(RES_REF(0x500, 2), nullptr, nullptr, &owner);
    ASSERT_NE(cut, nullptr);
    Ticks(1);
    EXPECT_TRUE(cut->flags & ANIM_F_STOPPED);
    EXPECT_FALSE(cut->flags & ANIM_F_MOTION);
}

TEST_F(AnimTest, MotionRatesAccumulateWholeUnits)
{
    Load({"anim 1 1 0x501 depth 1\nrates 32768000 0 -65536000\nwait 1000\n"});
    AnimPlay(RES_REF(0x500, 0), nullptr, nullptr, &owner);
    Ticks(4);
    int dx = 0, dz = 0;
    u8 all = 0;
    for (const Delivery& d : g_deliveries)
    {
        dx += d.record.dx;
        dz += d.record.dz;
        all |= d.events;
    }
    // 0.5 per tick in x for 4 ticks; -1 per tick in z.
    EXPECT_EQ(dx, 2);
    EXPECT_EQ(dz, -4);
    EXPECT_TRUE(all & ANIM_EV_DEPTH);
}

TEST_F(AnimTest, WriterCommandBuildsAnimationAndPolygonObjectResources)
{
    dir.Write("a.txt", "anim 1 1 0x501\nshow 2\nstop\n");
    dir.Write("p.txt", "define_point 0 0 0 4.0\nend\n");
    dir.Write("bad.txt", "poly 0 1\nbogus 3\n");
    std::string tool = std::string(RESWRITER_PATH) + " " + dir.File("base/cmd.res") + " ";
    ASSERT_EQ(std::system((tool + "600:anim=" + dir.File("a.txt") + " 601:polyobj=" + dir.File("p.txt") +
                           "," + dir.File("p.txt"))
                              .c_str()),
              0);
    EXPECT_NE(std::system((tool + "602:polyobj=" + dir.File("bad.txt")).c_str()), 0);
    ASSERT_GE(ResOpenResFile("cmd.res", RES_OPEN_READ, true, false), 0);
    const u8* anim = (const u8*)ResGetRefPtr(RES_REF(0x600, 0));
    EXPECT_EQ(anim[14], 2);
    i32 size = anim_item_size(RES_REF(0x601, 1)); // 4 header, 16 + 2 record bytes, padding
    EXPECT_GE(size, 22);
    const u8* prog = (const u8*)ResGetRefPtr(RES_REF(0x601, 1));
    EXPECT_TRUE(polyobj_validate(prog, size));
}

// Frame ids come from the scripts: frames that are no bitmaps, and frames of
// resources that no file has (or that the table cannot hold), are not shown.
TEST_F(AnimTest, FramesThatAreNoBitmapsAreNotShown)
{
    // Frame 0 of 0x502 is an empty bitmap item; 0x503 holds plain bytes;
    // 0x5FF is in no file; 0x7FFF is past the resource table.
    resw::Writer w;
    w.AddCompound(0x502, RES_TYPE_BITMAP, {"", rle_frame(10, 0)});
    w.AddCompound(0x503, 0, {std::string(40, '\x7F')});
    std::vector<std::string> items;
    const char* scripts[] = {
        "anim 1 1 0x502\nshow 0\nwait 5\nstop\n", "anim 1 1 0x503\nshow 0\nwait 5\nstop\n",
        "anim 1 1 0x5FF\nshow 0\nwait 5\nstop\n", "anim 1 1 0x7FFF\nshow 0\nwait 5\nstop\n"};
    for (const char* s : scripts)
    {
        std::string bytes, error;
        ASSERT_TRUE(resw::AssembleAnim(s, bytes, error)) << error;
        items.push_back(bytes);
    }
    w.AddCompound(0x500, 0, items);
    ASSERT_TRUE(w.WriteFile(dir.File("base/anim.res")));
    ASSERT_GE(ResOpenResFile("anim.res", RES_OPEN_READ, true, false), 0);
    for (u16 k = 0; k < 4; k++)
    {
        g_deliveries.clear();
        ASSERT_NE(AnimPlay(RES_REF(0x500, k), nullptr, &canvas, &owner), nullptr);
        Ticks(2);
        EXPECT_EQ(Frames(), "") << k;
        EXPECT_EQ(pixels[0], 0) << k;
    }
    // Nor does an animation of a resource that is not there play.
    EXPECT_EQ(AnimPlay(RES_REF(0x5FE, 0), nullptr, &canvas, &owner), nullptr);
    EXPECT_EQ(app.warnings, "");
}

// An index past the item table, of the animation itself or of a frame its
// script names, is a fatal error naming both.
TEST_F(AnimTest, AnIndexPastTheItemTableIsFatal)
{
    Load({"anim 1 1 0x501\nshow 7\nwait 5\nstop\n"});
    struct
    {
        ResRef ref;
        const char* message;
    } cases[] = {
        {RES_REF(0x500, 1), "Resource 0500 doesn't have index 0001"},
        {RES_REF(0x500, 0), "Resource 0501 doesn't have index 0007"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        try
        {
            AnimPlay(c.ref, nullptr, &canvas, &owner);
            Ticks(2);
            ADD_FAILURE() << "the bad index was passed over";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}
