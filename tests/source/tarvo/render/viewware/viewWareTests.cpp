// The view ware end to end: switched on at each setting it opens the side
// views in the MFDs' slot 4 or the rear view on the inventory's view page,
// the views are drawn and the ware stays on frame after frame; switched off
// it closes them and the inventory's page comes back. At the first version
// the view page refreshes once a second with a progress line in between.
#include "renderTestSupport.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/extraViews.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"

#include <cstring>
#include <string>
#include <optional>

namespace
{
// Slice bitmaps of the three extra views.
const i32 kBitmap[EXTRA_VIEWS] = {18, 20, 19};

class ViewWareChain : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        kept_pi.emplace();
        kept_wo.emplace();
        std::memset(&player_state, 0, sizeof player_state);
        Cvar_Set("r_software", "1");
        vd::cRenderer->BeginFrame();
        for (i32 j = 0; j < EXTRA_VIEWS; j++)
            create_extra_view(j == 2 ? 0x40 : 0x20, 0, 0, 32, 24, j, 19 + j, kBitmap[j], 1 + j, 80);
        mfd_create_canvases();
        mfd_init_state();
        inventory_reset();
        hud_status_reset();
        message_line_reset();
        view_ware_reset();
        wares_install_hooks();
        // The panels around the views draw nothing here (no art loaded).
        for (u8 f : {MFD_FUNC_EMPTY, MFD_FUNC_INFO, MFD_FUNC_MAP})
            mfd_install_function(
                f, [](MfdRecord*, u8) {}, nullptr, nullptr, nullptr);
        // No remote view holds the 3D view.
        tarvo::Install(static_cast<ObjectRender*>(nullptr));
        loop_current = LOOP_NORMAL;
        extra_views_active = 0;
        inventory_page = 1;
        p.energy = 200;
        p.game_time = 280 * 10;
    }
    void TearDown() override
    {
        for (i32 j = 0; j < EXTRA_VIEWS; j++)
            extra_view_expose(j, false);
        game_canvases_free();
        mfd_free_canvases();
        extra_views_active = 0;
        view_ware_reset();
        vd::cSlices->Reset();
        Cvar_Set("r_software", "0");
        vd::cRenderer->BeginFrame();
        kept_pi.reset();
        kept_wo.reset();
        RenderTest::TearDown();
    }
    // One frame of the game views: the MFD update pass, then the extra
    // views when the ware has opened them. Returns which views were drawn
    // (bit j for view j).
    u32 Frame()
    {
        for (i32 j = 0; j < EXTRA_VIEWS; j++)
            vd::cSlices->Bitmap(kBitmap[j]).dirty = 0;
        if (game_request_flags & MFD_UPDATE_REQUEST)
        {
            game_request_flags &= ~MFD_UPDATE_REQUEST;
            mfd_update_frame();
        }
        if (extra_views_active)
        {
            for (MapTile& t : level_tiles)
                t.bytes[TILE_VISIT] = 0;
            render_extra_views();
        }
        p.game_time += 20;
        u32 drawn = 0;
        for (i32 j = 0; j < EXTRA_VIEWS; j++)
            if (vd::cSlices->Bitmap(kBitmap[j]).dirty)
                drawn |= 1u << j;
        return drawn;
    }
    // A fresh player with the view ware at a version and setting; MFD 0
    // shows the information text (priority 255), MFD 1 the map (20).
    void SetUp_Case(u8 version, u8 setting)
    {
        for (i32 j = 0; j < EXTRA_VIEWS; j++)
            extra_view_expose(j, false);
        extra_views_active = 0;
        view_ware_reset();
        const u32 time = p.game_time;
        std::memset(&player_state, 0, sizeof player_state);
        p.game_time = time;
        p.energy = 200;
        p.hardware_version[2] = version;
        p.hardware_status[2] = (u8)(setting << 6);
        p.mfd_slot_func[0] = MFD_FUNC_INFO;
        p.mfd_slot_status[0] = MFD_SLOT_IN_USE;
        p.mfd_slot_func[1] = MFD_FUNC_MAP;
        p.mfd_slot_status[1] = MFD_SLOT_IN_USE;
        mfd_init_state();
        inventory_page = 1;
        game_request_flags = 0;
    }
    bool On() const { return (p.hardware_status[2] & 1) != 0; }
    PlayerRecord& p = player_state;
    std::optional<PlayerInterfaceTablesSaver> kept_pi;
    std::optional<WorldTablesSaver> kept_wo;
};

TEST_F(ViewWareChain, EachSettingShowsItsViewsAndStaysOnUntilSwitchedOff)
{
    const struct
    {
        u8 version, setting;
        u32 views; // views drawn while on
        bool page; // the inventory shows its view page
    } cases[] = {
        {2, 0, 4, true},  // the rear view on the inventory's view page
        {3, 0, 3, false}, // from version 3 setting 0 opens both side views
        {2, 1, 3, false}, // both side views
        {2, 2, 2, false}, // one side view: the MFD whose function matters least
        {3, 2, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("version " + std::to_string(c.version) + " setting " + std::to_string(c.setting));
        SetUp_Case(c.version, c.setting);
        ware_toggle(0, 2);
        ASSERT_TRUE(On());
        EXPECT_EQ(p.energy_drain, 9);
        for (int f = 0; f < 6; f++)
            EXPECT_EQ(Frame(), c.views) << "frame " << f;
        EXPECT_TRUE(On());
        EXPECT_EQ(p.energy_drain, 9);
        EXPECT_EQ(inventory_page, c.page ? INV_VIEW_PAGE : 1);
        if (!c.page)
            EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_VIEW);
        for (u8 m = 0; m < NUM_MFDS; m++)
            EXPECT_EQ(p.mfd_current_slot[m] == 4, ((c.views >> m) & 1) != 0) << "MFD " << (int)m;

        ware_toggle(0, 2);
        EXPECT_FALSE(On());
        EXPECT_EQ(p.energy_drain, 0);
        EXPECT_EQ(inventory_page, 1);
        EXPECT_EQ(p.mfd_slot_func[4], MFD_FUNC_EMPTY);
        for (int f = 0; f < 3; f++)
            EXPECT_EQ(Frame(), 0u) << "frame " << f;
        EXPECT_FALSE(On());
        EXPECT_EQ(extra_views_active, 0);
    }
}

TEST_F(ViewWareChain, FirstVersionRefreshesOnceASecondWithAProgressLine)
{
    SetUp_Case(1, 0);
    p.game_time = 280 * 10 + 200;
    ware_toggle(0, 2);
    ASSERT_TRUE(On());
    // The first frame draws the view; the rest of the second the line
    // grows by the part of the second gone.
    EXPECT_EQ(Frame(), 4u);
    EXPECT_STREQ(view_ware_progress_text(), "");
    EXPECT_EQ(Frame(), 0u); // game time 2820 + 220: 220 * 29 / 279 = 22 dots
    EXPECT_EQ(std::string(view_ware_progress_text()), std::string(22, '.'));
    EXPECT_TRUE(vd::cSlices->Slice(22).visible);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Frame(), 0u);
    // A new second draws the view again.
    EXPECT_EQ(Frame(), 4u);
    EXPECT_STREQ(view_ware_progress_text(), "");
    EXPECT_EQ(Frame(), 0u);
    EXPECT_TRUE(On());
    EXPECT_EQ(p.energy_drain, 9);
}

TEST_F(ViewWareChain, LeavingTheViewPageClosesTheRearViewAndTheWare)
{
    SetUp_Case(2, 0);
    ware_toggle(0, 2);
    EXPECT_EQ(Frame(), 4u);
    // The player picks another page: the rear view is no longer shown, so
    // the ware goes off and the page stays where the player put it.
    inventory_page = 2;
    EXPECT_EQ(Frame(), 0u);
    EXPECT_FALSE(On());
    EXPECT_EQ(p.energy_drain, 0);
    EXPECT_EQ(inventory_page, 2);
    EXPECT_EQ(Frame(), 0u);
}

TEST_F(ViewWareChain, TooLittleEnergyKeepsTheViewsClosed)
{
    SetUp_Case(2, 1);
    p.energy = 2; // (9 + 4) / 5 = 2 is enough, 1 is not
    ware_toggle(0, 2);
    EXPECT_TRUE(On());
    ware_toggle(0, 2);
    p.energy = 1;
    ware_toggle(0, 2);
    EXPECT_FALSE(On());
    EXPECT_EQ(Frame(), 0u);
    EXPECT_FALSE(On());
}
} // namespace
