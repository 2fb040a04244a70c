// Look-at texts, their box and line, and the object marks.
#include "source/tarvo/neural/hud/lookAt.h"

#include <cstdio>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/gameState.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/hudFlags.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectNames.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/render/monitorViews.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/picking.h"
#include "source/tarvo/render/viewSetup.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiText.h"
#include "zulEngine/source/core/cvar.h"

// The object the label names, or 0 for none.
ObjID look_at_pointed;
// Where the connecting line ends in the view, as 16.16 fractions of its width and height.
i32 look_at_fx, look_at_fy;
DamageLabel look_damage_labels[LOOK_DAMAGE_LABELS];
// How far out the target's brackets still are; it runs from 5 down to 0.
u8 look_target_step = 5;
// The size that the recorded object boxes are measured against; MapRect scales from it to the
// canvas.
i32 hud_view_width = 536, hud_view_height = 216;
u8 look_help_requested;
// Scan detail, kept between 2 and 5 by look_at_collect_labels according to the frame time.
u8 look_label_detail = 2;
u32 look_label_period;

namespace
{
const u32 kVerbs = 0x87F;

bool Active(ObjID id)
{
    // Slot 0 is not an object, so an id of 0 can stand for none throughout.
    return id > 0 && id < NUM_OBJECTS && objs[id].active;
}

u16 PropWord(const ObjRecord& o)
{
    const i32 t = obj_type_index(o);
    return obj_type_props(t).flags;
}

i32 UseBits(const ObjRecord& o)
{
    // Bits 2 and 3 of the type flags. They decide whether an object may be named and which verb it
    // gets.
    return (PropWord(o) >> 2) & 3;
}

void TypeName(const ObjRecord& o, char* out, size_t size)
{
    const i32 t = obj_type_index(o);
    // An index outside the type table becomes 0xFFFF, so it does not pick another type's name.
    get_string_by_ref(RES_REF(36, t >= 0 && t < NUM_OBJ_TYPES ? t : 0xFFFF), out, size);
}

void Verb(i32 item, const char* name, char* out)
{
    char format[LOOK_TEXT_SIZE];
    get_string_by_ref(RES_REF(kVerbs, item), format, sizeof format);
    ui_format_text(out, LOOK_TEXT_SIZE, format, name);
}

u8 Colour()
{
    return hud_colour_table[hud_colour_scheme % 3][2];
}

void Brackets(i32 x0, i32 y0, i32 x1, i32 y1)
{
    // Each corner gets two arms a fifth of the box long: a box 100 wide has horizontal arms of 20.
    const i32 dx = (x1 - x0) / 5, dy = (y1 - y0) / 5;
    const i32 c = gfx_cur_canvas->colour;
    auto line = [c](i32 a, i32 b, i32 e, i32 f)
    {
        GfxPolyVertex p = {a, b, 0, 0, 0, 0}, q = {e, f, 0, 0, 0, 0};
        GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)(c, gfx_cur_canvas->fill_parm, &p, &q);
    };
    line(x0, y0, x0 + dx, y0);
    line(x0, y0, x0, y0 + dy);
    line(x1, y0, x1 - dx, y0);
    line(x1, y0, x1, y0 + dy);
    line(x0, y1, x0 + dx, y1);
    line(x0, y1, x0, y1 - dy);
    line(x1, y1, x1 - dx, y1);
    line(x1, y1, x1, y1 - dy);
}

DamageLabel* LabelOf(ObjID id)
{
    for (DamageLabel& d : look_damage_labels)
        if (d.id == id && id)
            return &d;
    return nullptr;
}

void MapRect(const LabelledBox& m, const GfxCanvas* c, i32 r[4])
{
    const i32 vw = hud_view_width > 0 ? hud_view_width : 1, vh = hud_view_height > 0 ? hud_view_height : 1;
    // Scales from view units to canvas pixels: x 268 in a view 536 wide lands at 536 on a canvas
    // 1072 wide.
    r[0] = m.x0 * c->bm.w / vw;
    r[1] = m.y0 * c->bm.h / vh;
    r[2] = m.x1 * c->bm.w / vw;
    r[3] = m.y1 * c->bm.h / vh;
}

void OverlayExtras(HudLineState* st)
{
    // The free area's right edge in overlay pixels, less the margin the
    // status lines keep from its left edge (10 classic units): the frame's
    // border covers the view's last few pixels.
    auto pixels = [](i32 v)
    { return ui_scale_applies(0) ? (i32)(((i64)v * ui_factor(UI_SCALE_X)) >> 16) : v; };
    const i32 right = pixels(st->left - 10) + st->width - pixels(10), bottom = st->bottom;
    hud_draw_object_marks(false);
    // The marks above are drawn whatever this setting says; it governs the texts alone. A held
    // object comes before an open panel, and that before the object pointed at.
    zulCvar* help = Cvar_Find("online_help");
    if (!help || !help->GetInt())
        return;
    if (object_on_cursor)
        look_at_draw_held(right, bottom);
    else if (player_state.open_panel_obj)
    {
        // The object in use is named only while its panel can be seen: an
        // MFD on slot 4, where object panels open.
        if (player_state.mfd_current_slot[0] == 4 || player_state.mfd_current_slot[1] == 4)
            look_at_draw_in_use(right, bottom);
    }
    else
        look_at_draw_pointed(right, bottom);
}
} // namespace

// The filter look_at_collect_labels passes to the scan: it decides by class and type flags whether
// an object deserves a label, then checks that the player is near enough.
bool describe_object(ObjID id)
{
    if (!Active(id))
        return false;
    const ObjRecord& o = objs[id];
    if (o.flags & 0x20)
        return false;
    const i32 triple = obj_triple(o);
    const u16 word = PropWord(o);
    const i32 u = (word >> 2) & 3;
    // These two types are accepted at once, without the range test at the end.
    const bool fixed = triple == 0x70008 || triple == 0x70504;
    if (fixed)
        return true;
    if (u == 3)
        return false;
    bool described = false;
    i32 cls = o.obj_class;
    if (cls == 7)
    {
        const void* rec = obj_class_record(id);
        const Class7Record* r = static_cast<const Class7Record*>(rec);
        if (o.subclass == 2 && (o.type == 6 || o.type == 8 || o.type == 9))
        {
            // Only a camera screen whose camera is linked and drawn this
            // frame is worth naming; other screens never are.
            const i32 n = r ? (i32)(r->d8 & 0x7F) : 0;
            // Values from 120 to 127 stand for cameras 0 to 7, so 123 means camera 3; lower values
            // do not name a camera.
            if (n < 120)
                return false;
            const i32 camera = n - 120;
            if (!surveillance_links[camera].camera || !monitor_slot_of[camera])
                return false;
            described = true;
        }
        else if (triple == 0x70403)
            described = true;
        else if (((word >> 12) & 7) == 1)
            described = r && r->d8 != 0;
        else
            cls = 8;
    }
    // Also reached by class 7 objects that matched none of the cases above, which are judged by
    // the class 8 rule.
    if (cls == 8)
        described = u == 1 || (u == 0 && (word & 1));
    else if (cls == 10)
    {
        // Locked or moving doors get no label, and others get one just at frame 0.
        if (triple == 0xA0200 || triple == 0xA0202 || door_locked(id) || object_animating_dir(id, 0))
            return false;
        described = o.frame == 0;
    }
    else if (cls != 7)
        described = u == 0 || u == 1;
    if (!described)
        return false;
    const ObjID player = (ObjID)player_state.player_obj;
    // The base reach is 2.5 in 16.16, and a bonus step adds a sixteenth: a bonus of 8 gives 3.0.
    // The object's use bits choose which of the two bonuses applies.
    const fix reach = 0x28000 + ((fix)look_reach_bonus[u == 0 ? 0 : 1] << 12);
    return Active(player) && objects_within_range(player, id, reach);
}

char* look_at_text_build(ObjID id, char* out)
{
    // Empty text is the answer for an inactive object or one that no verb fits. The buffer must
    // hold LOOK_TEXT_SIZE characters.
    out[0] = 0;
    if (!Active(id))
        return out;
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    const i32 u = UseBits(o);
    char name[LOOK_TEXT_SIZE];
    TypeName(o, name, sizeof name);
    i32 item = -1;
    u32* first = nullptr;
    u32* second = nullptr;
    if (o.obj_class == 10)
        item = 3;
    else if (o.obj_class == 14)
    {
        const PlayerRecord& p = player_state;
        const u8 sub = p.current_weapon < NUM_WEAPON_SLOTS ? p.weapon_slots[p.current_weapon].subclass : 0xFF;
        if (sub == 0xFF)
        {
            std::snprintf(out, LOOK_TEXT_SIZE, "%s", name);
            return out;
        }
        // Subclass 1 takes string 15, subclass 3 takes 16 and the others take 14.
        item = sub == 1 ? 15 : sub == 3 ? 16 : 14;
    }
    else if (triple == 0x70008 || triple == 0x70504)
        item = 17;
    else if (u == 1 && get_container_slots(id, &first, &second))
        item = 2;
    else if (u == 0 || u == 1)
        item = u;
    if (item >= 0)
        Verb(item, name, out);
    return out;
}

u32 look_at_box_draw(const char* text, i32 right, i32 bottom)
{
    GfxFont* font = ui_font_if_loaded(UI_FONT_SMALL);
    if (!font || !gfx_cur_canvas)
        return 0;
    // Wrapping and break marking change the text in place, so they work on a copy. strncpy may
    // leave it unterminated, hence the explicit zero.
    char buf[1024];
    std::strncpy(buf, text, sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    for (char* c = buf; *c; c++)
        if (*c == '\n')
            *c = 2;
    gfx_cur_canvas->font = font;
    gfx_cur_canvas->colour = Colour();
    // Wrapped and measured in the font that draws it (the high-resolution
    // one when scaled), so the box and the line's end fit the drawn text.
    ui_wrap_string(buf, 100);
    i32 w = 0, h = 0;
    ui_string_size(buf, &w, &h);
    // The caller gives overlay pixels, while text is measured and placed in classic units.
    if (ui_scale_applies(0))
    {
        right = (i32)(((i64)right * ui_factor(UI_SCALE_INV_X)) >> 16);
        bottom = (i32)(((i64)bottom * ui_factor(UI_SCALE_INV_Y)) >> 16);
    }
    ui_draw_string_outlined(buf, right - 1 - w, bottom - 1 - h, 1);
    const i32 x = right - w - 2, y = bottom - h - 1 + h / 2;
    // Packs the point just left of the text at half its height, x in the low and y in the high 16
    // bits. Either may be negative, so a reader has to sign-extend both: x 300 and y -2 pack to
    // 0xFFFE012C.
    return (u32)(u16)x | (u32)(u16)y << 16;
}

void look_at_draw_pointed(i32 right, i32 bottom)
{
    if (!Active(look_at_pointed))
        return;
    char text[LOOK_TEXT_SIZE];
    look_at_text_build(look_at_pointed, text);
    const u32 p = look_at_box_draw(text, right, bottom);
    if (!vd::cSlices || !gfx_cur_canvas)
        return;
    const i32 bx = (i16)(p & 0xFFFF), by = (i16)(p >> 16);
    vd::cSlices->Show(25);
    // Removes the previous line before a new one is added, so that lines do not pile up from frame
    // to frame.
    vd::cSlices->ClearOverlayB();
    vdUIRect r;
    // The current view region's element: the full-screen root or the view.
    vdUICoords::GetElementRect(fullscreen_view ? 20 : game_view_region.element, r);
    const i32 W = r.x1 - r.x0, H = r.y1 - r.y0;
    const i32 ow = gfx_cur_canvas->bm.w > 0 ? gfx_cur_canvas->bm.w : 1;
    const i32 oh = gfx_cur_canvas->bm.h > 0 ? gfx_cur_canvas->bm.h : 1;
    // The label's end of the line goes from classic units to overlay pixels and then to the view
    // element's own size.
    const i32 x0 = (i32)((((i64)(bx - 1) * ui_factor(UI_SCALE_X)) >> 16) * W / ow);
    const i32 y0 = (i32)((((i64)(by - 1) * ui_factor(UI_SCALE_Y)) >> 16) * H / oh);
    // The object's end comes straight from the stored fractions: 0x8000 on a width of 800 gives
    // 400.
    const i32 x1 = (i32)(((i64)W * look_at_fx) >> 16), y1 = (i32)(((i64)H * look_at_fy) >> 16);
    vd::cSlices->AddOverlayB((float)x0, (float)y0, (float)x1, (float)y1, gfx_cur_canvas->colour);
}

void look_at_in_use_text(ObjID id, char* out)
{
    out[0] = 0;
    if (!Active(id))
        return;
    const ObjRecord& o = objs[id];
    u32* first = nullptr;
    u32* second = nullptr;
    // A container with something in it takes this text whatever its class; an empty one goes on to
    // the class 9 rules.
    if (get_container_slots(id, &first, &second) && ((first && *first) || (second && *second)))
    {
        char name[LOOK_TEXT_SIZE];
        get_object_long_name(id, name, sizeof name);
        Verb(7, name, out);
        return;
    }
    if (o.obj_class != 9)
        return;
    i32 item = -1;
    if (o.subclass == 0)
        item = 4;
    else if (o.subclass == 3)
    {
        const Class9Record* r = static_cast<const Class9Record*>(obj_class_record(id));
        u8 scratch[8] = {};
        // When the record's condition word tests true, no text is given.
        if (r && test_condition_word(r->d8[0], id, scratch))
            return;
        // Types 0-3, 9 and 10 take string 5, types 4-6 string 6, and types 7 and 8 string 8;
        // higher types have none.
        item = (o.type <= 3 || o.type == 9 || o.type == 10) ? 5 : o.type <= 6 ? 6 : (o.type <= 8 ? 8 : -1);
    }
    if (item >= 0)
        get_string_by_ref(RES_REF(kVerbs, item), out, LOOK_TEXT_SIZE);
}

void look_at_draw_in_use(i32 right, i32 bottom)
{
    char text[LOOK_TEXT_SIZE];
    look_at_in_use_text((ObjID)player_state.open_panel_obj, text);
    if (text[0])
        look_at_box_draw(text, right, bottom);
}

void look_at_held_text(ObjID id, char* out)
{
    out[0] = 0;
    if (!Active(id))
        return;
    const ObjRecord& o = objs[id];
    const i32 triple = obj_triple(o);
    // Flag bit 0x8000 on the type, or bit 0 of b6 in a class 3 record, withholds the name, and the
    // general string 10 is used instead.
    bool named = !(PropWord(o) & 0x8000);
    if (named && o.obj_class == 3)
    {
        const Class3Record* r = static_cast<const Class3Record*>(obj_class_record(id));
        named = !(r && (r->b6 & 1));
    }
    if (!named)
    {
        get_string_by_ref(RES_REF(kVerbs, 10), out, LOOK_TEXT_SIZE);
        return;
    }
    char name[LOOK_TEXT_SIZE];
    get_object_long_name(id, name, sizeof name);
    const bool special =
        (o.obj_class == 8 && o.subclass == 7) || triple == 0x8020D || triple == 0x8020E || triple == 0x80300;
    Verb(special ? 11 : 9, name, out);
}

void look_at_draw_held(i32 right, i32 bottom)
{
    char text[LOOK_TEXT_SIZE];
    look_at_held_text(object_on_cursor, text);
    if (text[0])
        look_at_box_draw(text, right, bottom);
}

void look_at_damage_label(ObjID id, i16 label)
{
    // An object keeps one slot, so a second hit replaces its label and restarts its time instead
    // of showing two.
    DamageLabel* slot = LabelOf(id);
    for (DamageLabel& d : look_damage_labels)
        if (!slot && !d.id)
            slot = &d;
    if (!slot)
    {
        // With no slot free, the label with the earliest time gives way.
        slot = &look_damage_labels[0];
        for (DamageLabel& d : look_damage_labels)
            if (d.time < slot->time)
                slot = &d;
    }
    *slot = {label, player_state.game_time, id};
}

void hud_draw_object_marks(bool no_labels)
{
    GfxCanvas* c = gfx_cur_canvas;
    PlayerRecord& p = player_state;
    // Without a target the step goes back to 5, so the brackets close in afresh on the next one.
    if (!p.target_obj)
        look_target_step = 5;
    GfxFont* font = ui_font_if_loaded(UI_FONT_SMALL);
    if (c)
    {
        c->colour = Colour();
        if (font)
            c->font = font;
    }
    // The marks are the boxes the object drawing recorded for labelled
    // objects in the views drawn this frame: no second list is kept.
    for (i32 i = 0; i < labelled_box_count && c; i++)
    {
        LabelledBox& m = labelled_boxes[i];
        if (!m.id)
            continue;
        if (DamageLabel* d = LabelOf(m.id))
        {
            i32 r[4];
            MapRect(m, c, r);
            const i16 label = d->label;
            // A label lasts 140 game-time units, half a second. Its slot and the object's mark are
            // then dropped, but a target keeps its mark. The text is still drawn this one last
            // time.
            if (p.game_time - d->time > 140)
            {
                d->id = 0;
                if (m.id != (ObjID)p.target_obj)
                {
                    if (Active(m.id))
                        objs[m.id].flags &= (u8)~OBJ_FLAG_MARKED;
                    m.id = 0;
                }
            }
            // The target is left out here because it gets its own brackets below.
            if (m.id != (ObjID)p.target_obj)
                Brackets(r[0], r[1], r[2], r[3]);
            char text[64];
            get_string_by_ref(RES_REF(0x86F, 24 + label), text, sizeof text);
            i32 w = 0, h = 0;
            if (font)
                font_string_size(font, text, &w, &h);
            if (!no_labels && font)
            {
                // The outline setting is shared with other text, so it is put back after the
                // label.
                const u8 units = ui_outline_units_classic;
                ui_outline_units_classic = 0;
                ui_draw_string_outlined(text, (r[0] + r[2] - w) / 2, r[1] - h, 1);
                ui_outline_units_classic = units;
            }
        }
        if (m.id && m.id == (ObjID)p.target_obj)
        {
            i32 r[4];
            MapRect(m, c, r);
            const i32 s = look_target_step, dx = (r[2] - r[0]) / 5, dy = (r[3] - r[1]) / 5;
            // The brackets start wide and close in by one step per draw. For a box 100 wide, dx is
            // 20, so step 5 begins 100 beyond either side and step 0 fits the box exactly.
            Brackets(r[0] - s * dx, r[1] - s * dy, r[2] + s * dx, r[3] + s * dy);
            if (look_target_step > 0)
                look_target_step--;
            m.id = 0;
        }
    }
    // The boxes are used up by this draw; left in place, they would be drawn again at old
    // positions.
    labelled_box_count = 0;
    if (Active((ObjID)p.target_obj))
        objs[p.target_obj].flags |= OBJ_FLAG_MARKED;
}

bool show_help_request()
{
    if (level_map.cyberspace)
    {
        show_resource_message(0x8710068);
        return true;
    }
    if (fullscreen_view)
    {
        // Help needs the normal view, so from full screen a change of loop is requested first. The
        // help request itself is set in either case.
        loop_requested = LOOP_NORMAL;
        game_request_flags |= LOOP_CHANGE_PENDING;
    }
    look_help_requested = 1;
    return true;
}

void look_at_install_hooks()
{
    hud_overlay_extras = &OverlayExtras;
}

namespace
{
// The label names what the player points at in the view: with the pointer
// on the HUD around it, a click would not reach the named object.
bool PointerOffView()
{
    const UiRegion* view = game_screen_view_region();
    // Without a view region the pointer counts as being on the view.
    return view && !ui_region_contains_point(view, (i32)ui_pointer[0], (i32)ui_pointer[1]);
}
} // namespace

void look_at_collect_labels()
{
    if (PointerOffView())
    {
        look_at_pointed = 0;
        // Resetting the period lets a scan run soon after the pointer returns, without waiting for
        // the next step of 64 ticks.
        look_label_period = 0;
        return;
    }
    zulCvar* help = Cvar_Find("online_help");
    const bool on = help && help->GetInt() != 0;
    const bool cyberspace = level_map.cyberspace != 0;
    const u32 period = game_tick_counter >> 6;
    // Scans at most once per 64 ticks. Between scans, and while a panel is open or
    // object_cursor_mode is 1, the last result stays.
    if (on && !cyberspace && period > look_label_period && object_cursor_mode != 1 &&
        !player_state.open_panel_obj)
    {
        look_label_period = period;
        fix fx = 0, fy = 0;
        // Where the pointer last stood in the view, as a use there (a
        // double click, the pick-up key) finds it.
        fix at[2];
        const bool pointed = view_point_fraction(view_pointer_x, view_pointer_y, &at[0], &at[1]);
        // The pointer position is passed on just when view_point_fraction succeeded, since
        // otherwise at holds no usable values.
        const ObjID id = collect_visible_labelled_objects(scan_view, (i32)look_label_detail, &describe_object,
                                                          &fx, &fy, pointed ? at : nullptr);
        // A scan that finds nothing clears the label; the line's end point is changed only
        // together with a found object.
        look_at_pointed = id;
        if (id)
        {
            look_at_fx = fx;
            look_at_fy = fy;
        }
    }
    else if (!on || cyberspace)
        // No label stays behind from before the help went off or the
        // player went into cyberspace.
        look_at_pointed = 0;
    // The ticks since game time last advanced: a measure of the frame time.
    const u32 d = game_tick_counter - game_time_counter_mark;
    // Short frames raise the detail and long ones lower it. Between 18 and 28 ticks it stays put,
    // which keeps it from flipping back and forth around one threshold.
    if (d < 18)
    {
        if (look_label_detail < 5)
            look_label_detail++;
    }
    else if (d > 28)
        look_label_detail = look_label_detail <= 3 ? 2 : (u8)(look_label_detail - 1);
}
