/*
 * Builds and draws the wall, inner, floor and ceiling faces of the tile that tile_walker
 * describes. A drawer places corners in the scratch points of face_points, taken from the tile
 * corners in corner_rows, and notes them in s_corners. The face mode then decides on texture
 * coordinates, light or flat colour, and the finished face goes to the software rasteriser and to
 * the renderer. Placing a corner sets the face_corner globals that the light and colour steps
 * read, so those steps must follow before the next corner. choose_face_modes sets the modes for a
 * pass, and choose_tile_face_modes replaces them by cell state.
 */
#include "source/tarvo/render/faceDraw.h"

#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/render/frsetup.h"

#include <cstdlib>

// The low six bits of a corner code index this table. The kind picks a tile corner, the axis an
// edge leading away from it (1 along y, 2 along x) and the fraction how far to go along that edge.
// Plain corners sit at entries 0, 4, 8 and 12, so kind << 2 finds them. The last eight entries cut
// the edges at about 0.29 and 0.71.
const TileCornerEntry tile_corner_table[24] = {
    {0, 0, 0},      {0, 1, 0x2000}, {0, 1, 0x8000}, {0, 1, 0xE000}, {1, 0, 0},      {3, 1, 0x2000},
    {3, 1, 0x8000}, {3, 1, 0xE000}, {2, 0, 0},      {0, 2, 0x2000}, {0, 2, 0x8000}, {0, 2, 0xE000},
    {3, 0, 0},      {1, 2, 0x2000}, {1, 2, 0x8000}, {1, 2, 0xE000}, {0, 1, 19195},  {0, 1, 46341},
    {3, 1, 19195},  {3, 1, 46341},  {0, 2, 19195},  {0, 2, 46341},  {1, 2, 19195},  {1, 2, 46341}};

// Four corner codes for each wall side. A wall span takes just the corner kinds of the first two,
// because its heights come from the span itself.
const u8 wall_side_codes[4][4] = {
    {0x44, 0x48, 0x08, 0x04}, {0x48, 0x4C, 0x0C, 0x08}, {0x4C, 0x40, 0x00, 0x0C}, {0x40, 0x44, 0x04, 0x00}};

// Four corner codes for each inner face, in face_points order: points 1 and 2 get the second end
// of the texture, points 0 and 3 the first.
const u8 inner_face_codes[52][4] = {
    {0x4C, 0x44, 0x04, 0x0C}, {0x40, 0x48, 0x08, 0x00}, {0x48, 0x40, 0x00, 0x08}, {0x44, 0x4C, 0x0C, 0x04},
    {0x46, 0x40, 0x00, 0x06}, {0x40, 0x46, 0x06, 0x00}, {0x48, 0x42, 0x02, 0x08}, {0x42, 0x48, 0x08, 0x02},
    {0x4C, 0x42, 0x02, 0x0C}, {0x42, 0x4C, 0x0C, 0x02}, {0x46, 0x44, 0x04, 0x06}, {0x44, 0x46, 0x06, 0x04},
    {0x4E, 0x40, 0x00, 0x0E}, {0x40, 0x4E, 0x0E, 0x00}, {0x48, 0x4A, 0x0A, 0x08}, {0x4A, 0x48, 0x08, 0x0A},
    {0x4A, 0x44, 0x04, 0x0A}, {0x44, 0x4A, 0x0A, 0x04}, {0x4C, 0x4E, 0x0E, 0x0C}, {0x4E, 0x4C, 0x0C, 0x0E},
    {0x46, 0x42, 0x02, 0x06}, {0x42, 0x46, 0x06, 0x02}, {0x4E, 0x4A, 0x0A, 0x0E}, {0x4A, 0x4E, 0x0E, 0x0A},
    {0x45, 0x41, 0x01, 0x05}, {0x43, 0x47, 0x07, 0x03}, {0x4F, 0x4B, 0x0B, 0x0F}, {0x49, 0x4D, 0x0D, 0x09},
    {0x4A, 0x4E, 0x04, 0x00}, {0x4E, 0x4A, 0x0C, 0x08}, {0x46, 0x42, 0x00, 0x0C}, {0x42, 0x46, 0x08, 0x04},
    {0x54, 0x56, 0xC4, 0xC0}, {0xC0, 0xC4, 0x84, 0x80}, {0x80, 0x84, 0x16, 0x14}, {0x57, 0x55, 0xCC, 0xC8},
    {0xC8, 0xCC, 0x8C, 0x88}, {0x88, 0x8C, 0x15, 0x17}, {0x52, 0x50, 0xC0, 0xCC}, {0xCC, 0xC0, 0x80, 0x8C},
    {0x8C, 0x80, 0x10, 0x12}, {0x51, 0x53, 0xC8, 0xC4}, {0xC4, 0xC8, 0x88, 0x84}, {0x84, 0x88, 0x13, 0x11},
    {0x8C, 0x84, 0x04, 0x0C}, {0x4C, 0x44, 0xC4, 0xCC}, {0x80, 0x88, 0x08, 0x00}, {0x40, 0x48, 0xC8, 0xC0},
    {0x88, 0x80, 0x00, 0x08}, {0x48, 0x40, 0xC0, 0xC8}, {0x84, 0x8C, 0x0C, 0x04}, {0x44, 0x4C, 0xCC, 0xC4}};

// One row for each tile kind: a flags byte, the corners per polygon, then room for six corner
// codes, which is one quad or two triangles. Floor and ceiling share the row; the slope mode turns
// the codes into the heights each of them needs.
const u8 tile_face_descriptors[51][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x08, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0x03, 0x08, 0x0C, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x0C, 0x00, 0x04, 0x00, 0x00, 0x00},
    {0x00, 0x03, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x04, 0x08, 0x0C, 0x00, 0x00, 0x00},
    {0x20, 0x04, 0x84, 0x88, 0x0C, 0x00, 0x00, 0x00}, {0x20, 0x04, 0x88, 0x8C, 0x00, 0x04, 0x00, 0x00},
    {0x20, 0x04, 0x8C, 0x80, 0x04, 0x08, 0x00, 0x00}, {0x20, 0x04, 0x80, 0x84, 0x08, 0x0C, 0x00, 0x00},
    {0x60, 0x03, 0x84, 0x88, 0x0C, 0x80, 0x84, 0x0C}, {0x60, 0x03, 0x88, 0x8C, 0x00, 0x84, 0x88, 0x00},
    {0x60, 0x03, 0x8C, 0x80, 0x04, 0x88, 0x8C, 0x04}, {0x60, 0x03, 0x80, 0x84, 0x08, 0x8C, 0x80, 0x08},
    {0x60, 0x03, 0x04, 0x08, 0x8C, 0x00, 0x04, 0x8C}, {0x60, 0x03, 0x08, 0x0C, 0x80, 0x04, 0x08, 0x80},
    {0x60, 0x03, 0x0C, 0x00, 0x84, 0x08, 0x0C, 0x84}, {0x60, 0x03, 0x00, 0x04, 0x88, 0x0C, 0x00, 0x88},
    {0x60, 0x03, 0x0C, 0x00, 0x08, 0x84, 0x88, 0x80}, {0x60, 0x03, 0x00, 0x04, 0x0C, 0x88, 0x8C, 0x84},
    {0x60, 0x03, 0x04, 0x08, 0x00, 0x8C, 0x80, 0x88}, {0x60, 0x03, 0x08, 0x0C, 0x04, 0x80, 0x84, 0x8C},
    {0x00, 0x04, 0x16, 0x17, 0x15, 0x14, 0x00, 0x00}, {0x00, 0x04, 0x13, 0x12, 0x10, 0x11, 0x00, 0x00},
    {0x08, 0x04, 0x04, 0x08, 0x0C, 0x00, 0x00, 0x00}, {0x08, 0x04, 0x04, 0x08, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0x04, 0x04, 0x06, 0x0C, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x08, 0x0C, 0x0A, 0x00, 0x00},
    {0x00, 0x04, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x0E, 0x08, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0x04, 0x08, 0x0C, 0x00, 0x02, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x08, 0x0A, 0x00, 0x00, 0x00},
    {0x00, 0x04, 0x04, 0x08, 0x0C, 0x02, 0x00, 0x00}, {0x00, 0x04, 0x0E, 0x0C, 0x00, 0x04, 0x00, 0x00},
    {0x00, 0x03, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x04, 0x0A, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x03, 0x06, 0x0C, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x04, 0x0E, 0x00, 0x00, 0x00, 0x00},
    {0x00, 0x03, 0x04, 0x08, 0x02, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x08, 0x0C, 0x0A, 0x00, 0x00, 0x00},
    {0x00, 0x03, 0x02, 0x0C, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x03, 0x08, 0x0C, 0x0E, 0x00, 0x00, 0x00},
    {0x10, 0x04, 0x04, 0x08, 0x0C, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x02, 0x06, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0x04, 0x04, 0x0E, 0x0A, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x08, 0x06, 0x02, 0x00, 0x00},
    {0x00, 0x04, 0x0E, 0x08, 0x0C, 0x0A, 0x00, 0x00}, {0x00, 0x04, 0x03, 0x07, 0x0C, 0x00, 0x00, 0x00},
    {0x00, 0x04, 0x04, 0x0F, 0x0B, 0x00, 0x00, 0x00}, {0x00, 0x04, 0x04, 0x08, 0x05, 0x01, 0x00, 0x00},
    {0x00, 0x04, 0x0D, 0x08, 0x0C, 0x09, 0x00, 0x00}};

// How each face kind is drawn: 0 is a plain fill, 1 to 3 are textured (2 without light), 4 is an
// outline, 5 a flat colour and 6 leaves the face out.
u8 face_modes[FACE_KINDS] = {3, 3, 3, 3};
Point3d* face_points[8];
// Row 0 holds the corners at the tile's y and row 1 those at y + 1, both indexed by x. A tile
// therefore reads entries x and x + 1 of both rows.
Point3d** corner_rows[2];
// The offset of one whole tile along y; column_step is the same along x. Corners part of the way
// along an edge add a fraction of these.
fix row_step[3];
fix column_step[3];
i32 ring_distance = 0;
// Supplies the bitmap for textured software faces; without the hook, or when it gives null, such a
// face is not drawn.
GfxBitmap* (*face_texture_hook)() = nullptr;
// Asked before a special texture is mapped: true lets the normal mapping go on, false ends the
// software drawing of that face.
bool (*face_special_hook)(i32 corners) = nullptr;
i32 (*face_fill_hook)() = nullptr;
i32 face_corner_kind;
fix face_corner_height;
i32 face_height_selector;
i32 face_height_index;
i32 face_wall_vbase;
i32 face_tex_flip;
i32 face_texture_slot;
fix octant_positions[64][2];

namespace
{
// The renderer's offset record for a corner's table entry: the axis and
// the 16.16 fraction along it.
vdFaceOffset FaceOffset(const TileCornerEntry* e)
{
    vdFaceOffset o = {};
    if (e)
    {
        o.axis = (i16)e->axis;
        o.offset = e->fraction;
    }
    return o;
}
// The kinds run round the tile: 0 is (0,0), 1 is (0,1), 2 is (1,1) and 3 is (1,0).
const i32 kKindX[4] = {0, 0, 1, 1};
const i32 kKindY[4] = {0, 1, 1, 0};
// Per slope mode: floor XOR and mask, ceiling XOR and mask.
const u8 kSlopeCodes[4][4] = {
    {0x00, 0xFF, 0xC0, 0xFF}, {0x00, 0xFF, 0x40, 0xFF}, {0x00, 0xFF, 0x40, 0x7F}, {0x00, 0x7F, 0xC0, 0xFF}};

// What each built corner was, for the renderer's vertices.
struct CornerInfo
{
    i32 kind;
    fix height;
    const TileCornerEntry* entry;
    i32 colour_index;
};
// Uses the same indices as face_points and holds one face at a time, so a face must be submitted
// before the next one is built.
CornerInfo s_corners[8];

i32 clamp_height_index(i32 i)
{
    // A slope added to a high floor, or taken from a low ceiling, can leave the range: floor 30
    // with slope 5 gives 35 and is held at 32.
    return i < 0 ? 0 : i > 32 ? 32 : i;
}

i32 selector_height_index(i32 selector)
{
    // Bit 0 of the selector picks the ceiling over the floor and bit 1 applies the slope, which
    // raises a floor and lowers a ceiling. With floor 4, ceiling 20 and slope 3, selectors 0 to 3
    // give 4, 20, 7 and 17.
    const TileWalker& w = tile_walker;
    switch (selector & 3)
    {
        case 0:
            return clamp_height_index(w.floor_index);
        case 1:
            return clamp_height_index(w.ceiling_index);
        case 2:
            return clamp_height_index(w.floor_index + w.slope);
        default:
            return clamp_height_index(w.ceiling_index - w.slope);
    }
}

// The tile that owns a corner of the current tile; a corner past the map's
// edge belongs to the current tile.
const MapTile* corner_owner(i32 kind)
{
    // A corner takes its light and colour from the tile whose low x and y lie on it: kind 2 of
    // tile (5,7) reads tile (6,8). Tiles that meet in a corner so agree on its shade, and no seam
    // shows between them.
    const MapTile* t = level_tile(tile_walker.x + kKindX[kind & 3], tile_walker.y + kKindY[kind & 3]);
    return t ? t : tile_walker.tile;
}

const TextureProps& slot_props(i32 slot)
{
    // The unsigned cast keeps the index in range for a negative slot too.
    return level_texture_props[(u32)slot % NUM_LEVEL_TEXTURES];
}

bool slot_special(i32 slot)
{
    return slot_props(slot).b6[2] != 0;
}

u8 clip_codes(const Point3d* p)
{
    // One bit for each side of the view that the point lies beyond, and 0x80 when it is not in
    // front of the eye. For x = 5 and z = 3 the result is 2. Negating in 64 bits keeps the lowest
    // 32-bit value from overflowing.
    u8 c = 0;
    if ((i64)p->x < -(i64)p->z)
        c |= 1;
    if (p->x > p->z)
        c |= 2;
    if ((i64)p->y < -(i64)p->z)
        c |= 4;
    if (p->y > p->z)
        c |= 8;
    if (p->z <= 0)
        c |= 0x80;
    return c;
}

// u and v (256 = one texture width) of a floor or ceiling corner.
void plane_uv(const TileCornerEntry& e, i32 rotation, Point3d* p)
{
    // The position within the tile, 0 to 0x10000 on both axes, is scaled to 0 to 256 and then
    // turned by quarter turns. Kind 0 with axis 1 and fraction 0x2000 gives x = 0 and y = 32, so
    // rotation 0 yields u = 0 and v = 224.
    fix fx = kKindX[e.kind] << 16, fy = kKindY[e.kind] << 16;
    if (e.axis == 1)
        fy += e.fraction;
    else if (e.axis == 2)
        fx += e.fraction;
    const i32 x = fx >> 8, y = fy >> 8, ix = (0x10000 - fx) >> 8, iy = (0x10000 - fy) >> 8;
    switch (rotation & 3)
    {
        case 0:
            p->u = (i16)x, p->v = (i16)iy;
            break;
        case 1:
            p->u = (i16)iy, p->v = (i16)ix;
            break;
        case 2:
            p->u = (i16)ix, p->v = (i16)y;
            break;
        default:
            p->u = (i16)y, p->v = (i16)x;
            break;
    }
    p->flags |= LIB3D_PF_U | LIB3D_PF_V;
}

void remember_corner(i32 n, i32 kind, fix height, const TileCornerEntry* entry)
{
    s_corners[n].kind = kind;
    s_corners[n].height = height;
    s_corners[n].entry = entry;
}

// Light or colour of a built corner, as the mode wants it.
void corner_values(i32 n, i32 which, i32 mode)
{
    Point3d* p = face_points[n];
    // Modes 0 and 2 need no value per corner. A which of 1 reads the tile's ceiling values, 0 its
    // floor values.
    if (mode == 1 || mode == 3)
        corner_light(p, which);
    else if (mode == 4 || mode == 5)
        corner_flat_colour(p, which);
    (void)n;
}

vdRendererLocal* submitting()
{
    return r_submit ? vd::cRenderer : nullptr;
}

// The scratch point holding the i-th corner the drawer built: ceilings
// build their codes into the points back to front (so the software
// polygon faces down), but the renderer takes them in code order and
// turns them over itself with the ceiling winding.
i32 built_point(i32 face, i32 i, i32 n)
{
    // With four corners, ceiling vertex 0 is scratch point 3 and vertex 3 is point 0.
    return face == FACE_CEILING ? n - 1 - i : i;
}

// The built corners as the renderer's vertices, textured or flat: a wall's
// as its corner points, a floor's or a ceiling's as its scratch points.
void add_face_vertices(vdRendererLocal* r, i32 face, i32 n, bool flat)
{
    // Points 0 and 3 form one end of a wall span and 1 and 2 the other, so this order sends top
    // and bottom of the first end, then top and bottom of the second. Heights are negated because
    // y grows downward, as in the software path.
    static const i32 kWallOrder[4] = {0, 3, 1, 2};
    for (i32 k = 0; k < n; k++)
    {
        if (face == FACE_WALL)
        {
            const i32 c = kWallOrder[k];
            if (flat)
                r->AddFlatPointVertex(s_corners[c].kind, -s_corners[c].height, c);
            else
                r->AddPointVertex(s_corners[c].kind, -s_corners[c].height, c);
            continue;
        }
        const i32 c = built_point(face, k, n);
        const vdFaceOffset off = FaceOffset(s_corners[c].entry);
        const vdFaceOffset* offset = s_corners[c].entry ? &off : nullptr;
        if (flat)
            r->AddFlatFaceVertex(face_points[c], s_corners[c].kind, -s_corners[c].height, offset);
        else
            r->AddFaceVertex(face_points[c], s_corners[c].kind, -s_corners[c].height, offset);
    }
}

// The renderer's face protocol for one built face.
void submit_face(i32 face, i32 mode, i32 n)
{
    vdRendererLocal* r = submitting();
    if (!r || n < 3)
        return;
    const bool wall = face == FACE_WALL;
    // Inner faces are not FACE_WALL: they go through the floor calls and are sent as scratch
    // points with their edge offsets.
    const i32 form = wall ? 0 : face == FACE_CEILING ? 2 : 1;
    if (mode == 1 || mode == 3)
    {
        const int flag = slot_special(face_texture_slot) ? 0 : 1;
        if (form == 0)
            r->BeginTexturedFace(flag);
        else if (form == 1)
            r->BeginTexturedFaceFloor(flag);
        else
            r->BeginTexturedFaceCeiling(flag);
        add_face_vertices(r, face, n, false);
        if (form == 0)
            r->EndFaceWinding0(n);
        else if (form == 1)
            r->EndFaceWinding1(n);
        else
            r->EndFaceWinding2(n);
    }
    else if (mode == 4 || mode == 5)
    {
        if (mode == 4)
            form == 0   ? r->BeginOutlineFace()
            : form == 1 ? r->BeginOutlineFaceFloor()
                        : r->BeginOutlineFaceCeiling();
        else
            form == 0 ? r->BeginFlatFace() : form == 1 ? r->BeginFlatFaceFloor() : r->BeginFlatFaceCeiling();
        add_face_vertices(r, face, n, true);
        if (mode == 4)
            form == 0   ? r->OutlineWinding0(n)
            : form == 1 ? r->OutlineWinding2(n)
                        : r->OutlineWinding2Ceiling(n);
        else
            form == 0   ? r->TrianglesWinding0(n)
            : form == 1 ? r->TrianglesWinding1(n)
                        : r->TrianglesWinding2(n);
    }
}

// The software path for one built face.
void raster_face(i32 face, i32 mode, i32 n)
{
    if (r_skip_software || n < 3)
        return;
    const bool plane = face == FACE_FLOOR || face == FACE_CEILING;
    switch (mode)
    {
        case 0:
            // Clears a light mode an earlier face may have left, so the fill uses the plain colour
            // from the hook, or the texture slot number when there is no hook.
            lib3d_light_mode = 0;
            lib3d_draw_poly(face_fill_hook ? face_fill_hook() : face_texture_slot, n, face_points);
            break;
        case 1:
        case 2:
        case 3:
        {
            if (slot_special(face_texture_slot) && face_special_hook && !face_special_hook(n))
                return;
            GfxBitmap* bm = face_texture_hook ? face_texture_hook() : nullptr;
            if (!bm)
                return;
            // The lit mapper sits one place after the unlit one in each pair of face_mappers, so
            // this is added to the index.
            const i32 lit = mode == 2 ? 0 : 1;
            Lib3dTmapFn fn;
            if (!plane)
                fn = face_mappers[MAPPER_WALL + lit];
            else if (tile_plane_kinds[tile_walker.kind] == 5)
                fn = face_mappers[MAPPER_LEVEL_FLOOR + lit];
            else
                fn = face_mappers[MAPPER_FLOOR + lit];
            if (fn)
                fn(plane ? n : 4, face_points, bm);
            break;
        }
        case 4:
            if (n == 4)
                draw_face_outline4();
            else
                draw_face_outline(n);
            break;
        case 5:
            // The flat colours were stored in the corners as RGB, which this light mode draws. It
            // is put back to 0 so that later polygons do not inherit it.
            lib3d_light_mode = 4;
            lib3d_draw_poly(0, n, face_points);
            lib3d_light_mode = 0;
            break;
        default:
            break;
    }
}

void draw_face(i32 face, i32 n)
{
    const i32 mode = face_modes[face];
    // Both paths read the same built corners. r_skip_software turns off the first and r_submit
    // enables the second, independently of each other.
    raster_face(face, mode, n);
    submit_face(face, mode, n);
}

// One wall span: P0 and P3 on the end 0 column, P1 and P2 on end 1.
void draw_wall_span(i32 side, const WallSpan& span)
{
    const i32 mode = face_modes[FACE_WALL];
    if (mode == 6)
        return;
    // Plain corners are every fourth entry of tile_corner_table, so dividing the index by 4 gives
    // the corner kind.
    const i32 end0 = (wall_side_codes[side][0] & 0x3F) >> 2, end1 = (wall_side_codes[side][1] & 0x3F) >> 2;
    const struct
    {
        i32 point, kind;
        fix height;
        i32 which;
    } corners[4] = {{0, end0, span.start_top, 1},
                    {3, end0, span.start_bottom, 0},
                    {1, end1, span.end_top, 1},
                    {2, end1, span.end_bottom, 0}};
    for (const auto& c : corners)
    {
        Point3d* p = face_points[c.point];
        Point3d* base = corner_rows[kKindY[c.kind]][tile_walker.x + kKindX[c.kind]];
        // Heights grow upward while y grows downward, hence the minus sign.
        lib3d_point_add_y_to(base, p, -c.height);
        face_corner_kind = c.kind;
        face_corner_height = c.height;
        remember_corner(c.point, c.kind, c.height, &tile_corner_table[c.kind << 2]);
        if (mode != 0 && mode != 4 && mode != 5)
        {
            // v counts down from height 4.0 with 256 to the unit, so spans above one another on a
            // wall continue the same texture. A height of 0x18000 (1.5) gives 0x28000 >> 8 = 640,
            // plus the tile's base.
            p->v = (i16)(((0x40000 - c.height) >> 8) + face_wall_vbase);
            const bool end_one = c.point == 1 || c.point == 2;
            // Without the flip u runs from 0 at end 0 to 256 at end 1; with it, from 256 to 0.
            p->u = (i16)(end_one ? ((face_tex_flip & 1) ? 0 : 256) : face_tex_flip << 8);
            p->flags |= LIB3D_PF_U | LIB3D_PF_V;
        }
        corner_values(c.point, c.which, mode);
    }
    draw_face(FACE_WALL, 4);
}

void draw_plane_polygon(i32 face, const u8* codes, i32 n, bool reversed)
{
    const i32 mode = face_modes[face];
    const MapTile* t = tile_walker.tile;
    const i32 rotation = face == FACE_FLOOR ? (t->floor >> 5) & 3 : (t->ceiling >> 5) & 3;
    // The XOR and the mask act on the height selector in bits 6 and 7. For a ceiling, a code of
    // 0x84 becomes 0xC4 in slope mode 1, ceiling less slope. In mode 2 the mask cuts that to 0x44,
    // the plain ceiling, so the ceiling stays flat over a sloping floor.
    const u8* slope = kSlopeCodes[tile_walker.slope_mode & 3];
    const u8 x = face == FACE_FLOOR ? slope[0] : slope[2], m = face == FACE_FLOOR ? slope[1] : slope[3];
    for (i32 i = 0; i < n; i++)
    {
        const u8 code = (u8)((codes[i] ^ x) & m);
        const i32 k = reversed ? n - 1 - i : i;
        Point3d* p = face_points[k];
        // This call sets the kind, height and selector that the next lines read, so it has to come
        // first.
        tile_corner_point(p, code);
        remember_corner(k, face_corner_kind, face_corner_height, &tile_corner_table[(code & 0x3F) % 24]);
        if (mode != 0 && mode != 4 && mode != 5)
            plane_uv(tile_corner_table[(code & 0x3F) % 24], rotation, p);
        corner_values(k, face_height_selector & 1, mode);
    }
    draw_face(face, n);
}
} // namespace

i32 init_render_octant_tables()
{
    static const fix T[7] = {0, 0x2000, 19195, 0x8000, -19195, 0xE000, 0x10000};
    for (i32 i = 0; i < 8; i++)
        for (i32 k = 0; k < 8; k++)
        {
            // Both indices stop at 6, where T ends; the eighth row and column are filled with
            // zeros. Entry 8 * 6 + 3 = 51 holds (0x10000, 0x8000).
            octant_positions[8 * i + k][0] = i < 7 && k < 7 ? T[i] : 0;
            octant_positions[8 * i + k][1] = i < 7 && k < 7 ? T[k] : 0;
        }
    return 1;
}

namespace
{
// The cyberspace cell state the face modes were last set for in this pass
// (-1: none yet).
i32 s_tile_cell_state = -1;
} // namespace

void choose_tile_face_modes(const MapTile* tile)
{
    // Cyberspace shows its cells (tile byte 8 bits 5..6) in the faces: dead
    // tiles as wire frames, seeded ones solid, growing and living ones with
    // solid floors and ceilings inside wire-frame walls. A pick render
    // leaves out what is only wire frame.
    const i32 m = (tile->bytes[0] >> 5) & 3;
    // Neighbouring tiles often share a state, and the modes then still hold. This depends on
    // choose_face_modes resetting the remembered state whenever it writes the modes itself.
    if (m == s_tile_cell_state)
        return;
    s_tile_cell_state = m;
    const bool pick = (render_flags & FR_PICK_MASK) != 0;
    const u8 wire = pick ? 6 : 4;
    // State 0 gives wire walls and planes, state 1 solid walls and planes, and states 2 and 3 wire
    // walls between solid planes.
    const u8 walls = m == 0 || (m & 2) ? wire : 5;
    const u8 planes = m == 0 ? wire : 5;
    face_modes[FACE_WALL] = face_modes[FACE_INNER] = walls;
    face_modes[FACE_FLOOR] = face_modes[FACE_CEILING] = planes;
}

void choose_face_modes()
{
    // Forgets the last cell state, so that the first tile of the pass sets its modes again over
    // those chosen here.
    s_tile_cell_state = -1;
    const bool cyber = (render_context.options & RENDER_OPT_CYBERSPACE) != 0;
    u8 m[FACE_KINDS];
    // A pick render in cyberspace starts with the faces left out; tiles with a solid cell state
    // bring theirs back.
    if (render_flags & FR_PICK_MASK)
        m[0] = m[1] = m[2] = m[3] = cyber ? 6 : 0;
    else if (cyber)
        m[0] = m[1] = m[2] = m[3] = (render_context.options & RENDER_OPT_CYBER_FACE_STYLE) ? 5 : 4;
    else
    {
        const u8 o = render_context.options;
        const u8 light = (render_context.options2 & 8) ? 1 : 0;
        // Two is added when bit 0 and the face kind's own bit are both set: bit 1 for walls, 2 for
        // floors, 3 for ceilings. Options 0x03 with light on give walls mode 3 but floors and
        // ceilings mode 1.
        m[FACE_WALL] = m[FACE_INNER] = (u8)(((o & 3) == 3 ? 2 : 0) + light);
        m[FACE_FLOOR] = (u8)(((o & 5) == 5 ? 2 : 0) + light);
        m[FACE_CEILING] = (u8)(((o & 9) == 9 ? 2 : 0) + light);
    }
    for (i32 k = 0; k < FACE_KINDS; k++)
        face_modes[k] = m[k];
}

void install_face_handlers()
{
    // The walker calls these with its tile, heights, spans and wall texture already set; the
    // handlers read them from tile_walker rather than from arguments.
    tile_walker.handlers.side = &set_wall_side;
    tile_walker.handlers.inner_face = &draw_inner_face;
    tile_walker.handlers.floor = &draw_tile_floor;
    tile_walker.handlers.ceiling = &draw_tile_ceiling;
}

void tile_corner_point(Point3d* p, u8 code)
{
    // A code of 0x85 selects entry 5, which is kind 3 moved an eighth of a tile along y, and
    // height selector 2, the floor plus the slope. The remainder keeps indices 24 to 63 inside the
    // table.
    const TileCornerEntry& e = tile_corner_table[(code & 0x3F) % 24];
    face_corner_kind = e.kind;
    Point3d* base = corner_rows[kKindY[e.kind]][tile_walker.x + kKindX[e.kind]];
    face_height_selector = code >> 6;
    face_height_index = selector_height_index(face_height_selector);
    face_corner_height = height_table[face_height_index];
    lib3d_point_add_y_to(base, p, -face_corner_height);
    if (e.axis == 1 || e.axis == 2)
    {
        const fix* step = e.axis == 1 ? row_step : column_step;
        p->x += (fix)(((i64)e.fraction * step[0]) >> 16);
        p->y += (fix)(((i64)e.fraction * step[1]) >> 16);
        p->z += (fix)(((i64)e.fraction * step[2]) >> 16);
        // The point has moved away from the tile corner it was copied from, so a projection or
        // clip code taken over from there no longer fits. The flag is cleared and the codes are
        // worked out again.
        p->flags &= (u8)~LIB3D_PF_PROJECTED;
        p->codes = clip_codes(p);
    }
}

i32 corner_shade(i32 which, fix d)
{
    const MapTile* t = corner_owner(face_corner_kind);
    i32 level, adjust;
    if (which == 1)
    {
        // Shade counts darkness in steps of 256, from 0 to 0xF00. Level 12 with an adjustment of 2
        // gives 10 << 8 = 0xA00; an adjustment as large as the level gives 0.
        level = t->bytes[3] & 0x0F;
        adjust = t->bytes[7] >> 4;
    }
    else
    {
        level = t->bytes[2] & 0x0F;
        adjust = t->bytes[7] & 0x0F;
    }
    i32 s = level > adjust ? (level - adjust) << 8 : 0;
    const RenderLight& L = render_context.light;
    if (!(render_flags & FR_DISPLAY_VIEW_MASK) && (render_context.options2 & 2) &&
        (d >> 16) <= L.far_dist + 1)
    {
        // The light carried by the viewer takes away darkness: near_value up close, far_value at
        // the far end and a linear ramp between them. A shade of 0xA00 with r = 0x400 leaves
        // 0x600, and a larger r stops at 0.
        i32 r;
        if (d < (fix)L.near_dist << 16)
            r = L.near_value << 8;
        else if (d > (fix)L.far_dist << 16)
            r = L.far_value << 8;
        else
            r = (i32)((((i64)d * L.ramp_slope) >> 16) + L.ramp_offset) >> 8;
        s = r < s ? s - r : 0;
    }
    if (L.brightness_offset)
    {
        // The offset can push the shade out of either end, so it is clamped to 0 to 0xF00 again.
        s -= L.brightness_offset;
        s = s < 0 ? 0 : s > 0xF00 ? 0xF00 : s;
    }
    // A tile with one of these bits set is shown at full brightness, whatever was worked out
    // above.
    return (t->bytes[3] & 0x70) ? 0 : s;
}

i16 corner_light(Point3d* p, i32 which)
{
    const i64 dx =
        std::llabs((((i64)tile_walker.x + kKindX[face_corner_kind]) << 16) - render_context.camera_x);
    const i64 dy =
        std::llabs((((i64)tile_walker.y + kKindY[face_corner_kind]) << 16) - render_context.camera_y);
    // Estimates distance without a square root as the larger part plus half the smaller, first on
    // the ground and then with the height. For 3, 4 and 2 this gives 4 + 1.5 = 5.5, then 5.5 + 1 =
    // 6.5, against a true 5.4. The sums are kept in 64 bits and capped before the cast.
    const i64 h = (dx > dy ? dx : dy) + (dx > dy ? dy : dx) / 2;
    const i64 dz = std::llabs((i64)render_context.camera_z - face_corner_height);
    i64 d = (h > dz ? h : dz) + (h > dz ? dz : h) / 2;
    if (d > 0x7FFFFFFF)
        d = 0x7FFFFFFF;
    const i32 s = corner_shade(which, (fix)d);
    p->i = (i16)s;
    p->flags |= LIB3D_PF_I;
    return (i16)s;
}

void quad_corner_lights(const ObjLoc& loc, fix z, fix half_height, i32 light, i16 out[4])
{
    // The results go left top, right top, right bottom, left bottom. They stay 0 when light is off
    // or the position has no tile.
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!light)
        return;
    // (left, right) corner kinds by heading quadrant, on the near or the far
    // edge of the tile across the quad's facing.
    static const u8 kSides[4][2][2] = {
        {{0, 3}, {1, 2}}, {{1, 0}, {2, 3}}, {{3, 0}, {2, 1}}, {{0, 1}, {3, 2}}};
    // Headings have 256 steps to a turn, and adding 32 rounds to the nearest quarter: 50 gives 82
    // >> 6 = 1, while 240 gives 272 >> 6 = 4, which wraps to 0.
    const i32 q = ((loc.heading + 32) >> 6) & 3;
    // The low byte is the position within the tile; up to 128 the first pair of corners is used,
    // above that the second.
    const i32 fine = (q & 1) ? (loc.x & 0xFF) : (loc.y & 0xFF);
    const u8* lr = kSides[q][fine < 129 ? 0 : 1];
    auto clamp_tile = [](i32 v) { return v < 0 ? 0 : v >= MAP_SIZE ? MAP_SIZE - 1 : v; };
    // corner_light reads the walker's tile and corner: lend them.
    const i32 wx = tile_walker.x, wy = tile_walker.y, kind = face_corner_kind;
    const fix height = face_corner_height;
    MapTile* wt = tile_walker.tile;
    tile_walker.x = clamp_tile(loc.x >> 8);
    tile_walker.y = clamp_tile(loc.y >> 8);
    // corner_owner falls back to this tile at the map's edge, so it has to match the lent x and y.
    tile_walker.tile = level_tile(tile_walker.x, tile_walker.y);
    if (tile_walker.tile)
    {
        const struct
        {
            u8 side;
            bool upper;
        } corners[4] = {{0, true}, {1, true}, {1, false}, {0, false}};
        for (i32 k = 0; k < 4; k++)
        {
            Point3d p = {};
            face_corner_kind = lr[corners[k].side];
            face_corner_height = corners[k].upper ? z + half_height : z - half_height;
            out[k] = corner_light(&p, corners[k].upper ? 1 : 0);
        }
    }
    // The tile being drawn may still be in use by the walker, so its position, tile and corner
    // state go back exactly as they were.
    tile_walker.x = wx;
    tile_walker.y = wy;
    tile_walker.tile = wt;
    face_corner_kind = kind;
    face_corner_height = height;
}

void corner_flat_colour(Point3d* p, i32 which)
{
    const MapTile* t = corner_owner(face_corner_kind);
    const u8 byte = which == 1 ? (u8)(t->textures >> 8) : (u8)(t->textures & 0xFF);
    // Rings up to 6 use the first row of the shade table, each ring beyond moves one row down, and
    // from 16 on the last row is used. Ring 9 reads entry 3 * 256 + byte. Without a table the byte
    // is the colour index itself.
    i32 row = ring_distance - 6;
    row = row < 0 ? 0 : row > 10 ? 10 : row;
    const u8 index = current_shade_table ? current_shade_table[row * 256 + byte] : byte;
    lib3d_point_set_rgb(p, gfx_packed_colours[index]);
    p->flags |= LIB3D_PF_RGB;
}

void draw_face_outline4()
{
    draw_face_outline(4);
}

void draw_face_outline(i32 n)
{
    if (n < 3 || n > 4)
        return;
    Point3d** P = face_points;
    lib3d_draw_rgb_line(P[1], P[0]);
    lib3d_draw_rgb_line(P[2], P[1]);
    if (n == 4)
        lib3d_draw_rgb_line(P[3], P[2]);
    // Closes the outline from the last corner back to the first, for three corners as for four.
    lib3d_draw_rgb_line(P[0], P[n - 1]);
    lib3d_light_mode = 0;
}

void set_wall_side(i32 side, i32 span_count)
{
    const MapTile* t = tile_walker.tile;
    const u8 b8 = t->bytes[0];
    face_tex_flip = (b8 >> 5) & 3;
    // Bit 6 makes the flip alternate with the side and the tile, so that neighbouring tiles mirror
    // each other. With bit 5 clear, side 0 of tile (3,4) is flipped and that of tile (4,4) is not.
    // Either way the flip ends up as 0 or 1.
    if (b8 & 0x40)
        face_tex_flip = ((b8 >> 5) & 1) ^ ((side - tile_walker.y - tile_walker.x) & 1);
    face_wall_vbase = height_table[b8 & 0x1F] >> 8;
    face_texture_slot = tile_walker.wall_texture;
    // Guards the span array against a larger count; a count of zero or less draws nothing.
    if (span_count > MAX_WALL_SPANS)
        span_count = MAX_WALL_SPANS;
    for (i32 k = span_count - 1; k >= 0; k--)
        draw_wall_span(side & 3, tile_walker.spans[k]);
}

void draw_inner_face(i32 index)
{
    if (index < 0 || index >= 52)
        return;
    const i32 mode = face_modes[FACE_INNER];
    if (mode == 6)
        return;
    face_texture_slot = tile_walker.wall_texture;
    face_wall_vbase = height_table[tile_walker.tile->bytes[0] & 0x1F] >> 8;
    const u8 b8 = tile_walker.tile->bytes[0];
    // The result is bit 5 in both cases. Unlike wall sides, inner faces do not alternate with the
    // tile.
    face_tex_flip = (b8 & 0x40) ? (b8 >> 5) & 1 : (b8 >> 5) & 3;
    for (i32 k = 0; k < 4; k++)
    {
        Point3d* p = face_points[k];
        const u8 code = inner_face_codes[index][k];
        tile_corner_point(p, code);
        remember_corner(k, face_corner_kind, face_corner_height, &tile_corner_table[(code & 0x3F) % 24]);
        if (mode != 0 && mode != 4 && mode != 5)
        {
            // Here v counts down from height index 32 in steps of height_unit, so a corner at
            // index 32 gets just the tile's base.
            p->v = (i16)((((32 - face_height_index) * height_unit) >> 8) + face_wall_vbase);
            const bool end_one = k == 1 || k == 2;
            p->u = (i16)(end_one ? ((face_tex_flip & 1) ? 0 : 256) : face_tex_flip << 8);
            p->flags |= LIB3D_PF_U | LIB3D_PF_V;
        }
        corner_values(k, face_height_selector & 1, mode);
    }
    draw_face(FACE_INNER, 4);
}

void draw_tile_floor()
{
    if (face_modes[FACE_FLOOR] == 6 || tile_walker.kind <= 0 || tile_walker.kind >= 51)
        return;
    const u8* d = tile_face_descriptors[tile_walker.kind];
    const i32 n = d[1] > 4 ? 4 : d[1], polys = (d[0] >> 6) + 1;
    // Must be set before the polygons are drawn, as the rasteriser and the renderer both read the
    // slot from this global.
    face_texture_slot = (tile_walker.tile->textures >> 11) & 0x1F;
    // The second test keeps the codes inside the eight-byte row. Two triangles end exactly at 2 +
    // 6 = 8, while a second quad would need 10 and is not drawn.
    for (i32 k = 0; k < polys && 2 + (k + 1) * n <= 8; k++)
        draw_plane_polygon(FACE_FLOOR, d + 2 + k * n, n, false);
}

void draw_tile_ceiling()
{
    if (face_modes[FACE_CEILING] == 6 || tile_walker.kind <= 0 || tile_walker.kind >= 51)
        return;
    const u8* d = tile_face_descriptors[tile_walker.kind];
    // This flag marks tile kinds that draw a floor but no ceiling.
    if (d[0] & 8)
        return;
    const i32 n = d[1] > 4 ? 4 : d[1], polys = (d[0] & 0x40) ? 2 : 1;
    face_texture_slot = (tile_walker.tile->textures >> 6) & 0x1F;
    // The corners are built in reverse order, so that the software polygon faces down into the
    // room.
    for (i32 k = 0; k < polys && 2 + (k + 1) * n <= 8; k++)
        draw_plane_polygon(FACE_CEILING, d + 2 + k * n, n, true);
}
