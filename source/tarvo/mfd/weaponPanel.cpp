// The weapon MFD panel.
#include "source/tarvo/mfd/weaponPanel.h"

#include <cstdio>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiValues.h"

namespace
{
const u16 kSmallFont = 603, kLargeFont = 607;
// Pixel pitch of the ammunition icons. DrawGuns places them by it and weapon_panel_input divides
// by it, so both must use the same value.
const i32 kColumn = 23;
// Byte 0 the slot drawn last, byte 2 the rounds drawn last (0xFF redraw),
// bytes 4 and 5 the heat drawn last per MFD.
u8* Data()
{
    return player_state.mfd_func_data[MFD_FUNC_WEAPON];
}
// Set when mfd_show_weapon has saved an MFD's function to make room for this panel; loading
// ammunition then restores that function. A change of weapon drops the mark.
bool s_saved_mark = false;
u32 (*s_show_message)(u32 ref) = nullptr;

i32 W()
{
    return ui_value(9);
}
i32 H()
{
    return ui_value(10);
}
// A string of 0x86C looked up with a check: empty past the resource.
void PanelString(i32 item, char* out, size_t size)
{
    // Emptied first, so a missing resource or item leaves a valid empty string for the caller to
    // draw.
    out[0] = 0;
    if (ResExists(0x086C) && res_desc_table[0x086C].data)
    {
        // The resource starts with its 16-bit item count, which bounds the lookup below.
        const u16 count = *(const u16*)res_desc_table[0x086C].data;
        if (item < count)
            std::snprintf(out, size, "%s", (const char*)ResGetRefPtr(RES_REF(0x086C, item)));
    }
}
void Text(const char* s, i32 x, i32 y, i32 colour, u16 font)
{
    if (ResExists(font) && res_desc_table[font].data)
        mfd_draw_string(s, x, y, colour, font);
}
// Ending a pixel short of the panel's right edge, so that a count of any
// number of digits or a long name stays whole.
void RightText(const char* s, i32 y, i32 colour, u16 font)
{
    if (!ResExists(font) || !res_desc_table[font].data)
        return;
    i32 w = 0, h = 0;
    mfd_string_size(s, font, &w, &h);
    mfd_draw_string(s, W() - 1 - w, y, colour, font);
}
i32 AmmoTriple(const WeaponSlot& s, i32 t)
{
    u8 types[3];
    i32 sub = 0;
    weapon_ammo_types(s.subclass, s.type, types, &sub);
    return MAKE_TRIPLE(1, sub, t);
}

void DrawGuns(const WeaponSlot& s, bool full)
{
    u8* d = Data();
    // Byte 2 is compared with the rounds now loaded; a partial draw with the same count leaves the
    // strip as it is.
    if (!full && d[2] == s.ammo_or_heat)
        return;
    d[2] = s.ammo_or_heat;
    const i32 h = H(), w = W();
    gfx_cur_canvas->colour = mfd_black();
    ui_fill_rect(0, h - 28, w, h);
    char buf[64];
    if (s.ammo_or_heat)
    {
        std::snprintf(buf, sizeof buf, "%d", s.ammo_or_heat);
        RightText(buf, h - 22, 53, kLargeFont);
        // While rounds are loaded, the shared setting field holds their ammunition type, which
        // selects the name.
        const i32 triple = AmmoTriple(s, s.setting_or_ammo_type);
        const i32 ti = triple_type_index(triple);
        if (ti >= 0 && ui_res_item_present(RES_REF(0x086D, ti)))
            RightText((const char*)ResGetRefPtr(RES_REF(0x086D, ti)), h - 6, 75, kSmallFont);
        ui_draw_res_bitmap_if_present(RES_REF(0x26, 32), 23, h - 24);
        return;
    }
    u8 types[3];
    i32 sub = 0;
    const i32 n = weapon_ammo_types(s.subclass, s.type, types, &sub);
    // Each icon stands in the column of its type, not of its place in the list, so type 2 starts
    // at x 46 and a click there gives 46 / 23 = 2.
    for (i32 i = 0; i < n; ++i)
        ui_draw_res_bitmap_if_present(RES_REF(0x26, 36 + types[i]), kColumn * types[i], h - 24);
    if (n)
    {
        PanelString(29, buf, sizeof buf);
        Text(buf, 1, h - 28, 75, kSmallFont);
    }
    else
        ui_draw_res_bitmap_if_present(RES_REF(0x26, 34), w / 2 - 8, h - 24);
}

void DrawEnergy(u8 mfd, const WeaponSlot& s, bool full)
{
    u8* d = Data();
    const u8 heat = s.ammo_or_heat;
    // The heat is remembered separately for each MFD, since both may show this panel and each
    // canvas needs its own redraw.
    if (full || d[4 + (mfd & 1)] != heat)
    {
        d[4 + (mfd & 1)] = heat;
        gfx_cur_canvas->colour = mfd_black();
        ui_fill_rect(47, 43 - 16, 47 + 26, 44);
        // The gauge's scale art lies in the cleared area: drawn again under
        // the lines.
        ui_draw_res_bitmap_if_present(RES_REF(0x26, 42), 47, 27);
        for (i32 i = 0; i <= 12; ++i)
            if (heat >= 8 * i)
            {
                gfx_cur_canvas->colour = weapon_heat_line_colour(i);
                ui_draw_vline(47 + 2 * i, 43 - weapon_heat_line_height(i) + 1, 43);
            }
    }
    char buf[64];
    PanelString(33, buf, sizeof buf);
    Text(buf, 2, 51, 88, kSmallFont);
    PanelString(34, buf, sizeof buf);
    Text(buf, 57, 51, 88, kSmallFont);
    const bool beam = s.subclass == 4;
    if (beam)
    {
        const bool over = (s.setting_or_ammo_type & ENERGY_OVERLOAD) != 0;
        // Overload takes precedence over heat in choosing the picture. The limit of 30 matches the
        // one in weapon_panel_input, below which a click can switch overload.
        ui_draw_res_bitmap_if_present(RES_REF(0x26, over ? 40 : heat < 30 ? 39 : 41), 1, 30);
        PanelString(over ? 35 : 32, buf, sizeof buf);
        Text(buf, 1, 46, over ? 53 : 88, kSmallFont);
    }
    // No byte remembers the last setting drawn, so the slider is cleared and redrawn on each call,
    // even a partial one.
    gfx_cur_canvas->colour = mfd_black();
    ui_fill_rect(WEAPON_SLIDER_LEFT, 52, WEAPON_SLIDER_RIGHT, 56);
    gfx_cur_canvas->colour = 75;
    // The outline's far corner is exclusive: it runs round the slider's
    // whole rectangle.
    ui_draw_box(WEAPON_SLIDER_LEFT, 52, WEAPON_SLIDER_RIGHT, 56);
    // The mask keeps the power in the low seven bits; the overload flag shares the byte and must
    // not lengthen the bar.
    const i32 fill = weapon_power_fill(s.setting_or_ammo_type & 0x7F, beam);
    if (fill > 0)
        ui_fill_rect(WEAPON_SLIDER_LEFT, 52, WEAPON_SLIDER_LEFT + fill, 56);
}
} // namespace

i32 weapon_panel_init(MfdFunc*)
{
    Data()[0] = 0;
    // 0xFF differs from an ordinary round count, so the first draw of a gun does not skip its
    // strip.
    Data()[2] = 0xFF;
    return 0;
}

void weapon_panel_expose(MfdRecord* mfd, u8 flags)
{
    if (!(flags & MFD_EXPOSE_DRAW))
        return;
    const WeaponSlot* s = current_weapon_slot();
    if (!s || !mfd_current_canvas)
    {
        mfd_empty_expose(mfd, flags);
        return;
    }
    u8* d = Data();
    bool full = (flags & MFD_EXPOSE_FULL) != 0;
    // A different weapon needs its own picture, so even a partial request becomes a full draw. The
    // saved mark goes too, so that loading the new weapon does not restore a function saved for
    // the old one.
    if (d[0] != player_state.current_weapon)
    {
        d[0] = player_state.current_weapon;
        full = true;
        s_saved_mark = false;
    }
    canvas_push(mfd_current_canvas);
    ui_set_clip_rect(0, 0, W(), H());
    if (full)
    {
        mfd_clear();
        ui_draw_res_bitmap_if_present(RES_REF(0x25, 1), 0, 0);
        // A triple without a type index falls back to picture 0 instead of making a reference from
        // a negative number.
        const i32 ti = class_type_index(MAKE_TRIPLE(0, s->subclass, s->type));
        const u32 picture = RES_REF(0x29, ti < 0 ? 0 : ti);
        if (ui_res_item_present(picture))
            ui_draw_res_bitmap_if_present(picture, (W() - res_bitmap_width(picture)) / 2, 7);
    }
    if (s->subclass <= 2)
        DrawGuns(*s, full);
    else if (s->subclass >= 4)
        DrawEnergy(mfd->id, *s, full);
    canvas_pop();
}

// Takes panel coordinates and returns whether the click was used. Guns react in the lower band to
// either button; energy weapons react to the left button only, on the slider or the overload
// picture.
bool weapon_panel_input(u8 mfd, i32 x, i32 y, u16 action)
{
    WeaponSlot* s = current_weapon_slot();
    if (!s)
        return false;
    const bool left = (action & UI_MOUSE_PRESS(0)) != 0, right = (action & UI_MOUSE_PRESS(1)) != 0;
    if (s->subclass <= 2)
    {
        // Only the band under the picture reacts, where the rounds and the
        // ammunition icons are drawn (from y = H - 24 down): a click on an
        // icon loads it, a click on the gun's picture does nothing.
        if (y < H() - 24 || !(left || right))
            return false;
        if (s->ammo_or_heat)
        {
            if (right)
            {
                unload_weapon_ammo();
                // Makes the next draw repaint the rounds strip, whatever count it drew last.
                Data()[2] = 0xFF;
                mfd_set_slot_function(MFD_FUNC_WEAPON, 0, true, 2, true);
                mfd_set_slot_function(1, 1, true, 2, true);
            }
            else if (s_show_message) // the left button only says how to unload
                s_show_message(RES_REF(0x86B, 30));
            return true;
        }
        u8 types[3];
        i32 sub = 0;
        const i32 n = weapon_ammo_types(s->subclass, s->type, types, &sub);
        // The column is only a candidate: it must match a type this weapon takes, and the load
        // must succeed, before any panel changes.
        const i32 t = x / kColumn;
        for (i32 i = 0; i < n; ++i)
            if (types[i] == t && load_weapon_ammo((u8)t))
            {
                // Loading ends the detour to the weapon panel: MFDs whose saved slot is 0 get
                // their function back, but only if mfd_show_weapon did the saving. The mark is
                // cleared after the loop so that both MFDs are served.
                for (u8 m = 0; m < NUM_MFDS; ++m)
                    if (player_state.mfd_saved_slot[m] == 0 && s_saved_mark)
                        mfd_restore_saved_function(m);
                s_saved_mark = false;
                mfd_set_slot_function(MFD_FUNC_WEAPON, 0, true, 2, true);
                mfd_set_slot_function(1, 1, true, 2, true);
                return true;
            }
        // A click in the band is used up even when no icon was hit or the load failed.
        return true;
    }
    if (s->subclass < 4 || !left)
        return false;
    const bool beam = s->subclass == 4;
    if (y >= 52 && y < 56 && x >= WEAPON_SLIDER_LEFT && x < WEAPON_SLIDER_RIGHT)
    {
        // The press sets the power at once and also starts a drag, which weapon_slider_drag
        // continues on later motion events.
        weapon_slider_dragging[mfd & 1] = 1;
        // Power and overload share one byte, so the flag is taken out first and merged back with
        // the new power.
        const u8 over = s->setting_or_ammo_type & ENERGY_OVERLOAD;
        s->setting_or_ammo_type = (u8)(over | weapon_power_from_slider(x - WEAPON_SLIDER_LEFT, beam));
        mfd_set_slot_function(MFD_FUNC_WEAPON, 0, true, 2, true);
        return true;
    }
    // Only a beam weapon with heat below 30 can switch overload, and at 30 or more it can be
    // turned neither on nor off.
    if (beam && s->ammo_or_heat < 30 && y >= 30 && y < 46 && x < 24)
    {
        s->setting_or_ammo_type ^= ENERGY_OVERLOAD;
        mfd_refresh_both();
        return true;
    }
    return false;
}

// One drag flag per MFD, set by a press on the slider and cleared on release, or when the current
// weapon is gone or no longer an energy weapon.
u8 weapon_slider_dragging[NUM_MFDS];

bool weapon_slider_drag(u8 mfd, i32 x, bool held)
{
    u8& dragging = weapon_slider_dragging[mfd & 1];
    WeaponSlot* s = current_weapon_slot();
    if (!dragging || !s || s->subclass < 4)
    {
        dragging = 0;
        return false;
    }
    // The release only ends the drag; the power stays as the last press or held motion left it.
    if (!held)
    {
        dragging = 0;
        return true;
    }
    // The pointer moves along the slider, held inside its ends.
    const i32 at = x < WEAPON_SLIDER_LEFT + 1    ? WEAPON_SLIDER_LEFT + 1
                   : x > WEAPON_SLIDER_RIGHT - 2 ? WEAPON_SLIDER_RIGHT - 2
                                                 : x;
    const u8 over = s->setting_or_ammo_type & ENERGY_OVERLOAD;
    const u8 setting = (u8)(over | weapon_power_from_slider(at - WEAPON_SLIDER_LEFT, s->subclass == 4));
    // Motion within the same power step changes nothing, so the slot is refreshed only when the
    // byte differs.
    if (setting != s->setting_or_ammo_type)
    {
        s->setting_or_ammo_type = setting;
        mfd_set_slot_function(MFD_FUNC_WEAPON, 0, true, 2, true);
    }
    return true;
}

bool weapon_panel_handler(MfdRecord* mfd, UiEvent* event)
{
    // A button event with the left button up during a drag is its release and must reach
    // weapon_slider_drag; passed on as a click, it would leave the flag set until the next motion.
    // Motion without a drag returns false there.
    if (event->type == UI_EVENT_MOUSE_MOTION ||
        (event->type == UI_EVENT_MOUSE_BUTTON && weapon_slider_dragging[mfd->id & 1] &&
         !(event->mouse.buttons & 1)))
        return weapon_slider_drag(mfd->id, event->x - mfd->screen[0], (event->mouse.buttons & 1) != 0);
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    return weapon_panel_input(mfd->id, event->x - mfd->screen[0], event->y - mfd->screen[1],
                              event->mouse.action);
}

void mfd_show_weapon()
{
    const u8 m = mfd_pick_for_function(MFD_FUNC_WEAPON, 0);
    if (m >= NUM_MFDS)
        return;
    // Slot 0 is the weapon slot itself; saving it would make the later restore lead back to this
    // panel.
    if (player_state.mfd_current_slot[m] != 0)
    {
        mfd_save_current_function(m);
        s_saved_mark = true;
    }
    if (level_map.cyberspace)
        return;
    // In the full-screen view the MFD is not switched over from another slot; only one already on
    // slot 0 is refreshed.
    if (!fullscreen_view || player_state.mfd_current_slot[m] == 0)
        mfd_change_slot(m, 0);
}

// show_message may be null, in which case a left click on a loaded gun shows nothing. The panel
// registers no gadgets, hence the null free function.
void weapon_panel_install(u32 (*show_message)(u32 ref))
{
    s_show_message = show_message;
    mfd_install_function(MFD_FUNC_WEAPON, &weapon_panel_expose, &weapon_panel_handler, &weapon_panel_init,
                         nullptr);
}

// Turns a pixel offset into a power from 10 up, at about 1.45 units a pixel, or half that for a
// beam: dx 10 gives 14 + 10 = 24, or 7 + 10 = 17 for a beam.
i32 weapon_power_from_slider(i32 dx, bool beam)
{
    if (dx < 0)
        dx = 0;
    if (dx > WEAPON_SLIDER_RIGHT - WEAPON_SLIDER_LEFT - 1)
        dx = WEAPON_SLIDER_RIGHT - WEAPON_SLIDER_LEFT - 1;
    i32 v = (i32)(((i64)dx * 94979) >> 16);
    if (beam)
        v /= 2;
    return v + 10;
}

// Reverses weapon_power_from_slider at about 0.69 pixels a unit. The added 1 makes up for
// truncation there: 24, or 17 for a beam, gives 15 * 45219 >> 16 = 10 pixels, the original offset.
i32 weapon_power_fill(i32 setting, bool beam)
{
    const i32 s = setting < 10 ? 1 : setting - 10;
    return (i32)(((i64)(s * (beam ? 2 : 1) + 1) * 45219) >> 16);
}

// Heights in pixels, growing faster towards the hot end; an index outside the thirteen lines gives
// 0.
i32 weapon_heat_line_height(i32 i)
{
    static const u8 kHeights[13] = {1, 2, 2, 3, 3, 4, 5, 6, 7, 9, 11, 13, 16};
    return i >= 0 && i < 13 ? kHeights[i] : 0;
}

u8 weapon_heat_line_colour(i32 i)
{
    return i < 5 ? 88 : i < 10 ? 64 : 53;
}
