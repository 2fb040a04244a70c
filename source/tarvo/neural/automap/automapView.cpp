// Map views: set-up, presets, drawing and the note lookup.
#include "source/tarvo/neural/automap/automapView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/utils/uiDraw.h"
#include "source/tarvo/utils/wideUpper.h"
#include "source/libraries/res/res.h"

// A 16.16 factor on vertical pixel distances: 0x10000 is 1.0, and 0x8000 would draw the map at
// half its height. ScreenY and ObjectArrow multiply by it, while amap_view_draw divides by it to
// find the visible rows.
i32 amap_y_aspect = 0x10000;

namespace
{
// What a map version grants: the layers switched on and how far around the reveal centre the map
// shows.
struct Preset
{
    u16 layers;
    // In 1/256 tile, the unit of object positions: 1024 is four tiles.
    u16 radius;
};

// Fills in the layers and radius for a map type; types 0 and 1 share one set. For an unknown type
// it returns false and leaves *out unset, so the caller must not read it then.
bool PresetFor(i32 type, Preset* out)
{
    switch (type)
    {
        case -1:
            *out = {0x182, 2048};
            return true;
        case 0:
        case 1:
            *out = {0x1A0, 1024};
            return true;
        case 2:
            *out = {0x1A4, 1536};
            return true;
        case 3:
            *out = {0x1AA, 2048};
            return true;
        // amap_view_preset takes false as "keep the view's present layers and radius".
        default:
            return false;
    }
}

// The view being drawn: tile size, centre and canvas middle.
struct Frame
{
    amap_view* v;
    // Zoom capped at 7. ts is 1 << z, so shifts by z turn tiles into pixels: zoom 4 gives 16-pixel
    // tiles.
    i32 z;
    i32 ts;     // tile width in pixels
    i64 cx, cy; // centre, 16.16, y pointing up the map
    i32 mx, my; // canvas middle
    u16 layers;
};

// Map x (16.16 tiles) to canvas x. With 16-pixel tiles, a point one tile right of the centre gives
// 0x10000 * 16 >> 16 = 16 pixels right of mx. The 64-bit product leaves room for far-off points.
i32 ScreenX(const Frame& f, i64 x)
{
    return (i32)((((x - f.cx) * f.ts) >> 16) + f.mx);
}
// As ScreenX, but subtracted from the middle because map y grows upwards and canvas y downwards;
// the aspect is applied to the pixel distance.
i32 ScreenY(const Frame& f, i64 y)
{
    const i64 d = (((y - f.cy) * f.ts) >> 16) * amap_y_aspect >> 16;
    return (i32)(f.my - d);
}

// The polygon routine takes fixed-point vertices through an array of pointers, hence the
// conversion and pv. The colour is an argument here, so the canvas colour stays as it was.
void Triangle(i32 colour, const i32 (*p)[2])
{
    GfxPolyVertex v[3] = {};
    GfxPolyVertex* pv[3];
    for (i32 i = 0; i < 3; i++)
    {
        v[i].x = gfx_int_fix(p[i][0]);
        v[i].y = gfx_int_fix(p[i][1]);
        pv[i] = &v[i];
    }
    GFX_ENTRY(CANVAS_OP_POLY_FLAT_CLIPPED, GfxPolyFn)(colour, 3, pv);
}

// The top bit of byte 3 marks a tile the player has mapped. Walls, doors, security boxes and note
// lookup all depend on it.
bool TileMapped(const MapTile* t)
{
    return (t->bytes[3] & 0x80) != 0;
}

// The four corners of a tile on the canvas, clockwise from the top left:
// corner c sits between side c - 1 and side c (side 0 the upper edge).
void TileCorners(const Frame& f, i32 tx, i32 ty, i32 c[4][2])
{
    const i32 x0 = ScreenX(f, (i64)tx << 16), x1 = ScreenX(f, (i64)(tx + 1) << 16);
    // The upper edge is at ty + 1, since map y points up.
    const i32 y0 = ScreenY(f, (i64)(ty + 1) << 16), y1 = ScreenY(f, (i64)ty << 16);
    c[0][0] = x0, c[0][1] = y0;
    c[1][0] = x1, c[1][1] = y0;
    c[2][0] = x1, c[2][1] = y1;
    c[3][0] = x0, c[3][1] = y1;
}

// For the half-tile kinds: the corner where the two closed sides meet, or -1.
i32 ClosedCorner(i32 kind)
{
    if (kind < 2 || kind > 5)
        return -1;
    // Corner s + 1 lies between sides s and s + 1, so two closed sides in a row meet there. With
    // sides 3 and 0 closed, s = 3 gives (3 + 1) & 3 = 0, the top left corner.
    for (i32 s = 0; s < 4; s++)
        if (tile_side_codes[kind][s] == SIDE_CLOSED && tile_side_codes[kind][(s + 1) & 3] == SIDE_CLOSED)
            return (s + 1) & 3;
    return -1;
}

// Fills a tile, or only its open triangle when it is a half tile and shaped is set. Gravity fills
// pass shaped as false for tiles not yet mapped, so their diagonal is not given away.
void FillTileShape(const Frame& f, i32 tx, i32 ty, i32 kind, i32 colour, bool shaped)
{
    i32 c[4][2];
    TileCorners(f, tx, ty, c);
    const i32 closed = shaped ? ClosedCorner(kind) : -1;
    if (closed < 0)
    {
        amap_fill(colour, c[0][0], c[0][1], c[2][0], c[2][1]);
        return;
    }
    // The three corners other than the closed one bound the open half: closed corner 0 leaves 1, 2
    // and 3.
    const i32 tri[3][2] = {{c[(closed + 1) & 3][0], c[(closed + 1) & 3][1]},
                           {c[(closed + 2) & 3][0], c[(closed + 2) & 3][1]},
                           {c[(closed + 3) & 3][0], c[(closed + 3) & 3][1]}};
    Triangle(colour, tri);
}

// Distance without a square root: the longer leg plus half the shorter. (3, 4) gives 4 + 1 = 5;
// (256, 256) gives 384 where the true distance is 362, so the reveal reaches less far on
// diagonals.
i32 OctDistance(i32 dx, i32 dy)
{
    dx = std::abs(dx), dy = std::abs(dy);
    return dx > dy ? dx + dy / 2 : dy + dx / 2;
}

// True when the tile's centre lies within the view's reveal radius of its reveal centre. Without
// an active object there, no tile is near and only mapped tiles are drawn.
bool NearReveal(const Frame& f, i32 tx, i32 ty)
{
    const ObjID c = (ObjID)amap_reveal_centre(f.v);
    if (c <= 0 || c >= NUM_OBJECTS || !objs[c].active)
        return false;
    // A tile is 256 units wide, so tx << 8 is its left edge and + 0x80 its middle.
    const i32 dx = (tx << 8) + 0x80 - objs[c].loc.x, dy = (ty << 8) + 0x80 - objs[c].loc.y;
    return OctDistance(dx, dy) < amap_reveal_radius(f.v);
}

void ObjectBox(const Frame& f, ObjID id, i32 half, i32 colour)
{
    // Keeps the box visible at low zooms, where a fraction of the tile size comes out as 0.
    if (half < 1)
        half = 1;
    const ObjLoc& l = objs[id].loc;
    const i32 x = ScreenX(f, (i64)l.x << 8), y = ScreenY(f, (i64)l.y << 8);
    amap_fill(colour, x - half, y - half, x + half, y + half);
}

// Wraps a note text in place: break marks back to spaces, then wrapped to w.
i32 Rewrap(const GfxFont* font, char* text, i32 w, i32* width, i32* height)
{
    for (char* p = text; *p; p++)
        if (*p == 1 || *p == 2)
            *p = ' ';
    font_wrap_string(font, text, w);
    font_string_size(font, text, width, height);
    return *height;
}

// Draws a note's text from the top left of its tile, wrapped to the tile or, if too tall for it,
// to a block that spills over the neighbours. Nothing is drawn without the small font or with an
// empty text.
void NoteText(const Frame& f, ObjID note, i32 tx, i32 ty, i32 colour)
{
    GfxFont* font = ui_font_if_loaded(UI_FONT_SMALL);
    if (!font)
        return;
    char text[160];
    // Wrapping writes break marks into the string, so it works on a copy and the level's note
    // buffer stays as it is. Longer texts are cut to 159 characters.
    std::strncpy(text, amap_note_string(note), sizeof text - 1);
    text[sizeof text - 1] = 0;
    if (!text[0])
        return;
    i32 w = 0, h = 0;
    Rewrap(font, text, f.ts - 2, &w, &h);
    if (h > f.ts - 2)
    {
        // Roughly square blocks read better than one tall column.
        Rewrap(font, text, (w + h) / 2, &w, &h);
        // The new width changes the height, so one more pass evens them out. A block 14 wide and
        // 60 high is first wrapped to 37, then to the mean of what that gives.
        if (std::abs(w - h) > 4)
            Rewrap(font, text, (w + h) / 2, &w, &h);
    }
    i32 c[4][2];
    TileCorners(f, tx, ty, c);
    const i32 x = c[0][0] + 1, y = c[0][1] + 1;
    GfxFont* old = gfx_cur_canvas->font;
    const i32 old_colour = gfx_cur_canvas->colour;
    GfxStringFn draw = GFX_ENTRY(CANVAS_OP_STRING_CLIPPED, GfxStringFn);
    gfx_cur_canvas->colour = 0;
    // Four copies in colour 0, each one pixel off to a side, make an outline that keeps the text
    // readable over the map; the coloured text must come after them.
    for (i32 d = 0; d < 4; d++)
        draw(font, text, x + (d == 0 ? -1 : d == 1 ? 1 : 0), y + (d == 2 ? -1 : d == 3 ? 1 : 0));
    gfx_cur_canvas->colour = colour;
    draw(font, text, x, y);
    // The font and colour the canvas had before are put back for the drawing that follows.
    gfx_cur_canvas->font = old;
    gfx_cur_canvas->colour = old_colour;
}

// Draws a door as a line through its position, across the tile along the door's direction.
void DoorLine(const Frame& f, ObjID id, i32 tx, i32 ty)
{
    const ObjRecord& o = objs[id];
    const i32 type = obj_type_index(o);
    const u16 flags = obj_type_props(type).flags;
    // Only upright doors at quarter turns fit a straight line: a heading counts 256 to the full
    // turn, so the low six bits must be 0.
    if (!(flags & 0x300) || o.loc.pitch || o.loc.bank || (o.loc.heading & 63))
        return;
    const i32 triple = obj_triple(o);
    const i32 colour =
        ((flags & 0xC) == 0xC || (triple >= MAKE_TRIPLE(10, 4, 6) && triple <= MAKE_TRIPLE(10, 4, 8))) ? 90
                                                                                                       : 40;
    // On frame 0 the line spans the whole tile; on any other frame only its middle half, from
    // 0x4000 to 0xC000.
    const i64 a = o.frame ? 0x4000 : 0, b = o.frame ? 0xC000 : 0x10000;
    const i64 px = (i64)o.loc.x << 8, py = (i64)o.loc.y << 8;
    // The 0x40 bit is set for the second and fourth quarter turns, when the line runs up the map
    // at the object's x; otherwise it runs across at the object's y.
    if (o.loc.heading & 0x40)
        amap_line(colour, ScreenX(f, px), ScreenY(f, ((i64)ty << 16) + a), ScreenX(f, px),
                  ScreenY(f, ((i64)ty << 16) + b));
    else
        amap_line(colour, ScreenX(f, ((i64)tx << 16) + a), ScreenY(f, py), ScreenX(f, ((i64)tx << 16) + b),
                  ScreenY(f, py));
}

// Draws one kind of object from a tile's list: pass 0 doors, 1 critters and security objects, 2
// notes. amap_view_draw calls it once per pass for each tile shown.
void TileObjects(const Frame& f, i32 tx, i32 ty, i32 pass, bool mapped, bool near_reveal)
{
    const MapTile* t = level_tile(tx, ty);
    const bool following = (f.layers & AMAP_FOLLOW) != 0;
    i32 guard = 0;
    // The guard ends the walk after NUM_REF_OBJECTS steps, so a chain that loops back on itself
    // cannot hang the drawing.
    for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS;
         r = obj_refs[r].next_in_tile, guard++)
    {
        // An object covering several tiles is drawn once, from its home tile.
        if (!(obj_home_bits[r >> 3] & (1 << (r & 7))))
            continue;
        const ObjID id = obj_refs[r].obj;
        if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
            continue;
        // The followed object gets an arrow at the end of amap_view_draw, so it gets no box here.
        if (following && id == (ObjID)amap_followed(f.v))
            continue;
        const ObjRecord& o = objs[id];
        const i32 triple = obj_triple(o);
        if (pass == 0)
        {
            if (o.obj_class == 10 && mapped)
                DoorLine(f, id, tx, ty);
        }
        else if (pass == 1)
        {
            // Critters show only near the reveal centre unless AMAP_EVERYWHERE is on, and even
            // then only on mapped tiles, as amap_view_draw skips the others. AMAP_CRITTERS_1 alone
            // lets through subclass 1 only.
            if (o.obj_class == 14 && (near_reveal || (f.layers & AMAP_EVERYWHERE)) &&
                ((f.layers & AMAP_CRITTERS) || ((f.layers & AMAP_CRITTERS_1) && o.subclass == 1)) &&
                triple != MAKE_TRIPLE(14, 2, 2))
            {
                static const u8 kBase[3] = {39, 189, 175};
                const i32 type = obj_type_index(o);
                const i32 size = obj_type_props(type).size;
                const i32 base = o.subclass < 3 ? kBase[o.subclass] : 214;
                // Half the box is size / 64 of a tile. The subclass picks a colour run and the
                // type steps down it, at most 5: subclass 1, type 3 gives 189 - 3 = 186.
                ObjectBox(f, id, (size << f.z) >> 6, base - (o.type < 5 ? o.type : 5));
            }
            else if ((triple == MAKE_TRIPLE(7, 0, 8) || triple == MAKE_TRIPLE(7, 5, 4)) && mapped &&
                     (f.layers & AMAP_SECURITY))
                ObjectBox(f, id, f.ts / 8, 56);
        }
        else if (triple == AMAP_NOTE_TRIPLE && (f.layers & AMAP_NOTES))
        {
            const bool selected = id == (ObjID)amap_selected(f.v);
            const i32 colour = selected ? 104 : 108;
            // The selected note's box is as wide as its tile, the others half that.
            ObjectBox(f, id, selected ? f.ts / 2 : f.ts / 4, colour);
            if (f.layers & AMAP_NOTE_TEXTS)
                NoteText(f, id, tx, ty, colour);
        }
    }
}

// Draws a hollow arrowhead: tip, left corner, the object's own position as the notch, right corner
// and back to the tip.
void ObjectArrow(const Frame& f, ObjID id, i32 colour)
{
    const ObjLoc& l = objs[id].loc;
    // 0xC000 is three quarters of a turn, where the sine is -1: heading 0 therefore points up the
    // canvas. Heading 64 wraps round to angle 0, which points right.
    const i32 angle = (l.heading << 8) + 0xC000;
    const i64 px = (i64)l.x << 8, py = (i64)l.y << 8;
    const i32 x = ScreenX(f, px), y = ScreenY(f, py);
    // Headings turn clockwise on the map whose y points up.
    auto at = [&](i32 a, i64 dist, i32* sx, i32* sy)
    {
        fix s, c;
        fix_sincos((FixAngle)(u16)a, &s, &c);
        *sx = x + (i32)(((i64)c * dist >> 16) >> 16);
        *sy = y + (i32)((((i64)s * dist >> 16) >> 16) * amap_y_aspect >> 16);
    };
    i32 tx, ty, lx, ly, rx, ry;
    // The tip is 11/16 of a tile ahead (11 pixels at zoom 4). The rear corners are a quarter tile
    // out, about 124 degrees to either side.
    at(angle, (i64)0xB000 << f.z, &tx, &ty);
    at(angle + 0x5800, (i64)0x4000 << f.z, &lx, &ly);
    at(angle - 0x5800, (i64)0x4000 << f.z, &rx, &ry);
    amap_line(colour, tx, ty, lx, ly);
    amap_line(colour, lx, ly, x, y);
    amap_line(colour, x, y, rx, ry);
    amap_line(colour, rx, ry, tx, ty);
}

// The side of a tile as a canvas line (side 0 the upper edge, clockwise).
void SideLine(i32 colour, const i32 c[4][2], i32 side)
{
    amap_line(colour, c[side][0], c[side][1], c[(side + 1) & 3][0], c[(side + 1) & 3][1]);
}
} // namespace

// The integer line routine takes plain pixels, unlike the fixed-point vertices in Triangle, and
// the colour is an argument, so the canvas colour is untouched.
void amap_line(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    GfxPolyVertex a = {x0, y0, 0, 0, 0, 0}, b = {x1, y1, 0, 0, 0, 0};
    GFX_DEVICE(GFX_DEV_CLIPPED_INT_LINE, GfxLineFn)(colour, gfx_cur_canvas->fill_parm, &a, &b);
}

// Leaves the canvas colour set to the one given; code that needs its own must set it afterwards.
void amap_fill(i32 colour, i32 x0, i32 y0, i32 x1, i32 y1)
{
    gfx_cur_canvas->colour = colour;
    GFX_ENTRY(CANVAS_OP_FILL_RECT_CLIPPED, GfxRectFn)(x0, y0, x1, y1);
}

// Null for an index outside the views, which the set-up and drawing functions test for.
amap_view* amap_view_record(i32 index)
{
    return index >= 0 && index < AMAP_VIEWS ? &level_state.views[index] : nullptr;
}

char* amap_str_reref(i32 offset)
{
    return level_notes + offset;
}

// Reads the offset from the note's class record after checking that the id is an active note. The
// stored value is unsigned, so AMAP_NO_TEXT is kept as 0xFFFFFFFF and turns back into -1 here.
i32 amap_note_offset(ObjID note)
{
    if (note <= 0 || note >= NUM_OBJECTS || !objs[note].active || obj_triple(objs[note]) != AMAP_NOTE_TRIPLE)
        return AMAP_NO_TEXT;
    const TriggerRecord* r = static_cast<const TriggerRecord*>(obj_class_record(note));
    return r ? (i32)r->operands[0] : AMAP_NO_TEXT;
}

void amap_set_note_offset(ObjID note, i32 offset)
{
    if (note <= 0 || note >= NUM_OBJECTS || !objs[note].active || obj_triple(objs[note]) != AMAP_NOTE_TRIPLE)
        return;
    if (TriggerRecord* r = static_cast<TriggerRecord*>(obj_class_record(note)))
    {
        r->operands[0] = (u32)offset;
        r->condition = AMAP_NOTE_CONDITION;
    }
}

const char* amap_note_string(ObjID note)
{
    const i32 at = amap_note_offset(note);
    if (at < 0 || at >= AMAP_STRING_SIZE)
        return "";
    // A text is accepted only if a zero byte follows it inside the buffer; otherwise a reader
    // would run past the end.
    if (!std::memchr(level_notes + at, 0, (size_t)(AMAP_STRING_SIZE - at)))
        return "";
    // Points into the note buffer itself, so copy the text before changing or wrapping it.
    return level_notes + at;
}

// Sets a view's layers and reveal radius from a map type and works out which layers may be
// switched on. An unknown type keeps the present layers but is still recorded.
void amap_view_preset(i32 index, i32 type)
{
    amap_view* v = amap_view_record(index);
    if (!v)
        return;
    Preset p;
    if (PresetFor(type, &p))
    {
        amap_layers(v) = p.layers;
        amap_reveal_radius(v) = p.radius;
    }
    // Grid, note texts and scan ring (0xA10) are allowed with every preset, though no preset turns
    // them on.
    amap_allowed(v) = (u16)(amap_layers(v) | 0xA10);
    amap_preset_type(v) = (u8)type;
}

// The presets overwrite the layers, so what was switched on or off in a view before is lost for
// types 0 to 3.
void amap_views_apply_level_preset()
{
    const i32 level = player_state.hardware_version[6];
    for (i32 i = 0; i < AMAP_VIEWS; i++)
        amap_view_preset(i, level);
}

// Resets a view to the middle of the map, following the player and revealing around them, with no
// note selected. Without a current canvas the view keeps its old size.
void amap_view_init(i32 preset, i32 index)
{
    amap_view* v = amap_view_record(index);
    if (!v)
        return;
    v->active = 1;
    amap_followed(v) = player_state.player_obj;
    amap_reveal_centre(v) = player_state.player_obj;
    amap_selected(v) = 0;
    // 31.5 tiles in 16.16, the middle of the 64-tile map. centre_y is measured from the top edge,
    // the other way from object y.
    v->centre_x = 0x1F8000;
    v->centre_y = 0x1F8000;
    v->zoom = 2;
    if (gfx_cur_canvas)
    {
        amap_width(v) = gfx_cur_canvas->bm.w;
        amap_height(v) = gfx_cur_canvas->bm.h;
    }
    // Comes last, since it takes the layers from the preset and derives the allowed ones from
    // them.
    amap_view_preset(index, preset);
}

// Classifies a side by comparing its heights with the neighbour's: 0 no line, 1 wall, 2 to 4 floor
// steps from high to low. amap_view_draw turns the class into colour 88 + 2 * class.
i32 amap_tile_edge(i32 side_bit, i32 side, const MapTile* tile, i32 tile_x, i32 tile_y)
{
    const i32 slot = (tile->textures >> 11) & 0x1F;
    if (level_texture_props[slot].b6[2] != 0)
        return 0;
    if (side_bit == 256)
        return tile->kind >= 2 && tile->kind <= 5 ? 1 : 0;
    i32 h[4], n[4];
    // h[0] and h[1] are the floor at the side's two ends, h[2] and h[3] the ceiling. A side
    // without heights draws no line of its own.
    if (!tile_side_heights(tile, side, h))
        return 0;
    static const i8 kDx[4] = {0, 1, 0, -1}, kDy[4] = {1, 0, -1, 0};
    const MapTile* other = level_tile(tile_x + kDx[side & 3], tile_y + kDy[side & 3]);
    // Past the map's edge counts as solid.
    if (!other || !tile_side_heights(other, (side + 2) & 3, n))
        n[0] = n[1] = n[2] = n[3] = 32;
    // The neighbour's side runs the other way: its end 1 meets our end 0.
    const i32 open0 = (h[2] < n[3] ? h[2] : n[3]) - (h[0] > n[1] ? h[0] : n[1]);
    const i32 open1 = (h[3] < n[2] ? h[3] : n[2]) - (h[1] > n[0] ? h[1] : n[0]);
    // A wall only if the gap between the higher floor and the lower ceiling is shut at both ends;
    // a gap open at one end is judged by its step.
    if (open0 <= 0 && open1 <= 0)
        return 1;
    const i32 s0 = std::abs(n[1] - h[0]), s1 = std::abs(n[0] - h[1]);
    // The larger floor difference of the two ends decides. Floors at 4 and 10 differ by 6, which
    // is class 3; a difference of 1 draws nothing.
    const i32 step = s0 > s1 ? s0 : s1;
    if (step > 8)
        return 2;
    if (step > 4)
        return 3;
    if (step > 1)
        return 4;
    return 0;
}

// Draws the visible tiles in five passes over the whole window: fills, grid and edges, doors,
// critters and security objects, notes. A tile's contents may spill over its neighbours, so each
// layer is finished before the next goes on top. Arrows and the scan ring come last.
void amap_view_draw(amap_view* v)
{
    if (!v || !gfx_cur_canvas)
        return;
    Frame f;
    f.v = v;
    f.z = v->zoom > 7 ? 7 : v->zoom;
    f.ts = 1 << f.z;
    f.layers = amap_layers(v);
    const ObjID followed = (ObjID)amap_followed(v);
    if ((f.layers & AMAP_FOLLOW) && followed > 0 && followed < NUM_OBJECTS && objs[followed].active)
    {
        // The followed position is written back to the view, so a scrolled centre lasts only while
        // AMAP_FOLLOW is off, and switching it off leaves the map where it was.
        v->centre_x = (i32)objs[followed].loc.x << 8;
        v->centre_y = 0x3FFFFF - (i32)objs[followed].loc.y * 256;
    }
    f.cx = v->centre_x;
    // Back from the top-based centre to y pointing up; for a followed object this gives its y << 8
    // again.
    f.cy = 0x3FFFFF - (i64)v->centre_y;
    f.mx = amap_width(v) / 2;
    f.my = (i32)(((i64)amap_height(v) / 2 * amap_y_aspect) >> 16);
    // Half the window in 16.16 tiles: 640 pixels at zoom 4 give 0x140000, 20 tiles to each side.
    const i64 hw = ((i64)amap_width(v) * 0x8000) >> f.z;
    const i64 hh = amap_y_aspect > 0 ? (((i64)amap_height(v) * 0x8000) >> f.z) * 0x10000 / amap_y_aspect : 0;
    auto clamp = [](i64 v) { return (i32)(v < 0 ? 0 : v > 63 ? 63 : v); };
    // One tile more on the far sides covers partly visible ones. The clamp to 0..63 keeps
    // level_tile inside the map.
    const i32 c0 = clamp((f.cx - hw) >> 16), c1 = clamp(((f.cx + hw) >> 16) + 1);
    const i32 r0 = clamp((f.cy - hh) >> 16), r1 = clamp(((f.cy + hh) >> 16) + 1);

    for (i32 pass = 0; pass < 5; pass++)
        for (i32 ty = r1; ty >= r0; ty--)
            for (i32 tx = c0; tx <= c1; tx++)
            {
                const MapTile* t = level_tile(tx, ty);
                const bool mapped = TileMapped(t);
                const bool near = NearReveal(f, tx, ty);
                // A tile not mapped but near still shows fills, grid, critters and notes, but no
                // walls, doors or security boxes.
                if (!mapped && !near)
                    continue;
                if (pass == 0)
                {
                    if (!t->kind)
                        continue;
                    if (t->bytes[1] >= 224)
                        FillTileShape(f, tx, ty, t->kind, 152, true);
                    if (f.layers & AMAP_GRAVITY)
                    {
                        // The floor's top bit counts only while the level's gravity zones are on,
                        // the ceiling's always. Both together get a colour of their own.
                        const bool g = level_gravity_zones_on && (t->floor & 0x80) != 0,
                                   c = (t->ceiling & 0x80) != 0;
                        if (g || c)
                            FillTileShape(f, tx, ty, t->kind, g && c ? 70 : g ? 81 : 57, mapped);
                    }
                }
                else if (pass == 1)
                {
                    i32 c[4][2];
                    TileCorners(f, tx, ty, c);
                    // Grid lines go before the tile's edges because both run along the same
                    // pixels.
                    if (f.layers & (AMAP_GRID | AMAP_EVERYWHERE))
                        for (i32 s = 0; s < 4; s++)
                            SideLine(97, c, s);
                    if (!mapped)
                        continue;
                    for (i32 s = 0; s < 4; s++)
                        if (const i32 cls = amap_tile_edge(1 << s, s, t, tx, ty))
                            SideLine(88 + 2 * cls, c, s);
                    if (const i32 cls = amap_tile_edge(256, 0, t, tx, ty))
                    {
                        const i32 k = ClosedCorner(t->kind);
                        // The diagonal joins the two corners beside the closed one: closed corner
                        // 0 gives a line from corner 1 to corner 3.
                        if (k >= 0)
                            amap_line(88 + 2 * cls, c[(k + 1) & 3][0], c[(k + 1) & 3][1], c[(k + 3) & 3][0],
                                      c[(k + 3) & 3][1]);
                    }
                }
                else
                    TileObjects(f, tx, ty, pass - 2, mapped, near);
            }

    const ObjID player = (ObjID)player_state.player_obj;
    if (player > 0 && player < NUM_OBJECTS && objs[player].active)
    {
        ObjectArrow(f, player, 51);
        if ((f.layers & AMAP_FOLLOW) && followed != player && followed > 0 && followed < NUM_OBJECTS &&
            objs[followed].active)
            ObjectArrow(f, followed, 35);
        if (f.layers & AMAP_SCAN)
        {
            const i32 radius = amap_reveal_radius(v);
            const ObjLoc& l = objs[player].loc;
            const i32 x = ScreenX(f, (i64)l.x << 8), y = ScreenY(f, (i64)l.y << 8);
            gfx_cur_canvas->colour = 214;
            // OctDistance reaches the radius at true distances from about 0.89 of it up to all of
            // it, so two circles frame the revealed area. Radius 1024 at zoom 4 gives 45 and 75
            // pixels.
            GFX_ENTRY(CANVAS_OP_ELLIPSE_CLIPPED, GfxEllipseFn)(x, y, ((radius * 89 / 100 - 180) << f.z) >> 8);
            gfx_cur_canvas->colour = 218;
            GFX_ENTRY(CANVAS_OP_ELLIPSE_CLIPPED, GfxEllipseFn)(x, y, ((radius + 180) << f.z) >> 8);
        }
    }
}

// Walks the tile's object list like TileObjects and takes the first note. Tiles outside the map or
// not mapped give 0.
ObjID amap_find_note(i32 tile_x, i32 tile_y)
{
    const MapTile* t = level_tile(tile_x, tile_y);
    if (!t || !TileMapped(t))
        return 0;
    i32 guard = 0;
    for (ObjRefID r = t->first_ref; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS;
         r = obj_refs[r].next_in_tile, guard++)
    {
        const ObjID id = obj_refs[r].obj;
        if (id > 0 && id < NUM_OBJECTS && objs[id].active && obj_triple(objs[id]) == AMAP_NOTE_TRIPLE)
            return id;
    }
    return 0;
}

// Undoes the drawing's transform to find the tile under a canvas point, then looks for a note
// there or, on small tiles, close by. Outside the map x and y keep their canvas values, so test
// result before using them as a tile.
ObjID amap_note_at(amap_view* v, i32* x, i32* y, i32* result)
{
    *result = AMAP_AT_NOTHING;
    if (!v)
        return 0;
    const i32 z = v->zoom > 7 ? 7 : v->zoom;
    // The shift rounds down, so points left of the map give -1 and are rejected. With the centre
    // at 31.5 tiles, zoom 2 and width 640, x = 320 gives 126 >> 2 = 31.
    const i64 col = ((((i64)v->centre_x << z) >> 16) + *x - amap_width(v) / 2) >> z;
    const i64 row = (((((i64)0x3FFFFF - v->centre_y) << z) >> 16) +
                     (((i64)amap_height(v) / 2 * amap_y_aspect) >> 16) - *y) >>
                    z;
    if (col < 0 || col > 63 || row < 0 || row > 63)
        return 0;
    *x = (i32)col;
    *y = (i32)row;
    if (ObjID n = amap_find_note(*x, *y))
    {
        *result = AMAP_AT_NOTE;
        return n;
    }
    if (z <= 2)
    {
        // A square spiral around the tile, kept inside the map.
        const i32 rings = 5 - 2 * z;
        // Tiles of 1, 2 and 4 pixels are hard to hit, so 5, 3 or 1 rings are searched, the nearest
        // first.
        for (i32 ring = 1; ring <= rings; ring++)
            for (i32 dy = -ring; dy <= ring; dy++)
                for (i32 dx = -ring; dx <= ring; dx++)
                {
                    // Skips the inside of the square, which earlier rings have covered.
                    if (std::abs(dx) != ring && std::abs(dy) != ring)
                        continue;
                    const i32 tx = (i32)col + dx, ty = (i32)row + dy;
                    if (tx < 0 || tx > 63 || ty < 0 || ty > 63)
                        continue;
                    if (ObjID n = amap_find_note(tx, ty))
                    {
                        *x = tx, *y = ty;
                        *result = AMAP_AT_NOTE;
                        return n;
                    }
                }
    }
    *result = AMAP_AT_TILE;
    return 0;
}

// A selected note with an empty text still returns 1 and an empty buffer, which tells it apart
// from no selection.
i32 amap_note_text(amap_view* v, char* buffer, i32 size)
{
    if (!buffer || size <= 0)
        return 0;
    const ObjID n = v ? (ObjID)amap_selected(v) : 0;
    if (n > 0 && amap_note_offset(n) != AMAP_NO_TEXT)
    {
        std::strncpy(buffer, amap_note_string(n), (size_t)size - 1);
        buffer[size - 1] = 0;
        return 1;
    }
    get_string_by_ref(RES_REF(0x871, 113), buffer, (size_t)size);
    return 0;
}

void level_label(i32 level, char* buffer, i32 size)
{
    if (!buffer || size <= 0)
        return;
    char text[64];
    // Level 0 is a first letter alone; levels 11, 12 and 13 are a letter followed by 4, 1 and 2.
    // Other levels print their number, so 7 gives "7".
    if (level == 0 || (level >= 11 && level <= 13))
    {
        get_string_by_ref(RES_REF(0x87E, level == 0 ? 39 : 38), text, sizeof text);
        char first[8];
        wide_upper_first(text, first, sizeof first);
        if (level == 0)
            std::snprintf(buffer, (size_t)size, "%s", first);
        else
            std::snprintf(buffer, (size_t)size, "%s%c", first, "412"[level - 11]);
        return;
    }
    std::snprintf(buffer, (size_t)size, "%d", level);
}
