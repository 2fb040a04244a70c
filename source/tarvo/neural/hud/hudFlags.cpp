/*
 * Keeps a table of status rows switched by bits in the player's hud_flags and paints the active
 * ones as text on the overlay canvas. Setting or clearing a flag changes just the bits and the
 * expiry times; the drawing pass later takes a text slot for a row, fills it, and gives it back
 * once the row's bits are off. hud_draw_overlay_text runs the frame: it clears the canvas, works
 * out the free area, then draws the heading strip, the status rows and the optional extras. These
 * share one HudLineState, whose y moves down as lines are stacked, so their order decides the
 * layout.
 */
#include "source/tarvo/neural/hud/hudFlags.h"

#include <cstdio>
#include <cstring>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/render/viewOverlay.h"
#include "source/tarvo/utils/hudState.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/uiScale.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/objects/levelMapState.h"

HudStatusRow hud_status_rows[HUD_STATUS_ROWS];
// An empty first character marks a slot as free, so a slot in use must hold at least one
// character.
char hud_text_slots[HUD_TEXT_SLOTS][HUD_TEXT_SIZE];
// Indexed by colour scheme, then by a row's colour number; the values are palette indices.
const u8 hud_colour_table[3][5] = {{2, 51, 88, 65, 7}, {56, 88, 65, 2, 7}, {88, 65, 2, 51, 7}};
u8 hud_colour_scheme = 0;
i32 hud_gravity_value = 0;
u32 hud_cyber_deadline = 0;
void (*hud_overlay_extras)(HudLineState* state) = nullptr;

namespace
{
constexpr u32 R(u16 id, u16 index)
{
    return ((u32)id << 16) | index;
}
// The fields follow HudStatusRow: text, colour, mask, kind, x, y, slot, expiry. Table order is
// also drawing order, so it decides how stacked rows follow one another and which rows get slots
// first when these run short.
const HudStatusRow kRows[HUD_STATUS_ROWS] = {
    {R(0x86F, 22), 0, 0x1000000, 6, 0, 0, 0, 0}, {R(0x86C, 0), 0, 0x800000, 5, -1, 0, 0, 0},
    {R(0x86F, 0), 0, 0x40, 0, 0, 0, 0, 0},       {R(0x86F, 3), 0, 0x1, 0, 0, 0, 0, 0},
    {R(0x86F, 4), 0, 0x2, 0, 0, 0, 0, 0},        {R(0x86C, 0), 0, 0x100, 1, 10, 90, 0, 0},
    {R(0x86F, 6), 1, 0x8, 0, 0, 0, 0, 0},        {R(0x86F, 7), 0, 0x80, 2, 10, 80, 0, 0},
    {R(0x86F, 8), 0, 0x800, 3, 0, 0, 0, 0},      {R(0x86F, 11), 0, 0x1000, 0, 0, 0, 0, 0},
    {R(0x86F, 10), 0, 0x2000, 0, 0, 0, 0, 0},    {R(0x86F, 12), 0, 0x4000, 0, 0, 0, 0, 0},
    {R(0x86F, 13), 0, 0x8000, 4, 10, 90, 0, 0},  {R(0x86F, 15), 4, 0x10000, 0, 0, 0, 0, 0},
    {R(0x86F, 16), 1, 0x100000, 19, 0, 0, 0, 0}, {R(0x86F, 17), 1, 0x200000, 23, 0, 0, 0, 0},
    {R(0x86C, 0), 1, 0x4000000, 8, 0, 0, 0, 0},  {R(0x86F, 19), 1, 0x400000, 0, 0, 0, 0, 0},
    {R(0x86F, 20), 0, 0x2000000, 7, 0, 0, 0, 0},
};

PlayerRecord& P()
{
    return player_state;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

// Appends to the row's buffer, never past its 192 characters.
void Append(char* buffer, const char* text)
{
    const size_t used = std::strlen(buffer);
    if (used >= HUD_TEXT_SIZE - 1)
        return;
    // strncat adds a terminator beyond the count it is given, hence the one byte held back. Text
    // that does not fit is cut off.
    std::strncat(buffer, text, HUD_TEXT_SIZE - 1 - used);
}

void AppendNumber(char* buffer, i32 value)
{
    char n[16];
    std::snprintf(n, sizeof n, "%d", value);
    Append(buffer, n);
}

void AppendString(char* buffer, u16 id, u16 index)
{
    char s[HUD_TEXT_SIZE];
    get_string_by_ref(R(id, index), s, sizeof s);
    Append(buffer, s);
}

i32 InverseX(i32 v)
{
    // Takes canvas pixels back to classic units with a 16.16 factor.
    return (i32)(((i64)v * ui_factor(UI_SCALE_INV_X)) >> 16);
}
i32 InverseY(i32 v)
{
    return (i32)(((i64)v * ui_factor(UI_SCALE_INV_Y)) >> 16);
}

// Fills the rows during static initialisation; without it their masks would be 0 and no flag could
// show a line.
struct RowsInit
{
    RowsInit() { hud_status_reset(); }
} s_rows_init;
} // namespace

void hud_status_reset()
{
    std::memcpy(hud_status_rows, kRows, sizeof kRows);
    std::memset(hud_text_slots, 0, sizeof hud_text_slots);
}

u32 hud_set_flag(u32 mask, u32 duration)
{
    // Bits that belong to no row, such as HUD_FLAG_HEADING, are set as well, but have no expiry
    // and stay until cleared.
    P().hud_flags |= mask;
    for (HudStatusRow& r : hud_status_rows)
        if (r.mask & mask)
            r.expiry = P().game_time + duration;
    return 0;
}

u32 hud_clear_flag(u32 mask)
{
    P().hud_flags &= ~mask;
    // Expiry 0 means untimed, so a later pass does not take an old deadline for a live one.
    for (HudStatusRow& r : hud_status_rows)
        if (r.mask & mask)
            r.expiry = 0;
    return 0;
}

void hud_clear_timed_flags()
{
    for (HudStatusRow& r : hud_status_rows)
        if (r.expiry != 0)
            hud_clear_flag(r.mask);
}

void hud_mark_breaks(char* text)
{
    auto space = [](u8 c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    for (char* p = text; *p; ++p)
    {
        // Each newline becomes a break, and so does a white space followed by another, while the
        // last one of a run stays: two spaces become a break and a space. The tests below 0x80
        // keep accented bytes out. Running it again on marked text changes nothing, which matters
        // for texts kept between frames.
        const u8 c = (u8)*p, n = (u8)p[1];
        if (c == '\n' || (c < 0x80 && n < 0x80 && space(c) && space(n)))
            *p = 2;
    }
}

void hud_status_line_format(HudStatusRow* row, char* buffer)
{
    PlayerRecord& p = P();
    char format[HUD_TEXT_SIZE];
    switch (row->kind)
    {
        case 1:
        {
            // A level number out of range falls back to level 0, so the arrays are not read past
            // their end.
            const u8 level = p.level < NUM_LEVELS ? p.level : 0;
            const i32 initial = p.level_initial_security[level];
            // A level without security (initial value 0 or less) reads 0 %.
            const i32 percent = initial > 0 ? p.quest_vars[QV_LEVEL_SECURITY + level] * 100 / initial : 0;
            // Writes from the start of the buffer instead of appending, which is why the caller
            // empties it first for this kind.
            ui_format_value(buffer, HUD_TEXT_SIZE, get_string_by_ref(R(0x86F, 5), format, sizeof format),
                            percent);
            break;
        }
        case 2:
            // The number shown stops at 95, whatever the shield absorbs.
            AppendNumber(buffer, p.shield_absorb > 95 ? 95 : p.shield_absorb);
            Append(buffer, " %");
            break;
        case 3:
            AppendNumber(buffer, hud_gravity_value * 25);
            AppendString(buffer, 0x86F, 9);
            break;
        case 4:
            // The comparison comes before the subtraction because the times are unsigned: a passed
            // deadline would wrap to a huge number. At 280 units a second, 2800 units left read as
            // ten seconds.
            if (hud_cyber_deadline > p.game_time)
            {
                char t[16];
                format_time_hms((hud_cyber_deadline - p.game_time) / 280, t, sizeof t);
                Append(buffer, t);
            }
            else
            {
                AppendString(buffer, 0x86F, 14);
                // Changes this line alone, since the drawing loop sets the colour again for the
                // next row.
                if (gfx_cur_canvas)
                    gfx_cur_canvas->colour = 7;
            }
            break;
        case 5:
            Append(buffer, last_message);
            break;
        case 6:
        {
            char t[16];
            // Counts down from 7056000 / 280 = 25200 seconds, or seven hours, and stays at zero
            // afterwards.
            format_time_hms(p.game_time < 7056000 ? (7056000 - p.game_time) / 280 : 0, t, sizeof t);
            Append(buffer, t);
            break;
        }
        case 7:
            // The wares' drain and what the suit spends on absorbing hazards.
            AppendNumber(buffer, p.energy_drain + absorption_display);
            AppendString(buffer, 0x86F, 21);
            break;
        case 8:
        {
            // The formatter writes at the address it is given, so it starts at the terminator and
            // gets just the room that is left.
            const size_t used = std::strlen(buffer);
            ui_format_value(buffer + used, HUD_TEXT_SIZE - used,
                            get_string_by_ref(R(0x86F, 32), format, sizeof format), (u16)absorbed_shown);
            break;
        }
        case 19:
        case 23:
            // Damage-over-time bytes by type bit: type 4 is byte 2, type 8 byte 3.
            AppendNumber(buffer, p.damage_over_time[row->kind == 19 ? 2 : 3] / 2);
            AppendString(buffer, 0x86F, 18);
            break;
        default:
            break;
    }
}

void hud_status_lines_draw(HudLineState* state)
{
    PlayerRecord& p = P();
    GfxCanvas* c = gfx_cur_canvas;
    for (HudStatusRow& r : hud_status_rows)
    {
        if (!(r.mask & p.hud_flags))
        {
            // Emptying the text frees the slot for other rows.
            if (r.slot)
            {
                hud_text_slots[r.slot - 1][0] = 0;
                r.slot = 0;
            }
            continue;
        }
        if (r.expiry != 0 && r.expiry < p.game_time)
        {
            // The line vanishes at once, but its slot is released on the next draw, when the mask
            // test above fails.
            hud_clear_flag(r.mask);
            continue;
        }
        c->colour = hud_colour_table[hud_colour_scheme % 3][r.colour % 5];
        // Rows of kind 0 have fixed text, built once when they take a slot. Other kinds carry a
        // value and are rebuilt on each draw.
        if (!r.slot || r.kind != 0)
        {
            if (r.text == 0)
            {
                // A row without text is switched off until hud_status_reset restores the table.
                r.mask = 0;
                continue;
            }
            if (!r.slot)
            {
                // Slots are stored as index plus one, so that 0 can mean none. With the six slots
                // taken, a further row is skipped and tries again on the next draw.
                for (u8 s = 0; s < HUD_TEXT_SLOTS && !r.slot; ++s)
                    if (hud_text_slots[s][0] == 0)
                        r.slot = (u8)(s + 1);
                if (!r.slot)
                    continue;
            }
            char* buf = hud_text_slots[r.slot - 1];
            get_string_by_ref(r.text, buf, HUD_TEXT_SIZE);
            if (r.kind == 1)
                buf[0] = 0;
            hud_status_line_format(&r, buf);
            if (buf[0] == 0)
                buf[0] = ' '; // keeps the slot taken while the row shows
        }
        char* buf = hud_text_slots[r.slot - 1];
        hud_mark_breaks(buf);
        i32 x = r.x, y = r.y;
        if (x == 0)
            x = state->left;
        else if (x == -1)
        {
            i32 w = 0, h = 0;
            if (c->font)
                font_string_size(c->font, buf, &w, &h);
            // The canvas width is in pixels and the text width in classic units, so the first is
            // converted before centring.
            x = (InverseX(c->bm.w) - w) / 2;
        }
        if (y == 0)
        {
            y = state->y;
            // Just stacked rows move the shared y; rows with a fixed y leave it alone and sit 40
            // units lower in full screen.
            state->y += 7;
        }
        else if (fullscreen_view)
            y += 40;
        ui_draw_string_outlined(buf, x, y, 1);
    }
}

void hud_draw_heading_strip(HudLineState* state)
{
    GfxCanvas* c = gfx_cur_canvas;
    c->colour = hud_colour_table[hud_colour_scheme % 3][2];
    const u16 player = P().player_obj;
    const i32 heading = player < NUM_OBJECTS ? objs[player].loc.heading : 0;
    const i32 W = state->width > 0 ? state->width : 1;
    i32 label_h = 0;
    char label[HUD_TEXT_SIZE];
    if (c->font)
    {
        i32 w = 0;
        font_string_size(c->font, get_string_by_ref(R(0x87E, 40), label, sizeof label), &w, &label_h);
    }
    for (i32 h = 0; h < 256; h += 8)
    {
        // The circle has 256 units and the strip shows 56 of them, with the heading in the middle:
        // h equal to heading gives 28 * W / 56 = W / 2. The mask handles the wrap past north:
        // heading 0 and h 232 give 260 & 0xFF = 4, near the left edge.
        const i32 p = ((h - heading + 28) & 0xFF) * W / 56;
        if (p >= W)
            continue;
        const i32 x = state->left + InverseX(p);
        // Eight names, one per 32 units, taken from strings 40 to 47.
        if (h % 32 == 0)
        {
            get_string_by_ref(R(0x87E, (u16)(40 + h / 32)), label, sizeof label);
            i32 w = 0, lh = 0;
            if (c->font)
                font_string_size(c->font, label, &w, &lh);
            ui_draw_string_outlined(label, x - w / 2, state->y, 1);
        }
        else if (P().hardware_version[1] > 1)
        {
            // The marks between names need hardware version 2 or higher; those at multiples of 16
            // are twice as long as the others.
            const i32 t = h % 16 == 0 ? 4 : 2;
            const i32 mid = state->y + label_h / 2;
            ui_draw_vline(x, mid - t / 2, mid + t / 2);
        }
    }
    // Moves the status rows below the strip, so it has to be drawn before them.
    state->y += 7;
}

void hud_draw_overlay_text()
{
    if (!hud_overlay_canvas.bm.bits)
        return;
    canvas_push(&hud_overlay_canvas);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    if (res_desc_table[603].data)
        hud_overlay_canvas.font = (GfxFont*)res_desc_table[603].data;
    HudLineState st = {7, 10, hud_overlay_canvas.bm.w, hud_overlay_canvas.bm.h};
    // The window size is a divisor below, so a size of zero or less becomes 1.
    const i32 win_w = vdUICoords::WindowWidth() > 0 ? vdUICoords::WindowWidth() : 1;
    const i32 win_h = vdUICoords::WindowHeight() > 0 ? vdUICoords::WindowHeight() : 1;
    if (fullscreen_view)
    {
        vdUIRect r;
        if (fullscreen_show_vitals)
        {
            vdUICoords::GetElementRect(18, r);
            // The element's bottom edge goes from window to overlay pixels and then to classic
            // units, as y is kept in those.
            st.y = InverseY(r.y1 * hud_overlay_canvas.bm.h / win_h) + 7;
        }
        if (fullscreen_show_side_icons)
        {
            vdUIRect left, right;
            vdUICoords::GetElementRect(14, left);
            vdUICoords::GetElementRect(15, right);
            const i32 l = left.x1 * hud_overlay_canvas.bm.w / win_w;
            st.left = 10 + InverseX(l);
            // The room between the two icon columns stays in overlay pixels, while left is in
            // classic units.
            st.width = right.x0 * hud_overlay_canvas.bm.w / win_w - l;
        }
        vdUIRect msg;
        vdUICoords::GetElementRect(8, msg);
        st.bottom = msg.y0 * hud_overlay_canvas.bm.h / win_h - 2;
    }
    if (!InCyberspace() && (P().hud_flags & HUD_FLAG_HEADING))
        hud_draw_heading_strip(&st);
    hud_status_lines_draw(&st);
    if (hud_overlay_extras)
        hud_overlay_extras(&st);
    canvas_pop();
    if (vd::cSlices)
    {
        vd::cSlices->MarkDirty(28);
        vd::cSlices->Show(30);
    }
}
