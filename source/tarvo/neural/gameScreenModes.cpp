// The game screen's modes: start-up of the screen's regions, the enter and
// exit rows of the normal and full-screen views, each frame's composition
// of the HUD slices, the shutdown and the screen's part of the install.
#include "source/tarvo/neural/gameScreenModes.h"

#include "source/tarvo/neural/hud/hudFrames.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/viewUse.h"
#include "source/tarvo/neural/hud/viewCursors.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/automap/automap.h"
#include <cstdlib>
#include <cstring>
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/region.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/hud/biometric.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/inventory/sideIcons.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/hud/vitals.h"
#include "source/tarvo/gamesys/hotkeyTable.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/screenFrame.h"
#include "source/tarvo/neural/sequenceOverlay.h"
#include "source/tarvo/neural/cyberspace.h"
#include "source/tarvo/neural/panels/gearSwitch.h"
#include "source/tarvo/neural/panels/infoPanels.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rhi/rhi.h"
#include "source/tarvo/utils/uiMisc.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/viewUse.h"
#include "source/tarvo/neural/hud/viewCursors.h"
#include "source/tarvo/neural/games/miniGames.h"
#include "source/tarvo/neural/panels/puzzles.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/panels/bioHelp.h"
#include "source/tarvo/neural/email/emailReader.h"
#include "source/tarvo/neural/inventory/sideIcons.h"
#include "source/tarvo/neural/email/vidmail.h"
#include "source/tarvo/neural/panels/itemPanel.h"
#include "source/tarvo/neural/panels/warePanels.h"
#include "source/tarvo/mfd/weaponPanel.h"

// The game screen's composition, reached by the game views' draw.
extern void (*mfd_game_screen_draw)();
extern void (*mfd_game_screen_paused_draw)();

namespace
{
void DirtySlice(int bitmap)
{
    if (vd::cSlices)
        vd::cSlices->MarkDirty(bitmap);
}

bool ScreenInCyberspace()
{
    return player_in_cyberspace();
}

void ShowSlice(int slice)
{
    if (vd::cSlices)
        vd::cSlices->Show(slice);
}

void DrawButtonStrips()
{
    for (int m = 1; m >= 0; --m)
    {
        if (!mfd_canvases_made)
            break;
        canvas_push(&mfd_button_canvas[m]);
        if (res_desc_table[0x259].data)
            ui_draw_res_bitmap(RES_REF(0x259, 26), 0, 0);
        for (u8 b = 0; b < MFD_NUM_VIRTUAL_SLOTS; ++b)
            mfd_draw_slot_button((u8)m, b);
        canvas_pop();
        DirtySlice(7 + m);
    }
    ShowSlice(8);
    ShowSlice(9);
}

bool s_initialised = false;

// A focus context's chain starts empty: its root joins it for every event
// kind, so pointer and key events reach the screen's regions.
void JoinFocus(UiFocusContext* context, UiRegion* root)
{
    UiFocusContext* current = ui_current_focus;
    ui_current_focus = context;
    push_focus(root, -1);
    ui_current_focus = current;
}

// The pointer comes in the window's layout units; the screen's handlers
// work in classic units of the current scale mode.
void ConvertPointer(i16* x, i16* y, i32 direction)
{
    ui_scale_convert_point(x, y, direction != 0);
}

// Keys held in the other mode (automap, menus) must not carry over into
// the view: every action is up, with no change tic.
void ResetActions()
{
    for (actionState& s : zulActions::GetStates(0))
    {
        s.value = 0;
        s.tic = 0x7FFFFFFF;
        s.deferred = ZUL_ACTION_NO_DEFER;
    }
}

void WholeWindowLimits()
{
    ui_pointer_limits[0] = 0;
    ui_pointer_limits[1] = ui_window_size[0] - 1;
    ui_pointer_limits[2] = 0;
    ui_pointer_limits[3] = ui_window_size[1] - 1;
}
} // namespace

namespace
{
// The panels that come up with the mail reader: cyberspace's, the
// gear switch, the status panels, then the reader's own rows.
void InstallReaderPanels()
{
    cyberspace_install();
    gear_switch_install();
    info_panels_install();
    email_reader_install();
}
} // namespace

void game_screen_init()
{
    if (s_initialised)
        return;
    s_initialised = true;
    // The MFD rows are filled after the table's own start-up.
    InstallReaderPanels();
    game_screen_register_scale_modes();
    ui_scale_mode = ui_scale_target_mode;
    ui_coord_convert = &ConvertPointer;
    // The root records are ours (static), not the library's: no flag 0x1000,
    // which would have destroy_region free them.
    UiRect root = {0, 0, 320, 200};
    create_region(nullptr, &game_screen_root, &root, 0, 0x000F, nullptr);
    game_screen_root.element = 20;
    i32 key_handler;
    install_region_handler(&game_screen_root, UI_EVENT_KEY, &hotkey_dispatch_handler, nullptr, &key_handler);
    UiRect view = {28, 24, 296, 132};
    create_region(&game_screen_root, &game_view_region, &view, 0, 15, nullptr);
    game_view_region.element = 19;
    init_focus_context(&game_screen_focus, &game_screen_root, &game_screen_default_cursor);
    // The left button's double clicks use what is under the pointer; the
    // other buttons take every press as it comes.
    ui_dclick_enabled[0] = true;
    install_view_mouse_handler(&game_view_region);
    bio_help_create_region(&game_screen_root);
    mfd_create_regions(false, &game_screen_root);
    inventory_create_regions(&game_screen_root, false);
    side_icons_create_regions(&game_screen_root, 0);
    hud_create_status_region(&game_screen_root, 0);
    biometric_create();
    game_screen_create_canvases();
    mfd_load_button_labels();
    JoinFocus(&game_screen_focus, &game_screen_root);
    fullscreen_create_regions();
}

void fullscreen_create_regions()
{
    if (fullscreen_root.r)
        return;
    // The 3D view fills the window: the root is the view's region too.
    UiRect root = {0, 0, 320, 200};
    if (create_region(nullptr, &fullscreen_root, &root, 0, 0x000F, nullptr) != 0)
        return;
    fullscreen_root.element = 20;
    i32 key_handler;
    install_region_handler(&fullscreen_root, UI_EVENT_KEY, &hotkey_dispatch_handler, nullptr, &key_handler);
    install_view_mouse_handler(&fullscreen_root);
    init_focus_context(&fullscreen_focus, &fullscreen_root, &game_screen_default_cursor);
    mfd_create_regions(true, &fullscreen_root);
    inventory_create_regions(&fullscreen_root, true);
    side_icons_create_regions(&fullscreen_root, 1);
    hud_create_status_region(&fullscreen_root, 1);
    JoinFocus(&fullscreen_focus, &fullscreen_root);
}

void game_screen_setup_view()
{
    if (ui_scale_target_mode != ui_scale_mode)
        ui_scale_mode = ui_scale_target_mode;
    // The 3D view's placement (the renderer shows slice 3 when it draws it).
    view_canvas_setup();
    if (vd::cSlices)
        vd::cSlices->Hide(3);
    loop_flags_extra |= 0x8;
    last_hovered_side_icon = -1;
    inventory_forget_hovered_button();
    mfd_last_hovered[0] = mfd_last_hovered[1] = -1;
    zulCvar* g = Cvar_Find("gamma");
    set_palette_brightness(g ? g->GetInt() : 29);
    // A view set up while paused shows the pause text at its next frame.
    pause_text_due = 1;
}

// The mode loop passes each row its own mode; the rows read the mode left in
// loop_previous and the one coming in loop_requested.
void normal_view_loop_enter(i16)
{
    const i16 previous = loop_previous;
    if (previous > 1)
        reset_mouse_limits();
    if (s_initialised)
        ui_current_focus = &game_screen_focus;
    hotkey_context = 1;
    game_screen_setup_view();
    biometric_reset();
    mfd_refresh_both();
    inventory_force_full_redraw();
    inventory_redraw();
    biometric_running = fullscreen_view ? 0 : 1;
    biometric_start();
    // The menus opened from here are the in-game ones.
    menu_state.base_page = MENU_INGAME;
    if (previous >= 2)
        ResetActions();
}

void normal_view_loop_exit(i16)
{
    const i16 requested = loop_requested;
    WholeWindowLimits();
    biometric_stop();
    if (requested >= 2)
    {
        // Unpausing gives the view region's pause handling back too.
        if (paused)
            toggle_pause(0, nullptr, 0);
        ui_scale_mode = 0;
        last_hovered_side_icon = -1;
        inventory_forget_hovered_button();
        mfd_last_hovered[0] = mfd_last_hovered[1] = -1;
    }
}

void fullscreen_loop_enter(i16)
{
    const i16 previous = loop_previous;
    if (previous > 1)
        reset_mouse_limits();
    if (fullscreen_root.r)
        ui_current_focus = &fullscreen_focus;
    hotkey_context = 1;
    fullscreen_view = 1;
    game_screen_setup_view();
    // The full-screen ware (hardware 10) is on while the view is.
    player_state.hardware_status[10] |= 1;
    if (previous == 0)
        show_resource_message(0x8710070);
    mfd_refresh_both();
    // The panel lies over the view now: all of it again.
    inventory_force_full_redraw();
    inventory_redraw();
    menu_state.base_page = MENU_INGAME;
    if (previous >= 2)
        ResetActions();
}

void fullscreen_loop_exit(i16)
{
    const i16 requested = loop_requested;
    WholeWindowLimits();
    if (requested > 1)
    {
        if (paused)
            toggle_pause(0, nullptr, 0);
        ui_scale_mode = 0;
    }
    if (requested == -1 || requested == (i16)0xFFFF)
        return;
    fullscreen_view = 0;
    player_state.hardware_status[10] &= (u8)~1;
    hud_clear_flag(HUD_FLAG_LAST_MESSAGE);
}

i32 game_screen_draw()
{
    if (fullscreen_view)
        return 0;
    const bool cyber = ScreenInCyberspace();
    if (!cyber)
        DrawButtonStrips();
    mfd_show_normal(1);
    mfd_show_normal(0);
    ShowSlice(6);
    ShowSlice(7);
    if (!paused)
    {
        // The rear view takes the inventory's place on its view page.
        ShowSlice(inventory_page == INV_VIEW_PAGE ? 20 : 10);
        ShowSlice(11);
    }
    vitals_draw();
    if (!cyber)
    {
        gauges_draw();
        ShowSlice(16);
        side_icons_draw();
        ShowSlice(13);
        ShowSlice(14);
    }
    ShowSlice(12);
    ShowSlice(17);
    ShowSlice(5);
    if (screen_frame_outdated())
        build_screen_frame();
    return 0;
}

void fullscreen_draw_hud()
{
    const bool cyber = ScreenInCyberspace();
    if (!cyber)
        DrawButtonStrips();
    mfd_show_fullscreen(1);
    if (cyber)
        fullscreen_hud_flags &= (u8)~HUD_OVERLAY_MFD0;
    mfd_show_fullscreen(0);
    if (!paused && (fullscreen_hud_flags & HUD_OVERLAY_INVENTORY))
    {
        ShowSlice(inventory_page == INV_VIEW_PAGE ? 20 : 10);
        ShowSlice(11);
    }
    if (fullscreen_show_vitals)
    {
        vitals_draw();
        if (!cyber)
        {
            gauges_draw();
            ShowSlice(15);
        }
    }
    if (!cyber && fullscreen_show_side_icons)
    {
        side_icons_draw();
        ShowSlice(13);
        ShowSlice(14);
    }
}

void game_screen_paused_draw()
{
    if (pause_text_due)
    {
        draw_pause_text();
        pause_text_due = 0;
    }
    ShowSlice(0);
    vidmail_update();
}

void fullscreen_reset_overlays()
{
    for (u8 m = 0; m < NUM_MFDS; ++m)
        region_reposition(&mfd_records[m].fullscreen_screen_region);
    region_reposition(&inventory_list_region[1]);
}

void interface_free_all()
{
    // Recorded uploads may still read the canvases' pixels.
    if (zul::cRenderCommands && zul::cRenderCommands->IsEnabled() && zulRHI::cState)
        zul::cRenderCommands->FlushCommands();
    mfd_free_canvases();
    inventory_free_canvas();
    vitals_free();
    hud_free_frames();
    mfd_free_buffers();
    side_icons_free();
    game_screen_free_regions();
}

void game_screen_free_regions()
{
    // Destroying a root takes its whole tree with it (the view, MFD,
    // inventory, side-icon, gauge and help regions), each region's handler
    // chain and cursor stack too.
    for (UiRegion* root : {&game_screen_root, &fullscreen_root})
        if (root->r)
        {
            destroy_region(root);
            *root = UiRegion{};
        }
    game_view_region = UiRegion{};
    free_focus_context(&game_screen_focus);
    free_focus_context(&fullscreen_focus);
    view_region_pause_forget();
    view_mouse_free_states();
    automap_free_regions();
    s_initialised = false;
}

void interface_reload_language_art()
{
    // The popup frames may carry text; the labels made from them are made
    // again in the new language at the next hover.
    popups_load_bitmaps();
    inventory_free_popup();
    mfd_free_buffers();
    side_icons_free();
    last_hovered_side_icon = -1;
    inventory_force_full_redraw();
}

namespace
{
void DrawScreen()
{
    vidmail_update();
    // The inventory asked for a redraw: all of it.
    if (game_request_flags & INV_REDRAW_REQUEST)
    {
        game_request_flags &= ~INV_REDRAW_REQUEST;
        inventory_force_full_redraw();
        inventory_redraw();
    }
    else if (inventory_weapons_stale())
        inventory_redraw();
    look_at_collect_labels();
    game_screen_draw();
}
// The MFD slot-button popups: the left MFD's label points left at its
// strip (kind 0), the right MFD's points right (kind 1).
UiCursorRecord s_mfd_popup[NUM_MFDS];
GfxBitmap s_mfd_popup_bitmap[NUM_MFDS];
UiCursor* BuildMfdPopup(u8 mfd, const char* label)
{
    if (mfd >= NUM_MFDS)
        return nullptr;
    std::free(s_mfd_popup_bitmap[mfd].bits);
    s_mfd_popup_bitmap[mfd].bits = nullptr;
    if (!label || popup_create(&s_mfd_popup[mfd], &s_mfd_popup_bitmap[mfd], label, mfd == 0 ? 0 : 1, 0) < 0)
        return nullptr;
    return &s_mfd_popup[mfd].base;
}

} // namespace

void game_screen_install_hooks()
{
    mfd_game_screen_draw = &DrawScreen;
    mfd_game_screen_paused_draw = &game_screen_paused_draw;
    mfd_build_popup = &BuildMfdPopup;
    inventory_install_hooks();
    // The inventory's panels, after the inventory's own entries.
    weapon_panel_install(&show_resource_message);
    ware_panels_install();
    item_panels_install();
    puzzles_install();
    games_install();
    InstallReaderPanels();
}
