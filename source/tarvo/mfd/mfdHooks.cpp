// Fills the classic game's player-interface slots that the MFDs and the
// drawing layer answer, and the game views' draw.
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/render/gameView.h"
#include "source/libraries/palette/palette.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiMisc.h"

// The game screen's per-frame composition; empty until the game screen is
// installed.
void (*mfd_game_screen_draw)() = nullptr;
// The paused frame: the pause text when it is due and its slice; nothing
// else is drawn, the paused picture keeps its slices.
void (*mfd_game_screen_paused_draw)() = nullptr;

u32 game_loop_draw_count;

namespace
{
// Requests bit 0x8 (a full HUD redraw in the full-screen view); the low 12
// bits are the draw's requests.
const u32 HUD_FULL_REQUEST = 0x8u;
const u32 DRAW_REQUESTS = 0xFFFu;

void SetSlotFunction(u8 func, u8 slot, u8 grab, u8 status, u8 notify)
{
    mfd_set_slot_function(func, slot, grab != 0, status, notify != 0);
}

void WorldSetSlotFunction(i32 func, i32 slot, i32 status)
{
    if (func >= 0 && func < MFD_NUM_FUNCS && slot >= 0 && slot < MFD_NUM_SLOTS)
        mfd_set_slot_function((u8)func, (u8)slot, false, (u8)status, true);
}

void GameLoopDraw()
{
    if (paused)
    {
        if (mfd_game_screen_paused_draw)
            mfd_game_screen_paused_draw();
        // Fades and rotations keep their clock: nothing jumps on resume.
        palette_advance_effects((i32)game_tick_counter);
        return;
    }
    if (game_request_flags & DRAW_REQUESTS)
    {
        // The full-screen HUD is drawn whole when the inventory or the
        // MFDs change.
        if (fullscreen_view && (game_request_flags & 0x12u))
            game_request_flags |= HUD_FULL_REQUEST;
        // The MFD update pass before the 3D view: a panel shown this frame
        // (a 3D view of function 8) is drawn with this frame's views, so the
        // view ware does not see its views closed.
        if (game_request_flags & MFD_UPDATE_REQUEST)
        {
            game_request_flags &= ~MFD_UPDATE_REQUEST;
            mfd_update_frame();
        }
    }
    // The 3D view before the game screen: the HUD is composed over it.
    render_game_view();
    // The game screen serves the inventory request, then the look-at scan;
    // the full-screen redraw request lasts through both.
    if (mfd_game_screen_draw)
        mfd_game_screen_draw();
    game_request_flags &= ~HUD_FULL_REQUEST;
    if (++game_loop_draw_count % 2 == 0)
        palette_advance_effects((i32)game_tick_counter);
}

class PlayerMfdsLocal : public PlayerMfds
{
public:
    void GameLoopDraw() override { ::GameLoopDraw(); }
    void SetSlotFunction(u8 function, u8 slot, u8 forced, u8 status, u8 show) override
    {
        ::SetSlotFunction(function, slot, forced, status, show);
    }
    void RefreshBoth() override { mfd_refresh_both(); }
    void FreeAllGadgets() override { mfd_free_all_gadgets(); }
    i32 InitFunctions() override { return mfd_init_functions(); }
    void InitState() override { mfd_init_state(); }
    bool ButtonCommand(i32 n) override { return mfd_button_command(n); }
};

PlayerMfdsLocal s_playerMfds;
} // namespace

void mfd_install_hooks()
{
    tarvo::Install(&s_playerMfds);
    tarvo::SetMfdSlotFunction(&WorldSetSlotFunction);
}
