// The item function's pages, the health monitor and the special item.
#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/panels/itemPanel.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/neural/inventory/drugs.h"

namespace
{
const u16 kSmallFont = 603, kMonitorFont = 91;
const u8 kItemColour = 75;
const u8 kAmmoColour[3] = {94, 90, 76};
const i32 kButtonY = 58 - 14;

i32 W()
{
    return ui_value(9);
}
i32 H()
{
    return ui_value(10);
}
// MFD units as canvas pixels.
i32 Px(i32 v)
{
    return ui_scale_applies(1) ? ui_scale_x(v) : v;
}
i32 Py(i32 v)
{
    return ui_scale_applies(1) ? ui_scale_y(v) : v;
}
bool FontLoaded(u16 font)
{
    return ResExists(font) && res_desc_table[font].data;
}
u32 Text(const char* s, i32 x, i32 y, i32 colour, u16 font)
{
    return FontLoaded(font) ? mfd_draw_string(s, x, y, colour, font) : 0;
}
// A string item looked up with a check: empty past the resource.
const char* String(u32 ref)
{
    return ui_res_item_present(ref) ? (const char*)ResGetRefPtr(ref) : "";
}
i32 TextWidth(const char* s, u16 font)
{
    return FontLoaded(font) ? mfd_string_width(s, font) : 0;
}
void OnesAsI(char* s)
{
    for (; *s; ++s)
        if (*s == '1')
            *s = 'I';
}
u8 ShownCategory(u8 mfd)
{
    return mfd_item_shown(mfd);
}
// The selection of a category, 0xFF when it has none.
u8 Selection(i32 category)
{
    if (category <= 0 || category > 9)
        return INV_NO_SELECTION;
    return *inventory_selection_byte(inv_category_slot[category]);
}
bool OnButton(i32 x, i32 y, i32 width)
{
    const i32 left = W() / 2 - width / 2;
    return y >= kButtonY && y < 58 - 1 + 1 && x >= left && x < left + width;
}
u16 TypeFlags(i32 type)
{
    return obj_type_props(type).flags;
}

// Name at (1, 2) and the picture centred 4 units below it.
void DrawObject(bool full, i32 triple, bool ware)
{
    if (!fullscreen_view)
        mfd_clear();
    (void)full;
    const i32 type = triple_type_index(triple);
    const u32 h = Text(String(RES_REF(0x24, type < 0 ? 0 : type)), 1, 2, kItemColour, kSmallFont);
    const i32 cls = (triple >> 16) & 0xFF;
    const i32 ci = class_type_index(triple);
    const u32 picture = RES_REF(0x29 + cls, ci < 0 ? 0 : ci);
    if (!ui_res_item_present(picture))
        return;
    const i32 y = 2 + (i32)(h >> 16) + 4;
    if (ware)
    {
        // Placed in canvas pixels: the MFD's width as the UI scale makes it.
        const i32 w = Px(W());
        ui_draw_res_bitmap_raw(picture, (w - res_bitmap_width(picture)) / 2, Py(y));
    }
    else
        ui_draw_res_bitmap_if_present(picture, (W() - res_bitmap_width(picture)) / 2, y);
}

void DrawText(u32 ref, i32 version)
{
    const u32 r = ref + (u32)(version - 1);
    if (!ui_res_item_present(r) || !FontLoaded(kSmallFont))
        return;
    char buf[320];
    std::snprintf(buf, sizeof buf, "%s", String(r));
    mfd_wrap_string(buf, W() - 2, kSmallFont);
    i32 w = 0, h = 0;
    mfd_string_size(buf, kSmallFont, &w, &h);
    const u8 wrap = mfd_string_wrap;
    mfd_string_wrap = 0;
    Text(buf, (W() - w) / 2, (H() - h - 2) / 2 + 2, kItemColour, kSmallFont);
    mfd_string_wrap = wrap;
}

// The gun (class 0 index g) as a triple.
i32 GunTriple(i32 g)
{
    return nth_triple_from(0, (u32)g);
}

void DrawAmmo(bool full)
{
    mfd_clear();
    if (full)
    {
        Text(String(RES_REF(0x86C, 58)), 3, 5, kItemColour, kSmallFont);
        const char* s = String(RES_REF(0x86C, 59));
        Text(s, 73 - TextWidth(s, kSmallFont), 5, kItemColour, kSmallFont);
    }
    i32 y = 10;
    char text[64];
    for (i32 g = 0; g < 16; ++g)
    {
        const i32 state = item_panel_ammo_line(g, text, sizeof text);
        if (state < 0)
            continue;
        const i32 type = triple_type_index(GunTriple(g));
        Text(String(RES_REF(0x86D, type < 0 ? 0 : type)), 3, y, kAmmoColour[state], kSmallFont);
        Text(text, 73 - TextWidth(text, kSmallFont), y, kAmmoColour[state], kSmallFont);
        y += 5;
    }
}

void DrawPage(u8 category, u8 index, bool full)
{
    const PlayerRecord& p = player_state;
    const i32 type = item_panel_type(category, index);
    switch (category)
    {
        case 1:
            if (index < 7)
                DrawObject(full, MAKE_TRIPLE(4, 0, index), false);
            if (full)
                DrawText(RES_REF(0x882, index), 1);
            ui_draw_res_bitmap_if_present(RES_REF(0x26, 0x25), W() / 2 - 16, kButtonY);
            break;
        case 2:
            if (type < 0)
                break;
            DrawObject(full, nth_triple_from(0x050000, index), true);
            if (!(TypeFlags(type) & 0x1000) && index < 15)
                ui_draw_res_bitmap_if_present(
                    RES_REF(0x26, (p.hardware_status[index] & WARE_STATUS_ON) ? 0x23 : 0x24), W() / 2 - 22,
                    kButtonY);
            if (full && index < 15 && p.hardware_version[index])
                DrawText(RES_REF(0x882, 7 + 5 * index), p.hardware_version[index]);
            break;
        case 3:
            if (type >= 0)
                DrawObject(full, nth_triple_from(0x030000, index), false);
            break;
        case 4:
            DrawAmmo(full);
            break;
        case 6:
        {
            if (index >= INV_NUM_GENERAL)
                break;
            const ObjID id = (ObjID)p.general_items[index];
            if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
                break;
            const ObjRecord& o = objs[id];
            DrawObject(full, obj_triple(o), false);
            const i32 t = obj_type_index(o);
            if (full && !(TypeFlags(t) & 0x0001) && ui_res_item_present(RES_REF(0x26, 0x2D)))
            {
                const u32 b = RES_REF(0x26, 0x2D);
                ui_draw_res_bitmap_if_present(b, (W() - res_bitmap_width(b)) / 2,
                                              (H() - res_bitmap_height(b)) / 2);
            }
            if (o.obj_class == 8 && (o.subclass == 3 || o.subclass == 7))
                DrawText(RES_REF(0x882, (o.subclass == 3 ? 167 : 173) + (u8)o.type), 1);
            break;
        }
        case 7:
        case 8:
        case 9:
            if (type < 0)
                break;
            DrawObject(full, nth_triple_from((i32)MAKE_TRIPLE(6, category - 7, 0), index), false);
            if (category == 9 && index <= 3)
                ui_draw_res_bitmap_if_present(RES_REF(0x26, 0x26), W() / 2 - 22, kButtonY);
            break;
        default:
            ui_draw_res_bitmap_if_present(RES_REF(0x25, 1), 0, 0);
            break;
    }
}

bool UseGeneral(u8 index, i32 x, i32 y)
{
    PlayerRecord& p = player_state;
    if (index >= INV_NUM_GENERAL)
        return false;
    const ObjID id = (ObjID)p.general_items[index];
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return false;
    if (TypeFlags(obj_type_index(objs[id])) & 0x0001)
        return false;
    const u32 b = RES_REF(0x26, 0x2D);
    const i32 bw = ui_res_item_present(b) ? res_bitmap_width(b) : 16,
              bh = ui_res_item_present(b) ? res_bitmap_height(b) : 16;
    const i32 x0 = (W() - bw) / 2, y0 = (H() - bh) / 2;
    if (x < x0 || x >= x0 + bw || y < y0 || y >= y0 + bh)
        return false;
    remove_object(id);
    for (i32 i = index; i < INV_NUM_GENERAL - 1; ++i)
        p.general_items[i] = p.general_items[i + 1];
    p.general_items[INV_NUM_GENERAL - 1] = 0;
    drain_player_energy(1);
    mfd_set_slot_function(MFD_FUNC_ITEM, 1, false, 2, true);
    inventory_request_redraw();
    return true;
}

// The health monitor's ware follows whether any MFD shows the panel.
void MonitorWare(MfdRecord* mfd, u8 flags)
{
    const PlayerRecord& p = player_state;
    bool want = (flags & (MFD_EXPOSE_DRAW | MFD_EXPOSE_FULL)) != 0;
    for (u8 m = 0; m < NUM_MFDS; ++m)
        if (m != mfd->id && mfd_get_slot_func(m, p.mfd_current_slot[m]) == MFD_FUNC_HEALTH)
            want = true;
    const bool on = (p.hardware_status[5] & WARE_STATUS_ON) != 0;
    // Switching the ware moves the panel to slot 4, which closes it here
    // first: that nested close must not undo the switch in progress.
    static bool s_switching = false;
    if (want != on && !s_switching && !level_map.cyberspace && (p.hardware_version[5] || on))
    {
        s_switching = true;
        ware_toggle(WARE_HARDWARE, 5);
        s_switching = false;
    }
}
} // namespace

void item_page_draw_object(bool full, i32 triple)
{
    DrawObject(full, triple, false);
}

void item_page_draw_ware(bool full, i32 triple)
{
    DrawObject(full, triple, true);
}

void item_page_draw_text(u32 ref, i32 version)
{
    DrawText(ref, version);
}

i32 item_panel_ammo_line(i32 g, char* text, size_t size)
{
    const PlayerRecord& p = player_state;
    text[0] = 0;
    if (g < 0 || g >= 16)
        return -1;
    const i32 triple = GunTriple(g);
    const i32 sub = (triple >> 8) & 0xFF, type = triple & 0xFF;
    i32 state = -1;
    for (i32 i = 0; i < 7; ++i)
    {
        const WeaponSlot& s = p.weapon_slots[i];
        if (s.subclass == sub && s.type == type)
            state = i == p.current_weapon ? 2 : (state < 1 ? 1 : state);
    }
    const u8 byte = gun_props[g].flags;
    const i32 ammo_sub = byte >= 0x70 ? 6 : byte >> 4;
    size_t at = 0;
    bool any = false;
    for (i32 t = 0; t < 4; ++t)
    {
        if (!(byte & (1 << t)))
            continue;
        const i32 kind = class_type_index(MAKE_TRIPLE(1, ammo_sub, t));
        if (kind < 0 || kind >= 15)
            continue;
        const u8 count = p.ammo_clips[kind];
        any = any || count;
        const u32 letter = type_letters[kind];
        char part[16];
        std::snprintf(part, sizeof part, "%s%u", at ? "/" : "", count);
        if (letter > ' ' && letter < 0x80)
            std::snprintf(part + std::strlen(part), 4, "%c", (char)letter);
        const i32 n = std::snprintf(text + at, size - at, "%s", part);
        if (n < 0 || at + (size_t)n >= size)
            break;
        at += (size_t)n;
    }
    if (state < 0 && any)
        state = 0;
    OnesAsI(text);
    return state;
}

i32 item_panel_ammo_gun_on_line(i32 n)
{
    char text[64];
    for (i32 g = 0; g < 16; ++g)
        if (item_panel_ammo_line(g, text, sizeof text) >= 0 && n-- == 0)
            return g;
    return -1;
}

i32 item_panel_init(MfdFunc*)
{
    u8* d = player_state.mfd_func_data[MFD_FUNC_ITEM];
    d[0] = d[1] = d[4] = d[5] = 0;
    return 0;
}

void item_panel_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW))
        return;
    u8* d = player_state.mfd_func_data[MFD_FUNC_ITEM];
    const u8 m = mfd->id & 1;
    const u8 category = ShownCategory(m);
    const u8 index = Selection(category);
    d[6 + m] = index;
    d[0 + m] = category;
    d[2 + m] = index;
    if (index == INV_NO_SELECTION || !mfd_current_canvas)
    {
        mfd_empty_expose(mfd, flags);
        return;
    }
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
    DrawPage(category, index, (flags & MFD_EXPOSE_FULL) != 0);
    canvas_pop();
}

bool item_panel_input(u8 mfd, i32 x, i32 y, u16 action)
{
    if (!(action & UI_MOUSE_PRESS(0)))
        return false;
    const u8 category = ShownCategory(mfd);
    const u8 index = Selection(category);
    if (index == INV_NO_SELECTION)
        return false;
    bool used = false;
    switch (category)
    {
        case 1:
            if (OnButton(x, y, 32))
            {
                use_drug(index);
                used = true;
            }
            break;
        case 2:
            if (OnButton(x, y, 44) && index < 15 && !(TypeFlags(item_panel_type(2, index)) & 0x1000))
            {
                ware_toggle(WARE_HARDWARE, index);
                used = true;
            }
            break;
        case 4:
        {
            // The current weapon's line opens the weapon slot; never handled.
            if (!level_map.cyberspace && y >= 10)
            {
                const i32 g = item_panel_ammo_gun_on_line((y - 10) / 5);
                char text[64];
                if (g >= 0 && item_panel_ammo_line(g, text, sizeof text) == 2)
                    mfd_change_slot(mfd, 0);
            }
            return false;
        }
        case 6:
            used = UseGeneral(index, x, y);
            break;
        case 9:
            if (OnButton(x, y, 44) && index <= 3)
            {
                ware_toggle(WARE_MISC, index);
                inventory_request_redraw();
                used = true;
            }
            break;
        default:
            break;
    }
    if (used)
        mfd_set_slot_function(MFD_FUNC_ITEM, 1, false, 2, false);
    return used;
}

bool item_panel_handler(MfdRecord* mfd, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    return item_panel_input(mfd->id, event->x - mfd->screen[0], event->y - mfd->screen[1],
                            event->mouse.action);
}

void health_monitor_expose(MfdRecord* mfd, u8 flags)
{
    MonitorWare(mfd, flags);
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    const PlayerRecord& p = player_state;
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
    mfd_clear();
    if (flags & MFD_EXPOSE_FULL)
        ui_draw_res_bitmap_if_present(RES_REF(0x25, 0), 0, 0);
    char line[96];
    char number[16];
    std::snprintf(number, sizeof number, "%d", health_monitor_percent(p.hit_points));
    OnesAsI(number);
    std::snprintf(line, sizeof line, "%s%s%%", String(RES_REF(0x86C, 41)), number);
    Text(line, 29, 2, kItemColour, kMonitorFont);
    if (p.drug_timer[0] > 0)
        std::snprintf(line, sizeof line, "%s--", String(RES_REF(0x86C, 42)));
    else
        std::snprintf(line, sizeof line, "%s%d", String(RES_REF(0x86C, 42)), (i32)(p.fatigue * 100 / 10000));
    Text(line, 29, 7, kItemColour, kMonitorFont);
    if (p.hardware_version[5] >= 2)
    {
        i32 y = 12;
        for (i32 i = 0; i < 7; ++i)
        {
            if (!p.drug_timer[i])
                continue;
            const i32 type = triple_type_index(MAKE_TRIPLE(4, 0, i));
            Text(String(RES_REF(0x86D, type < 0 ? 0 : type)), 29, y, p.drug_timer[i] > 0 ? 91 : 53,
                 kMonitorFont);
            y += 5;
        }
    }
    canvas_pop();
}

void special_item_expose(MfdRecord* mfd, u8 flags)
{
    (void)mfd;
    if (!(flags & MFD_EXPOSE_FULL) || !mfd_current_canvas)
        return;
    const PlayerRecord& p = player_state;
    const u8 index = p.current_selection[7];
    if (index >= INV_NUM_GENERAL)
        return;
    const ObjID id = (ObjID)p.general_items[index];
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return;
    const ObjRecord& o = objs[id];
    if (o.obj_class != 8 || o.subclass != 2 || (o.type != 13 && o.type != 14))
        return;
    const u8* rec = (const u8*)obj_class_record(id);
    if (!rec)
        return;
    u32 item = 0;
    std::memcpy(&item, rec + 8, sizeof item);
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
    mfd_clear();
    const u32 picture = RES_REF(0x28, item & 0xFFFF);
    if (item <= 0xFFFF && ui_res_item_present(picture))
        ui_draw_res_bitmap_raw(picture, (Px(W()) - res_bitmap_width(picture)) / 2,
                               (Py(H()) - res_bitmap_height(picture)) / 2);
    const i32 type = obj_type_index(o);
    Text(String(RES_REF(0x24, type < 0 ? 0 : type)), 1, 2, kItemColour, kSmallFont);
    canvas_pop();
}

void item_panels_install()
{
    mfd_install_function(MFD_FUNC_ITEM, &item_panel_expose, &item_panel_handler, &item_panel_init, nullptr);
    mfd_install_function(MFD_FUNC_HEALTH, &health_monitor_expose, nullptr, nullptr, nullptr);
    mfd_install_function(MFD_FUNC_SPECIAL_ITEM, &special_item_expose, nullptr, nullptr, nullptr);
}
