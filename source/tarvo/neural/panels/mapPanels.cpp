// The map and target panels of the MFDs, and the target choice.
#include "source/tarvo/neural/panels/mapPanels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/inventory/inventory.h"
#include "source/tarvo/neural/inventory/wares.h"
#include "source/tarvo/objects/combatRays.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"
#include "source/tarvo/utils/wideUpper.h"

namespace
{
// Panel layout is in classic units, 74 wide by 58 high. Positions taken from a canvas bitmap's own
// size are pixels instead, and the two must not be mixed without scaling.
const i32 kW = 74, kH = 58;
const i32 kCritterClass = 14;

PlayerRecord& P()
{
    return player_state;
}

u8 ShownFunction(u8 mfd)
{
    return mfd_get_slot_func(mfd, P().mfd_current_slot[mfd]);
}

bool Active(ObjID id)
{
    // Object 0 counts as no object, so a zero target or player fails here. The range test comes
    // first so that a bad id never indexes objs.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

// Pushes the MFD canvas and leaves it pushed: a caller must reach canvas_pop on every path after
// this.
void BeginPanel()
{
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, ui_value(9), ui_value(10));
    mfd_clear();
}

// The critter class row of an object, or 0.
i32 CritterRow(ObjID id)
{
    // Every failure gives row 0, which callers read as "not a critter". That also suits the target
    // cursor, where 0 means before the first row.
    if (!Active(id) || objs[id].obj_class != kCritterClass)
        return 0;
    const i32 row = objs[id].specID;
    return row > 0 && row < obj_class_tables[kCritterClass].count ? row : 0;
}

// Views a critter row as raw bytes, header included, so the offsets used by callers count from the
// start of the record header.
u8* CritterBytes(i32 row)
{
    return (u8*)class_record_header(kCritterClass, row);
}

void ShowString(u32 ref)
{
    char text[128];
    show_message_line(get_string_by_ref(ref, text, sizeof text));
}

// Squared distance in whole tiles.
i32 TileDistance2(ObjID a, ObjID b)
{
    // Each coordinate loses its low 8 bits before the subtraction, so positions within a tile
    // don't matter: two objects in the same tile are at distance 0.
    const i32 dx = (objs[a].loc.x >> 8) - (objs[b].loc.x >> 8);
    const i32 dy = (objs[a].loc.y >> 8) - (objs[b].loc.y >> 8);
    return dx * dx + dy * dy;
}

// Centres text across the panel, and down it too when centre_v is set; y_top is then ignored.
// Draws nothing if the small font can't be had.
void DrawCentred(const char* text, i32 y_top, bool centre_v)
{
    GfxFont* font = (GfxFont*)ResGetPtr(UI_FONT_SMALL);
    if (!font)
        return;
    char buf[256];
    // Wrapping works on the buffer itself, so the caller's text is copied first and cut to 255
    // characters.
    std::strncpy(buf, text, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    mfd_wrap_string(buf, kW - 2, UI_FONT_SMALL);
    i32 w = 0, h = 0;
    mfd_string_size(buf, UI_FONT_SMALL, &w, &h);
    // The text is already broken into lines, so the global wrap switch is off for this one draw
    // and then put back for other panels.
    const u8 wrap = mfd_string_wrap;
    mfd_string_wrap = 0;
    mfd_draw_string(buf, (kW - w) / 2, centre_v ? (kH - h) / 2 : y_top, 53, UI_FONT_SMALL);
    mfd_string_wrap = wrap;
}
} // namespace

// The low two bits hold the current mode, the next two the mode before it. The view number is
// masked to 0 or 1, so view 2 would share the byte of view 0.
u8& map_panel_mode(i32 v)
{
    return P().mfd_func_data[MFD_FUNC_MAP][v & 1];
}

// Views are handed out by position, not by MFD number: if only MFD 1 shows the map it gets view 0,
// and it moves to view 1 once MFD 0 shows the map as well.
i32 map_view_index(u8 mfd)
{
    i32 n = 0;
    for (u8 m = 0; m < mfd && m < NUM_MFDS; m++)
        if (ShownFunction(m) == MFD_FUNC_MAP)
            n++;
    return n;
}

i32 map_panel_init(MfdFunc*)
{
    // View 0 starts on the map and view 1 on the level page. Each starts with the other mode as
    // its previous one, giving bytes 4 and 1.
    map_panel_mode(0) = 0 | 1 << 2;
    map_panel_mode(1) = 1 | 0 << 2;
    // Only the high four bits are set, to 1; the low four keep their value.
    P().mfd_func_state[MFD_FUNC_MAP] = (u8)((P().mfd_func_state[MFD_FUNC_MAP] & 0x0F) | 0x10);
    return 0;
}

// Draws one of three pictures: a centred message without the map ware, the live map in mode 0, or
// the level page in other modes. In fullscreen it draws only if this MFD's overlay bit is set.
void map_panel_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    if (fullscreen_view && !(fullscreen_hud_flags & hud_overlay_bit(mfd->id)))
        return;
    PlayerRecord& p = P();
    const i32 ware = p.hardware_version[6];
    if (!ware)
    {
        canvas_push(mfd_current_canvas);
        if (!fullscreen_view)
            ui_draw_res_bitmap(0x02590002, 0, 0);
        ui_draw_res_bitmap(0x00250001, 0, 0);
        char text[256];
        DrawCentred(get_string_by_ref(RES_REF(0x86C, 80), text, sizeof text), 0, true);
        canvas_pop();
        return;
    }
    const i32 v = map_view_index(mfd->id);
    u8& mode = map_panel_mode(v);
    BeginPanel();
    amap_view* view = amap_view_record(v);
    // A view is set up on its first draw as a map, with the ware version passed along, and its
    // zoom is then raised one step above what the setup gave.
    if ((mode & 3) == 0 && !view->active)
    {
        amap_view_init(ware, v);
        view->zoom++;
    }
    // Copies the current mode into the previous-mode bits, marking it as drawn. After a switch
    // from map to level page the byte is 1, and here it becomes 5.
    mode = (u8)((mode & 3) | (mode & 3) << 2);
    char text[96];
    if ((mode & 3) == 0)
    {
        // The view takes the canvas size at each draw. The click handler scales by these same
        // numbers, so they must match what was last drawn.
        amap_width(view) = gfx_cur_canvas->bm.w;
        amap_height(view) = gfx_cur_canvas->bm.h;
        amap_view_draw(view);
        mfd_draw_string(get_string_by_ref(RES_REF(0x87E, 52), text, sizeof text), 1, kH - 7, 65, 610);
    }
    else
    {
        ui_draw_res_bitmap(0x00250006, 0, 0);
        // Level pictures follow each other from 0x00250007, so level 3 uses 0x0025000A.
        ui_draw_res_bitmap(0x00250000 + 7 + p.level, 0, 0);
        char label[16], line[96];
        level_label(p.level, label, sizeof label);
        std::snprintf(line, sizeof line, "%s %s", get_string_by_ref(RES_REF(0x87E, 48), text, sizeof text),
                      label);
        // Caps the line at 39 characters, before its width is measured for right alignment.
        line[39] = 0;
        i32 w = 0;
        if (GfxFont* f = (GfxFont*)ResGetPtr(UI_FONT_SMALL))
            w = font_string_width(f, line);
        mfd_draw_string(line, kW - w - 2, 1, 67, UI_FONT_SMALL);
        mfd_draw_string(get_string_by_ref(RES_REF(0x87E, 49), text, sizeof text), 1, kH - 7, 65, 610);
        mfd_draw_string(get_string_by_ref(RES_REF(0x87E, 50), text, sizeof text), kW - 25, kH - 7, 65, 610);
    }
    canvas_pop();
}

// Acts only on a left press with the map ware present. The bottom strip holds the mode switch, the
// zoom and the full automap; above it, a click picks a map note. The result is true just for a
// mode switch or a note hit, so a zoom step or an automap request still returns false.
bool map_panel_handler(MfdRecord* mfd, UiEvent* event)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON || !(event->mouse.action & UI_MOUSE_PRESS(0)))
        return false;
    PlayerRecord& p = P();
    if (!p.hardware_version[6])
        return false;
    const i32 v = map_view_index(mfd->id);
    u8& mode = map_panel_mode(v);
    amap_view* view = amap_view_record(v);
    const i32 x = event->x - mfd->screen[0];
    if (event->y > mfd->screen[3] - 8)
    {
        if (x < 25)
        {
            // Flips between modes 0 and 1 and keeps the old one in the upper bits: byte 5 (level
            // page, drawn) becomes 4 (map, previously level page).
            mode = (u8)(((mode & 3) << 2) | ((mode & 3) ^ 1));
            mfd_set_slot_function(MFD_FUNC_MAP, 2, false, 2, false);
            play_sound_effect(85, 1, 0, 0, 0);
            return true;
        }
        if (x > kW - 25)
        {
            // Asks for the automap loop rather than entering it from inside the event handler.
            loop_requested = LOOP_AUTOMAP;
            game_request_flags |= 0x8000;
            play_sound_effect(85, 1, 0, 0, 0);
            return false;
        }
        if ((mode & 3) == 0)
        {
            play_sound_effect(85, 1, 0, 0, 0);
            // Between the two corner buttons, x from 25 to 36 zooms in and 37 to 49 zooms out.
            // Zoom stays within 1 to 5 here, though the sound plays at the limits too.
            if (x < kW / 2)
            {
                if (view->zoom + 1 <= 5)
                    view->zoom++;
            }
            else if (view->zoom - 1 >= 1)
                view->zoom--;
        }
        return false;
    }
    if ((mode & 3) != 0)
        return false;
    // Classic units to the map canvas's pixels.
    i32 px = x * (amap_width(view) > 0 ? amap_width(view) : kW) / kW;
    // A view not drawn yet has no size, so the classic size stands in and the scale is 1. On a
    // canvas 116 high, a click 29 units down gives pixel 58.
    i32 py = (event->y - mfd->screen[1]) * (amap_height(view) > 0 ? amap_height(view) : kH) / kH;
    i32 result = 0;
    const ObjID note = amap_note_at(view, &px, &py, &result);
    if (result == AMAP_AT_NOTE)
        amap_selected(view) = (u16)note;
    else if (result == AMAP_AT_TILE)
    {
        // A click on bare map drops the note selection.
        amap_selected(view) = 0;
        return false;
    }
    else
        return false;
    char text[320];
    amap_note_text(view, text, sizeof text);
    wide_upper_utf8(text);
    show_message_line(text);
    return true;
}

// Estimates distance without a square root, as the longer side plus half the shorter, first on the
// floor plan and then between that result and the height.
i32 target_range(ObjID from, ObjID to)
{
    const ObjLoc& a = objs[from].loc;
    const ObjLoc& b = objs[to].loc;
    const i32 dx = std::abs((i32)a.x - (i32)b.x), dy = std::abs((i32)a.y - (i32)b.y);
    i32 d = dx > dy ? dx + dy / 2 : dy + dx / 2;
    // Turns 1/256 tile steps into 16.16 metres. One tile apart: 256 * 9600 / 9984 = 246, times 655
    // = 161130, about 2.46 m.
    d = (i16)(d * 9600 / 9984);
    d = std::abs(d * 655);
    // Height units depend on the level header, so z is shifted to the same 16.16 scale. A header
    // value of 3 gives a shift of 10, making one z step 1/64 m.
    const i32 shift = 13 - level_map.header[4];
    const i32 dz = std::abs(((i32)a.z << shift) - ((i32)b.z << shift));
    return d > dz ? d + dz / 2 : dz + d / 2;
}

void target_code(ObjID id, char* out, i32 size)
{
    const ObjRecord& o = objs[id];
    if (o.subclass == 4)
        std::snprintf(out, (size_t)size, "%05d", obj_type_index(o));
    else
        std::snprintf(out, (size_t)size, "%02d%d%02d", P().level % 100, o.subclass % 10,
                      (CritterRow(id) + 1) % 100);
}

// Without the target ware this also clears the stored target, so drawing changes player state.
// Version 1 shows name and range, version 2 adds the state line and version 3 the health line.
void target_panel_expose(MfdRecord*, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW) || !mfd_current_canvas)
        return;
    PlayerRecord& p = P();
    const i32 level = p.hardware_version[1];
    if (level == 0)
        p.target_obj = 0;
    BeginPanel();
    const ObjID t = (ObjID)p.target_obj;
    char text[128], line[160];
    if (t && CritterRow(t))
    {
        const ObjRecord& o = objs[t];
        const u32 picture = RES_REF(0x29 + o.obj_class, o.specID);
        const i32 pw = res_bitmap_width(picture), ph = res_bitmap_height(picture);
        const i32 cw = gfx_cur_canvas->bm.w, ch = gfx_cur_canvas->bm.h;
        // The picture sits at the right edge, centred in height, and is placed by the canvas's own
        // size. It is drawn first so the text lies over it.
        ui_draw_res_bitmap_raw(picture, cw - pw, (ch - ph) / 2);
        const u8 outline = mfd_string_outline;
        mfd_string_outline = 1;
        char name[64], code[16];
        get_string_by_ref(RES_REF(0x86E, 2), text, sizeof text);
        get_string_by_ref(RES_REF(0x86E, 44 + o.subclass), name, sizeof name);
        target_code(t, code, sizeof code);
        std::snprintf(line, sizeof line, "%s%s-%s", text, name, code);
        const u32 l1 = mfd_draw_string(line, 0, 2, 53, UI_FONT_SMALL);
        // mfd_draw_string returns the drawn height in its upper 16 bits and the width in the lower
        // 16, so each line starts below the last, however many rows that took.
        i32 y = 2 + (i32)(l1 >> 16);
        get_object_name((u32)obj_triple(o), name, sizeof name);
        for (char* c = name; *c; c++)
            if (*c == '\n')
                *c = 1;
        const u32 l2 = mfd_draw_string(name, 0, y, 53, UI_FONT_SMALL);
        y += (i32)(l2 >> 16);
        if (level > 0)
        {
            ui_draw_res_bitmap(0x0026000C, 0, kH - 13);
            ui_draw_res_bitmap(0x0026000E, 34, kH - 13);
            ui_draw_res_bitmap(0x0026000D, (42 - res_bitmap_width(0x0026000D)) / 2, kH - 13);
        }
        get_string_by_ref(RES_REF(0x86E, 4), text, sizeof text);
        const u32 l3 = mfd_draw_string(text, 0, y, 53, UI_FONT_SMALL);
        const ObjID player = (ObjID)p.player_obj;
        if (Active(player))
        {
            char range[32];
            std::snprintf(range, sizeof range, "%2.2fm", target_range(player, t) / 65536.0);
            i32 rw = 0;
            if (GfxFont* f = (GfxFont*)ResGetPtr(UI_FONT_SMALL))
                rw = font_string_width(f, range);
            // Fixes the right edge at 30 units past the label, so the number doesn't shift as
            // digits change. A label 20 wide and a range 24 wide start the number at 26 and end it
            // at 50.
            mfd_draw_string(range, (i32)(l3 & 0xFFFF) - rw + 30, y, 53, UI_FONT_SMALL);
        }
        mfd_set_slot_function(MFD_FUNC_TARGET, 3, false, 2, false);
        const u8* r = CritterBytes(CritterRow(t));
        if (level >= 2)
        {
            const u16 fw = (u16)(r[22] | r[23] << 8);
            // The first match wins: byte 30 equal to 2, then bit 0x10, then bit 0x04, and only
            // then the plain value in byte 29.
            const i32 index = r[30] == 2 ? 5 : (fw & 0x10) ? 6 : (fw & 0x04) ? 7 : r[29];
            mfd_draw_string(get_string_by_ref(RES_REF(0x86E, 36 + index), text, sizeof text), 0, 27,
                            index == 2 ? 49 : 53, UI_FONT_SMALL);
        }
        if (level >= 3)
        {
            const i32 type = obj_type_index(o);
            const i32 initial = obj_type_props(type).hit_points;
            // Health falls into quarters, and the strings run from best to worst. 30 of 40 points
            // gives z = 3, so hl = 1. A type with no initial points counts as full.
            const i32 z = initial > 0 ? o.hit_points * 4 / initial : 4;
            const i32 hl = z >= 0 && z <= 4 ? 4 - z : 4;
            mfd_draw_string(get_string_by_ref(RES_REF(0x86E, 6 + 6 * o.subclass + hl), text, sizeof text), 0,
                            35, 53, UI_FONT_SMALL);
        }
        mfd_string_outline = outline;
    }
    else
    {
        ui_draw_res_bitmap(0x00250001, 0, 0);
        get_string_by_ref(RES_REF(0x86E, level == 0 ? 1 : 0), text, sizeof text);
        GfxFont* font = (GfxFont*)ResGetPtr(UI_FONT_SMALL);
        i32 h = 0, w = 0;
        if (font)
        {
            char buf[128];
            std::strncpy(buf, text, sizeof buf);
            buf[sizeof buf - 1] = 0;
            mfd_wrap_string(buf, kW, UI_FONT_SMALL);
            mfd_string_size(buf, UI_FONT_SMALL, &w, &h);
        }
        // With the ware, the message ends at mid-height so that the kill count can start there;
        // without it, the message alone is centred.
        DrawCentred(text, level == 0 ? kH / 2 - h / 2 : kH / 2 - h, false);
        if (level > 0)
        {
            char kills[64];
            get_string_by_ref(RES_REF(0x86E, 5), text, sizeof text);
            std::snprintf(kills, sizeof kills, "%s%u", text, (unsigned)p.stat_counters[0]);
            DrawCentred(kills, kH / 2, false);
            ui_draw_res_bitmap(0x0026000C, 0, kH - 13);
            ui_draw_res_bitmap(0x0026000E, 34, kH - 13);
            ui_draw_res_bitmap(0x0026000D, (42 - res_bitmap_width(0x0026000D)) / 2, kH - 13);
        }
    }
    canvas_pop();
}

// Takes every event over the button strip, but only a left press changes the target: x up to 8 is
// previous, 9 to 33 nearest, 34 to 42 next.
bool target_panel_handler(MfdRecord* mfd, UiEvent* event)
{
    if (!P().hardware_version[1])
        return false;
    const i32 x = event->x - mfd->screen[0], y = event->y - mfd->screen[1];
    if (y < kH - 13 || x > 42)
        return false;
    if (event->type == UI_EVENT_MOUSE_BUTTON && (event->mouse.action & UI_MOUSE_PRESS(0)))
    {
        if (x <= 8)
            mfd_target_previous();
        else if (x <= 33)
            mfd_target_nearest();
        else
            mfd_target_next();
    }
    return true;
}

// Steps through the critter list to the next row that can be targeted and leaves it in the cursor,
// so callers loop until false. The cursor must be 0 or a row of this list.
bool mfd_target_candidate_next(i32* cursor)
{
    const ObjID player = (ObjID)P().player_obj;
    const i32 count = obj_class_tables[kCritterClass].count;
    // Row 0 is the list head and not a critter: its id field, without the top bit, holds the first
    // row in use.
    i32 row = *cursor == 0 ? (class_record_header(kCritterClass, 0)->id & 0x7FFF)
                           : class_record_header(kCritterClass, *cursor)->next;
    // The guard ends the walk after count steps even if the links form a loop.
    for (i32 guard = 0; row > 0 && row < count && guard < count; guard++)
    {
        const ObjID id = class_record_owner(class_record_header(kCritterClass, row));
        const u8* r = CritterBytes(row);
        // Candidates lie within 20 tiles (12 across and 16 down gives exactly 400) and must be
        // what the sight line from the player hits. The ray comes last, so it is cast only for
        // critters that pass the other tests.
        if (Active(id) && id != player && (r[31] & 0x0F) != 5 && row != CritterRow(player) &&
            Active(player) && TileDistance2(player, id) <= 400 && object_line_of_sight(player, id) == id)
        {
            *cursor = row;
            return true;
        }
        row = class_record_header(kCritterClass, row)->next;
    }
    *cursor = 0;
    return false;
}

// Object 0 clears the target. The player, an inactive object or one without hit points is refused,
// and the old target then stays.
void mfd_target_select(ObjID obj, bool show)
{
    PlayerRecord& p = P();
    if (!p.hardware_version[1] || obj == (ObjID)p.player_obj)
        return;
    if (obj && (!Active(obj) || objs[obj].hit_points <= 0))
        return;
    const ObjID old = (ObjID)p.target_obj;
    // The old mark goes before the new one is set; the other order would leave a target unmarked
    // when it is selected again.
    if (Active(old))
        objs[old].flags &= (u8)~OBJ_FLAG_MARKED;
    p.target_obj = (u16)obj;
    if (obj)
        objs[obj].flags |= OBJ_FLAG_MARKED;
    // The HUD's own bracket step: a new target's brackets start wide and
    // shrink again, also when one target follows another.
    look_target_step = 5;
    if (show && obj)
    {
        // The search starts after *m: 0xFF starts at MFD 0.
        u8 m = 0xFF;
        if (!mfd_find_next_showing(MFD_FUNC_TARGET, &m))
        {
            // If no MFD shows the target panel, the ware is toggled and the search repeated. A
            // second failure puts m back at 0xFF, so no overlay bit is set.
            ware_toggle(WARE_HARDWARE, 1);
            m = 0xFF;
            if (!mfd_find_next_showing(MFD_FUNC_TARGET, &m))
                m = 0xFF;
        }
        if (m < NUM_MFDS)
            fullscreen_hud_flags |= hud_overlay_bit(m);
    }
    mfd_set_slot_function(MFD_FUNC_TARGET, 3, false, 2, true);
}

void mfd_target_nearest()
{
    const ObjID player = (ObjID)P().player_obj;
    i32 cursor = 0, best = -1;
    ObjID found = 0;
    while (mfd_target_candidate_next(&cursor))
    {
        const ObjID id = class_record_owner(class_record_header(kCritterClass, cursor));
        const i32 d = TileDistance2(player, id);
        // A strict comparison, so of two critters equally far away the one earlier in the list
        // wins.
        if (best < 0 || d < best)
            best = d, found = id;
    }
    if (found)
        mfd_target_select(found, true);
    // With no candidate the old target is kept, but the message still appears.
    if (!P().target_obj || !found)
        ShowString(RES_REF(0x871, 45));
}

void mfd_target_next()
{
    PlayerRecord& p = P();
    ObjID current = (ObjID)p.target_obj;
    if (!Active(current))
        current = 0;
    i32 cursor = CritterRow(current);
    bool found = mfd_target_candidate_next(&cursor);
    // Past the end the search starts over from the head, which can lead back to the current
    // target. Without a current target the first search already covered the whole list.
    if (!found && current)
    {
        cursor = 0;
        found = mfd_target_candidate_next(&cursor);
    }
    if (found)
    {
        const ObjID id = class_record_owner(class_record_header(kCritterClass, cursor));
        if (id != (ObjID)p.player_obj)
            mfd_target_select(id, true);
    }
    else if (current)
        mfd_target_select(current, true);
    else
        p.target_obj = 0;
    if (!p.target_obj)
        ShowString(RES_REF(0x871, 45));
}

void mfd_target_previous()
{
    PlayerRecord& p = P();
    const ObjID current = Active((ObjID)p.target_obj) ? (ObjID)p.target_obj : 0;
    i32 cursor = 0;
    ObjID before = 0, last = 0;
    bool met = false;
    while (mfd_target_candidate_next(&cursor))
    {
        const ObjID id = class_record_owner(class_record_header(kCritterClass, cursor));
        if (id == current)
            met = true;
        if (!met)
            before = id;
        last = id;
    }
    // One walk finds both answers. With candidates A, B, C, current B gives A; current A has none
    // before it and wraps to C, as does a current target that isn't among them.
    const ObjID pick = current && met && before ? before : last;
    if (pick)
        mfd_target_select(pick, true);
    if (!P().target_obj)
        ShowString(RES_REF(0x871, 45));
}

// Hooks the panels into the MFD table and gives the wares and inventory code their callbacks. Only
// the map row has an init function.
void map_panels_install()
{
    wares_set_target_next(&mfd_target_next);
    inventory_set_map_preset(&amap_views_apply_level_preset);
    mfd_install_function(MFD_FUNC_MAP, &map_panel_expose, &map_panel_handler, &map_panel_init, nullptr);
    mfd_install_function(MFD_FUNC_TARGET, &target_panel_expose, &target_panel_handler, nullptr, nullptr);
}
