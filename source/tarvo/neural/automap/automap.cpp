// The full-screen automap: set-up, drawing, input and map notes.
#include "source/tarvo/neural/automap/automap.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sndcall.h"
#include "source/tarvo/utils/korres.h"
#include "source/tarvo/utils/uiDraw.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/framework/actions.h"

// Shared by the input, editing and drawing functions here. Clicks, keys and polled actions change
// this state and the view record, and set bits in redraw; amap_draw later repaints and clears
// them. While a note is edited, editing holds its object id and note_base the offset of its text;
// otherwise they are 0 and -1. The mode runs from automap_loop_enter, which resets the state,
// through ticks and draws to automap_loop_exit, which finishes an open edit.
AmapState amap_state;
GfxCanvas amap_canvas;
UiRegion amap_root_region;

namespace
{
const u32 kTexts = 0x87E;
const u16 kFont = 605;
// Typing stops at this length, so a typed note and its end fit the 41-byte buffer in
// amap_draw_note_line.
const i32 kNoteMax = 39;

// Parts of amap_canvas, cut out by Layout; they must be laid out again whenever that canvas
// changes.
GfxCanvas s_map, s_panel;
// The canvas that was current before the automap took over.
GfxCanvas* s_saved_canvas;
UiFocusContext s_focus;
bool s_regions;

const char* const kActionNames[AMAP_ACTIONS] = {
    "amap_scrollup", "amap_scrolldown", "amap_scrollleft", "amap_scrollright", "amap_critter",
    "amap_secure",   "amap_recenter",   "amap_fullmsg",    "amap_scan",        "amap_zoomin",
    "amap_zoomout",  "amap_erase",      "amap_quit"};

// An action whose name is not registered, or whose id lies beyond the state array, reads as not
// pressed.
bool ReadAction(i32 action)
{
    const i32 id = zulActions::FindAction(kActionNames[action]);
    if (id < 0)
        return false;
    zulArray<actionState>& states = zulActions::GetStates(0);
    return id < (i32)states.Length() && states[id].value != 0;
}

// Layer per button; the high bit marks a button a plain press switches on.
const u16 kLayers[AMAP_BUTTONS] = {0, 0, 0x8080, 0x200, 0x100, 0x06, 0x800, 0};
// Indexed by a button's two state bits: 0 off, 1 on, 2 off and pressed, 3 on and pressed.
const u8 kStateColour[4] = {96, 92, 89, 90};

AmapState& S()
{
    return amap_state;
}

amap_view* View()
{
    return amap_view_record(AMAP_FULLSCREEN_VIEW);
}

GfxFont* Font()
{
    return ui_font_if_loaded(kFont);
}

// Draws on the current canvas, and draws nothing when the font is not loaded or the text is null.
void Text(const char* text, i32 x, i32 y, i32 colour)
{
    GfxFont* f = Font();
    if (!f || !text)
        return;
    gfx_cur_canvas->colour = colour;
    GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(f, text, x, y);
}

void TextItem(i32 item, i32 x, i32 y, i32 colour)
{
    char t[128];
    Text(get_string_by_ref(RES_REF(kTexts, item), t, sizeof t), x, y, colour);
}

// A frame with both corners inside it.
void Frame(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    gfx_cur_canvas->colour = colour;
    GFX_ENTRY(CANVAS_OP_BOX_CLIPPED, GfxRectFn)(x0, y0, x1 + 1, y1 + 1);
}

void SetButton(i32 b, i32 op)
{
    amap_button_state(b, op);
}

// Marks the button as held down and notes the same bit in release_bits, so that Release knows what
// to clear. For button 3 the bit is 2 << 6 = 0x80. The on bit beside it is untouched.
void Press(i32 b)
{
    S().buttons |= (u16)(AMAP_BUTTON_PRESSED << (2 * b));
    S().release_bits |= (u16)(AMAP_BUTTON_PRESSED << (2 * b));
}

// Clears the pressed marks gathered since the last release, whichever key or mouse button was let
// go.
void Release()
{
    S().buttons &= (u16)~S().release_bits;
    if (S().release_bits)
        S().redraw |= AMAP_REDRAW_BUTTONS;
    S().release_bits = 0;
}

// Only requests the return to the previous loop; the current call carries on after it, so callers
// return by themselves.
void EndMode()
{
    loop_requested = loop_previous;
    game_request_flags |= LOOP_CHANGE_PENDING;
}

// Every note object's text offset beyond `from` moves down by `by`.
void ShiftOffsets(i32 from, i32 by)
{
    for (ObjID id = 1; id < NUM_OBJECTS; id++)
    {
        // The comparison is strict: after 6 bytes are cut out at offset 10, a note at 16 moves to
        // 10, while one at 10 keeps its offset.
        const i32 at = amap_note_offset(id);
        if (at != AMAP_NO_TEXT && at > from && at < AMAP_STRING_SIZE)
            amap_set_note_offset(id, at - by);
    }
}

// Length of the text being edited, 0 when there is none. The count stops at the buffer's end even
// if no terminator is found.
i32 NoteLength()
{
    return S().note_base < 0 ? 0
                             : (i32)strnlen(amap_str_reref(S().note_base), AMAP_STRING_SIZE - S().note_base);
}

// The canvas and its parts laid out for a canvas of w x h pixels.
void Layout(i32 w, i32 h)
{
    AmapState& s = S();
    s.w = w;
    s.h = h;
    // Height of one button row. A canvas 480 high gives 449 * 3 / 32 = 42; amap_draw_buttons and
    // amap_click both build on it, so what is drawn and what is hit stay together.
    s.bh = (h - 31) * 3 / 32;
    if (amap_canvas.bm.bits)
    {
        // At 640 x 480 the map gets 539 x 449 pixels at (4, 15) and the panel 84 x 449 at (547,
        // 15). The click limits in amap_click repeat these margins.
        canvas_init_sub(&amap_canvas.bm, &s_map, 4, 15, w - 101, h - 31);
        canvas_init_sub(&amap_canvas.bm, &s_panel, w - 93, 15, 84, h - 31);
    }
    amap_view* v = View();
    // The view gets its size even when there is no canvas yet.
    amap_width(v) = (i16)(w - 101);
    amap_height(v) = (i16)(h - 31);
}

// The canvas follows the window: made (create) or made again at the size
// amap_canvas_size gives for it, and the slice stretches it over the whole
// window. True when it was made.
bool FitCanvas(bool create)
{
    i32 w, h;
    amap_canvas_size(vdUICoords::WindowWidth(), vdUICoords::WindowHeight(), &w, &h);
    // Without create, a canvas that was never made is left alone; only game_screen_create_regions
    // makes the first one.
    if (!vd::cSlices || (!create && !amap_canvas.bm.bits))
        return false;
    vd::cSlices->SetAxisUnits(32, 0, 3, 0);
    if (amap_canvas.bm.bits && amap_canvas.bm.w == w && amap_canvas.bm.h == h)
        return false;
    // The font and the current-canvas status are noted before the canvas is made again and put
    // back afterwards, so a resize in mid-use does not lose them.
    GfxFont* const font = amap_canvas.font;
    const bool current = gfx_cur_canvas == &amap_canvas;
    vd::cSlices->CreateCanvas(&amap_canvas, 30, w, w, h);
    amap_canvas.font = font;
    if (current)
        canvas_select(&amap_canvas);
    return true;
}

// Changes the follow layer and button 2 together; they always hold opposite states here.
void Follow(bool on)
{
    amap_view* v = View();
    if (on)
        amap_layers(v) |= AMAP_FOLLOW;
    else
        amap_layers(v) &= (u16)~AMAP_FOLLOW;
    // Button 2's on state means that a press would recentre.
    SetButton(2, on ? 0 : 1);
}
} // namespace

bool (*amap_read_action)(i32 action) = &ReadAction;

void amap_canvas_size(i32 window_w, i32 window_h, i32* w, i32* h)
{
    *w = 640;
    *h = 480;
    if (window_w <= 0 || window_h <= 0)
        return;
    // The window's shape at the whole multiple of its pixels nearest to the
    // menu page's scale (the window's height over 480, or its width over 640
    // when narrower than 4 : 3): the classic font and the map's lines stay
    // sharp and read as large as the menus', and the map takes the room a
    // wide window has. A window smaller than 640 x 480 shrinks a canvas of
    // 480 rows (or 640 columns) to fit.
    const bool wide = (i64)window_w * 480 >= (i64)window_h * 640;
    // Rounds the scale to the nearest whole number. A 1920 x 1080 window gives k = 2640 / 960 = 2
    // and a canvas of 960 x 540; 2560 x 1440 gives k = 3 and 853 x 480.
    const i32 k = wide ? (2 * window_h + 480) / 960 : (2 * window_w + 640) / 1280;
    // k is 0 only below 240 rows for a wide window, or below 320 columns for a narrow one. A 400 x
    // 200 window then takes the next branch and gets a canvas of 960 x 480.
    if (k >= 1)
    {
        *w = (window_w + k / 2) / k;
        *h = (window_h + k / 2) / k;
    }
    else if (wide)
        *w = (i32)(((i64)window_w * 480 + window_h / 2) / window_h);
    else
        *h = (i32)(((i64)window_h * 640 + window_w / 2) / window_w);
}

// Sets, clears or toggles (op -1) a button's on bit and returns both its state bits; the pressed
// bit is kept. A button out of range gives 0 and changes nothing.
i32 amap_button_state(i32 button, i32 op)
{
    if (button < 0 || button >= AMAP_BUTTONS)
        return 0;
    const i32 shift = 2 * button;
    u16& b = S().buttons;
    const i32 on = (b >> shift) & AMAP_BUTTON_ON;
    // Must come before op is read as a setting, since any other non-zero op but -1 means on.
    if (op == AMAP_QUERY)
        return (b >> shift) & 3;
    const i32 next = op == -1 ? !on : op ? 1 : 0;
    b = (u16)((b & ~(AMAP_BUTTON_ON << shift)) | (next << shift));
    S().redraw |= AMAP_REDRAW_BUTTONS;
    return (b >> shift) & 3;
}

// Direction 0 zooms in and 1 zooms out, the same numbers as their buttons. The zoom stays within 1
// to 5; at the limit nothing changes and the result is false.
bool amap_zoom(i32 direction)
{
    amap_view* v = View();
    const i32 z = v->zoom;
    if (direction == 0 ? z >= 5 : z <= 1)
        return false;
    v->zoom = (u8)(direction == 0 ? z + 1 : z - 1);
    // A button goes off when its direction has no step left: button 0 at zoom 5, button 1 at zoom
    // 1.
    if (v->zoom == 5)
    {
        SetButton(0, 0);
        Press(0);
    }
    if (v->zoom == 1)
    {
        SetButton(1, 0);
        Press(1);
    }
    // Leaving a limit turns the opposite button on again: zooming out from 5 to 4 re-enables
    // button 0.
    if (direction == 1 && !(amap_button_state(0, AMAP_QUERY) & AMAP_BUTTON_ON))
        SetButton(0, 1);
    if (direction == 0 && !(amap_button_state(1, AMAP_QUERY) & AMAP_BUTTON_ON))
        SetButton(1, 1);
    Press(direction);
    S().redraw |= AMAP_REDRAW_BUTTONS | AMAP_REDRAW_MAP;
    return true;
}

void amap_toggle_layer(i32 button, i32 op)
{
    if (button < 0 || button >= AMAP_BUTTONS || !kLayers[button])
        return;
    amap_view* v = View();
    u16 bits = kLayers[button];
    // For a button with the high bit, op names the button's state, which is the opposite of the
    // layer's. It is swapped here for the layer and swapped back for SetButton below; -1 needs no
    // swap, as it is resolved from the layer.
    if (bits & 0x8000)
        op = op == 0 ? 1 : op == 1 ? 0 : op;
    // Layers the view does not allow drop out, and if none is left the button does not change
    // either.
    bits &= amap_allowed(v);
    bits &= 0x7FFF;
    if (!bits)
        return;
    // Button 5 stands for two layers (0x06): if either is on, a toggle turns both off.
    if (op == -1)
        op = (amap_layers(v) & bits) ? 0 : 1;
    if (op)
        amap_layers(v) |= bits;
    else
        amap_layers(v) &= (u16)~bits;
    SetButton(button, kLayers[button] & 0x8000 ? !op : op);
    S().redraw |= AMAP_REDRAW_MAP;
}

void amap_setup()
{
    const i32 level = player_state.hardware_version[6];
    FitCanvas(false);
    if (amap_canvas.bm.bits)
        canvas_select(&amap_canvas);
    amap_view_init(level, AMAP_FULLSCREEN_VIEW);
    amap_view* v = View();
    v->zoom = 3;
    // The full-screen map takes over the layers shown in either MFD view; if both are empty, those
    // set by amap_view_init stay.
    const u16 mfd_layers = (u16)(amap_layers(amap_view_record(0)) | amap_layers(amap_view_record(1)));
    if (mfd_layers)
        amap_layers(v) = mfd_layers;
    AmapState& s = S();
    if (amap_canvas.bm.bits)
    {
        // The automap's font must be there: a missing one is a fatal error.
        amap_canvas.font = (GfxFont*)ResGetPtr(kFont);
        Layout(amap_canvas.bm.w, amap_canvas.bm.h);
    }
    else
    {
        i32 w, h;
        amap_canvas_size(vdUICoords::WindowWidth(), vdUICoords::WindowHeight(), &w, &h);
        Layout(w, h);
    }
    // Binary 0101 turns on buttons 0 and 1: at zoom 3 there is room to zoom both ways.
    s.buttons = 5;
    for (i32 b = 0; b <= 6; b++)
        if (kLayers[b] && (amap_layers(v) & kLayers[b] & 0x7FFF))
            SetButton(b, b == 2 ? 0 : 1);
    if (!(amap_layers(v) & AMAP_FOLLOW))
        SetButton(2, 1);
    s.release_bits = 0;
    // Keeps the on bits and drops the pressed bits of all eight buttons.
    s.buttons &= 0x5555;
    s.redraw = 0xFFF;
    s.note_base = -1;
    s.editing = 0;
    s.key_dir = s.mouse_dir = 0;
    s.scroll_rem = 0;
    s.last_scroll = player_state.game_time;
    s.quit_request = 0;
    // With nothing recorded as held, a key already down when the map opens counts as a new press
    // on the first tick.
    std::memset(s.held, 0, sizeof s.held);
}

void amap_draw_title()
{
    const AmapState& s = S();
    Frame(89, 0, 0, s.w - 1, s.h - 1);
    Frame(89, 3, 14, s.w - 96, s.h - 15);
    TextItem(13, 4, 4, 51);
    char label[64], name[16];
    get_string_by_ref(RES_REF(kTexts, 48), label, sizeof label);
    level_label(player_state.level, name, sizeof name);
    std::string t = std::string(label) + " " + name;
    Text(t.c_str(), s.w - 89, 4, 51);
}

void amap_draw_map()
{
    // Coordinates up to the matching pop are relative to the map area, not to the whole canvas.
    canvas_push(&s_map);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    GfxBitmap bg = res_bitmap_item(RES_REF(1361, 0));
    if (!bg.bits)
        report_critical_error(12297);
    // The automap's coordinates are the canvas's own pixels: the interface
    // scale of the classic 320x200 screens must not move or stretch it.
    const i32 w = bg.w * 2, h = bg.h * 2;
    GFX_ENTRY(CANVAS_OP_SCALE_BITMAP + 2 * bg.type + 1, GfxScaleFn)
    (&bg, (s_map.bm.w - w) / 2, (s_map.bm.h - h) / 2, w, h);
    amap_view_draw(View());
    canvas_pop();
}

void amap_draw_buttons()
{
    const AmapState& s = S();
    canvas_push(&s_panel);
    GFX_ENTRY(CANVAS_OP_CLEAR, GfxValueFn)(0);
    const i32 W = s_panel.bm.w, H = s_panel.bm.h, bh = s.bh;
    for (i32 i = 0; i < 7; i++)
    {
        // Each frame stops 4 pixels short of the next row; amap_click still counts that gap as
        // part of the row above, except below the last one.
        Frame(96, 4, i * bh, W - 1, (i + 1) * bh - 4);
        TextItem(5 + i, 8, i * bh + 14, kStateColour[(s.buttons >> (2 * i)) & 3]);
    }
    // The scroll pad fills what the seven rows above and the quit button below leave over. With a
    // panel height of 449 and bh = 42 it spans 294 to 403, and the quit button starts at 407.
    const i32 x0 = 5, y0 = 7 * bh, x1 = W - 1, y1 = H - bh - 4;
    Frame(96, x0, y0, x1, y1);
    amap_line(96, x0, y0, x1, y1);
    amap_line(96, x0, y1, x1, y0);
    const i32 mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    TextItem(40, mx - 3, y0 + 2, 96);
    TextItem(42, x1 - 8, my - 3, 96);
    TextItem(44, mx - 3, y1 - 8, 96);
    TextItem(46, x0 + 2, my - 3, 96);
    Frame(96, 4, H - bh, W - 1, H);
    // Bits 14 and 15 are the state of button 7, the quit button.
    TextItem(12, 8, H - bh + 16, kStateColour[(s.buttons >> 14) & 3]);
    canvas_pop();
}

void amap_draw_note_line()
{
    const AmapState& s = S();
    amap_fill(0, 4, s.h - 13, s.w - 1, s.h - 1);
    if (!s.note_line)
    {
        TextItem(14, 4, s.h - 13, 55);
        return;
    }
    char text[41];
    if (s.editing)
    {
        std::strncpy(text, amap_str_reref(s.note_base), sizeof text - 1);
        // strncpy writes no terminator when the text fills the buffer, so a longer text is cut
        // here.
        text[sizeof text - 1] = 0;
    }
    else
        amap_note_text(View(), text, sizeof text);
    i32 x = 4;
    if (s.editing)
    {
        // Drawn twice, one pixel apart, to make the prompt look bold.
        Text("> ", 4, s.h - 13, 53);
        Text("> ", 5, s.h - 13, 53);
        if (GfxFont* f = Font())
            x += font_string_width(f, "> ");
    }
    Text(text, x, s.h - 13, s.editing ? 94 : 94);
    if (s.editing)
    {
        if (GfxFont* f = Font())
            x += font_string_width(f, text);
        // The cursor block, placed just after the measured width of the text.
        amap_fill(28, x + 1, s.h - 13, x + 3, s.h - 7);
    }
}

void amap_draw()
{
    AmapState& s = S();
    // A window resized while the map is shown.
    if (FitCanvas(false))
        s.redraw |= AMAP_REDRAW_ALL;
    // Any one redraw bit repaints all four parts; the separate bits only tell that something
    // changed.
    if (s.redraw & AMAP_REDRAW_ALL)
    {
        if (vd::cSlices && amap_canvas.bm.bits)
        {
            vd::cSlices->BindCurrentFrameBuffer(30);
            // The map and panel canvases are cut from amap_canvas.bm, so they are laid out anew
            // after the bind and before any drawing.
            Layout(amap_canvas.bm.w, amap_canvas.bm.h);
        }
        if (amap_canvas.bm.bits)
        {
            canvas_push(&amap_canvas);
            amap_draw_title();
            amap_draw_map();
            amap_draw_buttons();
            amap_draw_note_line();
            canvas_pop();
        }
        s.redraw &= (u16)~AMAP_REDRAW_ALL;
        if (vd::cSlices)
            vd::cSlices->MarkDirty(30);
    }
    // Runs on each call, also when nothing was repainted.
    if (vd::cSlices)
        vd::cSlices->Show(32);
}

void amap_tick()
{
    amap_input();
    music_tick();
    sound_frame_update();
}

void amap_input()
{
    AmapState& s = S();
    // While a note is typed, letter keys must not act as map commands. Scrolling and a pending
    // quit request wait too, until the edit ends.
    if (s.editing)
        return;
    bool now[AMAP_ACTIONS];
    for (i32 a = 0; a < AMAP_ACTIONS; a++)
        now[a] = amap_read_action && amap_read_action(a);
    s.key_dir = 0;
    // Directions are 1 up, 2 right, 3 down, 4 left, but the actions come in the order up, down,
    // left, right. If several are held, the last in that order wins.
    static const u8 kDir[4] = {1, 3, 4, 2};
    for (i32 a = AMAP_ACT_SCROLL_UP; a <= AMAP_ACT_SCROLL_RIGHT; a++)
        if (now[a])
            s.key_dir = kDir[a];
    for (i32 a = AMAP_ACT_CRITTER; a <= AMAP_ACT_ZOOMOUT; a++)
    {
        // These actions fire on a change only, so holding a key toggles its layer or zooms once.
        if (now[a] == (bool)s.held[a])
            continue;
        if (!now[a])
        {
            Release();
            continue;
        }
        switch (a)
        {
            case AMAP_ACT_CRITTER:
                amap_toggle_layer(5, -1), Press(5);
                break;
            case AMAP_ACT_SECURE:
                amap_toggle_layer(4, -1), Press(4);
                break;
            case AMAP_ACT_FULLMSG:
                amap_toggle_layer(3, -1), Press(3);
                break;
            case AMAP_ACT_SCAN:
                amap_toggle_layer(6, -1), Press(6);
                break;
            case AMAP_ACT_RECENTER:
                Follow(true), Press(2), s.redraw |= AMAP_REDRAW_MAP;
                break;
            case AMAP_ACT_ZOOMIN:
                amap_zoom(0);
                break;
            case AMAP_ACT_ZOOMOUT:
                amap_zoom(1);
                break;
        }
    }
    // Must follow the comparison above, which needs the previous tick's values.
    for (i32 a = 0; a < AMAP_ACTIONS; a++)
        s.held[a] = now[a];
    amap_view* v = View();
    // Not edge-triggered like the actions above, but the selection is cleared with the note, so a
    // held key removes one note only.
    if (now[AMAP_ACT_ERASE] && amap_selected(v))
    {
        remove_object((ObjID)amap_selected(v));
        amap_selected(v) = 0;
        s.note_line = 1;
        s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_NOTE;
    }
    if (now[AMAP_ACT_QUIT] || s.quit_request)
    {
        s.quit_request = 0;
        EndMode();
        return;
    }
    const u32 t = player_state.game_time;
    const u32 dt = t - s.last_scroll;
    // Scrolling moves in steps of at least 3 units of game time; last_scroll stays put until then,
    // so the short intervals add up and none is lost.
    if (dt < 3)
        return;
    s.last_scroll = t;
    const u8 dir = s.mouse_dir ? s.mouse_dir : s.key_dir;
    if (!dir)
    {
        s.scroll_rem = 0;
        return;
    }
    // Movement grows with elapsed time and halves with each zoom level. With dt = 28, zoom 3 and
    // no remainder, raw is 340787, the step 42598, and the 3 left over is carried to the next
    // step, so slow scrolling does not drift.
    const i64 raw = (i64)dt * 0x340000 / 280 + s.scroll_rem;
    const i32 z = v->zoom;
    const i32 step = (i32)(raw >> z);
    s.scroll_rem = (i32)(raw - ((i64)step << z));
    switch (dir)
    {
        case 1:
            v->centre_y -= step;
            break;
        case 3:
            v->centre_y += step;
            break;
        case 2:
            v->centre_x += step;
            break;
        case 4:
            v->centre_x -= step;
            break;
    }
    // Scrolling by hand ends following and turns button 2 on, offering the way back to the player.
    Follow(false);
    s.buttons &= 0x5555;
    s.release_bits = 0;
    s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_BUTTONS;
}

// Only leaves a mark; amap_input acts on it at its next run outside an edit.
void amap_quit_request()
{
    S().quit_request = 1;
}

// A note of spaces alone becomes empty here, which makes amap_finish_note remove it.
void amap_trim_note()
{
    AmapState& s = S();
    if (s.note_base < 0)
        return;
    char* t = amap_str_reref(s.note_base);
    i32 n = NoteLength();
    while (n > 0 && t[n - 1] == ' ')
        t[--n] = 0;
}

// Ends the edit, or does nothing when none is open, so callers need not check. An empty note loses
// its object, and level_notes_used stays at note_base, which gives its space back; otherwise the
// count moves past the text and its terminator.
void amap_finish_note()
{
    AmapState& s = S();
    if (!s.editing)
        return;
    amap_trim_note();
    const i32 n = NoteLength();
    if (n == 0)
    {
        remove_object(s.editing);
        amap_selected(View()) = 0;
    }
    else
        level_notes_used = s.note_base + n + 1;
    s.editing = 0;
    s.note_base = -1;
    s.note_line = 1;
    s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_NOTE;
}

// Moves the selected note's text to the end of the used buffer, where it can grow without touching
// others. With 30 bytes used and "HELLO" at offset 10, the 14 bytes behind it move down by 6, the
// used count becomes 24 and the note now starts at 24. Until amap_finish_note runs, its text lies
// beyond level_notes_used and is not counted.
void amap_edit_note()
{
    AmapState& s = S();
    const ObjID note = (ObjID)amap_selected(View());
    if (s.editing || !note)
        return;
    const i32 at = amap_note_offset(note);
    // Texts from level data that lie outside the buffer are never edited.
    if (at < 0 || at >= level_notes_used ||
        !std::memchr(amap_str_reref(at), 0, (size_t)(AMAP_STRING_SIZE - at)))
        return;
    char text[160];
    const i32 len = (i32)strnlen(amap_str_reref(at), sizeof text - 1);
    std::memcpy(text, amap_str_reref(at), (size_t)len);
    text[len] = 0;
    // The full length with its terminator, which may exceed the local copy's 159 characters; the
    // gap must be closed by all of it.
    const i32 full = (i32)std::strlen(amap_str_reref(at)) + 1;
    const i32 tail = level_notes_used - (at + full);
    if (tail > 0)
        std::memmove(amap_str_reref(at), amap_str_reref(at + full), (size_t)tail);
    level_notes_used -= full;
    std::memset(amap_str_reref(level_notes_used), 0, (size_t)(AMAP_STRING_SIZE - level_notes_used));
    // Must run before this note gets its new offset, which is past the gap and would be shifted as
    // well.
    ShiftOffsets(at, full);
    s.note_base = level_notes_used;
    if (!(s.note_base >= 0 && s.note_base < AMAP_STRING_SIZE))
        zul::AssertFailed("(cur_mapnote_base >= amap_str_reref(0)) && (cur_mapnote_base < "
                          "amap_str_reref(AMAP_STRING_SIZE))",
                          "source/tarvo/neural/amaploop", __LINE__);
    if (s.note_base < 0 || s.note_base >= AMAP_STRING_SIZE)
        return;
    const i32 keep = len < AMAP_STRING_SIZE - s.note_base - 1 ? len : AMAP_STRING_SIZE - s.note_base - 1;
    std::memcpy(amap_str_reref(s.note_base), text, (size_t)keep);
    amap_str_reref(s.note_base)[keep] = 0;
    amap_set_note_offset(note, s.note_base);
    s.editing = note;
    s.note_line = 1;
    s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_NOTE;
}

// Returns true only for keys it used; with no edit open, key events pass on to other handlers.
bool amap_note_key(UiEvent* event, UiRegion*, void*)
{
    AmapState& s = S();
    if (!s.editing || event->type != UI_EVENT_KEY || !event->key.down)
        return false;
    const i32 c = event->key.ch;
    char* t = amap_str_reref(s.note_base);
    const i32 n = NoteLength();
    if (c == '\r' || c == '\n')
        amap_finish_note();
    else if (c == 8)
    {
        if (n > 0)
            t[n - 1] = 0;
    }
    else if (c >= 32 && c < 127)
    {
        // Needs room for the new character and the terminator after it, both within the limit and
        // before the buffer's end.
        if (n < kNoteMax && s.note_base + n + 1 < AMAP_STRING_SIZE)
        {
            t[n] = (char)c;
            t[n + 1] = 0;
        }
    }
    else
        return false;
    s.redraw |= AMAP_REDRAW_NOTE;
    return true;
}

// Takes canvas pixels. Releases are handled before presses, so an event with both ends the old
// press first. A press then goes to the note line, the button panel or the map, by position.
void amap_click(i32 x, i32 y, u32 bits)
{
    AmapState& s = S();
    if (bits & (UI_MOUSE_RELEASE(0) | UI_MOUSE_RELEASE(1) | UI_MOUSE_RELEASE(2)))
    {
        Release();
        s.mouse_dir = 0;
    }
    if (!(bits & (UI_MOUSE_PRESS(0) | UI_MOUSE_PRESS(1) | UI_MOUSE_PRESS(2))))
        return;
    amap_view* v = View();
    const i32 h = y - 15;
    // Below the map lies the note line: a press there edits the selected note.
    if (h > s.h - 31)
    {
        amap_edit_note();
        return;
    }
    if (x > s.w - 97)
    {
        // Keeps the division below from dividing by zero on a very low canvas.
        const i32 bh = s.bh > 0 ? s.bh : 1;
        if (h < 7 * bh - 4)
        {
            const i32 i = h / bh;
            if (i == 0 || i == 1)
                amap_zoom(i);
            else if (i == 2)
            {
                Follow(true);
                Press(2);
            }
            else
            {
                amap_toggle_layer(i, -1);
                Press(i);
            }
            s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_BUTTONS;
        }
        else if (h < s.h - 31 - bh)
        {
            // Offsets from the pad's centre, across and down, weighted 2 : 3
            // (at a height of 480 the centre lies at 7 bh + 69).
            const i32 a = 2 * x - 2 * s.w + 100, b = 3 * y - 9 * bh - 3 * (s.h / 2) + 9;
            // The larger offset picks the direction; near the diagonals and the centre none is
            // picked. On a 640 x 480 canvas a press at (610, 360) gives a = 40 and b = -9, so the
            // map scrolls right until the button is released.
            if (std::abs(std::abs(a) - std::abs(b)) >= 3)
                s.mouse_dir = std::abs(a) > std::abs(b) ? (a > 0 ? 2 : 4) : (b > 0 ? 3 : 1);
        }
        else if (!s.editing)
        {
            EndMode();
            return;
        }
        amap_finish_note();
        return;
    }
    if (x < 5 || h < 0 || y == 15)
        return;
    i32 tx = x - 4, ty = h, result = 0;
    // tx and ty go in as map pixels; for a tile result they are used below as tile coordinates.
    const ObjID found = amap_note_at(v, &tx, &ty, &result);
    const ObjID before = (ObjID)amap_selected(v);
    if (result == AMAP_AT_NOTE)
        amap_selected(v) = (u16)found;
    else if (result == AMAP_AT_TILE)
        amap_selected(v) = 0;
    else
    {
        s.note_line = 0;
        s.redraw |= AMAP_REDRAW_NOTE;
        return;
    }
    // Pressing the note already selected leaves its edit open. Otherwise the edit must end before
    // a new note is made, because the new text starts at level_notes_used.
    if ((ObjID)amap_selected(v) != before)
        amap_finish_note();
    s.note_line = 1;
    s.redraw |= AMAP_REDRAW_MAP | AMAP_REDRAW_NOTE;
    if (result != AMAP_AT_TILE)
        return;
    // A new note needs room for at least one character and its end.
    ObjID note = 0;
    if (level_notes_used + 2 <= AMAP_STRING_SIZE)
        note = create_object_at_tile(AMAP_NOTE_TRIPLE, ty << 16 | tx);
    if (!note)
    {
        s.note_line = 0;
        return;
    }
    // The new note first counts as an empty string of one byte, because amap_edit_note refuses an
    // offset at or past level_notes_used. With 30 used it gets offset 30 and the count 31; the
    // edit then takes that byte back and starts at 30.
    amap_str_reref(level_notes_used)[0] = 0;
    amap_set_note_offset(note, level_notes_used);
    level_notes_used += 1;
    amap_selected(v) = (u16)note;
    amap_edit_note();
}

bool amap_mouse(UiEvent* event, UiRegion*, void*)
{
    if (event->type != UI_EVENT_MOUSE_BUTTON)
        return false;
    u32 bits = event->mouse.action;
    // A double click counts as a press of its button.
    for (i32 b = 0; b < 3; b++)
        if (bits & UI_MOUSE_DCLICK(b))
            bits |= UI_MOUSE_PRESS(b);
    // The canvas is stretched over the whole window, as the pointer's 640 x
    // 480 layout units are: the pointer (ux, uy) scales straight into the
    // canvas's pixels, whatever the window's size.
    const AmapState& s = S();
    // On a canvas 960 wide, pointer position 320 becomes pixel 480.
    const i32 x = event->ux * s.w / 640, y = event->uy * s.h / 480;
    amap_click(x, y, bits);
    return true;
}

// Makes the canvas, the root region and its focus context once; further calls do nothing until
// automap_free_regions has run.
i32 game_screen_create_regions()
{
    if (s_regions)
        return 0;
    s_regions = true;
    FitCanvas(true);
    UiRect r = {0, 0, 640, 480};
    create_region(nullptr, &amap_root_region, &r, 0, 0, nullptr);
    // The whole window: the map takes clicks anywhere on it.
    amap_root_region.element = 20;
    i32 id = 0;
    install_region_handler(&amap_root_region, UI_EVENT_KEY, &amap_note_key, nullptr, &id);
    install_region_handler(&amap_root_region, UI_EVENT_MOUSE_BUTTON, &amap_mouse, nullptr, &id);
    init_focus_context(&s_focus, &amap_root_region, &game_screen_default_cursor);
    // Events reach handlers only along the focus chain: the root takes every
    // kind (an empty chain would leave the map deaf to clicks and note keys).
    UiFocusContext* const current = ui_current_focus;
    // The focus context is swapped in just for push_focus and then put back; it becomes the
    // current one only in automap_loop_enter.
    ui_current_focus = &s_focus;
    push_focus(&amap_root_region, -1);
    ui_current_focus = current;
    return 0;
}

void automap_free_regions()
{
    if (!s_regions)
        return;
    s_regions = false;
    destroy_region(&amap_root_region);
    // Blanks the record so that the next creation starts from a clean region; the canvas itself is
    // kept.
    amap_root_region = UiRegion{};
    free_focus_context(&s_focus);
}

void automap_loop_enter(i16)
{
    show_message_line("");
    AmapState& s = S();
    s.note_line = 0;
    s.editing = 0;
    s.note_base = -1;
    if (s_regions)
        ui_current_focus = &s_focus;
    // Must be read before amap_setup, which selects the automap's own canvas.
    s_saved_canvas = gfx_cur_canvas;
    amap_setup();
}

void automap_loop_exit(i16)
{
    // Finishes an open edit first, so that its text is counted in level_notes_used or its empty
    // note removed.
    amap_finish_note();
    // The layers chosen here carry over to both MFD views, always with following on, even if this
    // map was scrolled away.
    const u16 flags = (u16)(amap_layers(View()) | AMAP_FOLLOW);
    amap_layers(amap_view_record(0)) = flags;
    amap_layers(amap_view_record(1)) = flags;
    if (s_saved_canvas)
        canvas_select(s_saved_canvas);
    s_saved_canvas = nullptr;
}

void automap_loop_tick()
{
    amap_tick();
}

void automap_loop_draw()
{
    amap_draw();
}

void automap_reveal_all()
{
    // Sets the top bit of the fourth byte of each level tile and leaves its other bits as they
    // are.
    for (MapTile& t : level_tiles)
        t.bytes[3] |= 0x80;
}
