#include "source/tarvo/neural/cyberspace.h"

#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/drugs.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"

CyberReturnState cyber_return;

namespace
{
constexpr i32 ACCESS_CARD = 0x080400;
constexpr i32 W = 74, H = 58;
// The game's redraw requests of the inventory (2) and the MFDs (0x10).
constexpr u32 INVENTORY_AND_MFD_REDRAW = 0x12;

// The mask drawn last on an MFD (function 24's private bytes).
u32 DrawnMask(u8 mfd)
{
    return mfd_func_value<u32>(MFD_FUNC_ACCESS_CARD, 4 * (mfd & 1));
}
void SetDrawnMask(u8 mfd, u32 m)
{
    set_mfd_func_value(MFD_FUNC_ACCESS_CARD, 4 * (mfd & 1), m);
}

void PanelBegin()
{
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W, H);
    mfd_clear();
}
} // namespace

u32 cyberspace_time_limit(u8 difficulty)
{
    static const u32 kLimit[4] = {504000, 168000, 84000, 42000};
    return kLimit[difficulty < 3 ? difficulty : 3];
}

i32 cyberspace_enter(i32 level)
{
    PlayerRecord& p = player_state;
    cyber_return.hud_mode = loop_current;
    cyber_return.overlays = fullscreen_hud_flags;
    cyber_return.inventory_page = inventory_page;
    cyber_return.item_shown[0] = mfd_item_shown(0);
    cyber_return.item_shown[1] = mfd_item_shown(1);
    p.cyber_integrity = 255;
    const ObjID me = (ObjID)p.player_obj;
    if (me > 0 && me < NUM_OBJECTS)
        p.cyber_return_loc = objs[me].loc;
    p.cyber_return_level = p.level;
    p.level_field = (u16)object_on_cursor;
    if (object_on_cursor)
        clear_object_on_cursor();
    const u32 limit = cyberspace_time_limit(p.difficulty[3]);
    if (p.cyber_time_left > limit)
        p.cyber_time_left = limit;
    // The guardian comes when the visit's time runs out; the HUD counts
    // down to the same moment.
    effect_timer = p.game_time + p.cyber_time_left;
    hud_cyber_deadline = effect_timer;
    mfd_save_current_function(0);
    mfd_save_current_function(1);
    std::memcpy(cyber_return.slot_status, p.mfd_slot_status, sizeof cyber_return.slot_status);
    cyber_return.counter = 5;
    cyber_return.cleared[0] = cyber_return.cleared[1] = 0;
    for (i32 s = 0; s < 4; ++s)
        p.mfd_slot_status[s] = MFD_SLOT_ALERT;
    // The item slot shows the selected cyberspace software.
    const u8 soft = p.current_selection[4];
    if (soft != INV_NO_SELECTION)
    {
        mfd_item_shown(0) = mfd_item_shown(1) = 7;
        const i32 type = triple_type_index(0x060000) + soft;
        u16 f = obj_type_props(type).mfd_func;
        if (f == 0 || f >= MFD_NUM_FUNCS)
            f = MFD_FUNC_ITEM;
        mfd_set_slot_function((u8)f, 1, true, MFD_SLOT_IN_USE, true);
    }
    else if (mfd_item_shown(0) == 7 || mfd_item_shown(1) == 7)
    {
        mfd_set_slot_function(MFD_FUNC_EMPTY, 1, true, MFD_SLOT_EMPTY, true);
        p.current_selection[4] = 0;
    }
    p.sel_byte = 5;
    mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, MFD_SLOT_IN_USE, true);
    mfd_change_slot(0, 4);
    mfd_change_slot(1, 4);
    fullscreen_hud_flags |= HUD_OVERLAY_MFD1 | HUD_OVERLAY_INVENTORY;
    // The wares' effects go off; they stay marked on for the return. The
    // drugs pause; the return puts both back from the player record, so the
    // view's brightness starts from nothing.
    for (u32 i = 0; i < ware_table_sizes[WARE_HARDWARE]; ++i)
        if ((p.hardware_status[i] & WARE_STATUS_ON) && ware_tables[WARE_HARDWARE][i].off)
            ware_tables[WARE_HARDWARE][i].off(1, 0);
    drugs_remove(true);
    drug_view_brightness() = 0;
    loop_requested = LOOP_FULLSCREEN;
    game_request_flags |= LOOP_CHANGE_PENDING;
    if (level > 13)
        p.hud_flags |= 0x8000;
    return 0;
}

void cyberspace_return()
{
    PlayerRecord& p = player_state;
    game_request_flags |= INVENTORY_AND_MFD_REDRAW;
    hud_cyber_deadline = 0;
    std::memcpy(p.mfd_slot_status, cyber_return.slot_status, sizeof cyber_return.slot_status);
    // The MFDs come back as the view returned to shows them: the overlays
    // of before the visit (it opened MFD 1's and the inventory's and closed
    // MFD 0's), and from the normal view both MFDs, though the full-screen
    // view of cyberspace is still the current one until the mode changes.
    const i16 mode = cyber_return.hud_mode;
    fullscreen_hud_flags = cyber_return.overlays;
    const u8 fullscreen = fullscreen_view;
    if (mode != LOOP_FULLSCREEN)
        fullscreen_view = 0;
    mfd_item_shown(0) = cyber_return.item_shown[0];
    mfd_item_shown(1) = cyber_return.item_shown[1];
    mfd_restore_saved_function(0);
    mfd_restore_saved_function(1);
    fullscreen_view = fullscreen;
    inventory_page = cyber_return.inventory_page;
    // A decoy stays behind in the cyberspace level, now written away: its
    // id names nothing of this level, so its timer must not destroy it.
    if (ware_decoy)
    {
        ware_decoy = 0;
        ware_timers[1] = 0;
    }
    const ObjID held = (ObjID)p.level_field;
    p.level_field = 0;
    if (held > 0 && held < NUM_OBJECTS && objs[held].active)
        put_object_on_cursor(held);
    drugs_reapply();
    wares_switch_on_active(1);
    // The full-screen view stays as it was; the automap only with its ware.
    if (mode != LOOP_FULLSCREEN && (mode != LOOP_AUTOMAP || p.hardware_version[6] != 0))
    {
        loop_requested = mode;
        game_request_flags |= LOOP_CHANGE_PENDING;
    }
    if (fullscreen_view)
    {
        region_reposition(&fullscreen_root);
        hud_screen_flags |= HUD_SCREEN_FULLSCREEN_REDRAW;
    }
    inventory_redraw();
}

void mfd_cyberspace_expose(MfdRecord*, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    PanelBegin();
    mfd_draw_string("CYBERSPACE", 5, 3, 53, 603);
    mfd_draw_string("MFD", 5, 13, 53, 603);
    canvas_pop();
}

u32 access_card_mask()
{
    for (u16 id : player_state.general_items)
        if (id > 0 && id < NUM_OBJECTS && objs[id].active && obj_triple(objs[id]) == ACCESS_CARD)
        {
            const u8* rec = (const u8*)obj_class_record((ObjID)id);
            u32 m = 0;
            if (rec)
                std::memcpy(&m, rec + 8, 4);
            return m;
        }
    return 0;
}

void access_card_text(u32 mask, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    out[0] = 0;
    size_t n = 0;
    auto add = [&](u32 ref)
    {
        const char* t = get_string_by_ref(ref, nullptr, 0);
        const int w = std::snprintf(out + n, size - n, "%s ", t);
        if (w > 0)
            n = n + (size_t)w < size ? n + (size_t)w : size - 1;
    };
    for (i32 k = 1; k < 32; ++k)
        if (mask & (1u << k))
            add(RES_REF(0x879, 2 * k));
    if (mask & 1)
        add(RES_REF(0x879, 64));
}

void mfd_access_card_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    const bool full = (flags & MFD_EXPOSE_FULL) != 0;
    PanelBegin();
    if (full)
    {
        char name[64];
        get_object_name(ACCESS_CARD, name, sizeof name);
        mfd_draw_string(name, 1, 1, 75, 603);
    }
    const u32 picture = RES_REF(0x31, class_type_index(ACCESS_CARD));
    if (ResExists(0x31))
        ui_draw_res_bitmap(picture, (W - res_bitmap_width(picture)) / 2,
                           15 + (H - 15 - res_bitmap_height(picture)) / 2);
    const u32 mask = access_card_mask();
    if (full || mask != DrawnMask(mfd->id))
    {
        char text[1024];
        access_card_text(mask, text, sizeof text);
        GfxFont* f = (GfxFont*)ResGetPtr(603);
        if (f && text[0])
        {
            mfd_wrap_string(text, W - 3, 603);
            i32 w = 0, h = 0;
            mfd_string_size(text, 603, &w, &h);
            const u8 keep = mfd_string_wrap;
            mfd_string_wrap = 0;
            mfd_draw_string(text, (W - w - 3) / 2 + 2, (H - h) / 2 + 10, 90, 603);
            mfd_string_wrap = keep;
        }
        SetDrawnMask(mfd->id, mask);
    }
    canvas_pop();
    mfd_mark_dirty(mfd->id);
}

void cyberspace_install()
{
    mfd_install_function(MFD_FUNC_CYBERSPACE, &mfd_cyberspace_expose, nullptr, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_ACCESS_CARD, &mfd_access_card_expose, nullptr, nullptr, nullptr);
}
