/*
 * Draws the tiles around the camera from far to near, in diamond rings of equal step distance,
 * then puts stars into the open sky. The order is begin_view_frame, which installs the hooks and
 * clears the corner cache, draw_tiles_far_to_near, which hands tiles to the tile walker through
 * draw_tile_at, and end_view_frame, which frees the points. While faces are drawn,
 * special_surface_hook gathers sky_depth and sky_distance2, which draw_star_field uses and resets.
 */
#include "source/tarvo/render/tileDraw.h"

#include "source/libraries/3d/lib3d.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/objects/levelTextures.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/terrainQuery.h"
#include "source/tarvo/objects/tileWalker.h"
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/render/objectDraw.h"
#include "source/tarvo/render/faceDraw.h"
#include "source/tarvo/render/frsetup.h"
#include "zulEngine/source/core/cvar.h"

#include <cmath>
#include <cstring>

i32 std_num = 0;
i16 star_directions[STAR_COUNT][3];
u8 star_colours[STAR_COUNT];
u8 star_ramp[256];
u8 tile_side_mask = 0;
fix sky_depth = 0x7FFFFFFF;
i64 sky_distance2 = 0;

namespace
{
const i32 kAxis[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
const i32 kDiagonal[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
// Rows are octants of the camera's place in its tile, entries are kAxis directions from farthest
// to nearest. Row 1 serves a camera toward +x and a little +y: -x, -y, +y, then +x.
const u8 kOrders[8][4] = {{2, 3, 1, 0}, {3, 2, 0, 1}, {3, 0, 2, 1}, {0, 3, 1, 2},
                          {0, 1, 3, 2}, {1, 0, 2, 3}, {1, 2, 0, 3}, {2, 1, 3, 0}};
// Per axis direction: the arm's mask and the two diagonal walks' masks.
const u8 kMasks[4][3] = {{11, 9, 3}, {7, 3, 6}, {14, 6, 12}, {13, 12, 9}};
// The two kDiagonal steps that lead from arm d along the ring's edges: from (0, 5) on arm 0, step
// 2 goes to (-1, 4) and (-2, 3), step 1 to (1, 4) and (2, 3).
const u8 kWalks[4][2] = {{2, 1}, {3, 2}, {0, 3}, {1, 0}};

// The corner-point cache: grid points of one row per column (lo), and the
// row after it (hi); the tags name the row each holds.
Point3d* s_lo[MAP_SIZE + 1];
Point3d* s_hi[MAP_SIZE + 1];
u16 s_lo_tag[MAP_SIZE + 1];
u16 s_hi_tag[MAP_SIZE + 1];
i32 s_pos_x, s_pos_y; // the walk's position
GfxBitmap* (*s_texture_variant)() = nullptr;

bool on_map(i32 x, i32 y)
{
    return x >= 0 && y >= 0 && x < MAP_SIZE && y < MAP_SIZE;
}

bool unvisited(i32 x, i32 y)
{
    return on_map(x, y) && level_tile(x, y)->bytes[TILE_VISIT] != 0xFF;
}

void free_point(Point3d*& p)
{
    if (p)
        lib3d_free_point(p);
    p = nullptr;
}

// Far off the view (a cyberspace view pitched steeply walks long rows) a
// coordinate wraps as fixed point does; the clip codes drop such points.
fix wrap_add(fix a, i64 b)
{
    return (fix)(u32)((u32)a + (u32)(fix)b);
}

// Since each coordinate depends only on its own source, p and from may be the same point. Flags
// are cleared because a projection kept from the old place would no longer hold.
void move_point(Point3d* p, const Point3d* from, i32 steps)
{
    p->x = wrap_add(from->x, (i64)row_step[0] * steps);
    p->y = wrap_add(from->y, (i64)row_step[1] * steps);
    p->z = wrap_add(from->z, (i64)row_step[2] * steps);
    p->flags = 0;
    p->codes = lib3d_clip_codes(p->x, p->y, p->z);
}

// Makes s_lo[col] the grid point at this row and s_hi[col] the one after it. Only a column's first
// use in a frame costs a full transform; other rows are reached by adding row_step, as the grid is
// evenly spaced. False when the library gives no point.
bool ensure_column(i32 col, i32 row)
{
    if (!s_lo[col])
    {
        const fix v[3] = {col << 16, 0, row << 16};
        s_lo[col] = lib3d_transform_point(v);
        if (!s_lo[col])
            return false;
        s_lo_tag[col] = (u16)row;
    }
    else if (s_lo_tag[col] != row)
    {
        move_point(s_lo[col], s_lo[col], row - s_lo_tag[col]);
        s_lo_tag[col] = (u16)row;
    }
    if (s_hi_tag[col] != row + 1)
    {
        if (!s_hi[col] && !(s_hi[col] = lib3d_alloc_point()))
            return false;
        move_point(s_hi[col], s_lo[col], 1);
        s_hi_tag[col] = (u16)(row + 1);
    }
    return true;
}

void draw_tile_at(i32 x, i32 y, u8 mask)
{
    tile_walker.x = x;
    tile_walker.y = y;
    tile_side_mask = mask;
    tile_walker.side_mask = (u8)(mask | SIDE_MASK_FLOOR | SIDE_MASK_CEILING | SIDE_MASK_INNER);
    if (!load_tile_corner_points())
        return;
    // Drops the level cached for the previous tile, so that the first unbiased lookup in this tile
    // works from the current ring_distance.
    render_context.forced_texture_detail = -1;
    if (render_context.options & RENDER_OPT_CYBERSPACE)
        choose_tile_face_modes(level_tile(x, y));
    walk_tile();
}

const TextureProps& props_of(i32 slot)
{
    return level_texture_props[(u32)slot % LEVEL_TEXTURES];
}

GfxBitmap* texture_at_level(i32 level)
{
    return texture_bitmap(animated_texture_slot(face_texture_slot), level);
}

GfxBitmap* texture_biased()
{
    return texture_at_level(detail_level_for_distance(props_of(face_texture_slot).w4));
}

GfxBitmap* texture_unforced()
{
    const i32 b = props_of(face_texture_slot).w4;
    const i32 level = b + 4 >= ring_distance ? 1 : b + 4 + 9 >= ring_distance ? 2 : 3;
    return texture_at_level(level);
}

GfxBitmap* texture_default()
{
    const i32 b = props_of(face_texture_slot).w4;
    const RenderContext& r = render_context;
    const i32 level =
        b + r.detail_distance[0] >= ring_distance                                                 ? 0
        : b + r.detail_distance[0] + r.detail_distance[1] >= ring_distance                        ? 1
        : b + r.detail_distance[0] + r.detail_distance[1] + r.detail_distance[2] >= ring_distance ? 2
                                                                                                  : 3;
    return texture_at_level(level);
}

i32 default_face_fill()
{
    return face_texture_slot;
}

void note_sky_point(const Point3d* p)
{
    if (p->z < sky_depth)
        sky_depth = p->z;
    const i64 a = ((i64)p->x * lib3d_axis_scale[0]) >> 16, b = ((i64)p->y * lib3d_axis_scale[1]) >> 16;
    const i64 c = lib3d_axis_scale[2] ? ((i64)p->z << 16) / lib3d_axis_scale[2] : p->z;
    const i64 d = ((a * a) >> 16) + ((b * b) >> 16) + ((c * c) >> 16);
    if (d > sky_distance2)
        sky_distance2 = d;
}
} // namespace

i32 animated_texture_slot(i32 slot)
{
    const TextureProps& t = props_of(slot);
    // The signed offset in b6[4] applies even without an animation group. With offset 2 and a
    // group at frame 3 of 4, 5 % 4 = 1, so slot 10 shows slot 11.
    i32 frame = (i8)t.b6[4];
    const u8 group = t.b6[3];
    if (group < 4)
    {
        const TextureAnimRecord& g = level_texture_anims[group];
        frame += (i8)g.frame;
        if (g.frame_count)
            frame %= g.frame_count;
    }
    i32 s = (slot + frame) % LEVEL_TEXTURES;
    return s < 0 ? s + LEVEL_TEXTURES : s;
}

i32 detail_level_for_distance(i32 bias)
{
    RenderContext& r = render_context;
    if (r.forced_texture_detail >= 0 && bias == 0)
        return r.forced_texture_detail;
    // The three distances add up: with 3, 4 and 5 and no bias, rings to 3 get level 0, to 7 level
    // 1, to 12 level 2, and the rest 3. A larger bias keeps detail farther out.
    const i32 a = bias + r.detail_distance[0], b = a + r.detail_distance[1], c = b + r.detail_distance[2];
    const i32 level = a >= ring_distance ? 0 : b >= ring_distance ? 1 : c >= ring_distance ? 2 : 3;
    // Only the unbiased result is cached, as a bias belongs to one texture while the cache serves
    // the whole tile.
    if (bias == 0)
        r.forced_texture_detail = (i8)level;
    return level;
}

void set_texture_hook(i32 mode)
{
    if (mode == 1)
        s_texture_variant = &texture_biased;
    else if (mode == 0)
        s_texture_variant = &texture_unforced;
    const bool cyber = level_map.cyberspace != 0;
    render_context.options =
        (u8)((render_context.options & ~RENDER_OPT_CYBERSPACE) | (cyber ? RENDER_OPT_CYBERSPACE : 0));
    zulCvar* radius = Cvar_Find(cyber ? "r_view_radius_cyber" : "r_view_radius_real");
    if (cyber)
        render_extra_flags |= FR_CYBER_VISIBILITY;
    else
        render_extra_flags &= ~FR_CYBER_VISIBILITY;
    render_context.view_radius = (u8)(radius ? radius->GetInt() : cyber ? 13 : 18);
}

// Kind 0 leaves at once with true, and kind 2 notes its sky points and also returns true. Other
// kinds are filled here in the canvas colour and return false, as they do when clipping leaves
// fewer than three points.
bool special_surface_hook(i32 n)
{
    const u8 kind = props_of(face_texture_slot).b6[2];
    if (kind == 0)
        return true;
    if (n > 8)
        n = 8;
    if (kind == 2)
    {
        Point3d* clipped[LIB3D_CLIP_VERTS];
        const i32 m = lib3d_clip_poly(n, face_points, clipped);
        for (i32 k = 0; k < m; k++)
            note_sky_point(clipped[k]);
        return true;
    }
    Point3d* clipped[LIB3D_CLIP_VERTS];
    const i32 m = lib3d_clip_poly(n, face_points, clipped);
    if (m < 3)
        return false;
    for (i32 k = 0; k < m; k++)
        note_sky_point(clipped[k]);
    lib3d_light_mode = 0;
    lib3d_draw_poly(gfx_cur_canvas ? gfx_cur_canvas->colour : 0, n, face_points);
    return false;
}

void begin_view_frame()
{
    RenderContext& r = render_context;
    r.tile_x = r.camera_x >> 16;
    r.tile_y = r.camera_y >> 16;
    choose_face_modes();
    install_face_handlers();
    tile_walker.handlers.objects = &draw_tile_objects;
    static const fix kRow[3] = {0, 0, 0x10000}, kColumn[3] = {0x10000, 0, 0};
    lib3d_rotate_vector(kRow, row_step);
    lib3d_rotate_vector(kColumn, column_step);
    for (Point3d*& p : face_points)
        p = lib3d_alloc_point();
    std::memset(vis_row_spans, 0xFF, sizeof vis_row_spans);
    // Old pointers are dropped without being freed, so end_view_frame must have run for the
    // previous frame. Tag 0xFFFF matches no row.
    for (i32 c = 0; c <= MAP_SIZE; c++)
    {
        s_lo[c] = s_hi[c] = nullptr;
        s_lo_tag[c] = s_hi_tag[c] = 0xFFFF;
    }
    corner_rows[0] = s_lo;
    corner_rows[1] = s_hi;
    if (!s_texture_variant)
        s_texture_variant = &texture_default;
    face_texture_hook = s_texture_variant;
    face_special_hook = &special_surface_hook;
    // A pick render keeps the fill hook its caller installed.
    if (!(render_flags & FR_PICK_MASK) || !face_fill_hook)
        face_fill_hook = &default_face_fill;
}

void end_view_frame()
{
    for (i32 c = 0; c <= MAP_SIZE; c++)
    {
        free_point(s_lo[c]);
        free_point(s_hi[c]);
    }
    for (Point3d*& p : face_points)
        free_point(p);
    install_contact_handlers();
}

bool load_tile_corner_points()
{
    const i32 c = tile_walker.x, r = tile_walker.y;
    if (c < 0 || r < 0 || c >= MAP_SIZE || r >= MAP_SIZE)
        return false;
    // A tile needs the columns on both its sides, so the last tile reaches column MAP_SIZE; hence
    // the extra entry in the cache arrays.
    return ensure_column(c, r) && ensure_column(c + 1, r);
}

void draw_tile_run(i32 diagonal, i32 count, u8 mask)
{
    // Read before the loop because draw_tile_at overwrites tile_side_mask; with the renderer's
    // camera the tile beside the arm takes the arm's wider mask.
    const u8 first = r_renderer_camera ? tile_side_mask : mask;
    for (i32 k = 0; k < count; k++)
    {
        s_pos_x += kDiagonal[diagonal][0];
        s_pos_y += kDiagonal[diagonal][1];
        if (unvisited(s_pos_x, s_pos_y))
            draw_tile_at(s_pos_x, s_pos_y, k == 0 ? first : mask);
    }
}

void draw_tiles_far_to_near()
{
    const RenderContext& r = render_context;
    const i32 vx = r.tile_x, vy = r.tile_y;
    tile_walker.x = vx;
    tile_walker.y = vy;
    begin_object_pass();
    if (!(render_flags & FR_DISPLAY_VIEW_MASK))
        for (i32 y = vy - 1; y <= vy + 1; y++)
            for (i32 x = vx - 1; x <= vx + 1; x++)
                if (on_map(x, y) && level_tile(x, y)->bytes[TILE_VISIT] != 0xFF)
                    level_tile(x, y)->bytes[3] |= 0x80;
    // Offset from the tile's centre, -0x8000 to 0x7FFF. With fractions 0xC000 in x and 0x9000 in y
    // it is 0x4000 and 0x1000, giving order 1, so the -x side is drawn first and +x last.
    const i16 fx = (i16)((r.camera_x & 0xFFFF) - 0x8000), fy = (i16)((r.camera_y & 0xFFFF) - 0x8000);
    i32 order;
    if (std::abs(fy) > std::abs(fx))
        order = fx > 0 ? (fy > 0 ? 0 : 3) : (fy > 0 ? 7 : 4);
    else
        order = fy > 0 ? (fx > 0 ? 1 : 6) : (fx > 0 ? 2 : 5);
    // The rings start at the farthest tile the visibility saw, not at the
    // radius its cone was cut to: that radius is a straight-line distance,
    // and the cone's corners lie farther than it in rings.
    for (i32 n = vis_view_radius; n >= 1; n--)
    {
        ring_distance = n;
        // Tiles on each side of an arm before the middle of the ring's edge. Ring 5 has 4 between
        // two arms, 2 from each; ring 4 has 3, 1 from each and the middle one drawn below.
        const i32 half = (n + 1) / 2 - 1;
        for (i32 i = 0; i < 4; i++)
        {
            const i32 d = kOrders[order][i];
            const i32 ax = vx + n * kAxis[d][0], ay = vy + n * kAxis[d][1];
            tile_side_mask = kMasks[d][0];
            if (unvisited(ax, ay))
                draw_tile_at(ax, ay, kMasks[d][0]);
            // How far the arm's tile lies off the map. Each step of a walk brings it back by one,
            // so when this exceeds half neither walk can reach a map tile.
            const i32 beyond =
                std::max(std::max(-ax, ax - (MAP_SIZE - 1)), std::max(-ay, ay - (MAP_SIZE - 1)));
            if (beyond <= half)
            {
                for (i32 w = 0; w < 2; w++)
                {
                    // Both walks start at the arm, and the first changes the position and can
                    // change tile_side_mask, so they are set again for each.
                    s_pos_x = ax;
                    s_pos_y = ay;
                    tile_side_mask = kMasks[d][0];
                    draw_tile_run(kWalks[d][w], half, kMasks[d][1 + w]);
                }
            }
        }
        if (n % 2 == 0)
            for (i32 i = 0; i < 4; i++)
            {
                const i32 d = kOrders[order][i];
                const i32 mx = vx + n / 2 * kDiagonal[d][0], my = vy + n / 2 * kDiagonal[d][1];
                if (unvisited(mx, my))
                    draw_tile_at(mx, my, r_renderer_camera && n == 2 ? 15 : kMasks[d][2]);
            }
    }
    ring_distance = 0;
    if (unvisited(vx, vy))
        draw_tile_at(vx, vy, 15);
}

void init_star_field()
{
    for (i32 i = 0; i < 256; i++)
    {
        const fix p = fix_pow((fix)(i * 65536 / 255), 30000);
        star_ramp[i] = (u8)(223 - ((15 * (i64)p) >> 16));
    }
    for (i32 s = 0; s < STAR_COUNT; s++)
    {
        fix v[3];
        i64 len2;
        do
        {
            for (fix& c : v)
                c = (fix)((crt_rand() % 4000 - 2000) * 256);
            // 654 is about 0.01 in 16.16, so vectors shorter than about 0.1 are rolled again; a
            // zero length could not be divided by below.
            len2 = (((i64)v[0] * v[0]) >> 16) + (((i64)v[1] * v[1]) >> 16) + (((i64)v[2] * v[2]) >> 16);
        } while (len2 <= 654);
        const double len = std::sqrt((double)v[0] * v[0] + (double)v[1] * v[1] + (double)v[2] * v[2]);
        for (i32 k = 0; k < 3; k++)
        {
            const i32 half = (i32)((double)v[k] / len * 32768.0);
            star_directions[s][k] = (i16)(half > 32767 ? 32767 : half < -32768 ? -32768 : half);
        }
        star_colours[s] = (u8)(crt_rand() % 10 - 45);
    }
    std_num = STAR_COUNT;
}

void draw_star_field()
{
    GfxCanvas* c = gfx_cur_canvas;
    // The game renderer draws its own star field; a view without pixels
    // has nothing to draw into.
    if (sky_depth == 0x7FFFFFFF || r_skip_software || !c || !c->bm.bits)
    {
        sky_depth = 0x7FFFFFFF;
        sky_distance2 = 0;
        return;
    }
    // Directions doubled are unit vectors in 16.16, so this scale puts the stars on a sphere as
    // far out as the farthest sky point.
    const double scale = std::sqrt((double)sky_distance2 / 65536.0);
    for (i32 s = 0; c && s < std_num; s++)
    {
        fix d[3];
        for (i32 k = 0; k < 3; k++)
            d[k] = (fix)(star_directions[s][k] * 2 * scale);
        fix v[3];
        lib3d_rotate_vector(d, v);
        if (v[2] <= 0 || v[2] < sky_depth)
            continue;
        Point3d p = {};
        p.x = v[0];
        p.y = v[1];
        p.z = v[2];
        p.codes = lib3d_clip_codes(v[0], v[1], v[2]);
        if (p.codes || !lib3d_project_point(&p) || !(p.flags & LIB3D_PF_PROJECTED))
            continue;
        const u8 colour = star_colours[s];
        u8* bits = c->bm.bits;
        const i32 w = c->bm.w, h = c->bm.h, row = c->bm.row;
        if (w < 400)
        {
            const i32 x = (p.sx + 0x8000) >> 16, y = (p.sy + 0x8000) >> 16;
            // Only pixels still 0 take a star, so faces drawn in other colours stay in front.
            if (x >= 0 && y >= 0 && x < w && y < h && bits[y * row + x] == 0)
                bits[y * row + x] = colour;
            continue;
        }
        const i32 x = p.sx >> 16, y = p.sy >> 16, fx = (p.sx >> 8) & 0xFF, fy = (p.sy >> 8) & 0xFF;
        // Ramp index of the whole star: colour 211 gives 180, colour 220 gives 45. The four
        // bilinear weights sum to 65536, so a star centred between four pixels (fx = fy = 128)
        // gives each 180 / 4 = 45.
        const i32 g = ((16 + 208 - colour) * 255 - 255) / 17;
        const i32 wts[4][2] = {{256 - fy, 256 - fx}, {256 - fy, fx}, {256 - fx, fy}, {fy, fx}};
        const i32 at[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        for (i32 k = 0; k < 4; k++)
        {
            const i32 px = x + at[k][0], py = y + at[k][1];
            if (px < 0 || py < 0 || px >= w || py >= h || bits[py * row + px] != 0)
                continue;
            const i32 idx = (wts[k][0] * wts[k][1] * g) >> 16;
            bits[py * row + px] = star_ramp[idx < 0 ? 0 : idx > 255 ? 255 : idx];
        }
    }
    // note_sky_point only lowers the depth and raises the distance, so both must start over for
    // the next frame.
    sky_depth = 0x7FFFFFFF;
    sky_distance2 = 0;
}
