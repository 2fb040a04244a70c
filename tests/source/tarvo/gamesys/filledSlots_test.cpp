// The slots the classic game and the game shell fill for each other, and the
// small operations behind some of them.
#include <gtest/gtest.h>

#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/playerState.h"
#include "source/enhanced/bind.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/enhanced/menu/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/present/bind.h"
#include "source/tarvo/critters/bind.h"
#include "source/tarvo/gamesys/bind.h"
#include "source/tarvo/sound/bind.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/ui/event.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/shellHooks.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/viewEffects.h"
#include "source/tarvo/gamesys/cursorSlice.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"
#include "source/tarvo/objects/levelMapState.h"

namespace
{
class FilledSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The libraries the program binds at start-up, bottom first.
        bind_lib_present();
        bind_tarvo_sound();
        bind_tarvo_critters();
        bind_tarvo_gamesys();
        bind_lib_enhanced();
        bind_lib_menu();
    }
    void TearDown() override { view_sequence_state = 0; }
    HostTablesSaver savedGame;
    WorldTablesSaver savedWorld;
    InstalledSaver<GameSystems> savedSystems;
    InstalledSaver<ClassicMenus> savedMenus;
    InstalledSaver<ClassicShell> savedShell;
    CrittersSaver savedCritters;
};

TEST_F(FilledSlots, EverySlotFilledByTheClassicGameAndTheShell)
{
    const struct
    {
        const char* name;
        bool set;
    } slots[] = {
        {"vdClassicGame", vd::Installed<vdClassicGame>() != nullptr},
        {"MusicRestart", vd::CurrentCallback(vd::SetMusicRestart) != nullptr},
        {"ObjectGame", tarvo::Installed<ObjectGame>() != nullptr},
        // The lower libraries' tables.
        {"GameSystems", tarvo::Installed<GameSystems>() != nullptr},
        {"ObjectCritters", tarvo::Installed<ObjectCritters>() != nullptr},
        {"ClassicMenus", tarvo::Installed<ClassicMenus>() != nullptr},
        {"ClassicShell", tarvo::Installed<ClassicShell>() != nullptr},
    };
    for (const auto& s : slots)
        EXPECT_TRUE(s.set) << s.name;
}

// The ambience plays on a level whose level state sets its flag byte.
TEST_F(FilledSlots, TheLevelAmbienceFollowsTheLevelStatesFlagByte)
{
    const u8 saved = level_state.head[0];
    for (const u8 flag : {0, 1, 0x80})
    {
        level_state.head[0] = flag;
        EXPECT_EQ(vd::ClassicGame().SoundLevelAmbience(), flag != 0) << (int)flag;
    }
    level_state.head[0] = saved;
}

// The chosen cursor stands on slice 27 at the pointer by its hot spot while
// it has pixels and the pointer is not hidden; the debug pictures follow
// their settings.
TEST_F(FilledSlots, TheCursorSliceFollowsThePointerAndItsHotSpot)
{
    vdSliceSetLocal& s = *vd::cSlices;
    u8 pixels[4] = {1, 2, 3, 4};
    GfxBitmap bm{};
    bm.bits = pixels;
    bm.w = bm.h = 2;
    UiCursor with_art = {nullptr, &bm, 3u | (4u << 16)}, plain = {};
    UiCursor* const saved_choice = ui_cursor_choice;
    const float saved_pointer[2] = {ui_pointer[0], ui_pointer[1]};
    ui_pointer[0] = 100;
    ui_pointer[1] = 50;
    ui_cursor_choice = &with_art;
    update_overlay_slices();
    EXPECT_TRUE(s.Slice(27).visible);
    EXPECT_FLOAT_EQ(s.Slice(27).pivotX, 3);
    EXPECT_FLOAT_EQ(s.Slice(27).pivotY, 4);
    EXPECT_FLOAT_EQ(s.Slice(27).x, 100);
    EXPECT_FLOAT_EQ(s.Slice(27).y, 50);
    hide_pointer(true); // a cutscene
    update_overlay_slices();
    EXPECT_FALSE(s.Slice(27).visible);
    hide_pointer(false);
    ui_cursor_choice = &plain;
    update_overlay_slices();
    EXPECT_FALSE(s.Slice(27).visible) << "no picture of its own";
    EXPECT_FALSE(s.Slice(28).visible);
    Cvar_Find("pickup_show")->Set("1", 0);
    update_overlay_slices();
    EXPECT_TRUE(s.Slice(28).visible);
    EXPECT_FALSE(s.Slice(29).visible);
    Cvar_Find("pickup_show")->Set("0", 0);
    s.Hide(28);
    ui_cursor_choice = saved_choice;
    ui_pointer[0] = saved_pointer[0];
    ui_pointer[1] = saved_pointer[1];
}

// Saving is refused in cyberspace (1) before the dying check (2); dying is
// the player's flag or the death sequence running; else 0.
TEST_F(FilledSlots, SaveBlockNamesCyberspaceThenDying)
{
    TableSaver<PlayerRecord> kept{player_state};
    PlayerRecord& player = player_state;
    player = {};
    u8& cyber = level_map.cyberspace;
    auto block = &classic_save_block;
    EXPECT_EQ(block(), 0);
    view_sequence_state = VIEW_SEQUENCE_DEATH | 7;
    EXPECT_EQ(block(), 2);
    cyber = true;
    EXPECT_EQ(block(), 1);
    cyber = false;
    view_sequence_state = VIEW_SEQUENCE_REVIVAL;
    EXPECT_EQ(block(), 0);
    player.dead = 1;
    EXPECT_EQ(block(), 2);
    player.dead = 0;
}

TEST_F(FilledSlots, StateFlagsAreTheLowByteOfTheLoopsExtraFlags)
{
    const u32 saved = loop_flags_extra;
    loop_flags_extra = 0x2310;
    EXPECT_EQ(vd::ClassicGame().ClassicStateFlags(), 0x10);
    loop_flags_extra = saved;
}

// Bits cleared before bits set; a negative flash or shake keeps its value.
TEST(SetViewEffect, ClearsThenSetsAndKeepsNegativeValues)
{
    const u32 flags = render_extra_flags;
    const ViewEffects effects = view_effects;
    const TrapViewEffects timers = trap_view_effects;
    render_extra_flags = 0xE007;
    view_effects.custom_colour = 9;
    trap_view_effects.shake = 33;
    set_view_effect(0xA003, 0x4004, 2, 560);
    EXPECT_EQ(render_extra_flags, 0x4004u);
    EXPECT_EQ(view_effects.custom_colour, 2);
    EXPECT_EQ(trap_view_effects.shake, 560);
    set_view_effect(0x4000, 0x2, -1, -1);
    EXPECT_EQ(render_extra_flags, 0x6u);
    EXPECT_EQ(view_effects.custom_colour, 2);
    EXPECT_EQ(trap_view_effects.shake, 560);
    // A bit both cleared and set ends set.
    set_view_effect(0x2, 0x2, 0, 0);
    EXPECT_EQ(render_extra_flags, 0x6u);
    EXPECT_EQ(view_effects.custom_colour, 0);
    EXPECT_EQ(trap_view_effects.shake, 0);
    render_extra_flags = flags;
    view_effects = effects;
    trap_view_effects = timers;
}
} // namespace
