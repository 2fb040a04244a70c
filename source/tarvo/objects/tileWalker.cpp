// The tile walker, its tables and the level's height tables.
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/levelMapState.h"
#include <cmath>
#include <cstring>

TileWalker tile_walker;
// This start value equals a height shift of 3, but the two tables below stay zero until
// init_slope_tables runs. It must run before any tile is walked, or every opening has no height
// and its side is marked as carrying no wall.
fix height_unit = 0x10000 >> 3;
fix height_table[33];
fix slope_normals[32][3];

// Indexed by kind, then by side in the order of kSideStep. 0xFF is a closed side. In other codes
// bits 0-2 pick the end position, bits 3-5 the start position, and 0x40 and 0x80 mark the end and
// start corners that the slope moves.
const u8 tile_side_codes[NUM_TILE_KINDS][4] = {
    {0xFF, 0xFF, 0xFF, 0xFF}, {0x06, 0x06, 0x06, 0x06}, {0xFF, 0x06, 0x06, 0xFF}, {0xFF, 0xFF, 0x06, 0x06},
    {0x06, 0xFF, 0xFF, 0x06}, {0x06, 0x06, 0xFF, 0xFF}, {0xC6, 0x86, 0x06, 0x46}, {0x46, 0xC6, 0x86, 0x06},
    {0x06, 0x46, 0xC6, 0x86}, {0x86, 0x06, 0x46, 0xC6}, {0xC6, 0x86, 0x46, 0xC6}, {0xC6, 0xC6, 0x86, 0x46},
    {0x46, 0xC6, 0xC6, 0x86}, {0x86, 0x46, 0xC6, 0xC6}, {0x06, 0x46, 0x86, 0x06}, {0x06, 0x06, 0x46, 0x86},
    {0x86, 0x06, 0x06, 0x46}, {0x46, 0x86, 0x06, 0x06}, {0xC6, 0x06, 0x06, 0xC6}, {0xC6, 0xC6, 0x06, 0x06},
    {0x06, 0xC6, 0xC6, 0x06}, {0x06, 0x06, 0xC6, 0xC6}, {0x06, 0xFF, 0x06, 0xFF}, {0xFF, 0x06, 0xFF, 0x06},
    {0x06, 0xFF, 0x06, 0xFF}, {0xFF, 0x06, 0xFF, 0x06}, {0xFF, 0x1E, 0x06, 0x06}, {0x06, 0x06, 0x03, 0xFF},
    {0x06, 0x03, 0xFF, 0x06}, {0x1E, 0x06, 0x06, 0xFF}, {0xFF, 0x06, 0x06, 0x03}, {0x06, 0xFF, 0x1E, 0x06},
    {0x06, 0x06, 0xFF, 0x1E}, {0x03, 0xFF, 0x06, 0x06}, {0x06, 0x03, 0xFF, 0xFF}, {0xFF, 0xFF, 0x1E, 0x06},
    {0xFF, 0x1E, 0x06, 0xFF}, {0x03, 0xFF, 0xFF, 0x06}, {0x06, 0xFF, 0xFF, 0x1E}, {0xFF, 0x06, 0x03, 0xFF},
    {0xFF, 0xFF, 0x06, 0x03}, {0x1E, 0x06, 0xFF, 0xFF}, {0x06, 0x06, 0x06, 0x06}, {0xFF, 0x1E, 0x06, 0x03},
    {0x03, 0xFF, 0x1E, 0x06}, {0x06, 0x03, 0xFF, 0x1E}, {0x1E, 0x06, 0x03, 0xFF}, {0xFF, 0x0E, 0x06, 0x05},
    {0x05, 0xFF, 0x0E, 0x06}, {0x06, 0x05, 0xFF, 0x0E}, {0x0E, 0x06, 0x05, 0xFF},
};

// As walk_tile reads it, the high byte is an inner-face index, bits 0x80 to 0x10 admit sides 0 to
// 3, and the low nibble selects the inner faces. 0x0161 gives index 1, sides 1 and 2, and one
// face.
const u16 tile_wall_words[NUM_TILE_KINDS] = {
    0x0000, 0x00F0, 0x0161, 0x0331, 0x0291, 0x00C1, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0,
    0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x00F0, 0x2EF2, 0x32F2, 0x30F2, 0x2CF2, 0x20A6, 0x2656, 0x1CA2, 0x1E52,
    0x0B71, 0x10E1, 0x04D1, 0x0DE1, 0x0771, 0x0EB1, 0x08D1, 0x13B1, 0x0AC1, 0x1131, 0x0561, 0x0C91, 0x0691,
    0x0F61, 0x0931, 0x12C1, 0x00F0, 0x1571, 0x16B1, 0x14D1, 0x17E1, 0x1971, 0x1AB1, 0x18D1, 0x1BE1,
};

const u8 tile_plane_kinds[NUM_TILE_KINDS] = {
    0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x02, 0x03, 0x00, 0x01, 0x12, 0x23, 0x30, 0x01, 0x30, 0x01, 0x12,
    0x23, 0x55, 0x55, 0x55, 0x55, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
    0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05,
};

// Byte 0 of the floor and ceiling descriptors: 0x40/0x80 more floor
// polygons, 0x08 no ceiling.
const u8 tile_descriptor_flags[NUM_TILE_KINDS] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x20, 0x20, 0x20, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60,
    0x60, 0x60, 0x60, 0x60, 0x60, 0x00, 0x00, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

namespace
{
// In-tile positions of the side codes.
const i32 kPositions[8] = {0, 0x2000, 19195, 0x8000, -19195, 0xE000, 0x10000, 0x10000};
// Per slope mode: bottom XOR, bottom mask, top XOR, top mask.
const u8 kSideSlope[4][4] = {
    {0x00, 0xFF, 0xC0, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0x3F}, {0x00, 0x3F, 0xC0, 0xFF}};
// Side 0 faces +y, 1 faces +x, 2 faces -y and 3 faces -x, so (side + 2) & 3 is the opposite side.
const i32 kSideStep[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
const u8 kSettledBit[4] = {0x08, 0x04, 0x02, 0x01};
const u8 kNoWallBit[4] = {0x80, 0x40, 0x20, 0x10};

// Three records are enough: a neighbour gives at most one slab above its ceiling, one beside a
// partial opening and one below its floor.
WallSpan s_solid[3];

i32 H(i32 index)
{
    // A neighbour's slope comes straight from its map tile and may exceed 32; clamping keeps it
    // inside the 33 entries.
    return height_table[index < 0 ? 0 : index > 32 ? 32 : index];
}

i32 CeilingIndex(const MapTile* t)
{
    return tile_ceiling_index(t);
}

// The neighbour's solid parts along a shared side, top down; returns the
// number of records (0 when nothing is solid there).
i32 SideSolidSpans(const MapTile* n, i32 code, WallSpan* out)
{
    // kSideSlope splits the side code into one for the ceiling edge and one for the floor edge.
    // Mode 2 masks the slope bits off the ceiling and mode 3 off the floor, which leaves that
    // plane flat.
    const i32 mode = tile_slope_mode(n);
    const i32 top = (code ^ kSideSlope[mode][2]) & kSideSlope[mode][3];
    const i32 bottom = (code ^ kSideSlope[mode][0]) & kSideSlope[mode][1];
    const i32 ceiling = CeilingIndex(n), floor = tile_floor_index(n);
    const i32 slope = H(n->slope);
    i32 count = 0;
    if (!(ceiling >= 32 && !(top & 0xC0)))
    {
        WallSpan& s = out[count++];
        s = {0, H(32), 0x10000, H(32), 0x10000, H(ceiling), 0, H(ceiling)};
        // The neighbour's side runs the other way along the shared edge.
        if (top & 0x80)
            s.end_bottom -= slope;
        if (top & 0x40)
            s.start_bottom -= slope;
    }
    if (!(code & 0xC0) && (code & 0x3F) != 0x06)
    {
        // A partial side: the neighbour is open over part of the edge, solid
        // over the rest, seen from this tile in the mirrored direction.
        i32 a, b;
        side_code_positions(code, &a, &b);
        // Code 0x1E is open from 0x8000 to 0x10000 on the neighbour's side. Mirrored, that is 0 to
        // 0x8000, so the solid part runs from 0x8000 to 0x10000. One record relies on the opening
        // touching one end of the side, as the partial codes in the table do.
        const i32 lo = 0x10000 - b, hi = 0x10000 - a;
        const i32 solidStart = lo > 0 ? 0 : hi, solidEnd = lo > 0 ? lo : 0x10000;
        if (solidEnd > solidStart)
            out[count++] = {solidStart, H(ceiling), solidEnd,   H(ceiling),
                            solidEnd,   H(floor),   solidStart, H(floor)};
    }
    if (!(floor == 0 && !(bottom & 0xC0)))
    {
        WallSpan& s = out[count++];
        s = {0, H(floor), 0x10000, H(floor), 0x10000, 0, 0, 0};
        if (bottom & 0x40)
            s.start_top += slope;
        if (bottom & 0x80)
            s.end_top += slope;
    }
    return count;
}

bool NotAbove(i32 a0, i32 a1, i32 b0, i32 b1)
{
    return a0 <= b0 && a1 <= b1;
}

// Visible parts of the open span against the solid ones.
i32 IntersectWallSpans(const WallSpan& w, const WallSpan* o, i32 solidCount, WallSpan* out, bool* fullyWalled)
{
    // The solid spans must come top down, since the loop stops at the first one that reaches or
    // lies below the opening's bottom. An opening from 0x40000 to 0 against solids 0x40000-0x20000
    // and 0x10000-0 yields both solids and clears fullyWalled, which the caller must set to true
    // beforehand.
    i32 emitted = 0;
    for (i32 k = 0; k < solidCount && emitted < MAX_WALL_SPANS; k++)
    {
        const WallSpan& s = o[k];
        if (s.start_bottom >= w.start_top && s.end_bottom >= w.end_top)
            continue; // wholly above the opening
        if (w.start_bottom < s.start_top || w.end_bottom < s.end_top)
        {
            WallSpan e;
            if (NotAbove(w.start_top, w.end_top, s.start_top, s.end_top))
            {
                e.start_pos = w.start_pos, e.start_top = w.start_top, e.end_pos = w.end_pos,
                e.end_top = w.end_top;
            }
            else
            {
                e.start_pos = s.start_pos, e.start_top = s.start_top, e.end_pos = s.end_pos,
                e.end_top = s.end_top;
                *fullyWalled = false;
            }
            // If the opening's own bottom edge bounds this piece, lower solids cannot show in the
            // opening and the search ends.
            const bool wBottom = w.start_bottom >= s.start_bottom && w.end_bottom >= s.end_bottom;
            if (wBottom)
            {
                e.end_pos2 = w.end_pos2, e.end_bottom = w.end_bottom;
                e.start_pos2 = w.start_pos2, e.start_bottom = w.start_bottom;
            }
            else
            {
                e.end_pos2 = s.end_pos2, e.end_bottom = s.end_bottom;
                e.start_pos2 = s.start_pos2, e.start_bottom = s.start_bottom;
                *fullyWalled = false;
            }
            out[emitted++] = e;
            if (wBottom)
                return emitted;
        }
        else
        {
            *fullyWalled = false;
            return emitted;
        }
    }
    return emitted;
}
} // namespace

void init_slope_tables(i32 height_shift)
{
    const i32 h = height_shift & 0x1F;
    height_unit = h >= 17 ? 0 : 0x10000 >> h;
    for (i32 i = 0; i <= 32; i++)
        height_table[i] = i * height_unit;
    const double unit = h >= 17 ? 0 : std::ldexp(1.0, h);
    for (i32 s = 0; s < 32; s++)
    {
        // A rise of s units over one tile is a gradient of s / 2^h, so the unit normal has the
        // parts s / l and 2^h / l. With h = 3 and s = 8 the slope is 45 degrees and both are
        // 46340.
        const double l = std::sqrt((double)s * s + unit * unit);
        const fix a = l > 0 ? (fix)(s / l * 65536.0) : 0;
        const fix b = l > 0 ? (fix)(unit / l * 65536.0) : 0x10000;
        slope_normals[s][0] = a;
        slope_normals[s][1] = b;
        slope_normals[s][2] = -a;
    }
}

void side_code_positions(i32 code, i32* start, i32* end)
{
    *start = kPositions[((code & 0x3F) >> 3) & 7];
    *end = kPositions[code & 7];
}

// Builds the current tile's own opening, before any neighbour is considered. The heights come from
// tile_walker, so walk_tile must have set them, and code must not be SIDE_CLOSED, which would be
// read as positions.
i32 side_open_span(WallSpan* span, i32 code, i32 slope_mode)
{
    const TileWalker& w = tile_walker;
    const i32 top = (code ^ kSideSlope[slope_mode][2]) & kSideSlope[slope_mode][3];
    const i32 bottom = (code ^ kSideSlope[slope_mode][0]) & kSideSlope[slope_mode][1];
    const i32 c = H(w.ceiling_index), f = H(w.floor_index), s = H(w.slope);
    if (!((top | bottom) & 0xC0))
    {
        i32 x, y;
        side_code_positions(code, &x, &y);
        *span = {x, c, y, c, y, f, x, f};
    }
    else
    {
        // With code 0x86 in mode 0 the floor's start is raised by s, while the XOR with 0xC0
        // lowers the ceiling's end by s, so the two planes run parallel.
        i32 ts, te, bs, be;
        side_code_positions(top, &ts, &te);
        side_code_positions(bottom, &bs, &be);
        *span = {ts, (top & 0x80) ? c - s : c,    te, (top & 0x40) ? c - s : c,
                 be, (bottom & 0x40) ? f + s : f, bs, (bottom & 0x80) ? f + s : f};
    }
    return span->end_top == span->end_bottom && span->start_top == span->start_bottom ? 0 : 1;
}

// Sets the tile's own opening against the neighbour's solid parts and hands the visible spans to
// the side handler. The outcome is cached in TILE_SIDES: high bits for no wall, low bits for an
// opening that is all wall. Nothing in this file clears them, so a change of shape or height needs
// them cleared elsewhere.
void walk_tile_side(i32 side)
{
    TileWalker& w = tile_walker;
    MapTile* t = w.tile;
    const i32 nx = w.x + kSideStep[side][0], ny = w.y + kSideStep[side][1];
    // Off the map the kind is 0, whose sides are all closed, so the branch below returns before
    // the null n is used.
    const i32 nKind = tile_kind_at(nx, ny);
    const MapTile* n = level_tile(nx, ny);
    if (n && (t->bytes[1] & 1))
        w.wall_texture = (n->textures & 0x3F) % NUM_LEVEL_TEXTURES;
    const i32 own = tile_side_codes[w.kind][side];
    const i32 facing = tile_side_codes[nKind][(side + 2) & 3];
    u8& bits = t->bytes[TILE_SIDES];
    if ((bits & kSettledBit[side]) || facing == SIDE_CLOSED)
    {
        bits |= kSettledBit[side];
        if (own != SIDE_CLOSED && side_open_span(&w.spans[0], own, w.slope_mode))
        {
            if (w.handlers.side)
                w.handlers.side(side, 1);
            return;
        }
        bits |= kNoWallBit[side];
        return;
    }
    const i32 solidCount = SideSolidSpans(n, facing, s_solid);
    if (solidCount == 0)
    {
        bits |= kNoWallBit[side];
        return;
    }
    WallSpan open;
    const i32 ownCount = own != SIDE_CLOSED ? side_open_span(&open, own, w.slope_mode) : 0;
    bool fullyWalled = true;
    const i32 visible = ownCount ? IntersectWallSpans(open, s_solid, solidCount, w.spans, &fullyWalled) : 0;
    // One span covers the whole opening, so later walks can use the opening itself without
    // measuring the neighbour again.
    if (fullyWalled && visible == ownCount && ownCount)
        bits |= kSettledBit[side];
    if (w.handlers.side)
        w.handlers.side(side, visible);
    if (visible == 0)
        bits |= kNoWallBit[side];
}

void walk_tile()
{
    TileWalker& w = tile_walker;
    MapTile* t = level_tile(w.x, w.y);
    if (!t)
        return;
    w.tile = t;
    w.kind = tile_kind_at(w.x, w.y);
    if (w.kind == 0)
    {
        t->bytes[TILE_VISIT] = 0xFF;
        return;
    }
    // The visit byte holds 0xFF once a tile is done, so a second walk does nothing until that byte
    // is reset.
    if (t->bytes[TILE_VISIT] == 0xFF)
        return;
    w.floor_index = tile_floor_index(t);
    w.ceiling_index = tile_ceiling_index(t);
    w.slope = t->slope > 32 ? 32 : t->slope;
    w.slope_mode = tile_slope_mode(t);
    const u16 wallWord = tile_wall_words[w.kind];
    for (i32 k = 0; k < 4; k++)
    {
        // walk_tile_side may have switched to the neighbour's texture, so it is set again for each
        // side. The modulo wraps a 6-bit number into the 54 textures: 60 becomes 6.
        w.wall_texture = (t->textures & 0x3F) % NUM_LEVEL_TEXTURES;
        // Byte 13 passes over a side known to carry no wall. Its low bits
        // are the settled bits, one per side in the other order: read as
        // side bits, a settled wall would take another side's wall away
        // (the second wall of a corner).
        if ((w.side_mask & (1 << k)) && (wallWord & (0x80 >> k)) && !(t->bytes[TILE_SIDES] & kNoWallBit[k]) &&
            !(t->bytes[TILE_VISIT] & (1 << k)))
            walk_tile_side(k);
    }
    w.wall_texture = (t->textures & 0x3F) % NUM_LEVEL_TEXTURES;
    const i32 n = wallWord & 0x0F, index = wallWord >> 8;
    if (w.handlers.inner_face)
    {
        // Two faces go out with the higher index first. A low nibble other than 1 or 2, such as 6,
        // emits none here.
        if (n == 1)
            w.handlers.inner_face(index);
        else if (n == 2)
        {
            w.handlers.inner_face(index + 1);
            w.handlers.inner_face(index);
        }
    }
    if (w.handlers.floor)
        w.handlers.floor();
    if (w.handlers.ceiling)
        w.handlers.ceiling();
    if (w.handlers.objects)
        w.handlers.objects();
    t->bytes[TILE_VISIT] = 0xFF;
}

// Works from the map tile alone, without the walker's state. The results are height indices, not
// fix: floor at start and end, then ceiling at start and end. Floor 4 and slope 8 with code 0x86
// in mode 0 give floor 12 and 4, and lower the ceiling's end by 8.
bool tile_side_heights(const MapTile* tile, i32 side, i32 out[4])
{
    const i32 kind = tile->kind >= NUM_TILE_KINDS ? 0 : tile->kind;
    const i32 code = tile_side_codes[kind][side & 3];
    if (kind == 0 || code == SIDE_CLOSED)
    {
        out[0] = out[1] = out[2] = out[3] = 32;
        return false;
    }
    const i32 floor = tile_floor_index(tile), ceiling = tile_ceiling_index(tile), slope = tile->slope;
    out[0] = out[1] = floor;
    out[2] = out[3] = ceiling;
    if (slope == 0)
        return true;
    const i32 mode = tile_slope_mode(tile);
    const i32 bottom = (code ^ kSideSlope[mode][0]) & kSideSlope[mode][1];
    const i32 top = (code ^ kSideSlope[mode][2]) & kSideSlope[mode][3];
    if (bottom & 0x80)
        out[0] = floor + slope;
    if (bottom & 0x40)
        out[1] = floor + slope;
    if (top & 0x80)
        out[2] = ceiling - slope;
    if (top & 0x40)
        out[3] = ceiling - slope;
    return true;
}
