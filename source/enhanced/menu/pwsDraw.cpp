// Drawing the widget tree into the menu canvas, and the page backgrounds
// with their palettes on the background slice.
#include <cstdio>
#include <cstring>

#include "source/enhanced/menu/pws.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPresentSteps.h"
#include "source/present/vdSliceSet.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cvar.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/core/gameState.h"
#include "source/present/vdPalette.h"

namespace
{
// The blink phase drawn last. It starts at -1, which matches neither phase 0 nor 1, so the first
// caret request forces a redraw.
i32 g_last_phase = -1;
// The font index of the widget being drawn (0 and 1 draw unscaled).
i32 g_font_index;
// Kept from the last redraw, because calls of pws_draw_frame that redraw nothing still have to
// show the background slice.
bool g_last_showed_background;

// Limits the rectangle to the 640 x 480 canvas and stores it in the canvas's fixed-point form. An
// inverted rectangle collapses to an empty one at its left or top edge, so right is never less
// than left, nor bottom less than top.
void set_clip(const PwsRect& r)
{
    i32 x0 = r.x0 < 0 ? 0 : r.x0, y0 = r.y0 < 0 ? 0 : r.y0;
    i32 x1 = r.x1 > 640 ? 640 : r.x1, y1 = r.y1 > 480 ? 480 : r.y1;
    pws_canvas.clip_left = gfx_int_fix(x0);
    pws_canvas.clip_top = gfx_int_fix(y0);
    pws_canvas.clip_right = gfx_int_fix(x1 > x0 ? x1 : x0);
    pws_canvas.clip_bottom = gfx_int_fix(y1 > y0 ? y1 : y0);
}

void fill(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    pws_canvas.colour = colour;
    GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

void box(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    pws_canvas.colour = colour;
    GFX_ENTRY(CANVAS_OP_BOX_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

// Integer Bresenham line with both end points drawn. For the arrow stroke from (cx, 6) to (cx - 4,
// 10), dx and dy are both 4 and err starts at 0, so x and y both step each time and five pixels
// form a diagonal.
void line(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    i32 dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
    i32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, err = dx - dy;
    for (;;)
    {
        GFX_ENTRY(CANVAS_OP_PUT_PIXEL_CLIPPED, GfxPixelFn)(colour, x0, y0);
        // Tested after the pixel is put, so the end point is included and a line of zero length
        // still draws one pixel.
        if (x0 == x1 && y0 == y1)
            break;
        i32 e2 = 2 * err;
        if (e2 > -dy)
        {
            err -= dy;
            x0 += sx;
        }
        if (e2 < dx)
        {
            err += dx;
            y0 += sy;
        }
    }
}

void draw_art(u32 ref, i32 x, i32 y)
{
    if (!ref)
        return;
    // Items of compound resources are only 4-aligned: copy the header.
    const void* p = ResGetRefPtr(ref);
    if (!p)
        return;
    ResBitmapItem item;
    memcpy(&item, p, sizeof item);
    // The drawing table is indexed in steps of two per bitmap type: type 2 picks the entry four
    // places after CANVAS_OP_BITMAP_CLIPPED.
    GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * item.bm.type, GfxBitmapFn)(&item.bm, x, y);
}

// A background's own palette chunk: {first i16, count i16, count RGB
// triples} at its palette offset. Used only when it is whole and in range.
void load_background_palette(u32 ref)
{
    // The upper 16 bits of a reference hold the resource id, needed here for the base address and
    // size of the whole resource.
    ResId id = (ResId)(ref >> 16);
    const void* p = ResGetRefPtr(ref);
    if (!p)
        return;
    ResBitmapItem item;
    memcpy(&item, p, sizeof item);
    if (item.palette_offset <= 0)
        return;
    // The palette offset counts from the start of the resource, not from the item that the
    // reference points to.
    const u8* base = (const u8*)ResGetPtr(id);
    i64 size = res_desc_table[id].size_in_memory;
    const u8* chunk = base + item.palette_offset;
    i64 at = chunk - base;
    if (!base || at < 0 || at + 4 > size)
        return;
    i16 first, count;
    memcpy(&first, chunk, 2);
    memcpy(&count, chunk + 2, 2);
    // The entries must fit the 256-colour palette and their bytes must lie inside the resource.
    // For example, first 16 with count 240 just reaches 256 and needs 4 + 720 bytes from the
    // chunk's start.
    if (first < 0 || count < 0 || first + count > 256 || at + 4 + 3 * (i64)count > size)
        return;
    if (count > 0)
    {
        if (vd::cPalette)
            vd::cPalette->Set(first, count, chunk + 4);
        // Tells restore_palette that the next redraw must bring the game's palette back first.
        pws_palette_changed = true;
    }
}

// Selection wins over focus: a widget that is both gets its selected colour.
i32 state_colour(const PwsWidget* w)
{
    if (w->selected)
        return w->selected_colour;
    if (w == pws_focus)
        return w->focus_colour;
    return w->normal_colour;
}

// References take precedence over plain strings. The index is checked against the count first, so
// neither table is read outside its range.
const char* choice_text(PwsChoice* c)
{
    if (c->index < 0 || c->index >= c->count)
        return "<< INVALID >>";
    if (c->refs)
        return pws_ref_text(c->refs[c->index], nullptr);
    return c->texts ? c->texts[c->index] : "<< INVALID >>";
}

// bx and by are the origin of the container's content with scrolling already subtracted, as
// container_clip computes it. Art and frames start at the widget's corner, while most text starts
// at the extra text offset.
void draw_widget(PwsWidget* w, i32 bx, i32 by)
{
    i32 px = bx + w->rect.x0, py = by + w->rect.y0;
    i32 tx = px + w->text_dx, ty = py + w->text_dy;
    i32 colour = state_colour(w);
    i32 width = w->rect.x1 - w->rect.x0, height = w->rect.y1 - w->rect.y0;
    // The unsigned cast turns a negative font into a large number, so one test sends everything
    // outside 0 to 2 to font 0. g_font_index has to follow the same choice, since pws_draw_text
    // decides by it whether to scale.
    pws_canvas.font = pws_fonts[(u32)w->font < 3 ? w->font : 0];
    g_font_index = (u32)w->font < 3 ? w->font : 0;
    if (w->framed)
        box(colour, px, py, px + width, py + height);
    switch (w->kind)
    {
        case PWS_IMAGE:
            draw_art(((PwsImage*)w)->art, px, py);
            break;
        case PWS_LABEL:
        case PWS_BUTTON:
        {
            PwsLabel* l = (PwsLabel*)w;
            draw_art(l->art, px, py);
            pws_canvas.colour = colour;
            pws_draw_text(pws_ref_text(l->text_ref, l->text), tx, ty);
            break;
        }
        case PWS_KEYBIND:
        {
            zulStr text;
            if (w->name)
            {
                zulStrArray keys;
                zulActions::GetKeysForCommand(keys, w->name, true);
                for (u32 i = 0; i < keys.Length(); ++i)
                {
                    if (i)
                        text += ", ";
                    text += keys[i];
                }
            }
            pws_canvas.colour = colour;
            // A command with no keys shows a text from resource 2150 instead, or nothing when that
            // resource does not exist.
            pws_draw_text(text.Length()     ? text.CStr()
                          : ResExists(2150) ? pws_ref_text(RES_REF(2150, 222), nullptr)
                                            : "",
                          tx, ty);
            break;
        }
        case PWS_SLIDER:
        {
            PwsSlider* s = (PwsSlider*)w;
            box(colour, tx, ty, tx + width, ty + height);
            // The console variable is read again at each redraw, so outside changes show up. The
            // slider being dragged is left out, so its value and knob are not overwritten during
            // the drag.
            if (s->name && s != pws_drag_slider_widget)
            {
                if (zulCvar* cv = Cvar_Find(s->name))
                {
                    s->value = cv->GetInt();
                    i32 range = s->max - s->min, span = width - 1;
                    // Maps the value onto 0 to width - 1. With a width of 101, a range of 0 to 10
                    // and a value of 5, the knob lands at 50. The product is taken in 64 bits so
                    // it cannot overflow, and an empty range puts the knob at 0.
                    s->knob = (range != 0 && span > 0) ? (i32)((i64)span * (s->value - s->min) / range) : 0;
                }
            }
            if (s != pws_drag_slider_widget && ResExists(0x26C))
                draw_art(RES_REF(0x26C, 10), tx + s->knob - 7, ty - 1);
            char buf[16];
            snprintf(buf, sizeof buf, "%d", s->value);
            pws_canvas.colour = colour;
            pws_draw_text(buf, tx + width + 8, ty);
            break;
        }
        case PWS_CHOICE:
        {
            PwsChoice* c = (PwsChoice*)w;
            pws_set_choice_tables(c, c->refs, c->texts, c->values);
            pws_canvas.colour = colour;
            pws_draw_text(choice_text(c), tx, ty);
            break;
        }
        case PWS_TEXTFIELD:
            pws_draw_text_field((PwsTextField*)w, tx, ty, colour);
            break;
        case PWS_CHECKBOX:
        {
            PwsCheckBox* c = (PwsCheckBox*)w;
            // The box is 12 x 12 whatever the widget's rectangle. The fill comes first so the
            // outline stays visible on top.
            if (c->checked)
                fill(88, px, py, px + 12, py + 12);
            box(colour, px, py, px + 12, py + 12);
            pws_canvas.colour = colour;
            pws_draw_text(pws_ref_text(c->text_ref, c->text), tx, ty);
            break;
        }
        case PWS_SCROLLBUTTON:
        {
            box(55, px, py, px + width, py + height);
            i32 cx = px + width / 2;
            // Direction -1 draws an up arrow, any other value a down arrow. Both heads start at
            // the tip of the shaft.
            if (((PwsScrollButton*)w)->direction == -1)
            {
                line(55, cx, py + 14, cx, py + 6);
                line(55, cx, py + 6, cx - 4, py + 10);
                line(55, cx, py + 6, cx + 4, py + 10);
            }
            else
            {
                line(55, cx, py + 5, cx, py + 13);
                line(55, cx, py + 13, cx - 4, py + 9);
                line(55, cx, py + 13, cx + 4, py + 9);
            }
            break;
        }
        case PWS_TEXTEDIT:
            pws_draw_text_edit((PwsTextEditWidget*)w, px, py, colour);
            break;
        default:
            break;
    }
}

// Computes the origin for a container's children and the clip they are drawn in. Scrolling moves
// the origin but not the clip: with by 0, rect 100 to 300 and scroll 40, children start at 60 but
// are still cut at 100 and 300. A container that does not clip passes its parent's clip on.
// Returns false when nothing is left to draw in.
bool container_clip(const PwsContainer* c, i32 bx, i32 by, const PwsRect& clip, i32* cbx, i32* cby,
                    PwsRect* out)
{
    *cbx = bx + c->rect.x0;
    *cby = by + c->rect.y0 - c->scroll;
    *out = clip;
    if (c->clips)
    {
        i32 x0 = bx + c->rect.x0, y0 = by + c->rect.y0, x1 = bx + c->rect.x1, y1 = by + c->rect.y1;
        out->x0 = (i16)(x0 > clip.x0 ? x0 : clip.x0);
        out->y0 = (i16)(y0 > clip.y0 ? y0 : clip.y0);
        out->x1 = (i16)(x1 < clip.x1 ? x1 : clip.x1);
        out->y1 = (i16)(y1 < clip.y1 ? y1 : clip.y1);
    }
    return out->x0 < out->x1 && out->y0 < out->y1;
}

// Draws back to front: background, pane fill, own widgets, panes, then the current page, so the
// page covers whatever it overlaps. Each level hands its children the origin and clip from
// container_clip.
void draw_container(PwsContainer* c, i32 bx, i32 by, const PwsRect& clip)
{
    // The background goes to slice 2 rather than into the canvas, so it is not affected by the
    // clip or the scroll position.
    if (c->has_background && c->background)
    {
        load_background_palette(c->background);
        vdPresent::SlicesShowResourceBitmap(2, c->background, c->wide_background != 0);
        pws_background_shown = true;
    }
    // Filled under the parent's clip and at the unscrolled rectangle, so the pane's backdrop stays
    // put while its content moves.
    if (c->scrollable)
    {
        set_clip(clip);
        fill(1, bx + c->rect.x0, by + c->rect.y0, bx + c->rect.x1, by + c->rect.y1);
    }
    i32 cbx, cby;
    PwsRect cclip;
    bool nonempty = container_clip(c, bx, by, clip, &cbx, &cby, &cclip);
    // A clipping container with no visible area is dropped together with its widgets, panes and
    // pages.
    if (c->clips && !nonempty)
        return;
    for (PwsNode* n = c->widgets.next; n != &c->widgets; n = n->next)
    {
        PwsWidget* w = n->owner;
        i32 x0 = cbx + w->rect.x0, y0 = cby + w->rect.y0, x1 = cbx + w->rect.x1, y1 = cby + w->rect.y1;
        // Right and bottom edges are exclusive, so a widget ending at 100 does not touch a clip
        // starting at 100 and is skipped.
        if (x1 <= cclip.x0 || x0 >= cclip.x1 || y1 <= cclip.y0 || y0 >= cclip.y1)
            continue;
        set_clip(cclip);
        draw_widget(w, cbx, cby);
    }
    // Containers marked as pages are passed over here, because only the current one may show.
    for (u32 i = 0; i < c->panes.Length(); ++i)
        if (!c->panes[i]->is_page)
            draw_container(c->panes[i], cbx, cby, cclip);
    // current_page is an index into pages, not a container id. A negative or too large value shows
    // no page.
    if (c->current_page >= 0 && (u32)c->current_page < c->pages.Length())
        draw_container(c->pages[(u32)c->current_page], cbx, cby, cclip);
}

void restore_palette()
{
    if (!pws_palette_changed)
        return;
    palette_restore_game();
    pws_palette_changed = false;
}
} // namespace

// A nonzero reference wins and the text pointer is then ignored.
const char* pws_ref_text(u32 ref, const char* text)
{
    if (ref)
        return (const char*)ResGetRefPtr(ref);
    return text;
}

void pws_draw_text(const char* text, i32 x, i32 y)
{
    if (!text || !*text || !pws_canvas.font)
        return;
    // The two menu fonts are drawn at their size; the scaled font is fitted
    // into its box by the interface's text scale factors.
    if (g_font_index == 0 || g_font_index == 1)
    {
        GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn)(pws_canvas.font, text, x, y);
        return;
    }
    // The factors are 16.16 fixed point, where 0x10000 means 1.0. A text 100 wide with a factor of
    // 0x18000 is drawn 150 wide.
    i32 w = 0, h = 0, fx = 0x10000, fy = 0x10000;
    font_string_size(pws_canvas.font, text, &w, &h);
    ui_text_scale_factors(&fx, &fy);
    i32 sw = (i32)(((i64)w * fx) >> 16), sh = (i32)(((i64)h * fy) >> 16);
    if (sw > 0 && sh > 0)
        GFX_ENTRY(CANVAS_OP_SCALE_STRING_CLIPPED, GfxScaleStringFn)(pws_canvas.font, text, x, y, sw, sh);
}

// Redraws the whole menu when something changed or a requested caret has to blink, and returns
// whether it did.
bool pws_draw_frame()
{
    // The phase flips every 32 ticks: 0 for ticks 0 to 31, 1 for 32 to 63, then 0 again.
    i32 phase = (i32)(game_tick_counter >> 5) & 1;
    bool redraw = pws_dirty || (pws_caret_request && phase != g_last_phase);
    if (redraw)
    {
        // Both requests are cleared before drawing starts, so one raised while the tree is being
        // drawn survives until the next call.
        pws_dirty = false;
        pws_caret_request = false;
        pws_blink_phase = phase;
        g_last_phase = phase;
        // Must come before the tree is drawn: a background with its own palette loads it again on
        // the way, and a page without one gets the game's colours.
        restore_palette();
        pws_background_shown = false;
        canvas_push(&pws_canvas);
        set_clip(pws_screen_rect);
        fill(0, 0, 0, 640, 480);
        if (pws_root)
            draw_container(pws_root, 0, 0, pws_screen_rect);
        // Drawn after the tree and with the clip reset to the screen, so the key capture prompt
        // lies over every widget.
        if (pws_capture)
        {
            set_clip(pws_screen_rect);
            fill(118, 268, 240, 368, 264);
            pws_canvas.colour = 55;
            pws_canvas.font = pws_fonts[0];
            g_font_index = 0;
            if (ResExists(2150))
                pws_draw_text(pws_ref_text(RES_REF(2150, 133), nullptr), 272, 244);
        }
        canvas_pop();
        g_last_showed_background = pws_background_shown;
        // A full redraw every time, so the buffer the next flip brings back
        // never shows an older picture.
        if (vd::cSlices)
            vd::cSlices->MarkDirty(1);
    }
    // Asked for on every call, also when the canvas was not redrawn.
    if (g_last_showed_background)
        vdPresent::SlicesShowSlice(2);
    return redraw;
}
