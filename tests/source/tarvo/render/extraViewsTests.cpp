// The view ware follows the extra views: a view drawn while the ware is off
// switches it on, no view drawn while it is on switches it off, through
// the ware toggle (which takes the energy and may refuse).
#include "renderTestSupport.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/extraViews.h"
#include "source/tarvo/utils/hudState.h"
#include "zulEngine/source/core/cvar.h"
#include "tests/support/tarvoTables.h"

#include <cstring>
#include <string>
#include <optional>

namespace
{
std::string s_toggles;
void RecordToggle(i32 kind, i32 index)
{
    s_toggles += std::to_string(kind) + ":" + std::to_string(index) + " ";
}

class ViewWare : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        kept.emplace();
        static struct : PlayerInterfaceNone
        {
            void WareToggle(i32 ware_kind, i32 index) override { RecordToggle(ware_kind, index); }
        } s_interface;
        tarvo::Install(&s_interface);
        std::memset(&player_state, 0, sizeof player_state);
        s_toggles.clear();
        Cvar_Set("r_software", "1");
        vd::cRenderer->BeginFrame();
        create_extra_view(0x20, 0, 0, 32, 24, 0, 19, 18, 1, 80);
    }
    void TearDown() override
    {
        extra_view_expose(0, false);
        game_canvases_free();
        vd::cSlices->Reset();
        Cvar_Set("r_software", "0");
        vd::cRenderer->BeginFrame();
        level_map.cyberspace = 0;
        kept.reset();
        RenderTest::TearDown();
    }
    std::optional<PlayerInterfaceTablesSaver> kept;
};

TEST_F(ViewWare, FollowsWhetherAnyExtraViewWasDrawn)
{
    const struct
    {
        bool shown;
        u8 version, status, cyber;
        const char* toggles;
    } cases[] = {
        {true, 1, 0, 0, "0:2 "},  // a view opened: switch the ware on
        {true, 1, 1, 0, ""},      // already on
        {false, 1, 1, 0, "0:2 "}, // the last view closed: switch it off
        {false, 1, 0, 0, ""},     // off and nothing shown
        {true, 0, 0, 0, ""},      // not installed
        {false, 0, 1, 0, "0:2 "}, // on without a version still switches off
        {true, 1, 0, 1, ""},      // never in cyberspace
    };
    for (const auto& c : cases)
    {
        s_toggles.clear();
        player_state.hardware_version[2] = c.version;
        player_state.hardware_status[2] = c.status;
        level_map.cyberspace = c.cyber;
        extra_view_expose(0, c.shown);
        for (MapTile& t : level_tiles)
            t.bytes[TILE_VISIT] = 0;
        render_extra_views();
        EXPECT_EQ(extra_views_active, c.shown ? 1 : 0);
        EXPECT_EQ(s_toggles, c.toggles) << "shown " << c.shown << " version " << (int)c.version << " status "
                                        << (int)c.status << " cyber " << (int)c.cyber;
    }
}
} // namespace

namespace
{
TEST_F(ViewWare, AViewDrawnOverTheFullScreenViewSetsItsOverlayBit)
{
    player_state.hardware_version[2] = 1;
    player_state.hardware_status[2] = 1;
    extra_view_expose(0, true);
    for (const u8 fullscreen : {0, 1})
    {
        fullscreen_view = fullscreen;
        fullscreen_hud_flags = 0;
        render_extra_views();
        EXPECT_EQ(fullscreen_hud_flags, fullscreen ? 1 : 0);
    }
    fullscreen_view = 0;
}
} // namespace
