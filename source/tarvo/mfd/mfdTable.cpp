// The MFD function table as built, the default list and the empty function.
#include <cstring>

#include "source/libraries/2d/gfxtables.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"

MfdFunc mfd_func[MFD_NUM_FUNCS];

namespace
{
struct RowDef
{
    u8 priority;
    u8 flags;
};
const RowDef kRows[MFD_NUM_FUNCS] = {
    {255, MFD_FLAG_NOT_SAVED},                    // 0 empty
    {40, 0},                                      // 1 item
    {20, MFD_FLAG_ANIMATED},                      // 2 map
    {21, 0},                                      // 3 target
    {255, 0},                                     // 4 empty
    {25, 0},                                      // 5 weapon
    {50, MFD_FLAG_NOT_SAVED},                     // 6 health monitor
    {38, 0},                                      // 7 lantern
    {25, MFD_FLAG_NOT_SAVED},                     // 8 3D view
    {37, MFD_FLAG_NOT_SAVED},                     // 9 elevator
    {32, 0},                                      // 10 grenade timer
    {0, 0},                                       // 11 empty
    {32, MFD_FLAG_NOT_SAVED},                     // 12 switches
    {37, MFD_FLAG_NOT_SAVED},                     // 13 keypad
    {60, MFD_FLAG_NOT_SAVED},                     // 14 e-mail reading
    {60, 0},                                      // 15 e-mail list
    {55, 0},                                      // 16 statistics
    {255, MFD_FLAG_NOT_SAVED},                    // 17 information text
    {37, MFD_FLAG_ANIMATED | MFD_FLAG_NOT_SAVED}, // 18 wire puzzle
    {36, 0},                                      // 19 shield
    {36, 0},                                      // 20 ware settings
    {250, 0},                                     // 21 special item
    {40, 0},                                      // 22 ware
    {40, MFD_FLAG_NOT_SAVED},                     // 23 container
    {40, 0},                                      // 24 access card
    {40, 0},                                      // 25 bio help
    {37, MFD_FLAG_NOT_SAVED},                     // 26 block puzzle
    {37, MFD_FLAG_ANIMATED | MFD_FLAG_NOT_SAVED}, // 27 mini-games
    {40, 0},                                      // 28 cyberspace
    {40, 0},                                      // 29 options
    {40, 0},                                      // 30 gear
    {0, 0},                                       // 31 no function
};
} // namespace

namespace
{
bool s_table_built;
} // namespace

void mfd_reset_function_table()
{
    s_table_built = true;
    for (int f = 0; f < MFD_NUM_FUNCS; ++f)
    {
        MfdFunc& r = mfd_func[f];
        std::memset(&r, 0, sizeof r);
        r.priority = kRows[f].priority;
        r.flags = kRows[f].flags;
        // Until its panel is installed a row shows the empty function.
        r.expose = f == 31 ? nullptr : &mfd_empty_expose;
    }
}

namespace
{
// The table holds its rows from the start; a panel's install builds it
// first if need be, so no install is wiped by a later build.
void EnsureTableBuilt()
{
    if (!s_table_built)
        mfd_reset_function_table();
}
struct TableInit
{
    TableInit() { EnsureTableBuilt(); }
} s_table_init;
} // namespace

void mfd_install_function(u8 func, MfdExposeFn expose, MfdHandlerFn handler, MfdInitFn init,
                          MfdFreeFn gadget_free)
{
    if (func >= MFD_NUM_FUNCS)
        return;
    EnsureTableBuilt();
    MfdFunc& r = mfd_func[func];
    r.expose = expose ? expose : &mfd_empty_expose;
    r.handler = handler;
    r.init = init;
    r.gadget_free = gadget_free;
}

i32 mfd_init_functions()
{
    for (int f = 0; f < MFD_NUM_FUNCS; ++f)
        if (mfd_func[f].init)
        {
            const i32 r = mfd_func[f].init(&mfd_func[f]);
            if (r != 0)
                return r;
        }
    // The slot buttons' popup labels are read now that the game's strings
    // are open (and again in a new language): the game screen, made before
    // them, found no texts and its popups stood blank.
    mfd_load_button_labels();
    return 0;
}

void mfd_free_all_gadgets()
{
    for (int f = 0; f < MFD_NUM_FUNCS; ++f)
        if (mfd_func[f].gadget_free)
            mfd_func[f].gadget_free(&mfd_func[f]);
}

bool mfd_default_map_ok()
{
    return player_state.hardware_version[6] != 0;
}

bool mfd_default_weapon_ok()
{
    const u8 w = player_state.current_weapon;
    return w < NUM_WEAPON_SLOTS && player_state.weapon_slots[w].subclass != 0xFF;
}

bool mfd_default_target_ok()
{
    return player_state.hardware_version[1] != 0;
}

MfdDefault mfd_default_list[3] = {{MFD_FUNC_MAP, 2, &mfd_default_map_ok},
                                  {MFD_FUNC_WEAPON, 0, &mfd_default_weapon_ok},
                                  {MFD_FUNC_TARGET, 3, &mfd_default_target_ok}};

void mfd_empty_expose(MfdRecord* mfd, u8 flags)
{
    if (fullscreen_view)
    {
        fullscreen_hud_flags &= (u8)~hud_overlay_bit(mfd->id);
        hud_screen_flags |= HUD_SCREEN_FULLSCREEN_REDRAW;
        return;
    }
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    // The panel background: cleared, then the MFD art.
    mfd_clear();
    ui_draw_res_bitmap(0x00250001, 0, 0);
    canvas_pop();
}
