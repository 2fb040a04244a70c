#include "source/tarvo/render/objectDraw.h"

#include "source/present/vdAtlas.h"
#include "source/present/vdBMCache.h"
#include "source/tarvo/core/vdInterpolation.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/3d/polyobj.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/frsetup.h"
#include "source/tarvo/render/objectArtLookup.h"

#include "zulEngine/source/core/cvar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern zulCvar volumetric_voxels;

u8 object_palette_overrides[OBJECT_PALETTE_OVERRIDES];

ObjID pick_objects[256];
i32 pick_colour = PICK_FIRST_COLOUR;
LabelledBox labelled_boxes[MAX_LABELLED_BOXES];
i32 labelled_box_count;

namespace
{
struct TileObject
{
    ObjID id;
    u32 key;
};

// Object-pass state.
ObjID s_excluded;
i32 s_viewer_x, s_viewer_y, s_viewer_z;
u8 s_seen[NUM_OBJECTS / 8 + 1];
u8 s_chosen[NUM_REF_OBJECTS / 8 + 1];

// The object being drawn.
struct Current
{
    ObjID id;
    const ObjRecord* o;
    const ObjCommonProps* props;
    i32 kind;
    i16 frame;
    fix pos[3]; // 3D-library space: x, height (down), y
    fix size;
    i32 light;
    u8 colour; // the canvas colour of a pick pass (0 otherwise)
} cur;

bool Bit(const u8* set, i32 n)
{
    return (set[n >> 3] >> (n & 7)) & 1;
}
void SetBit(u8* set, i32 n)
{
    set[n >> 3] |= (u8)(1 << (n & 7));
}

vdRendererLocal* Submitting()
{
    return r_submit ? vd::cRenderer : nullptr;
}

bool Software()
{
    return !r_skip_software && gfx_cur_canvas;
}

i32 ObjectHeightUnits(const ObjRecord& o)
{
    return o.loc.z;
}

bool TileVisible(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    return t && t->kind != 0 && t->bytes[TILE_VISIT] != 0xFF;
}

// The reference of an object to draw it at: its nearest visible tile.
ObjRefID ChooseReference(ObjID o, ObjRefID here)
{
    ObjRefID best = -1;
    i32 best_d = 0x7FFFFFFF;
    const i32 vx = render_context.tile_x, vy = render_context.tile_y;
    if (TileVisible(obj_refs[here].tile_x, obj_refs[here].tile_y))
    {
        best = here;
        best_d = ring_distance;
    }
    ObjRefID r = objs[o].ref;
    for (i32 guard = 0; r >= 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
    {
        const ObjRef& ref = obj_refs[r];
        if (r != here && TileVisible(ref.tile_x, ref.tile_y))
        {
            const i32 d = std::abs(ref.tile_x - vx) + std::abs(ref.tile_y - vy);
            if (d < best_d)
            {
                best = r;
                best_d = d;
            }
        }
        r = ref.next_of_obj;
        if (r == objs[o].ref)
            break;
    }
    return best;
}

i32 Orientation(const TileObject& e)
{
    const ObjRecord& o = objs[e.id];
    const i32 kind = (i32)(e.key >> 24);
    if (kind == 3 || kind == 8 || kind == 12)
    {
        if (o.obj_class == 10)
            return ((o.loc.pitch - 32) & 0x40) ? 32 : 64;
        return -1;
    }
    if (kind == 11)
    {
        const i32 t = obj_triple(o);
        if (t == 0x070700 || t == 0x070701 || t == 0x070707)
            return 64;
        if (t == 0x0C0100)
            return 32;
    }
    return 0;
}

void SortByKey(TileObject* list, i32 n)
{
    for (i32 i = 0; i < n; i++)
        for (i32 j = 0; j + 1 < n - i; j++)
            if (list[j].key < list[j + 1].key)
                std::swap(list[j], list[j + 1]);
}

// Which side of the splitter's plane a location lies on, seen from the
// viewer: true when it is on the far side.
bool FarSide(const ObjRecord& s, i32 orientation, const ObjRecord& o)
{
    i32 sv, ov, vv;
    if (orientation == 64)
    {
        sv = ObjectHeightUnits(s);
        ov = ObjectHeightUnits(o);
        vv = s_viewer_z;
    }
    else if (s.loc.heading & 0x40)
    {
        sv = s.loc.x;
        ov = o.loc.x;
        vv = s_viewer_x;
    }
    else
    {
        sv = s.loc.y;
        ov = o.loc.y;
        vv = s_viewer_y;
    }
    return (ov < sv) != (vv < sv);
}

void OrderAndDraw(TileObject* list, i32 n)
{
    if (n == 1)
    {
        draw_object(list[0].id);
        return;
    }
    TileObject flat[MAX_TILE_OBJECTS], rest[MAX_TILE_OBJECTS];
    i32 nf = 0, nr = 0, splitters = 0, split_index = -1, orientations = 0;
    for (i32 k = 0; k < n; k++)
    {
        const ObjRecord& o = objs[list[k].id];
        const i32 orient = Orientation(list[k]);
        const u32 d = (u32)(std::abs(s_viewer_x - (i32)o.loc.x) + std::abs(s_viewer_y - (i32)o.loc.y) +
                            std::abs(s_viewer_z - ObjectHeightUnits(o)));
        TileObject e = {list[k].id, (d << 8) | (u32)k};
        if (orient < 0)
        {
            flat[nf++] = e;
            continue;
        }
        if (orient > 0)
        {
            e.key |= (u32)orient;
            splitters++;
            split_index = nr;
            orientations |= orient;
        }
        rest[nr++] = e;
    }
    for (i32 k = 0; k < nf; k++)
        draw_object(flat[k].id);
    if (splitters == 0)
        SortByKey(rest, nr);
    else if (splitters == 1 && orientations != 96)
    {
        const ObjRecord& s = objs[rest[split_index].id];
        const i32 orient = orientations;
        TileObject far_part[MAX_TILE_OBJECTS], near_part[MAX_TILE_OBJECTS];
        i32 a = 0, b = 0;
        for (i32 k = 0; k < nr; k++)
        {
            if (k != split_index && FarSide(s, orient, objs[rest[k].id]))
                far_part[a++] = rest[k];
            else
                near_part[b++] = rest[k];
        }
        SortByKey(far_part, a);
        SortByKey(near_part, b);
        for (i32 k = 0; k < a; k++)
            rest[k] = far_part[k];
        for (i32 k = 0; k < b; k++)
            rest[a + k] = near_part[k];
    }
    for (i32 k = 0; k < nr; k++)
        draw_object(rest[k].id);
}

// ---- drawing ---------------------------------------------------------

bool Cyberspace()
{
    return level_map.cyberspace != 0;
}

// An object the physics moved in this tick is drawn where its position
// interpolants put it between the last two ticks; the write-back gave its
// movement record the same position the interpolants blend towards.
bool InterpolatedPosition(const ObjRecord& o, fix out[3])
{
    const ObjID id = (ObjID)(&o - objs);
    if (id <= 0 || id >= NUM_OBJECTS || !phys_move_records[id].moved || !vd::cInterpolation ||
        !vd::cInterpolation->IsStarted())
        return false;
    int pos[3];
    vd::cInterpolation->GetObjectPosition(id, pos);
    for (int k = 0; k < 3; k++)
        out[k] = pos[k];
    return true;
}

void SetPosition(const ObjRecord& o)
{
    fix six[6];
    if (obj_has_body(o) && (InterpolatedPosition(o, six) || get_physics_state_fixang(o.ph, six)))
    {
        cur.pos[0] = six[0];
        cur.pos[1] = -six[2];
        cur.pos[2] = six[1];
        return;
    }
    const i32 h = level_map.header[4];
    cur.pos[0] = (fix)o.loc.x << 8;
    cur.pos[1] = -((fix)((0x10000 >> (h & 31)) * o.loc.z) >> 3);
    cur.pos[2] = (fix)o.loc.y << 8;
}

// The renderer's view of an object's orientation: its angle bytes; a class
// 10 object's flat picture shows from both sides.
vdObjectPose PoseOf(const ObjRecord* o)
{
    vdObjectPose pose;
    if (o)
    {
        pose.pitch = o->loc.pitch;
        pose.heading = o->loc.heading;
        pose.bank = o->loc.bank;
        pose.twoSided = o->obj_class == 10;
    }
    return pose;
}

// The tile under an object (its position rounded to the nearest tile
// corner's tile), clamped to the map: an object at the far edge would
// otherwise read the tile at the other side.
i32 TileUnder(u16 v)
{
    return std::min<i32>((v + 0x80) >> 8, MAP_SIZE - 1);
}

i32 ObjectLight(const ObjRecord& o)
{
    if (Cyberspace())
        return 0;
    const i32 bits = (cur.props->flags >> 6) & 3;
    if (!(bits <= 1 || (bits == 3 && !(o.flags & 4))))
        return 0;
    const RenderContext& r = render_context;
    const fix dx = std::abs(cur.pos[0] - r.camera_x), dy = std::abs(cur.pos[2] - r.camera_y);
    const fix flat = std::max(dx, dy) + std::min(dx, dy) / 2;
    const fix dz = std::abs(cur.pos[1] + r.camera_z);
    const fix d = std::max(flat, dz) + std::min(flat, dz) / 2;
    MapTile* t = level_tile(TileUnder(o.loc.x), TileUnder(o.loc.y));
    if (!t)
        return 0;
    // corner_shade reads the walker's tile at corner kind 0: lend it the
    // tile under the object.
    const i32 wx = tile_walker.x, wy = tile_walker.y, kind = face_corner_kind;
    MapTile* wt = tile_walker.tile;
    tile_walker.x = TileUnder(o.loc.x);
    tile_walker.y = TileUnder(o.loc.y);
    tile_walker.tile = t;
    face_corner_kind = 0;
    const i32 light = corner_shade(0, d);
    tile_walker.x = wx;
    tile_walker.y = wy;
    tile_walker.tile = wt;
    face_corner_kind = kind;
    return light;
}

bool StartObjectFrame(i32 heading_offset = 0)
{
    for (int k = 0; k < 3; k++)
        lib3d_object_pos[k] = cur.pos[k];
    return lib3d_start_object((FixAngle)(cur.o->loc.pitch << 8),
                              (FixAngle)((u8)(cur.o->loc.heading + heading_offset) << 8),
                              (FixAngle)(cur.o->loc.bank << 8));
}

// Four or more corners drawn as one polygon, skipped when every corner lies
// outside the same clip plane.
bool OutsideTogether(Point3d* const* p, i32 n)
{
    u8 all = 0xFF;
    for (i32 k = 0; k < n; k++)
        all &= p[k]->codes;
    return all != 0;
}

void FreePoints(Point3d** p, i32 n)
{
    for (i32 k = 0; k < n; k++)
        if (p[k])
            lib3d_free_point(p[k]);
}

// Fills or maps one face of an object in the software path.
void RasterFace(i32 colour, const GfxBitmap* bm, i32 n, Point3d** p, i32 light, const i16* lights = nullptr)
{
    if (OutsideTogether(p, n))
        return;
    if (render_flags & FR_PICK_MASK)
    {
        lib3d_light_mode = 0;
        lib3d_draw_poly(cur.colour, n, p);
        return;
    }
    if (colour != 255 || !bm)
    {
        if (colour >= 1)
        {
            lib3d_light_mode = 0;
            lib3d_draw_poly(colour == 255 ? 0 : colour, n, p);
        }
        else
        {
            // 0 is colour 255; -1..-128 fill translucently in -colour (over
            // the pixels through that colour's translucency table, plainly
            // when it has none); below -128 -colour. The shaded forms are
            // drawn flat.
            const bool translucent = colour < 0 && colour >= -128;
            lib3d_light_mode = translucent ? 1 : 0;
            lib3d_draw_poly(colour == 0 ? 255 : -colour, n, p);
        }
        return;
    }
    for (i32 k = 0; k < n; k++)
    {
        p[k]->flags |= LIB3D_PF_U | LIB3D_PF_V | LIB3D_PF_I;
        p[k]->i = lights ? lights[k] : (i16)light;
    }
    GfxBitmap copy = *bm;
    // The mappers address rows by the size's logarithms.
    auto log2_of = [](i32 v)
    {
        i32 l = 0;
        while (l < 15 && (1 << l) < v)
            l++;
        return (u8)l;
    };
    copy.wlog = log2_of(copy.w);
    copy.hlog = log2_of(copy.h);
    // Without a light table the lit mapper has nothing to shade with.
    if (gfx_screen && gfx_screen->light_table)
        lib3d_tmap_linear_lit(n, p, &copy);
    else
        lib3d_tmap_linear(n, p, &copy);
}

// The flat textured quad of kinds 3, 8 and 12.
void draw_textured_quad(const ObjectPicture& pic, fix w, fix h, bool two_sided)
{
    i32 shading = 255;
    if (!pic.present)
        shading = 0;
    // Upper left, upper right, lower right, lower left.
    i16 lights[4];
    quad_corner_lights(cur.o->loc, -cur.pos[1], h, cur.light, lights);
    if (vdRendererLocal* r = Submitting())
    {
        const i32 offset[2] = {-w, -h};
        Point3d lit[4] = {};
        Point3d* const corners[4] = {&lit[0], &lit[1], &lit[2], &lit[3]};
        for (int k = 0; k < 4; k++)
            lit[k].i = lights[k];
        r->DrawShadedBitmap(pic.entry, cur.pos, offset, PoseOf(cur.o), 2 * w, 2 * h, 0,
                            pic.present ? &pic.bitmap : nullptr, shading, corners, cur.light);
    }
    if (!Software() || !StartObjectFrame())
        return;
    Point3d* p[4] = {};
    // Upper left, upper right, lower right, lower left as the viewer in
    // front sees them (the mappers fill clockwise polygons).
    const fix corners[4][3] = {{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}};
    static const i16 kU[4] = {0, 256, 256, 0}, kV[4] = {0, 0, 256, 256};
    bool ok = true;
    for (int k = 0; k < 4; k++)
    {
        p[k] = lib3d_transform_point(corners[k]);
        if (!p[k])
            ok = false;
        else
        {
            p[k]->u = kU[k];
            p[k]->v = kV[k];
        }
    }
    if (ok)
    {
        RasterFace(shading, pic.present ? &pic.bitmap : nullptr, 4, p, cur.light, lights);
        if (two_sided)
        {
            Point3d* q[4] = {p[3], p[2], p[1], p[0]};
            const i16 back[4] = {lights[3], lights[2], lights[1], lights[0]};
            RasterFace(shading, pic.present ? &pic.bitmap : nullptr, 4, q, cur.light, back);
        }
    }
    FreePoints(p, 4);
    lib3d_pop_frame();
}

// The eight corners of a box in the object's frame, from its base up.
bool BoxPoints(fix x, fix z, fix height, Point3d** p)
{
    bool ok = true;
    for (int k = 0; k < 8; k++)
    {
        const fix v[3] = {(k & 1) ? x : -x, (k & 4) ? -2 * height : 0, (k & 2) ? z : -z};
        p[k] = lib3d_transform_point(v);
        ok = ok && p[k];
    }
    return ok;
}

// The six faces of a box: bottom, top, then the four sides, corners in
// order around each face as seen from outside.
const i32 kBoxFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {1, 5, 7, 3}, {3, 7, 6, 2}, {2, 6, 4, 0}};

// Whether a face (corners in order as seen from outside) is turned to the
// viewer; in view space.
bool FacesViewer(Point3d* const* q)
{
    // Only the sign counts: in doubles, which a box far off the view (a
    // cyberspace box seen from afar) cannot overflow as 64-bit products can.
    const double ax = (double)q[1]->x - q[0]->x, ay = (double)q[1]->y - q[0]->y,
                 az = (double)q[1]->z - q[0]->z;
    const double bx = (double)q[2]->x - q[0]->x, by = (double)q[2]->y - q[0]->y,
                 bz = (double)q[2]->z - q[0]->z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    return nx * q[0]->x + ny * q[0]->y + nz * q[0]->z < 0;
}

void DrawBox(i32 colour, const ObjectPicture* ends, const ObjectPicture* sides, fix x, fix z, fix height);

// A box in one colour (cyberspace objects, coloured boxes).
void draw_shaded_box(i32 colour, fix x, fix z, fix height)
{
    DrawBox(colour, nullptr, nullptr, x, z, height);
}
// A box whose ends and sides show two textures.
void draw_textured_box(const ObjectPicture* ends, const ObjectPicture* sides, fix x, fix z, fix height)
{
    DrawBox(255, ends, sides, x, z, height);
}

void DrawBox(i32 colour, const ObjectPicture* ends, const ObjectPicture* sides, fix x, fix z, fix height)
{
    if (vdRendererLocal* r = Submitting())
    {
        const i32 corner[3] = {-x, -2 * height, -z};
        if (colour != 255)
            r->DrawShadedBox(corner, cur.pos, PoseOf(cur.o), colour, 2 * x, 2 * z, 2 * height, cur.light);
        else
            r->DrawTexturedBox(sides ? sides->entry : nullptr, ends ? ends->entry : nullptr, corner, cur.pos,
                               PoseOf(cur.o), 2 * x, 2 * z, 2 * height, cur.light, 0);
    }
    if (!Software() || !StartObjectFrame())
        return;
    Point3d* p[8] = {};
    if (BoxPoints(x, z, height, p))
    {
        static const i16 kU[4] = {0, 256, 256, 0}, kV[4] = {0, 0, 256, 256};
        for (int f = 0; f < 6; f++)
        {
            Point3d* q[4];
            for (int k = 0; k < 4; k++)
                q[k] = p[kBoxFaces[f][k]];
            // Faces turned away from the viewer are not drawn: the view
            // sees a box from outside only.
            if (!FacesViewer(q))
                continue;
            for (int k = 0; k < 4; k++)
            {
                q[k]->u = kU[k];
                q[k]->v = kV[k];
                q[k]->flags &= (u8)~LIB3D_PF_PROJECTED;
            }
            const ObjectPicture* pic = f < 2 ? ends : sides;
            const bool textured = colour == 255 && pic && pic->present;
            RasterFace(textured ? 255 : (colour == 255 ? 0 : colour), textured ? &pic->bitmap : nullptr, 4, q,
                       cur.light);
        }
    }
    FreePoints(p, 8);
    lib3d_pop_frame();
}

// A colour through row `row` of the shading table (the colour itself
// without one); the pick colour in a pick pass.
i32 Shade(i32 colour, i32 row)
{
    if (render_flags & FR_PICK_MASK)
        return cur.colour;
    const u8* table = gfx_screen && gfx_screen->light_table ? gfx_screen->light_table : current_shade_table;
    return table ? table[256 * row + (colour & 0xFF)] : colour;
}

// One voxel as a cube of edge `size` around its centre: only the faces
// turned to the viewer, x faces in shade row 0, vertical faces in row 2,
// the depth faces in row 4.
void VoxelCube(const fix* c, fix size, i32 colour)
{
    const fix h = size / 2;
    Point3d* p[8] = {};
    bool ok = true;
    for (int k = 0; k < 8; k++)
    {
        const fix v[3] = {c[0] + ((k & 1) ? h : -h), c[1] + ((k & 4) ? -h : h), c[2] + ((k & 2) ? h : -h)};
        p[k] = lib3d_transform_point(v);
        ok = ok && p[k];
    }
    static const i32 kRow[6] = {2, 2, 0, 4, 0, 4};
    for (int f = 0; ok && f < 6; f++)
    {
        Point3d* q[4];
        for (int k = 0; k < 4; k++)
            q[k] = p[kBoxFaces[f][k]];
        if (!FacesViewer(q) || OutsideTogether(q, 4))
            continue;
        lib3d_light_mode = 0;
        lib3d_draw_poly(Shade(colour, kRow[f]), 4, q);
    }
    FreePoints(p, 8);
}

// One voxel as a square of its size facing the viewer, in the first shade.
void VoxelSquare(const fix* c, fix size, i32 colour)
{
    Point3d* centre = lib3d_transform_point(c);
    if (!centre)
        return;
    const fix h = std::max<fix>(size / 2, 1);
    Point3d* q[4] = {lib3d_point_offset_xy(centre, -h, h), lib3d_point_offset_xy(centre, h, h),
                     lib3d_point_offset_xy(centre, h, -h), lib3d_point_offset_xy(centre, -h, -h)};
    if (q[0] && q[1] && q[2] && q[3] && !OutsideTogether(q, 4))
    {
        lib3d_light_mode = 0;
        lib3d_draw_poly(Shade(colour, 0), 4, q);
    }
    FreePoints(q, 4);
    lib3d_free_point(centre);
}

// The depth (in view space) of a point of the object's frame.
fix ViewDepth(fix x, fix y, fix z)
{
    const fix v[3] = {x, y, z};
    Point3d* p = lib3d_transform_point(v);
    if (!p)
        return 0;
    const fix d = p->z;
    lib3d_free_point(p);
    return d;
}

bool PlainBitmap(const GfxBitmap& b)
{
    return b.bits && b.w > 0 && b.h > 0 && (b.type == GFX_BMT_FLAT8 || b.type == GFX_BMT_TRANS8);
}
} // namespace

void draw_voxel_object(const GfxBitmap& colours, const GfxBitmap& depths, fix step, i32 depth_steps,
                       fix voxel_size)
{
    if (!PlainBitmap(colours) || !PlainBitmap(depths) || !StartObjectFrame())
        return;
    const i32 w = std::min<i32>(colours.w, depths.w), h = std::min<i32>(colours.h, depths.h);
    const fix hw = (fix)(((i64)w * step) / 2), hh = (fix)(((i64)h * step) / 2);
    const fix base = -(depth_steps / 2) * step;
    // Far voxels first: walk each axis from the end that lies deeper.
    const bool cols_down = ViewDepth(hw, 0, 0) > ViewDepth(-hw, 0, 0);
    const bool rows_down = ViewDepth(0, hh, 0) > ViewDepth(0, -hh, 0);
    const bool volumetric = volumetric_voxels.GetBool();
    for (i32 i = 0; i < h; i++)
    {
        const i32 r = rows_down ? h - 1 - i : i;
        for (i32 j = 0; j < w; j++)
        {
            const i32 c = cols_down ? w - 1 - j : j;
            const u8 colour = colours.bits[r * colours.row + c];
            if (!colour)
                continue;
            const i32 d = depths.bits[r * depths.row + c];
            const fix at[3] = {c * step - hw, r * step - hh, base + step * d};
            if (volumetric)
                VoxelCube(at, voxel_size, colour);
            else
                VoxelSquare(at, voxel_size, colour);
        }
    }
    lib3d_pop_frame();
}

namespace
{
void draw_object_bitmap(const ObjectPicture& pic, bool big)
{
    const i32 ax = (i16)(pic.anchor & 0xFFFF), ay = (i16)(pic.anchor >> 16);
    const bool anchored = ax > 0 || ay > 0;
    const fix size = anchored ? 0 : cur.size;
    if (vdRendererLocal* r = Submitting())
        if (pic.entry)
            r->DrawBillboard(pic.entry, 0, pic.bitmap.type == GFX_BMT_TRANS8 ? 1 : 0, cur.pos, cur.light,
                             size, big ? 1 : 0, anchored ? ax : 0, anchored ? ay : 0);
    if (!Software())
        return;
    lib3d_bitmap_anchor_x = anchored ? ax : pic.bitmap.w / 2;
    lib3d_bitmap_anchor_y = anchored ? ay : pic.bitmap.h - 1;
    const fix at[3] = {cur.pos[0], cur.pos[1] + size, cur.pos[2]};
    Point3d* p = lib3d_transform_point(at);
    if (!p)
        return;
    const fix sx = lib3d_bitmap_scale_x, sy = lib3d_bitmap_scale_y;
    if (big)
    {
        lib3d_bitmap_scale_x = (fix)(((i64)sx * 1365) / 682);
        lib3d_bitmap_scale_y = (fix)(((i64)sy * 1365) / 682);
    }
    const i32 kind = lib3d_bitmap_kind;
    u8* clut = lib3d_bitmap_clut;
    if (!(render_flags & FR_PICK_MASK) && current_shade_table && cur.light > 0)
    {
        lib3d_bitmap_kind = 2;
        lib3d_bitmap_clut = current_shade_table + 256 * ((cur.light >> 8) & 15);
    }
    GfxBitmap bm = pic.bitmap;
    GfxPolyVertex** quad = lib3d_draw_bitmap(&bm, p);
    lib3d_bitmap_kind = kind;
    lib3d_bitmap_clut = clut;
    lib3d_bitmap_scale_x = sx;
    lib3d_bitmap_scale_y = sy;
    lib3d_free_point(p);
    // A labelled object's screen box, clipped to the view.
    if (quad && (cur.o->flags & 1) && labelled_box_count < MAX_LABELLED_BOXES && gfx_cur_canvas)
    {
        fix x0 = 0x7FFFFFFF, y0 = 0x7FFFFFFF, x1 = -0x7FFFFFFF, y1 = -0x7FFFFFFF;
        for (int k = 0; k < 4; k++)
        {
            x0 = std::min(x0, quad[k]->x);
            y0 = std::min(y0, quad[k]->y);
            x1 = std::max(x1, quad[k]->x);
            y1 = std::max(y1, quad[k]->y);
        }
        const i32 w = gfx_cur_canvas->bm.w, h = gfx_cur_canvas->bm.h;
        LabelledBox& b = labelled_boxes[labelled_box_count++];
        b.id = cur.id;
        b.x0 = (i16)std::max(0, std::min(w - 1, (i32)(x0 >> 16)));
        b.y0 = (i16)std::max(0, std::min(h - 1, (i32)(y0 >> 16)));
        b.x1 = (i16)std::max(0, std::min(w - 1, (i32)(x1 >> 16)));
        b.y1 = (i16)std::max(0, std::min(h - 1, (i32)(y1 >> 16)));
    }
}

ObjectPicture ArtFrame(i32 frame)
{
    ObjectPicture pic;
    if (frame < 0 || frame >= MAX_OBJ_ART_FRAMES || !obj_art_frames[frame].frame)
        return pic;
    const ResBitmapItem h = art_frame_header(obj_art_frames[frame].frame);
    if (!h.bm.bits || h.bm.w <= 0 || h.bm.h <= 0)
        return pic;
    pic.bitmap = h.bm;
    pic.present = true;
    pic.ref = obj_art_frames[frame].ref;
    pic.anchor = obj_art_frames[frame].anchor;
    pic.entry = vd::cAtlas && pic.ref ? vd::cAtlas->GetEntry(pic.ref) : nullptr;
    return pic;
}

// A model resource: present and of the model type.
bool ModelExists(i32 index)
{
    const ResId id = (ResId)(2300 + index);
    return art_resource_exists(id) && res_desc_table[id].type == 15;
}

// The models' texture ids (each model's list ended by -1), as the model
// load handed them over.
std::vector<std::vector<i32>> s_model_textures;
// The software path's copies of the bound textures (the mappers need the
// size logarithms set).
GfxBitmap s_model_bitmaps[POLYOBJ_TEXTURES];

u8 Log2(i32 v)
{
    u8 l = 0;
    while (l < 15 && (1 << l) < v)
        l++;
    return l;
}

// Points the 3D library's texture table at the textures of a model
// (resource 475 + id, item 0); absent ones are left empty.
void BindModelTextures(i32 model)
{
    if (model < 0 || model >= (i32)s_model_textures.size())
        return;
    for (i32 t : s_model_textures[(size_t)model])
    {
        if (t < 0 || t >= POLYOBJ_TEXTURES)
            continue;
        ObjectPicture pic;
        polyobj_textures[t] = nullptr;
        if (art_resource_exists((ResId)(MODEL_TEXTURE_RESOURCE + t)) &&
            res_frame_picture(RES_REF(MODEL_TEXTURE_RESOURCE + t, 0), &pic))
        {
            s_model_bitmaps[t] = pic.bitmap;
            s_model_bitmaps[t].wlog = Log2(pic.bitmap.w);
            s_model_bitmaps[t].hlog = Log2(pic.bitmap.h);
            polyobj_textures[t] = &s_model_bitmaps[t];
        }
    }
}

// A critter's behaviour state (the low nibble of its animation byte) is the
// animation it is drawn in.
i32 CritterPosture(ObjID id)
{
    const Class14Record* r = (const Class14Record*)obj_class_record(id);
    return r ? (r->b26[3] & 0xF) : 0;
}

// The colours that replace palette entries of this model while it is
// drawn: they go to the 3D library's parameter bytes, which the model's
// colour-from-parameter records read (and the game renderer copies).
void SetPaletteOverrides()
{
    std::memset(object_palette_overrides, 0, sizeof object_palette_overrides);
    const ObjRecord& o = *cur.o;
    u8* const out = object_palette_overrides;
    // The per-type tables of the property file (the other subclasses of
    // class 8 keep their cleared tables: no colours).
    if (o.obj_class == 8 && o.subclass == 5 && o.type < 12)
        std::memcpy(out, small_item_props[o.type].b, OBJECT_PALETTE_OVERRIDES);
    else if (o.obj_class == 2 && o.subclass == 1 && o.type < 16)
        std::memcpy(out, slow_projectile_props[o.type].b, OBJECT_PALETTE_OVERRIDES);
    else if (o.obj_class == 14 && o.subclass == 3 && o.type < 7)
    {
        const CritterTripleProps& row = critter_triple_props[o.type];
        std::memcpy(out, row.a, 3);
        std::memcpy(out + 3, row.b, 3);
        // Attacking or hurt, its three colours darken as its hit points
        // fall.
        const i32 state = CritterPosture(cur.id);
        if ((state == 2 || state == 4) && current_shade_table)
        {
            const i32 max = cur.props->hit_points > 0 ? cur.props->hit_points : 1;
            const i32 at = std::clamp(0xE00 - (i32)o.hit_points * 0xE00 / max, 0, 0xF00);
            for (i32 k = 0; k < 3; k++)
                out[k] = current_shade_table[at + out[k]];
        }
    }
    if (o.obj_class == 8 && o.subclass == 5)
    {
        const Class7Record* r = (const Class7Record*)obj_class_record(cur.id);
        if (r)
            out[0] = (u8)(r->w6 & 0xFF);
    }
    std::memcpy(polyobj_param_bytes, object_palette_overrides, sizeof object_palette_overrides);
}

void DrawModel()
{
    i32 index = cur.props->b12;
    if (!ModelExists(index))
        index = 0;
    const ResId id = (ResId)(2300 + index);
    if (!ModelExists(index))
        return;
    SetPaletteOverrides();
    if (vdRendererLocal* r = Submitting())
        r->DrawModel(index, cur.pos, PoseOf(cur.o), Cyberspace() ? 0 : 1, cur.light);
    if (!Software())
        return;
    const u8* block = (const u8*)ResFindPtr(id);
    if (!block)
        return;
    const u8* item = block;
    i32 size = res_desc_table[id].size_in_memory;
    if (res_desc_table[id].flags & RES_FLAG_COMPOUND)
    {
        u16 count = 0;
        std::memcpy(&count, block, 2);
        if (count == 0)
            return;
        item = (const u8*)ResFindRefPtr(RES_REF(id, 0));
        i32 first = 0, next = 0;
        std::memcpy(&first, block + 4, 4);
        std::memcpy(&next, block + 8, 4);
        size = next > first && next <= size ? next - first : size - first;
    }
    if (!item || size <= 0 || !StartObjectFrame())
        return;
    BindModelTextures(index);
    const i32 t = (i32)player_state.game_time;
    const i32 pulse = (0x108 - std::abs(0xF8 - (t & 0x1F0))) * 0x400;
    if (render_flags & FR_PICK_MASK)
    {
        // Every face of a model fills with the pick colour.
        const i32 fill = gfx_cur_canvas->fill_type;
        gfx_cur_canvas->fill_type = GFX_FILL_SOLID;
        gfx_cur_canvas->fill_parm = cur.colour;
        lib3d_draw_polyobj(item, size, pulse);
        gfx_cur_canvas->fill_type = fill;
    }
    else
        lib3d_draw_polyobj(item, size, pulse);
    lib3d_pop_frame();
}

// Voxels shrink with the object's hit points.
i32 VoxelSize(const ObjRecord& o)
{
    const i32 max = cur.props->hit_points > 0 ? cur.props->hit_points : 1;
    const fix ratio = (fix)(((i64)o.hit_points << 16) / max);
    return (i32)(((i64)ratio * 0xE00) >> 16) + 0x100;
}

// ---- effects ---------------------------------------------------------

// Crystal colours (palette indices) by level.
const u8 kCrystalColours[16] = {0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68, 0x6C,
                                0x70, 0x74, 0x50, 0x58, 0x60, 0x68, 0x70, 0x54};

// The four corners of a tetrahedron of size a in the current object frame,
// each with its colour: colour base + (rand & 3).
bool make_tetrahedron(Point3d** p, fix a, i32 colour_base, u8* colours)
{
    const fix e = (fix)(((i64)a * 112066) >> 16);
    const fix v[4][3] = {{0, -2 * a, 0}, {0, a, 2 * a}, {-e, a, -a}, {e, a, -a}};
    bool ok = true;
    for (int k = 0; k < 4; k++)
    {
        p[k] = lib3d_transform_point(v[k]);
        colours[k] = (u8)(colour_base + (crt_rand() & 3));
        ok = ok && p[k];
    }
    return ok;
}

// A line in one colour (the pick colour in a pick pass).
void FlatLine(Point3d* a, Point3d* b, i32 colour)
{
    lib3d_light_mode = 0;
    lib3d_draw_colour = (render_flags & FR_PICK_MASK) ? cur.colour : colour;
    lib3d_draw_line(a, b);
}

const i32 kTetraEdges[6][2] = {{1, 0}, {2, 0}, {3, 0}, {1, 2}, {2, 3}, {3, 1}};

// A crystal: a turning tetrahedron's six edges, raised off the floor.
void DrawCrystal()
{
    const i32 colour = kCrystalColours[player_state.level & 15];
    const i32 heading = (i32)((player_state.game_time & 0x3FFF) * 4);
    cur.pos[1] -= 0x4000;
    if (vdRendererLocal* r = Submitting())
        r->DrawTetrahedron(colour, 0x2000, cur.pos, heading);
    if (!Software())
        return;
    for (int k = 0; k < 3; k++)
        lib3d_object_pos[k] = cur.pos[k];
    if (!lib3d_start_object(0, (FixAngle)heading, 0))
        return;
    Point3d* p[4] = {};
    u8 colours[4];
    if (make_tetrahedron(p, 0x2000, colour, colours))
        for (const auto& e : kTetraEdges)
            FlatLine(p[e[0]], p[e[1]], colours[e[0]]);
    FreePoints(p, 4);
    lib3d_pop_frame();
}

// The two tetrahedra around a cyberspace object that is being hit: an
// inner one and an outer one four times its size pointing the other way,
// each outer corner joined to three inner ones; the angles shake.
void draw_tetrahedron_pair()
{
    const ObjRecord& o = *cur.o;
    const i32 t = o.mark_column;
    const i32 m = 1 << std::min(t / 64 + 4, 30);
    i32 angles[3] = {(i32)o.loc.pitch << 8, (i32)o.loc.heading << 8, (i32)o.loc.bank << 8};
    for (i32& a : angles)
        a += (crt_rand() & 1) ? m : -m;
    const i32 b = (t * 4 + o.hit_points * 6) << (o.flags / 64);
    const fix size = std::min(b + 1024, 0x3000);
    if (vdRendererLocal* r = Submitting())
        r->DrawTetrahedronPair(118, size, cur.pos, angles);
    if (!Software())
        return;
    for (int k = 0; k < 3; k++)
        lib3d_object_pos[k] = cur.pos[k];
    if (!lib3d_start_object((FixAngle)angles[0], (FixAngle)angles[1], (FixAngle)angles[2]))
        return;
    Point3d* p[8] = {};
    u8 colours[8];
    const bool inner = make_tetrahedron(p, size, 118, colours);
    const bool outer = make_tetrahedron(p + 4, -4 * size, 122, colours + 4);
    static const i32 kJoins[12][2] = {{0, 6}, {1, 6}, {3, 6}, {0, 7}, {1, 7}, {2, 7},
                                      {0, 5}, {2, 5}, {3, 5}, {1, 4}, {2, 4}, {3, 4}};
    if (inner && outer)
        for (const auto& e : kJoins)
            FlatLine(p[e[0]], p[e[1]], colours[e[0]]);
    FreePoints(p, 8);
    lib3d_pop_frame();
}

// The sparkle: four random triangles of a size growing with n.
void draw_random_triangles(i32 n)
{
    if (!Software() || !StartObjectFrame())
        return;
    // Past n = 3 the random range would pass 31 bits.
    const i32 bits = std::min(8 * n + 4, 30);
    const i32 mask = (i32)((1u << bits) - 1);
    u32 pattern = 33879;
    for (int k = 0; k < 4; k++, pattern += 12549)
    {
        fix v[3][3];
        for (int a = 0; a < 3; a++)
            v[0][a] = (crt_rand() & mask) + ((i32)((pattern >> (5 * a)) & 31) - 15) * (4 * n + 4);
        const fix d1[3] = {n * 2048 + 0x4000, (n + 6) * 4096, -(n * 2048 + 0x3000)};
        const fix d2[3] = {-(n * 8192 + 0x7000), (n + 20) * 1024, -(n * 4096 + 0x2000)};
        for (int a = 0; a < 3; a++)
        {
            v[1][a] = v[0][a] + d1[a];
            v[2][a] = v[1][a] + d2[a];
        }
        Point3d* p[3] = {lib3d_transform_point(v[0]), lib3d_transform_point(v[1]),
                         lib3d_transform_point(v[2])};
        const i32 colour = 51 + (crt_rand() & 15);
        if (p[0] && p[1] && p[2] && FacesViewer(p) && !OutsideTogether(p, 3))
        {
            lib3d_light_mode = 0;
            lib3d_draw_poly((render_flags & FR_PICK_MASK) ? cur.colour : colour, 3, p);
        }
        FreePoints(p, 3);
    }
    lib3d_pop_frame();
}

// Objects of cyberspace are boxes in a colour by class.
void DrawCyberspaceBox()
{
    const ObjRecord& o = *cur.o;
    i32 colour = 0xC3;
    fix hx = 0x4000, hz = 0x3000, hh = 0x2000;
    if (o.obj_class == 11)
    {
        if (o.subclass == 2)
            draw_random_triangles(o.frame);
        return;
    }
    static const i32 kSoftware[5] = {59, 79, 118, 90, 35};
    if (o.obj_class == 5)
    {
        const Class5Record* r = (const Class5Record*)obj_class_record(cur.id);
        colour = 0x48 - 2 * (r ? r->version : 0);
        if (colour < 0x45)
            colour = 0x42;
    }
    else if (o.obj_class == 6)
    {
        const Class6Record* r = (const Class6Record*)obj_class_record(cur.id);
        colour = kSoftware[std::min<i32>(o.subclass, 4)] - (r ? r->b6 : 0);
    }
    else if (o.obj_class == 7)
    {
        // Software lying in cyberspace: the record names its kind (the
        // subclass field) and carries its version in byte 6.
        const Class7Record* r = (const Class7Record*)obj_class_record(cur.id);
        const i32 k = r ? (i32)std::min<u32>(r->d8, 4) : 0;
        colour = kSoftware[k] - (r ? (i32)(r->w6 & 0xFF) : 0);
    }
    else if (o.obj_class == 8 && o.subclass == 5)
    {
        const Class7Record* r = (const Class7Record*)obj_class_record(cur.id);
        if (r)
            colour = (i32)(r->w6 & 0xFF);
    }
    draw_shaded_box(colour ? colour : 0xC3, hx, hz, hh);
    if (o.frame != 0 && o.obj_class != 14)
        draw_tetrahedron_pair();
}

void DrawSpecial()
{
    const ObjRecord& o = *cur.o;
    const i32 t = obj_triple(o);
    if (t == 0x0C0203)
    {
        DrawCrystal();
        return;
    }
    fix x, y, z;
    BoxTextures tex;
    i32 colour = 255;
    if (t == 0x070707 || t == 0x070709)
        colour = -(i32)o.frame;
    if (!(t < 0x07070A && o.obj_class == 7) && !(t >= 0x0D0000 && t <= 0x0D0002) && t != 0x080509)
        return;
    if (!textured_box_params(cur.id, &x, &y, &z, &tex))
        return;
    if (t == 0x080509)
    {
        // Its class record's colour, else the colour byte of the tile under it.
        const Class7Record* r = (const Class7Record*)obj_class_record(cur.id);
        colour = r ? (i32)(r->w6 & 0xFF) : 0;
        if (colour == 0)
        {
            const MapTile* tile = level_tile(TileUnder(o.loc.x), TileUnder(o.loc.y));
            colour = tile ? (i32)(tile->textures & 0xFF) : 0; // tile byte 6
        }
        if (colour == 0)
            colour = 255;
    }
    if (colour != 255 && colour == 0)
        colour = 255;
    if (colour != 255)
        draw_shaded_box(colour, x, y, z);
    else
        draw_textured_box(&tex.b, &tex.a, x, y, z);
}
} // namespace

void set_model_textures(const i32* list, const i32* starts, i32 count)
{
    s_model_textures.assign(count > 0 ? (size_t)count : 0, {});
    for (i32 n = 0; list && starts && n < count; n++)
        for (i32 k = starts[n]; k >= 0 && list[k] >= 0; k++)
            s_model_textures[(size_t)n].push_back(list[k]);
}

const std::vector<i32>* model_textures(i32 model)
{
    if (model < 0 || model >= (i32)s_model_textures.size())
        return nullptr;
    return &s_model_textures[(size_t)model];
}

i32 sprite_direction(const ObjRecord& o, i32 vx, i32 vy)
{
    const i32 dx = (i32)o.loc.x - vx, dy = (i32)o.loc.y - vy;
    static const i32 kQ[4] = {3, 0, 2, 1};
    const i32 q = kQ[2 * (dx > 0) + (dy > 0)];
    const i32 ax = std::abs(dx), ay = std::abs(dy);
    const i32 s = ax >= 2 * ay ? 0 : 2 * ax <= ay ? 2 : 1;
    const i32 octant = (q & 1) ? 2 * q + 2 - s : 2 * q + s;
    return (((i32)o.loc.heading - 32 * octant - 0x80) >> 5) & 7;
}

bool state_driven_art(const ObjRecord& o, i32 kind)
{
    if (o.obj_class != 7)
        return false;
    const i32 t = obj_triple(o);
    return t == 0x070206 || t == 0x070208 || t == 0x070209 || kind == RENDER_KIND_STATE;
}

namespace
{
// The screen word held in a class-7 record's state slot (the low half of its
// animation word), with the frame offset added: a running animation steps
// through consecutive pictures. 246 is the resting noise picture, which an
// added frame would turn into a camera screen.
i32 StateWord(ObjID id, bool follow)
{
    const ObjRecord& o = objs[id];
    const Class7Record* r = o.obj_class == 7 ? (const Class7Record*)obj_class_record(id) : nullptr;
    const u16 slot = r ? (u16)(r->d12 & 0xFFFF) : 0;
    const i32 offset = o.frame == 255 ? 0 : o.frame;
    if (slot == 0 && o.subclass == 1)
        return 128;
    if (slot & 0x1000)
    {
        // Another object's state (a screen showing what its master shows);
        // one step only, so two screens naming each other cannot loop.
        const ObjID other = (ObjID)(slot & 0xFFF);
        if (!follow || other <= 0 || other >= NUM_OBJECTS || !objs[other].active)
            return 0;
        return StateWord(other, false);
    }
    if (slot == 246)
        return slot;
    return slot + offset;
}
} // namespace

namespace
{
// The dissolving critter: a copy of its frame in the frame's bitmap cache
// (made once per frame), whose top rows, height x frame / 10 of them, turn
// to sparkling colours 0x1C..0x1F. False when the cache refuses it.
bool DissolvingPicture(ObjectPicture* pic)
{
    if (!vd::cBMCache || !PlainBitmap(pic->bitmap))
        return false;
    const vdAtlasEntry* e = nullptr;
    GfxBitmap* b = vd::cBMCache->Find(&e, (u16)cur.id);
    if (!b)
    {
        const GfxBitmap& src = pic->bitmap;
        b = vd::cBMCache->Add(&e, (u16)cur.id, 0, (src.w + 3) & ~3, src.h);
        if (!b || !b->bits)
            return false;
        std::memset(b->bits, 0, (size_t)b->row * b->h);
        for (i32 r = 0; r < src.h; r++)
            std::memcpy(b->bits + r * b->row, src.bits + r * src.row, (size_t)src.w);
        const i32 rows = std::min<i32>(b->h, b->h * cur.o->frame / 10);
        for (i32 r = 0; r < rows; r++)
            for (i32 c = 0; c < b->w; c++)
                if (u8& px = b->bits[r * b->row + c])
                    px = (u8)(0x1C + (crt_rand() & 3));
        b->type = src.type;
    }
    pic->bitmap = *b;
    pic->entry = e;
    pic->ref = 0;
    return true;
}

// A critter's picture for its posture seen from `view`; a posture without
// art falls back to its standing frames, then to the art table.
bool CritterPicture(i32 view, ObjectPicture* pic)
{
    const ObjRecord& o = *cur.o;
    const i32 triple = obj_triple(o);
    const i32 posture = CritterPosture(cur.id);
    if (!res_frame_picture(critter_frame_ref(triple, posture, o.frame, view), pic) &&
        !(posture != 0 && res_frame_picture(critter_frame_ref(triple, 0, o.frame, view), pic)))
        *pic = ArtFrame(cur.frame + view);
    if (triple == 0x0E0401 && posture == 5 && player_state.level != 8)
        return DissolvingPicture(pic);
    return true;
}

// The frame of the type's art table plus the record's frame offset.
i16 TableFrame(const ObjRecord& o, i32 kind)
{
    if (kind == 1 || kind == 3)
        return 0;
    i32 f = obj_art_base(obj_type_index(o));
    if (o.obj_class != 10 && kind != RENDER_KIND_VOXEL && o.frame != 255)
        f += o.frame;
    return (i16)f;
}
} // namespace

i16 object_art_frame(ObjID id, i32 kind)
{
    const ObjRecord& o = objs[id];
    if (state_driven_art(o, kind))
        return (i16)StateWord(id, true);
    return TableFrame(o, kind);
}

void begin_object_pass()
{
    s_excluded = (ObjID)player_state.player_obj;
    const CameraRecord* cam = render_context.camera;
    if (cam && cam != &player_camera)
        s_excluded = cam->object > 0 ? cam->object : -1;
    s_viewer_x = render_context.camera_x >> 8;
    s_viewer_y = render_context.camera_y >> 8;
    s_viewer_z = render_context.camera_z >> (13 - (level_map.header[4] & 7));
    std::memset(s_seen, 0, sizeof s_seen);
    std::memset(s_chosen, 0, sizeof s_chosen);
    if (render_flags & FR_PICK_MASK)
    {
        std::memset(pick_objects, 0, sizeof pick_objects);
        pick_colour = PICK_FIRST_COLOUR;
    }
}

void draw_tile_objects()
{
    const MapTile* t = tile_walker.tile ? tile_walker.tile : level_tile(tile_walker.x, tile_walker.y);
    if (!t)
        return;
    TileObject list[MAX_TILE_OBJECTS];
    i32 n = 0;
    ObjRefID r = t->first_ref;
    for (i32 guard = 0; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
    {
        const ObjRef& ref = obj_refs[r];
        const ObjID o = ref.obj;
        const ObjRefID next = ref.next_in_tile;
        if (o > 0 && o < NUM_OBJECTS && objs[o].active)
        {
            bool draw;
            if (Bit(s_seen, o))
                draw = Bit(s_chosen, r);
            else
            {
                const ObjRefID chosen = ChooseReference(o, r);
                SetBit(s_seen, o);
                if (chosen >= 0)
                    SetBit(s_chosen, chosen);
                draw = chosen == r;
            }
            if (draw && n < MAX_TILE_OBJECTS && o != s_excluded)
            {
                const i32 type = obj_type_index(objs[o]);
                const i32 kind = obj_common_props[type].render_kind;
                if (kind != 7)
                    list[n++] = {o, (u32)kind << 24 | (u32)type};
            }
        }
        r = next;
    }
    if (n > 0)
        OrderAndDraw(list, n);
}

void draw_object(ObjID id)
{
    // Items the quest stage withholds stay out of sight as well as out of
    // containers.
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active || content_is_uncollectable(id))
        return;
    const ObjRecord& o = objs[id];
    cur = Current();
    cur.id = id;
    cur.o = &o;
    cur.props = &obj_common_props[obj_type_index(o)];
    cur.kind = cur.props->render_kind;
    cur.frame = object_art_frame(id, cur.kind);
    SetPosition(o);
    cur.size = (fix)(((i64)cur.props->size << 16) / 96);
    cur.light = ObjectLight(o);
    if (render_flags & FR_PICK_MASK)
    {
        cur.colour = (u8)pick_colour;
        pick_objects[pick_colour] = id;
        if (gfx_cur_canvas)
            gfx_cur_canvas->fill_parm = pick_colour;
        pick_colour = pick_colour >= 255 ? PICK_FIRST_COLOUR : pick_colour + 1;
    }
    const i32 kind = cur.kind;
    if (Cyberspace() && kind != 1 && kind != 4 && kind != 6 && kind != 11)
    {
        DrawCyberspaceBox();
        return;
    }
    switch (kind)
    {
        case 2:
            draw_object_bitmap(ArtFrame(cur.frame), (cur.props->flags & 0x400) != 0);
            break;
        case 4:
        {
            ObjectPicture pic;
            if (CritterPicture(sprite_direction(o, s_viewer_x, s_viewer_y), &pic))
                draw_object_bitmap(pic, (cur.props->flags & 0x400) != 0);
            break;
        }
        case 10:
            draw_object_bitmap(ArtFrame(cur.frame + sprite_direction(o, s_viewer_x, s_viewer_y)),
                               (cur.props->flags & 0x400) != 0);
            break;
        case 3:
        case 8:
        case 12:
        {
            ObjectPicture pic;
            const ResRef animated = animated_art_ref(id);
            const i32 triple = obj_triple(o);
            const Class7Record* r = o.obj_class == 7 ? (const Class7Record*)obj_class_record(id) : nullptr;
            i32 scale = 0;
            const bool state = state_driven_art(o, kind);
            if (state)
            {
                u8 flags = 0;
                screen_art(id, (u16)(cur.frame & 0xFFF), &pic, &flags);
            }
            else if (r && triple == 0x070203)
            {
                // A text sign: one line of the wide text, its size scaled by
                // bits 4-7 of the font word.
                const vdAtlasEntry* e = nullptr;
                if (GfxBitmap* b =
                        render_text_line_bitmap(&e, id, r->d8, (i16)r->w6, TEXT_BITMAP_WIDE, false))
                {
                    pic.bitmap = *b;
                    pic.present = true;
                    pic.entry = e;
                }
                if (r->d8 & 0xF0)
                    scale = (i32)((r->d8 >> 4) & 15) - 4;
            }
            else if (r && triple == 0x070207)
                level_texture_picture((i32)(r->d12 & 0x7F) | 0x80, &pic);
            else if (animated)
                res_frame_picture(animated, &pic);
            if (!pic.present)
                pic = ArtFrame(state || !cur.frame ? TableFrame(o, 2) : cur.frame);
            fix w = pic.present ? (fix)pic.bitmap.w << 9 : 0x8000;
            fix h = pic.present ? (fix)pic.bitmap.h << 9 : 0x8000;
            if (scale > 0)
            {
                w <<= scale;
                h <<= scale;
            }
            else if (scale < 0)
            {
                w >>= -scale;
                h >>= -scale;
            }
            for (int k : {0, 2})
                if ((cur.pos[k] & 0xFFFF) == 0xFF00)
                    cur.pos[k] += 0x100;
            draw_textured_quad(pic, w, h, o.obj_class == 10);
            break;
        }
        case 6:
            if (vdRendererLocal* r = Submitting())
            {
                // The voxel object is keyed by the colour frame (its depths
                // are the next frame); it draws with the voxel step, size
                // and depth steps of the software path.
                const i32 voxel = VoxelSize(o);
                r->DrawVoxelObject(cur.pos, PoseOf(&o), cur.frame, 0x1000, voxel, 0x10);
            }
            if (Software())
            {
                const ObjectPicture colours = ArtFrame(cur.frame), depths = ArtFrame(cur.frame + 1);
                if (colours.present && depths.present)
                    draw_voxel_object(colours.bitmap, depths.bitmap, 0x1000, 0x10, VoxelSize(o));
            }
            break;
        case 11:
            DrawSpecial();
            break;
        default:
        {
            const bool swings = obj_triple(o) == 0x070504;
            if (swings)
            {
                const i32 w = ((i32)player_state.game_time >> 5) & 0x7F;
                const i32 fold = w <= 64 ? w : 128 - w;
                ObjRecord& m = objs[id];
                const u8 keep = m.loc.heading;
                m.loc.heading = (u8)(keep + fold - 32);
                DrawModel();
                m.loc.heading = keep;
            }
            else
                DrawModel();
            break;
        }
    }
}
