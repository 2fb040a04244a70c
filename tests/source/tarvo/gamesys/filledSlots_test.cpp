// The slots the classic game and the game shell fill for each other, and the
// small operations behind some of them.
#include <gtest/gtest.h>

#include <memory>

#include "source/enhanced/vdGameHooks.h"
#include "source/enhanced/vdPalette.h"
#include "source/enhanced/vdRenderer.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/classicRenderHooks.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/viewEffects.h"
#include "zulEngine/source/framework/console.h"

namespace
{
class FilledSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedGame = vd::GameHooks();
        savedWorld = world_object_hooks;
        savedRender = classic_render_hooks;
        install_classic_game_hooks();
        vd::InstallPaletteHooks();
        vd::InstallRendererHooks();
    }
    void TearDown() override
    {
        vd::GameHooks() = savedGame;
        world_object_hooks = savedWorld;
        classic_render_hooks = savedRender;
        view_sequence_state = 0;
    }
    vdGameHooks savedGame;
    WorldObjectHooks savedWorld;
    ClassicRenderHooks savedRender;
};

TEST_F(FilledSlots, EverySlotFilledByTheClassicGameAndTheShell)
{
    const vdGameHooks& h = vd::GameHooks();
    const struct
    {
        const char* name;
        bool set;
    } slots[] = {
        {"classicSaveBlock", h.classicSaveBlock != nullptr},
        {"classicStateFlags", h.classicStateFlags != nullptr},
        {"rendererRunOnMainThread", h.rendererRunOnMainThread != nullptr},
        {"gpuUploadMissionResources", h.gpuUploadMissionResources != nullptr},
        {"isFirstMission", h.isFirstMission != nullptr},
        {"consoleTextInputAcquire", h.consoleTextInputAcquire != nullptr},
        {"consoleTextInputRelease", h.consoleTextInputRelease != nullptr},
        {"audioLoadTimbreBank", h.audioLoadTimbreBank != nullptr},
        {"set_view_effect", world_object_hooks.set_view_effect != nullptr},
        {"palette_identity_tables", classic_render_hooks.palette_identity_tables != nullptr},
        {"palette_set_translucent", classic_render_hooks.palette_set_translucent != nullptr},
    };
    for (const auto& s : slots)
        EXPECT_TRUE(s.set) << s.name;
}

// Saving is refused in cyberspace (1) before the dying check (2); dying is
// the player's flag or the death sequence running; else 0.
TEST_F(FilledSlots, SaveBlockNamesCyberspaceThenDying)
{
    static PlayerRecord player{};
    static bool cyber = false;
    vd::GameHooks().playerRecord = [] { return &player; };
    world_object_hooks.in_cyberspace = [] { return cyber; };
    auto block = vd::GameHooks().classicSaveBlock;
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
    EXPECT_EQ(vd::GameHooks().classicStateFlags(), 0x10);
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

// A menu text field that takes the keyboard closes an open console once and
// keeps its toggle key dead until the last holder lets go.
TEST_F(FilledSlots, ConsoleTextInputHoldersCountAndCloseTheConsole)
{
    auto owned = std::make_unique<zulConsole>();
    zulConsole& console = *owned;
    zulConsole* const saved = zul::cConsole;
    zul::cConsole = &console;
    console.m_state = zulConsole::STATE_OPEN;
    vd::GameHooks().consoleTextInputAcquire();
    EXPECT_EQ(console.m_state, zulConsole::STATE_CLOSED);
    EXPECT_EQ(console.m_textEntryLock, 1);
    // A second holder while one holds: the console's state is left alone.
    console.m_state = zulConsole::STATE_OPEN;
    vd::GameHooks().consoleTextInputAcquire();
    EXPECT_EQ(console.m_state, zulConsole::STATE_OPEN);
    EXPECT_EQ(console.m_textEntryLock, 2);
    vd::GameHooks().consoleTextInputRelease();
    vd::GameHooks().consoleTextInputRelease();
    vd::GameHooks().consoleTextInputRelease();
    EXPECT_EQ(console.m_textEntryLock, 0);
    zul::cConsole = saved;
}
} // namespace
