// The terrain-collision query, its contact handlers and the cyberspace
// cells.
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

TerrainQuery terrain_query;
i32 cyber_last_seed_x = -1, cyber_last_seed_y = -1;
u32 cyber_last_touch;

const u8 cyber_drift_table[30] = {5,  7,  4,  6, 9, 11,  8,   10,  13,  15, 12, 14, 20, 36, 24,
                                  40, 28, 44, 0, 0, 255, 255, 255, 255, 0,  0,  0,  0,  0,  0};

namespace
{
const fix kInvSqrt2 = 46341;
const i32 kMixedAxis = 113;

// One accumulator per surface class: ceiling, floor, wall.
struct Accumulator
{
    i32 count;
    i32 full_count;
    fix partial_weight;
    fix best_depth; // the largest weighted depth
    i32 axis;       // 0 none yet, 1..3 x y z, kMixedAxis
    i64 sum[3];
};
Accumulator s_acc[3];
u8 s_objectTested[NUM_OBJECTS / 8];
TerrainResult* s_result;

i32 AccumulatorOf(u32 flags)
{
    switch (flags & 0x30)
    {
        case CONTACT_CEILING:
            return 0;
        case CONTACT_WALL:
            return 2;
        default:
            return 1;
    }
}

fix Mul(fix a, fix b)
{
    return (fix)(((i64)a * b) >> 16);
}

fix SaturatingDiv(i64 num, i64 den)
{
    if (den == 0)
        return 0x7FFFFFFF;
    const i64 q = num / den;
    return q > 0x7FFFFFFF ? 0x7FFFFFFF : q < -0x7FFFFFFF ? -0x7FFFFFFF : (fix)q;
}

// How far (fix) a point lies outside the segment a-b.
i64 SegmentDistance(i64 px, i64 py, i64 ax, i64 ay, i64 bx, i64 by)
{
    const double dx = (double)(bx - ax), dy = (double)(by - ay);
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return (i64)std::sqrt(ex * ex + ey * ey);
}

fix SpanTopAt(const WallSpan& s, fix along)
{
    const i64 w = (i64)s.end_pos - s.start_pos;
    if (w == 0)
        return s.start_top > s.end_top ? s.start_top : s.end_top;
    return (fix)(s.start_top + ((i64)(s.end_top - s.start_top) * (along - s.start_pos)) / w);
}

fix SpanBottomAt(const WallSpan& s, fix along)
{
    const i64 w = (i64)s.end_pos2 - s.start_pos2;
    if (w == 0)
        return s.start_bottom < s.end_bottom ? s.start_bottom : s.end_bottom;
    return (fix)(s.start_bottom + ((i64)(s.end_bottom - s.start_bottom) * (along - s.start_pos2)) / w);
}

u8& Byte(MapTile* t, i32 tileByte)
{
    return t->bytes[tileByte - 8];
}

bool TextureContact(i32 slot)
{
    return level_texture_props[slot % NUM_LEVEL_TEXTURES].b6[0] != 0;
}

// The tested point against the current surface, then step and record.
void TestAndRecord(u32 flags, fix distance, const fix* normal)
{
    const fix pen = penetration_test(flags);
    if (pen <= 0)
        return;
    record_contact(classify_step(terrain_query.surface, flags), pen, distance, normal);
}

// ---------------------------------------------------------------------------
// Contact handlers

// Whether the tile across a side of the walker's tile is solid material
// (off the map counts as solid).
bool SolidAcross(i32 side)
{
    static const i32 kDx[4] = {0, 1, 0, -1}, kDy[4] = {1, 0, -1, 0};
    const MapTile* t = level_tile(tile_walker.x + kDx[side & 3], tile_walker.y + kDy[side & 3]);
    return !t || t->kind == 0 || t->kind >= NUM_TILE_KINDS;
}

void ContactWallSpans(i32 side, i32 n)
{
    TerrainQuery& q = terrain_query;
    static const u32 kWallFlags[4] = {0x25, 0x23, 0x24, 0x22};
    fix d, along;
    switch (side)
    {
        case 0:
            d = 0x10000 - q.fy, along = q.fx;
            break;
        case 1:
            d = 0x10000 - q.fx, along = 0x10000 - q.fy;
            break;
        case 2:
            d = q.fy, along = 0x10000 - q.fx;
            break;
        default:
            d = q.fx, along = q.fy;
            break;
    }
    // A centre that has crossed the face of solid material (a fast body
    // overshooting in one step, a push from another body) is still pushed
    // back out through that face, as deep as a contact goes; measured only
    // from the face's near side, the body would slip on into the wall.
    const fix nearest = SolidAcross(side) ? -q.r : 0;
    if (!(d > nearest && d < q.r))
        return;
    if (d < 0)
        d = 0;
    u32 flags = kWallFlags[side & 3];
    if (TextureContact(tile_walker.wall_texture))
        flags |= CONTACT_TEXTURE;
    for (i32 k = n - 1; k >= 0; k--)
    {
        q.point[0] = along;
        q.point[1] = q.z;
        q.test_radius = q.r;
        q.surface = {0, 0, 0, 0, &tile_walker.spans[k], nullptr};
        TestAndRecord(flags, d, nullptr);
    }
}

void ContactInnerFace(i32 index)
{
    TerrainQuery& q = terrain_query;
    if (!(tile_walker.side_mask & SIDE_MASK_INNER) || index < 0 || index > 3)
        return;
    const fix fx = q.fx, fy = q.fy, s = kInvSqrt2;
    fix p, dist, normal[3] = {0, 0, 0};
    switch (index)
    {
        case 0:
            p = (fy - fx + 0x10000) / 2, dist = fy - p, normal[0] = s, normal[1] = s;
            break;
        case 1:
            p = (fx + fy) / 2, dist = p - fy, normal[0] = s, normal[1] = -s;
            break;
        case 2:
            p = 0x10000 - (fx + fy) / 2, dist = fy - (fx + fy) / 2, normal[0] = -s, normal[1] = s;
            break;
        default:
            p = (fy - fx + 0x10000) / 2, dist = p - fy, normal[0] = -s, normal[1] = -s;
            break;
    }
    q.test_radius = Mul(q.r, s);
    if (!(dist > 0 && dist < q.test_radius))
        return;
    u32 flags = CONTACT_PLANE | CONTACT_WALL;
    if (TextureContact(tile_walker.wall_texture))
        flags |= CONTACT_TEXTURE;
    q.point[0] = p;
    q.point[1] = q.z;
    q.surface = {0x10000, 0x40000, 0, 0, nullptr, nullptr};
    TestAndRecord(flags, SaturatingDiv((i64)dist * 0x10000, s), normal);
}

// The normal of slope plane kind k; returns its direction (0 level).
i32 SlopePlane(i32 kind, fix normal[3], u32* flags)
{
    const i32 steep = tile_walker.slope > 31 ? 31 : tile_walker.slope;
    const fix a = slope_normals[steep][0], b = slope_normals[steep][1], c = slope_normals[steep][2];
    if (tile_walker.slope_mode == 3)
        kind = 5;
    normal[0] = normal[1] = 0;
    normal[2] = b;
    switch (kind)
    {
        case 0:
            normal[1] = a;
            *flags |= 0x10;
            return 3;
        case 1:
            normal[0] = a;
            *flags |= 0x10;
            return 4;
        case 2:
            normal[1] = c;
            *flags |= 0x10;
            return 1;
        case 3:
            normal[0] = c;
            *flags |= 0x10;
            return 2;
        default:
            normal[2] = 0x10000;
            *flags |= 0x16;
            return 0;
    }
}

// The triangular halves of the two-polygon tile kinds (10 to 21): the
// corner kind the first polygon leaves out (the second leaves out the
// opposite one). Corner kinds 0..3 are (x, y), (x, y+1), (x+1, y+1),
// (x+1, y).
const u8 kCreaseOmits[12] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 0};
const fix kCornerAt[4][2] = {{0, 0}, {0, 0x10000}, {0x10000, 0x10000}, {0x10000, 0}};
fix s_halves[2][3][2];

// The half of the tile the walker's polygon (0 or 1) covers, or null
// when the kind has no crease.
const fix (*CreaseHalf(i32 polygon))[2]
{
    const i32 kind = tile_walker.kind;
    if (kind < 10 || kind > 21)
        return nullptr;
    const i32 omit = (kCreaseOmits[kind - 10] + 2 * polygon) & 3;
    for (i32 i = 0; i < 3; i++)
        for (i32 k = 0; k < 2; k++)
            s_halves[polygon][i][k] = kCornerAt[(omit + 1 + i) & 3][k];
    return s_halves[polygon];
}

// The plane of a creased pair is tested against its own half only: a
// crease's other plane, carried on over the whole tile, stands in the air
// above the neighbouring half (or cuts into it) and would push or block a
// body there that touches nothing.
void UseHalf(const fix (*half)[2], u32* flags)
{
    TerrainQuery& q = terrain_query;
    q.point[0] = q.fx;
    q.point[1] = q.fy;
    q.surface.triangle = half;
    *flags |= CONTACT_TRIANGLE;
}

void FloorPlaneContact(i32 kind, const fix (*half)[2] = nullptr)
{
    TerrainQuery& q = terrain_query;
    const fix u = q.z - height_table[tile_walker.floor_index];
    fix normal[3];
    u32 flags = CONTACT_PLANE;
    const i32 dir = SlopePlane(kind & 0x0F, normal, &flags);
    q.test_radius = q.r;
    if (dir == 0 || tile_walker.slope == 0)
    {
        if (!(u > 0 && u < q.r))
            return;
        q.point[0] = q.fx;
        q.point[1] = q.fy;
        q.surface = {0x10000, 0x10000, 0, 0, nullptr, nullptr};
        u32 level = CONTACT_PLANE | 0x16;
        if (half)
            UseHalf(half, &level);
        TestAndRecord(level, u, nullptr);
        return;
    }
    const fix fx = q.fx, fy = q.fy, v = normal[2];
    fix p, qq, l;
    switch (dir)
    {
        case 1:
            p = fx, qq = fy, l = normal[1];
            break;
        case 2:
            p = 0x10000 - fy, qq = fx, l = normal[0];
            break;
        case 3:
            p = 0x10000 - fx, qq = 0x10000 - fy, l = -normal[1];
            break;
        default:
            p = fy, qq = 0x10000 - fx, l = -normal[0];
            break;
    }
    q.point[0] = p;
    q.point[1] = Mul(-l, u) + Mul(v, qq);
    const fix depth = Mul(l, qq) + Mul(v, u);
    const fix scale = SaturatingDiv((i64)1 << 32, v);
    if (kind > 15 || !(depth > 0 && depth < q.r))
        return;
    q.surface = {0x10000, scale, height_table[tile_walker.slope], 0, nullptr, nullptr};
    if (half)
        UseHalf(half, &flags);
    TestAndRecord(flags, depth, normal);
}

void CeilingPlaneContact(i32 kind, const fix (*half)[2] = nullptr)
{
    TerrainQuery& q = terrain_query;
    const fix e = height_table[tile_walker.ceiling_index] - q.z;
    q.test_radius = q.r;
    const bool level = tile_walker.slope == 0 || tile_walker.slope_mode == 2 || (kind & 0x0F) >= 4;
    if (level)
    {
        if (!(e > 0 && e < q.r))
            return;
        q.point[0] = q.fx;
        q.point[1] = 0x10000 - q.fy;
        q.surface = {0x10000, 0x10000, 0, 0, nullptr, nullptr};
        u32 level = CONTACT_PLANE | 0x37;
        if (half)
            UseHalf(half, &level);
        TestAndRecord(level, e, nullptr);
        return;
    }
    if (tile_walker.slope_mode == 1)
        kind ^= 2;
    const i32 steep = tile_walker.slope > 31 ? 31 : tile_walker.slope;
    const fix a = slope_normals[steep][0], b = slope_normals[steep][1], c = slope_normals[steep][2];
    fix normal[3] = {0, 0, -b};
    i32 dir;
    switch (kind & 3)
    {
        case 0:
            normal[1] = c, dir = 3;
            break;
        case 1:
            normal[0] = c, dir = 4;
            break;
        case 2:
            normal[1] = a, dir = 1;
            break;
        default:
            normal[0] = a, dir = 2;
            break;
    }
    const fix fx = q.fx, fy = q.fy;
    fix p, qq, l;
    switch (dir)
    {
        case 1:
            p = fx, qq = 0x10000 - fy, l = -normal[1];
            break;
        case 2:
            p = 0x10000 - fy, qq = 0x10000 - fx, l = -normal[0];
            break;
        case 3:
            p = 0x10000 - fx, qq = fy, l = normal[1];
            break;
        default:
            p = fy, qq = fx, l = normal[0];
            break;
    }
    q.point[0] = p;
    q.point[1] = Mul(-l, e) + Mul(b, qq);
    const fix depth = Mul(qq, l) + Mul(b, e);
    const fix scale = SaturatingDiv((i64)1 << 32, b);
    if (kind > 15 || !(depth > 0 && depth < q.r))
        return;
    q.surface = {0x10000, scale, 0, 0, nullptr, nullptr};
    u32 flags = CONTACT_PLANE | 0x30;
    if (half)
        UseHalf(half, &flags);
    TestAndRecord(flags, depth, normal);
}

void ContactFloor()
{
    if (!(tile_walker.side_mask & SIDE_MASK_FLOOR))
        return;
    const i32 kind = tile_walker.kind;
    const i32 k = tile_plane_kinds[kind];
    if (tile_descriptor_flags[kind] < 0x40 || tile_walker.slope_mode == 3)
    {
        FloorPlaneContact(k & 0x0F);
        return;
    }
    // Kinds 10 to 13 lower one corner: each plane carried on over the
    // whole tile stays under the other, so both are tested everywhere.
    // From kind 14 on the tile is creased the other way, and each plane
    // only over its own half.
    if (kind < 14)
    {
        FloorPlaneContact(k & 0x0F);
        FloorPlaneContact(k >> 4);
        return;
    }
    FloorPlaneContact(k & 0x0F, CreaseHalf(0));
    FloorPlaneContact(k >> 4, CreaseHalf(1));
}

void ContactCeiling()
{
    if (!(tile_walker.side_mask & SIDE_MASK_CEILING) || (tile_descriptor_flags[tile_walker.kind] & 0x08))
        return;
    const i32 k = tile_plane_kinds[tile_walker.kind];
    if (!(tile_descriptor_flags[tile_walker.kind] & 0x40))
    {
        CeilingPlaneContact(k & 0x0F);
        return;
    }
    // The ceiling's crease runs the other way from the floor's when it
    // mirrors the floor (slope mode 0) and the same way when it runs
    // parallel (mode 1); a level ceiling (mode 2) has none.
    const i32 mode = tile_walker.slope_mode;
    if (mode != 2 && (tile_walker.kind < 14) != (mode == 1))
    {
        CeilingPlaneContact(k & 0x0F, CreaseHalf(0));
        CeilingPlaneContact(k >> 4, CreaseHalf(1));
        return;
    }
    CeilingPlaneContact(k & 0x0F);
    CeilingPlaneContact(k >> 4);
}

void ContactTileObjects()
{
    const MapTile* t = tile_walker.tile;
    ObjRefID r = t->first_ref;
    for (i32 guard = 0; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
    {
        const ObjID id = obj_refs[r].obj;
        r = obj_refs[r].next_in_tile;
        if (id <= 0 || id >= NUM_OBJECTS || (s_objectTested[id >> 3] & (1 << (id & 7))))
            continue;
        s_objectTested[id >> 3] |= (u8)(1 << (id & 7));
        test_object_collision(id);
    }
}

void Resolve(const Accumulator& a, fix out[3])
{
    out[0] = out[1] = out[2] = 0;
    if (a.count == 0)
        return;
    if (a.axis >= 1 && a.axis <= 3)
    {
        // One axis: the deepest contact on it, with its sign.
        const i64 s = a.sum[a.axis - 1];
        out[a.axis - 1] = s < 0 ? -a.best_depth : a.best_depth;
        return;
    }
    const double x = (double)a.sum[0], y = (double)a.sum[1], z = (double)a.sum[2];
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len <= 0)
        return;
    out[0] = (fix)(x / len * a.best_depth);
    out[1] = (fix)(y / len * a.best_depth);
    out[2] = (fix)(z / len * a.best_depth);
}

// A vertical cylinder standing at the object's position (diameter and
// height from the type's size bytes); true on a contact.
bool CylinderContact(const ObjCommonProps& p, bool raised, fix cx, fix cy, fix base)
{
    TerrainQuery& q = terrain_query;
    const fix radius = (fix)(p.size * 0x10000 / 96) / 2;
    const fix height = (fix)((p.rest_size ? p.rest_size : p.size) * 0x10000 / 96);
    if (raised)
        base += height / 2;
    const fix dx = q.x - cx, dy = q.y - cy;
    const double dist = std::sqrt((double)dx * dx + (double)dy * dy);
    const fix horizontal = (fix)dist - radius;
    if (q.z >= base && q.z <= base + height)
    {
        if (horizontal > 0 && horizontal < q.r && dist > 0)
        {
            const fix normal[3] = {(fix)(dx / dist * 65536.0), (fix)(dy / dist * 65536.0), 0};
            record_contact(CONTACT_WALL, 0x10000, horizontal, normal);
            return true;
        }
        return false;
    }
    if (horizontal >= 0)
        return false;
    if (q.z > base + height && q.z - (base + height) < q.r)
    {
        record_contact(0x16, 0x10000, q.z - (base + height), nullptr);
        return true;
    }
    if (q.z < base && base - q.z < q.r)
    {
        record_contact(0x37, 0x10000, base - q.z, nullptr);
        return true;
    }
    return false;
}

// A flat panel or door: an upright square one tile across centred on the
// object, turned by its heading (heading 0 runs along x). It is a box with
// no thickness, so of its faces only the two broad ones count: the sphere
// touches the one on its side when its centre is nearer than its radius
// and its footprint overlaps the square.
bool PanelContact(u8 heading, fix cx, fix cy, fix cz)
{
    TerrainQuery& q = terrain_query;
    const double a = heading * (2.0 * 3.14159265358979323846 / 256.0);
    const double ux = std::cos(a), uy = std::sin(a); // along the panel
    const double dx = q.x - cx, dy = q.y - cy;
    const double along = dx * ux + dy * uy;
    const double across = dy * ux - dx * uy; // along the normal (-uy, ux)
    const fix d = (fix)std::lround(across < 0 ? -across : across);
    if (!(d > 0 && d < q.r))
        return false;
    const double sign = across < 0 ? -1.0 : 1.0;
    const fix normal[3] = {(fix)std::lround(-uy * sign * 65536.0), (fix)std::lround(ux * sign * 65536.0), 0};
    q.point[0] = (fix)std::lround(along) + 0x8000;
    q.point[1] = q.z - cz + 0x8000;
    q.test_radius = q.r;
    q.surface = {0x10000, 0x10000, cz + 0x8000, cz - 0x8000, nullptr, nullptr};
    const i32 before = q.contact_count;
    TestAndRecord(CONTACT_PLANE | CONTACT_WALL, d, normal);
    return q.contact_count != before;
}
} // namespace

void install_contact_handlers()
{
    tile_walker.handlers = {&ContactWallSpans, &ContactInnerFace, &ContactFloor, &ContactCeiling,
                            &ContactTileObjects};
}

bool record_contact(u32 flags, fix weight, fix distance, const fix* normal)
{
    TerrainQuery& q = terrain_query;
    const i32 n = q.contact_count++;
    if (n >= MAX_CONTACTS)
        return true;
    const fix depth = q.r - distance;
    ContactRecord& c = q.contacts[n];
    c = {{0, 0, 0}, weight, depth, flags};
    Accumulator& a = s_acc[AccumulatorOf(flags)];
    a.count++;
    if (weight >= 0x10000)
        a.full_count++;
    else
        a.partial_weight += weight;
    const fix weighted = Mul(depth, weight > 0x10000 ? 0x10000 : weight);
    if (weighted > a.best_depth)
        a.best_depth = weighted;
    const i32 axis = (flags >> 1) & 3;
    if (axis && !normal)
    {
        const fix signedDepth = (flags & CONTACT_SIGN) ? -weighted : weighted;
        c.normal[axis - 1] = (flags & CONTACT_SIGN) ? -0x10000 : 0x10000;
        a.sum[axis - 1] += signedDepth;
        a.axis = a.axis == 0 || a.axis == axis ? axis : kMixedAxis;
    }
    else
    {
        for (i32 k = 0; k < 3; k++)
        {
            c.normal[k] = normal ? normal[k] : 0;
            a.sum[k] += (i64)Mul(weighted, c.normal[k]);
        }
        a.axis = kMixedAxis;
    }
    q.flags |= flags;
    return true;
}

fix penetration_test(u32 flags)
{
    const TerrainQuery& q = terrain_query;
    const fix radius = q.test_radius > 0 ? q.test_radius : 1;
    const i64 px = q.point[0], py = q.point[1];
    if ((flags & CONTACT_TRIANGLE) && q.surface.triangle)
    {
        // Inside the half: all of it; else by the distance to its nearest
        // edge or corner.
        const fix(*t)[2] = q.surface.triangle;
        i32 positive = 0, negative = 0;
        i64 d = INT64_MAX;
        for (i32 i = 0; i < 3; i++)
        {
            const fix* a = t[i];
            const fix* b = t[(i + 1) % 3];
            const i64 cross = (i64)(b[0] - a[0]) * (py - a[1]) - (i64)(b[1] - a[1]) * (px - a[0]);
            positive += cross > 0;
            negative += cross < 0;
            const i64 e = SegmentDistance(px, py, a[0], a[1], b[0], b[1]);
            d = e < d ? e : d;
        }
        if (!positive || !negative)
            return 0x10000;
        if (d >= radius)
            return 0;
        return (fix)(0x10000 - (d << 16) / radius);
    }
    if ((flags & CONTACT_PLANE) == CONTACT_PLANE || !q.surface.span)
    {
        const i64 w = q.surface.width, h = q.surface.height;
        const i64 ox = px < 0 ? -px : px > w ? px - w : 0;
        const i64 oy = py < 0 ? -py : py > h ? py - h : 0;
        const i64 m = ox > oy ? ox : oy;
        if (m == 0)
            return 0x10000;
        if (m > radius)
            return 0;
        return (fix)(((radius - m) << 16) / radius);
    }
    const WallSpan& s = *q.surface.span;
    const i64 top = SpanTopAt(s, (fix)px), bottom = SpanBottomAt(s, (fix)px);
    const i64 lo = s.start_pos < s.end_pos ? s.start_pos : s.end_pos;
    const i64 hi = s.start_pos < s.end_pos ? s.end_pos : s.start_pos;
    if (px >= lo && px <= hi && py >= bottom && py <= top)
        return 0x10000;
    i64 d = SegmentDistance(px, py, s.start_pos, s.start_top, s.end_pos, s.end_top);
    const i64 edges[3] = {SegmentDistance(px, py, s.end_pos, s.end_top, s.end_pos2, s.end_bottom),
                          SegmentDistance(px, py, s.end_pos2, s.end_bottom, s.start_pos2, s.start_bottom),
                          SegmentDistance(px, py, s.start_pos2, s.start_bottom, s.start_pos, s.start_top)};
    for (i64 e : edges)
        d = e < d ? e : d;
    if (d >= radius)
        return 0;
    return (fix)(0x10000 - (d << 16) / radius);
}

u32 classify_step(const ContactSurface& surface, u32 flags)
{
    const TerrainQuery& q = terrain_query;
    if (!surface.span)
    {
        const fix d = surface.top - surface.bottom;
        if (d < 1288)
            return flags;
        if (d < 24967)
            return flags | CONTACT_STEP;
        const fix above = q.z - surface.top;
        return above >= 0 && above < q.test_radius ? flags | CONTACT_STEP : flags;
    }
    const WallSpan& s = *surface.span;
    const fix d = (s.start_top - s.start_bottom) + (s.end_top - s.end_bottom);
    if (d < 2576)
        return flags;
    if (d < 49934)
        return flags | CONTACT_STEP;
    const fix above = q.z - SpanTopAt(s, q.point[0]);
    return above >= 0 && above < q.test_radius ? flags | CONTACT_STEP : flags;
}

void test_object_collision(ObjID id)
{
    TerrainQuery& q = terrain_query;
    const ObjRecord& o = objs[id];
    if (!o.active || id == q.excluded || o.loc.x == OBJ_NO_LOCATION)
        return;
    if (obj_triple(o) == 0x0C000A)
    {
        // A lift volume: instead of a contact it tells the physics the
        // height to pull toward and the lift bits.
        const TriggerRecord* t = (const TriggerRecord*)obj_class_record(id);
        if (!tarvo::Game().EvaluateCondition(t->condition))
            return;
        if (s_result)
        {
            s_result->ref_height = (fix)t->operands[0];
            s_result->effect |= (t->operands[1] & 0xF) << 20;
        }
        return;
    }
    const ObjCommonProps& p = obj_common_props[obj_type_index(o)];
    if (!(p.flags & PROP_FLAG_REFRESH_TILE))
        return;
    const i32 kind = p.render_kind;
    // The object's height byte is in units of 1 << (13 - the level's height
    // shift), not the walker's floor-height unit.
    const i32 shift = (level_map.header[4] & 0x1F) > 13 ? 13 : level_map.header[4] & 0x1F;
    const fix z = (fix)o.loc.z << (13 - shift);
    const fix cx = (fix)o.loc.x << 8, cy = (fix)o.loc.y << 8;
    bool hit = false;
    if (kind == 3 || kind == 8 || kind == 12)
    {
        // An open door lets everything through.
        if (o.obj_class == 10 && o.frame >= 3)
            return;
        hit = PanelContact(o.loc.heading, cx, cy, z);
    }
    else if (kind == 1 || kind == 2 || kind == 5 || kind == 7 || kind == 9)
        hit = CylinderContact(p, obj_triple(o) == 0x070507, cx, cy, z);
    if (!hit)
        return;
    if (q.body < 0)
    {
        if (!q.hit_object)
            q.hit_object = id;
        return;
    }
    // A body touched the object: the physics decides what that does, unless
    // either of the two is already on its way out of the world.
    const ObjID self = q.body < OBJ_MAX_BODIES ? obj_body_table[q.body] : 0;
    if (self > 0 && self != id && !destroyed_obj_queued(self) && !destroyed_obj_queued(id))
        tarvo::PhysicsDriver().ObjectCollision(self, id);
}

i32 check_terrain_collision(fix x, fix y, fix z, fix radius, i32 body, i32 mode, TerrainResult* out)
{
    TerrainQuery& q = terrain_query;
    TerrainResult scratch;
    s_result = out ? out : &scratch;
    std::memset(s_result, 0, sizeof *s_result);
    q.contact_count = 0;
    q.flags = 0;
    q.hit_object = 0;
    const u32 drift = cyberspace_drift(x >> 16, y >> 16);
    q.flags |= drift;
    if (mode == 2)
    {
        s_result->effect = drift;
        return (i32)drift;
    }
    std::memset(s_objectTested, 0, sizeof s_objectTested);
    std::memset(s_acc, 0, sizeof s_acc);
    q.x = x, q.y = y, q.z = z, q.r = radius, q.body = body;
    q.top = z + radius, q.bottom = z - radius;
    auto clampTile = [](i32 v) { return v < 0 ? 0 : v > MAP_SIZE - 1 ? MAP_SIZE - 1 : v; };
    // The sides tested are those facing into the range, so every boundary
    // the sphere crosses is seen from the open tile; the map's edge counts
    // as a boundary with the solid outside.
    const i32 rx0 = (x - radius) >> 16, rx1 = (x + radius) >> 16;
    const i32 ry0 = (y - radius) >> 16, ry1 = (y + radius) >> 16;
    const i32 x0 = clampTile(rx0), x1 = clampTile(rx1), y0 = clampTile(ry0), y1 = clampTile(ry1);
    const i32 shift = level_map.header[4] & 0x1F;
    for (i32 ty = y0; ty <= y1; ty++)
        for (i32 tx = x0; tx <= x1; tx++)
        {
            MapTile* t = level_tile(tx, ty);
            u8 mask = SIDE_MASK_INNER;
            if (ty < ry1)
                mask |= 0x01;
            if (tx < rx1)
                mask |= 0x02;
            if (ty > ry0)
                mask |= 0x04;
            if (tx > rx0)
                mask |= 0x08;
            const fix ceiling = (fix)(((i64)(31 - (t->ceiling & 0x1F) - t->slope) << 16) >> shift);
            const fix floorTop = (fix)(((i64)(t->slope + (t->floor & 0x1F)) << 16) >> shift);
            if (ceiling < q.top)
                mask |= SIDE_MASK_CEILING;
            if (q.bottom < floorTop)
                mask |= SIDE_MASK_FLOOR;
            Byte(t, 12) = 0;
            q.fx = x - (tx << 16);
            q.fy = y - (ty << 16);
            tile_walker.x = tx;
            tile_walker.y = ty;
            tile_walker.side_mask = mask;
            // The side bits are the view's bookkeeping; the query measures
            // afresh every time (heights change with lifts and doors).
            const u8 sides = Byte(t, 13);
            Byte(t, 13) = 0;
            walk_tile();
            Byte(t, 13) = sides;
            if (mode == 1 && q.contact_count)
            {
                // The flyer queries this way and pushes off by what the
                // first touching tile gave, so that tile's contacts are
                // resolved too; without them it flies through walls.
                Resolve(s_acc[0], s_result->a);
                Resolve(s_acc[1], s_result->b);
                Resolve(s_acc[2], s_result->c);
                s_result->effect = q.flags;
                return 1;
            }
        }
    if (mode == 0)
    {
        Resolve(s_acc[0], s_result->a);
        Resolve(s_acc[1], s_result->b);
        Resolve(s_acc[2], s_result->c);
    }
    s_result->effect |= q.flags & 0x0000FFFF;
    s_result->effect |= drift;
    const i32 touched = q.contact_count ? 1 : 0;
    if (body >= 0 && level_map.cyberspace)
        seed_cyberspace_cell(x >> 16, y >> 16);
    // Last: ending the body may run other queries over the shared state (a
    // projectile's hit and its effects).
    const ObjID self = touched && body >= 0 && body < OBJ_MAX_BODIES ? obj_body_table[body] : 0;
    if (self > 0 && self < NUM_OBJECTS && objs[self].active &&
        (obj_common_props[obj_type_index(objs[self])].flags & PROP_FLAG_ENDS_ON_CONTACT))
        end_projectile(self);
    return touched;
}

// ---------------------------------------------------------------------------
// Cyberspace

u32 cyberspace_drift(i32 x, i32 y)
{
    if (!level_map.cyberspace)
        return 0;
    MapTile* t = level_tile(x, y);
    if (!t)
        return 0;
    const i32 first = Byte(t, 10) & 0x0F, second = Byte(t, 11) & 0x0F;
    i32 entry = -1;
    if (first)
        entry = first - 1;
    else if (second)
        entry = second + 14;
    return entry >= 0 && entry < 30 ? (u32)cyber_drift_table[entry] << 16 : 0;
}

void seed_cyberspace_cell(i32 x, i32 y)
{
    MapTile* t = level_tile(x, y);
    if (!t)
        return;
    const u32 now = player->game_time;
    const bool same = x == cyber_last_seed_x && y == cyber_last_seed_y;
    if (same && now - cyber_last_touch <= 70)
        return;
    cyber_last_touch = now;
    u8& cell = Byte(t, 8);
    if (!same)
    {
        cyber_last_seed_x = x;
        cyber_last_seed_y = y;
        cell = (u8)((cell & ~0x40) | 0x20);
    }
    else if (cell & 0x60)
        cell &= (u8)~0x60;
    else
        cell |= 0x20;
}

void step_cyberspace_cells()
{
    static u8 neighbours[MAP_TILES];
    std::memset(neighbours, 0, sizeof neighbours);
    static const i32 kOffsets[8] = {-65, -64, -63, -1, 1, 63, 64, 65};
    for (i32 i = 0; i < MAP_TILES; i++)
    {
        if (!(level_tiles[i].bytes[0] & 0x60))
            continue;
        for (i32 d : kOffsets)
        {
            const i32 n = i + d;
            if (n >= 0 && n < MAP_TILES)
                neighbours[n]++;
        }
    }
    for (i32 i = 0; i < MAP_TILES; i++)
    {
        u8& cell = level_tiles[i].bytes[0];
        const u8 state = cell & 0x60;
        const u8 count = neighbours[i];
        if (state)
        {
            const u8 next = state == 0x20 ? 0x60 : 0x40;
            cell = (u8)((cell & ~0x60) | next);
            if (count == 1 || count > 3)
                cell &= (u8)~0x60;
        }
        else if (count == 3)
            cell = (u8)((cell & ~0x60) | 0x40);
    }
}
