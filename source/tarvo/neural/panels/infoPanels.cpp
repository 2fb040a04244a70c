#include "source/tarvo/neural/panels/infoPanels.h"

#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/neural/panels/itemPanel.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/panels/objectPanels.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectNames.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/objects/levelMapState.h"

ObjID container_items[4] = {0, 0, 0, 0};
i32 container_count = 0;
u8 container_take_pending = 0;
u8 hud_option_marks = 1;
u8* const hud_option_flags[3] = {&fullscreen_show_vitals, &fullscreen_show_side_icons, &hud_option_marks};

namespace
{
constexpr u16 STATS = 0x875;
// Hardware ware 14, which opens the statistics panel.
constexpr i32 kStatsWare = 0x050109;
const i16 kOptionQuestVar[3] = {54, 52, 55};
const bool kOptionGreyed[3] = {true, true, false};

i32 W()
{
    return ui_value(9);
}
i32 H()
{
    return ui_value(10);
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

void Begin()
{
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
}

i32 TextWidth(const char* t)
{
    return mfd_string_width(t, 603);
}
i32 TextHeight(const char* t)
{
    i32 w = 0, h = 0;
    mfd_string_size(t, 603, &w, &h);
    return h;
}

bool LeftDown(const UiEvent* e)
{
    return e->type == UI_EVENT_MOUSE_BUTTON && (e->mouse.action & (UI_MOUSE_PRESS(0) | UI_MOUSE_DCLICK(0)));
}

// The cell's picture rectangle, as drawn.
void PictureRect(i32 i, i32 r[4])
{
    const ObjID id = container_items[i];
    const u8* icon = id > 0 && id < NUM_OBJECTS ? obj_type_icons[obj_type_index(objs[id])] : nullptr;
    const ResBitmapItem art = art_frame_header(icon);
    const i32 w = art.bm.bits ? art.bm.w : 0, h = art.bm.bits ? art.bm.h : 0;
    const i32 cw = (W() - 10) / 2, ch = (H() - 20) / 2;
    r[0] = (cw - w) / 2 + 5 + (i & 1 ? cw : 0);
    r[1] = (ch - h) / 2 + 15 + (i > 1 ? ch : 0);
    r[2] = r[0] + w;
    r[3] = r[1] + h;
}

void WriteBack()
{
    u32 *first = nullptr, *second = nullptr;
    const ObjID c = (ObjID)player_state.open_panel_obj;
    if (!get_container_slots(c, &first, &second))
        return;
    *first = (u32)(u16)container_items[0] | (u32)(u16)container_items[1] << 16;
    *second = (u32)(u16)container_items[2] | (u32)(u16)container_items[3] << 16;
}

bool ContainerWordsEmpty()
{
    u32 *first = nullptr, *second = nullptr;
    if (!get_container_slots((ObjID)player_state.open_panel_obj, &first, &second))
        return true;
    return *first == 0 && *second == 0;
}
} // namespace

// Container --------------------------------------------------------------------------

bool container_take_item(i32 n)
{
    if (n < 0 || n >= container_count || container_items[n] == 0)
        return false;
    put_object_on_cursor(container_items[n]);
    container_items[n] = 0;
    if (n == container_count - 1)
        --container_count;
    container_take_pending = 0;
    for (i32 k = container_count; k < 4; ++k)
        container_items[k] = 0;
    WriteBack();
    if (!ContainerWordsEmpty())
        mfd_set_slot_function(MFD_FUNC_CONTAINER, 1, false, MFD_SLOT_IN_USE, false);
    else
        update_target_mfd(1);
    return true;
}

bool container_take_first()
{
    u32 *first = nullptr, *second = nullptr;
    if (!get_container_slots((ObjID)player_state.open_panel_obj, &first, &second))
        return false;
    // The list as the panel shows it, read again from the container.
    std::memset(container_items, 0, sizeof container_items);
    container_count = collect_container_contents(container_items, *first, *second);
    i32 pick = -1;
    for (i32 i = 0; i < container_count && pick < 0; ++i)
        if (container_items[i] && !object_is_disposable(container_items[i]))
            pick = i;
    for (i32 i = 0; i < container_count && pick < 0; ++i)
        if (container_items[i])
            pick = i;
    return pick >= 0 && container_take_item(pick);
}

bool container_handler(MfdRecord* mfd, UiEvent* event)
{
    const i32 dx = event->x - mfd->screen[0], dy = event->y - mfd->screen[1];
    const i32 cw = (W() - 10) / 2, ch = (H() - 20) / 2;
    if (dy < 15 || dx < 5 || cw <= 0 || ch <= 0)
        return false;
    const i32 cell = 2 * ((dy - 15) / ch) + (dx - 5) / cw;
    if (cell < 0 || cell >= container_count)
        return false;
    const u16 action = event->type == UI_EVENT_MOUSE_BUTTON ? event->mouse.action : 0;
    if (container_take_pending && (action & UI_MOUSE_RELEASE(0)))
        return container_take_item(cell);
    if (event->type == UI_EVENT_MOUSE_BUTTON && event->mouse.wheel == 1)
    {
        if (container_take_item(cell))
        {
            const u8 r = inventory_add_object(object_on_cursor, false);
            if (r == INV_TAKEN || r == INV_EXCHANGED || r >= INV_HANDLED)
                clear_object_on_cursor();
        }
        return true;
    }
    if (!(action & (UI_MOUSE_PRESS(0) | UI_MOUSE_DCLICK(0))))
        return false;
    i32 r[4];
    PictureRect(cell, r);
    if (dx >= r[0] && dx < r[2] && dy >= r[1] && dy < r[3])
    {
        if (action & UI_MOUSE_DCLICK(0))
        {
            container_take_pending = 1;
            return true;
        }
        container_take_pending = 0;
        char name[200];
        get_object_long_name(container_items[cell], name, sizeof name);
        show_message_line(name);
    }
    else if (event->mouse.buttons & 2)
        container_take_item(cell);
    container_take_pending = 0;
    return false;
}

void container_expose(MfdRecord* mfd, u8 flags)
{
    if (flags == MFD_EXPOSE_CLOSE)
    {
        mfd_release_panel_object(mfd->id, MFD_FUNC_CONTAINER);
        return;
    }
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    if (flags & MFD_EXPOSE_FULL)
    {
        u32 *first = nullptr, *second = nullptr;
        std::memset(container_items, 0, sizeof container_items);
        container_count = 0;
        if (get_container_slots((ObjID)player_state.open_panel_obj, &first, &second))
            container_count = collect_container_contents(container_items, *first, *second);
        for (i32 k = container_count; k < 4; ++k)
            container_items[k] = 0;
    }
    Begin();
    mfd_clear();
    const ObjID container = (ObjID)player_state.open_panel_obj;
    if (container > 0 && container < NUM_OBJECTS && objs[container].active)
        item_page_draw_object((flags & MFD_EXPOSE_FULL) != 0, obj_triple(objs[container]));
    bool any = false;
    for (i32 i = 0; i < container_count; ++i)
    {
        const ObjID id = container_items[i];
        if (id <= 0 || id >= NUM_OBJECTS)
            continue;
        any = true;
        ResBitmapItem art = art_frame_header(obj_type_icons[obj_type_index(objs[id])]);
        if (!art.bm.bits)
            continue;
        i32 r[4];
        PictureRect(i, r);
        ui_draw_bitmap(&art.bm, r[0], r[1]);
    }
    if (!any)
    {
        char text[80];
        get_string_by_ref(RES_REF(0x86C, 38), text, sizeof text);
        mfd_draw_string(text, (W() - TextWidth(text)) / 2, (H() - TextHeight(text)) / 2, 75, 603);
    }
    canvas_pop();
}

// Statistics ------------------------------------------------------------------------------

namespace
{
struct StatsLine
{
    u8 page;
    u32 label;
    u8 colour;
    u32 kind; // 0 "%d", 1 a time, 2 a line type, else a base ResRef
    u16 operand;
};
#define S875(n) RES_REF(STATS, n)
const StatsLine kStats[15] = {
    {0, S875(4), 90, 2, 2},
    {0, S875(42), 90, S875(43), 0x2000 + 8},
    {0, S875(11), 90, S875(12), 0x2000 + 20},
    {0, S875(45), 90, S875(46), 0x2000 + 6},
    {0, S875(20), 90, S875(21), 0x2000 + 20},
    {0, S875(50), 90, 2, 1},
    {1, S875(24), 90, 2, 6},
    {1, S875(29), 90, S875(3), 0},
    {1, RES_REF(0x86C, 0), 90, S875(30), 0x1000 + 9},
    {1, S875(14), 90, S875(15), 0x1000 + 2},
    {2, S875(53), 53, S875(3), 0},
    {2, S875(54), 90, 2, 7},
    {2, S875(57), 90, 2, 8},
    {2, S875(61), 90, S875(62), 0},
    {2, S875(63), 90, 2, 9},
};
#undef S875

u8& StatsPage()
{
    return player_state.mfd_func_data[MFD_FUNC_STATS][0];
}

bool StatsClick(MfdRecord*, u32 cell, UiEvent* event, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & UI_MOUSE_PRESS(0)))
        return false;
    return stats_turn_page((i32)(cell & 0xFFFF));
}

i32 StatsInit(MfdFunc* row)
{
    const i32 w12 = res_bitmap_width(RES_REF(0x26, 12)), h12 = res_bitmap_height(RES_REF(0x26, 12));
    const i32 h14 = res_bitmap_height(RES_REF(0x26, 14));
    const i16 rect[4] = {2, (i16)(H() - h12 - 2), (i16)(W() - 2), (i16)(H() + h14 - h12 - 2)};
    const i32 r =
        mfd_grid_gadget_create(&row->gadgets[0], rect, 2u | 1u << 16, (u32)w12 | (u32)h14 << 16, &StatsClick);
    if (r == 0)
        row->gadget_count = 1;
    return r;
}
} // namespace

void stats_format_time(i32 seconds, char* text, size_t size)
{
    if (seconds == 0)
    {
        std::snprintf(text, size, "-:--:--");
        return;
    }
    std::snprintf(text, size, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

namespace
{
// The counter the time lines show: the mission's play time in seconds, held
// to the signed 16 bits the lines are made for.
i32 StatsSeconds()
{
    const u32 seconds = player_state.game_time / 280;
    return seconds > 0x7FFF ? 0x7FFF : (i32)seconds;
}
} // namespace

bool stats_line_value(i32 type, char* text, size_t size)
{
    const PlayerRecord& p = player_state;
    text[0] = 0;
    switch (type)
    {
        case 2:
        {
            const i32 level = p.level;
            if (level < 0 || level >= 14)
                return false;
            const i32 initial = p.level_initial_security[level];
            // A level counted without security objects shows 0 %.
            const i32 pct = initial > 0 ? p.quest_vars[16 + level] * 100 / initial : 0;
            std::snprintf(text, size, "%d%%", pct);
            return true;
        }
        case 6:
            std::snprintf(text, size, "%d", 27 - p.quest_vars[1]);
            return true;
        case 7:
            get_string_by_ref(RES_REF(STATS, (p.status_byte_2 & 0x08) ? 56 : 55), text, size);
            return true;
        case 8:
            get_string_by_ref(RES_REF(STATS, (p.status_byte_2 & 0x80)   ? 60
                                             : (p.status_byte_2 & 0x10) ? 59
                                                                        : 58),
                              text, size);
            return true;
        case 9:
            get_string_by_ref(RES_REF(STATS, (p.status_byte_2 & 0x04) ? 65 : 64), text, size);
            return true;
        case 0:
            if (p.quest_vars[9] != 2)
                return false;
            std::snprintf(text, size, "%d", StatsSeconds());
            return true;
        case 1:
        case 4:
        case 5:
        {
            const bool shown = type == 1 ? p.quest_vars[2] == 1 : p.quest_vars[9] == (type == 4 ? 4 : 1);
            if (shown)
                stats_format_time(StatsSeconds(), text, size);
            return shown;
        }
        default:
            return false;
    }
}

bool stats_turn_page(i32 button)
{
    u8& page = StatsPage();
    page = page > 2 ? 0 : page;
    page = (u8)(button == 0 ? (page + 2) % 3 : (page + 1) % 3);
    mfd_set_slot_function(MFD_FUNC_STATS, 1, false, MFD_SLOT_IN_USE, true);
    return true;
}

void stats_expose(MfdRecord*, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    Begin();
    mfd_clear();
    item_page_draw_ware(true, kStatsWare);
    const u8 page = StatsPage() > 2 ? 0 : StatsPage();
    i32 y = 10;
    for (const StatsLine& l : kStats)
    {
        if (l.page != page)
            continue;
        char value[80];
        bool shown = true;
        if (l.kind == 2)
            shown = stats_line_value(l.operand, value, sizeof value);
        else if (l.kind == 0)
            std::snprintf(value, sizeof value, "%d", (i32)get_quest_value(l.operand));
        else
            get_string_by_ref(l.kind + get_quest_value(l.operand), value, sizeof value);
        if (!shown)
            continue;
        char label[80];
        get_string_by_ref(l.label, label, sizeof label);
        mfd_draw_string(label, 2, y, l.colour, 603);
        mfd_draw_string(value, W() - TextWidth(value) - 2, y, l.colour, 603);
        y += TextHeight(value) + 1;
    }
    if (flags & MFD_EXPOSE_FULL)
    {
        char title[80];
        get_string_by_ref(RES_REF(STATS, page), title, sizeof title);
        const i32 h12 = res_bitmap_height(RES_REF(0x26, 12));
        mfd_draw_string(title, (W() - TextWidth(title)) / 2, H() - h12 - 2, 90, 603);
        if (ResExists(0x26))
        {
            ui_draw_res_bitmap(RES_REF(0x26, 12), 2, H() - h12 - 2);
            ui_draw_res_bitmap(RES_REF(0x26, 14), W() - res_bitmap_width(RES_REF(0x26, 14)) - 2,
                               H() - res_bitmap_height(RES_REF(0x26, 14)) - 2);
        }
    }
    canvas_pop();
}

void stats_ware_activate(u8 apply, u8)
{
    PlayerRecord& p = player_state;
    if (apply)
    {
        mfd_show_inventory_item(2, 14, true);
        const u8 m = mfd_pick_for_function(MFD_FUNC_STATS, 1);
        const u8 other = (u8)(1 - m);
        if (p.mfd_current_slot[other] == p.mfd_current_slot[m])
            mfd_restore_saved_function(other);
        if (!InCyberspace())
        {
            if (p.mfd_current_slot[m] != 1)
            {
                mfd_select_slot(m, p.mfd_current_slot[m], false);
                mfd_select_slot(m, 1, true);
            }
            else if (fullscreen_view)
                mfd_select_slot(m, 1, true);
        }
    }
    // A one-shot button: the ware never stays on.
    p.hardware_status[14] &= (u8)~1;
}

// Options ---------------------------------------------------------------------------------

namespace
{
// The flags and scheme last drawn per MFD (function 29's private bytes).
u8* Drawn(u8 mfd)
{
    return &player_state.mfd_func_data[MFD_FUNC_OPTIONS][4 * (mfd & 1)];
}

bool ToggleClick(MfdRecord*, u32 cell, UiEvent* event, void*)
{
    return LeftDown(event) && options_toggle((i32)(cell >> 16));
}
bool SelectClick(MfdRecord*, u32 cell, UiEvent* event, void*)
{
    return LeftDown(event) && options_select((i32)(cell & 0xFFFF));
}

i32 OptionsInit(MfdFunc* row)
{
    const i16 a[4] = {1, 1, (i16)W(), (i16)(3 * H() / 4 + 1)};
    i32 r =
        mfd_grid_gadget_create(&row->gadgets[0], a, 1u | 3u << 16, (u32)(W() - 1) | 11u << 16, &ToggleClick);
    if (r != 0)
        return r;
    const i16 b[4] = {(i16)(W() / 4), (i16)(3 * H() / 4 + 6), (i16)(W() / 4 + W() / 2), (i16)(H() - 1)};
    r = mfd_grid_gadget_create(&row->gadgets[1], b, 3u | 1u << 16, 7u | 7u << 16, &SelectClick);
    row->gadget_count = r == 0 ? 2 : 1;
    return r;
}
} // namespace

bool options_toggle(i32 n)
{
    if (n < 0 || n > 2)
        return false;
    u8& flag = *hud_option_flags[n];
    flag = flag ? 0 : 1;
    player_state.quest_vars[kOptionQuestVar[n]] = flag;
    show_resource_message(RES_REF(0x871, (flag ? 86 : 83) + n));
    mfd_set_slot_function(MFD_FUNC_OPTIONS, 4, false, MFD_SLOT_IN_USE, false);
    return true;
}

bool options_select(i32 scheme)
{
    if (scheme < 0 || scheme > 2)
        return false;
    hud_colour_scheme = (u8)scheme;
    player_state.quest_vars[57] = (i16)scheme;
    mfd_set_slot_function(MFD_FUNC_OPTIONS, 4, false, MFD_SLOT_IN_USE, false);
    return true;
}

void options_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    u8* drawn = Drawn(mfd->id);
    const u8 now[4] = {*hud_option_flags[0], *hud_option_flags[1], *hud_option_flags[2], hud_colour_scheme};
    if (!(flags & MFD_EXPOSE_FULL) && std::memcmp(drawn, now, 4) == 0)
        return;
    std::memcpy(drawn, now, 4);
    Begin();
    const i32 band = 3 * H() / 4;
    for (i32 k = 0; k < 3; ++k)
    {
        const i32 y = k * band / 3 + 1;
        gfx_cur_canvas->colour = mfd_black();
        ui_fill_rect(0, y, W(), y + 11);
        if (ResExists(0x26))
        {
            ui_draw_res_bitmap(RES_REF(0x26, 64 + k), 1, y);
            if (!*hud_option_flags[k])
                ui_draw_res_bitmap(RES_REF(0x26, 54), 1, y);
        }
        char label[64];
        get_string_by_ref(RES_REF(0x86C, 53 + k), label, sizeof label);
        const bool grey = kOptionGreyed[k] && !fullscreen_view;
        mfd_draw_string(label, 14, y + (11 - TextHeight(label)) / 2, grey ? 95 : 55, 603);
    }
    gfx_cur_canvas->colour = mfd_black();
    ui_fill_rect(0, band, W(), H());
    char label[64];
    get_string_by_ref(RES_REF(0x86C, 56), label, sizeof label);
    mfd_draw_string(label, W() / 4, band, 55, 603);
    static const u8 kScheme[3][2] = {{88, 2}, {65, 56}, {2, 88}};
    for (i32 k = 0; k < 3; ++k)
    {
        const i32 x = W() / 4 + k * ((W() / 2 - 7) / 2);
        if (k == hud_colour_scheme)
        {
            gfx_cur_canvas->colour = 55;
            ui_draw_box(x - 1, band + 5, x + 8, band + 14);
        }
        gfx_cur_canvas->colour = kScheme[k][0];
        ui_fill_rect(x, band + 6, x + 7, band + 13);
        gfx_cur_canvas->colour = kScheme[k][1];
        ui_fill_rect(x + 2, band + 8, x + 5, band + 11);
    }
    canvas_pop();
}

void info_panels_install()
{
    wares_set_stats_switch(&stats_ware_activate);
    mfd_install_function(MFD_FUNC_CONTAINER, &container_expose, &container_handler, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_STATS, &stats_expose, nullptr, &StatsInit, &mfd_gadget_free);
    mfd_install_function(MFD_FUNC_OPTIONS, &options_expose, nullptr, &OptionsInit, &mfd_gadget_free);
}

void stats_ware_open(u8 page)
{
    if (page > 2)
        return;
    StatsPage() = page;
    stats_ware_activate(1, 1);
}
