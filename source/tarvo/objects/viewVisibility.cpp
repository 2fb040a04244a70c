// The view cone, its row spans and the wedge sweep.
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/tileWalker.h"
#include <cmath>
#include <cstring>
#include <initializer_list>

u8 vis_row_spans[64][2];
u16 vis_view_radius;

namespace
{
const double kTwoPi = 6.283185307179586;
struct Run
{
    u8 first, last;
};
struct RowRuns
{
    Run runs[VIS_MAX_RUNS];
    u8 count;
};
RowRuns s_runs[64];
u8 s_mergeBuffer[MAP_TILES];

// A wedge of rays from the viewer: x = viewer x + slope * (row distance).
struct Wedge
{
    double left, right;
};

void AddRun(i32 row, i32 first, i32 last)
{
    RowRuns& r = s_runs[row];
    if (r.count < VIS_MAX_RUNS)
        r.runs[r.count++] = {(u8)first, (u8)last};
    else
    {
        // No room: the last run widens.
        Run& w = r.runs[VIS_MAX_RUNS - 1];
        w.first = (u8)(first < w.first ? first : w.first);
        w.last = (u8)(last > w.last ? last : w.last);
    }
}

// The cone's outline clipped to one row band gives the row's span.
void RowSpans(const ViewCone& c)
{
    double px[8], py[8];
    i32 n = 0;
    const double vx = c.x / 65536.0, vy = c.y / 65536.0;
    const double reach = c.radius > 0 ? c.radius : 128.0;
    const double heading = c.heading * (kTwoPi / 65536.0), half = c.half_fov * (kTwoPi / 65536.0);
    px[n] = vx, py[n++] = vy;
    for (i32 k = 0; k <= 4; k++)
    {
        const double a = heading - half + (2 * half) * k / 4;
        // A circle sector's arc held by five points, pushed out so the
        // chords enclose the arc.
        const double r = reach / std::cos(half / 4);
        px[n] = vx + std::sin(a) * r, py[n++] = vy + std::cos(a) * r;
    }
    for (i32 row = 0; row < 64; row++)
    {
        double lo = 1e9, hi = -1e9;
        // Clip each edge to the band [row, row + 1].
        for (i32 i = 0; i < n; i++)
        {
            const double x0 = px[i], y0 = py[i], x1 = px[(i + 1) % n], y1 = py[(i + 1) % n];
            const double ya = y0 < y1 ? y0 : y1, yb = y0 < y1 ? y1 : y0;
            const double t0 = row > ya ? row : ya, t1 = row + 1 < yb ? row + 1 : yb;
            if (t0 > t1)
                continue;
            for (double y : {t0, t1})
            {
                const double x = y1 == y0 ? x0 : x0 + (x1 - x0) * (y - y0) / (y1 - y0);
                lo = x < lo ? x : lo;
                hi = x > hi ? x : hi;
                if (y1 == y0)
                {
                    lo = x1 < lo ? x1 : lo;
                    hi = x1 > hi ? x1 : hi;
                }
            }
        }
        if (lo > hi || hi < 0 || lo >= 64)
        {
            vis_row_spans[row][0] = vis_row_spans[row][1] = 0xFF;
            continue;
        }
        vis_row_spans[row][0] = (u8)(lo < 0 ? 0 : (i32)lo);
        vis_row_spans[row][1] = (u8)(hi >= 64 ? 63 : (i32)hi);
    }
}

// A closed door standing across the rows (its plane along x) in the tile.
bool ClosedDoorAcross(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    ObjRefID r = t->first_ref;
    for (i32 guard = 0; r > 0 && r < NUM_REF_OBJECTS && guard < NUM_REF_OBJECTS; guard++)
    {
        const ObjID id = obj_refs[r].obj;
        r = obj_refs[r].next_in_tile;
        if (id <= 0 || id >= NUM_OBJECTS)
            continue;
        const ObjRecord& o = objs[id];
        if (!(obj_common_props[obj_type_index(o)].flags & PROP_FLAG_REST_STATE) || (o.loc.x >> 8) != x ||
            (o.loc.y >> 8) != y || o.loc.pitch || o.loc.bank || (o.loc.heading & 63) || o.frame)
            continue;
        if ((o.loc.heading + 32) & 0x40)
            return true;
    }
    return false;
}

bool OpenTile(i32 x, i32 row)
{
    return tile_kind_at(x, row) != 0 && level_tile(x, row)->bytes[TILE_VISIT] != 0xFF;
}

// Whether a ray may come into this tile from the previous row.
bool EntersRow(i32 x, i32 row, i32 half)
{
    return OpenTile(x, row) && tile_side_codes[tile_kind_at(x, row)][half ? 2 : 0] != SIDE_CLOSED;
}

// Whether rays may go on from this tile into the next row of the half.
bool LeavesRow(i32 x, i32 row, i32 half, i32 viewerRow)
{
    if (tile_side_codes[tile_kind_at(x, row)][half ? 0 : 2] == SIDE_CLOSED)
        return false;
    return row == viewerRow || !ClosedDoorAcross(x, row);
}

bool CrossesColumn(i32 x, i32 row)
{
    // Between column x and x + 1 of the row.
    return tile_side_codes[tile_kind_at(x, row)][1] != SIDE_CLOSED &&
           tile_side_codes[tile_kind_at(x + 1, row)][3] != SIDE_CLOSED;
}

void SweepHalf(const ViewCone& c, i32 half)
{
    const double vx = c.x / 65536.0, vy = c.y / 65536.0;
    const i32 viewerRow = c.y >> 16, viewerCol = c.x >> 16;
    Wedge wedges[VIS_MAX_WEDGES], next[VIS_MAX_WEDGES];
    i32 count = 1;
    wedges[0] = {-1e9, 1e9};
    for (i32 row = viewerRow; count > 0 && row >= 0 && row < 64; row += half ? 1 : -1)
    {
        const double nearDist = row == viewerRow ? 0 : half ? row - vy : vy - (row + 1);
        const double farDist = half ? row + 1 - vy : vy - row;
        i32 nextCount = 0;
        for (i32 w = 0; w < count; w++)
        {
            const Wedge& wd = wedges[w];
            double lo = vx + (wd.left < 0 ? wd.left * farDist : wd.left * nearDist);
            double hi = vx + (wd.right > 0 ? wd.right * farDist : wd.right * nearDist);
            if (row == viewerRow)
            {
                lo = vx - 64;
                hi = vx + 64;
            }
            i32 c0 = (i32)std::floor(lo), c1 = (i32)std::floor(hi);
            if (vis_row_spans[row][0] == 0xFF)
                continue;
            c0 = c0 < vis_row_spans[row][0] ? vis_row_spans[row][0] : c0;
            c1 = c1 > vis_row_spans[row][1] ? vis_row_spans[row][1] : c1;
            if (row == viewerRow)
            {
                // Along the viewer's own row rays go sideways until a column
                // crossing is closed.
                c0 = c0 > viewerCol ? viewerCol : c0;
                c1 = c1 < viewerCol ? viewerCol : c1;
                i32 a = viewerCol, b = viewerCol;
                while (a > c0 && tile_kind_at(a, row) && CrossesColumn(a - 1, row))
                    a--;
                while (b < c1 && tile_kind_at(b, row) && CrossesColumn(b, row))
                    b++;
                c0 = a, c1 = b;
            }
            if (c0 > c1)
                continue;
            AddRun(row, c0, c1);
            // The tiles rays reach in this row: entered from the row before
            // (or the viewer's tile), then sideways across open columns.
            bool reached[64] = {};
            for (i32 x = c0; x <= c1; x++)
                reached[x] = row == viewerRow ? x >= c0 && OpenTile(x, row) : EntersRow(x, row, half);
            for (i32 x = c0 + 1; x <= c1; x++)
                reached[x] = reached[x] || (reached[x - 1] && OpenTile(x, row) && CrossesColumn(x - 1, row));
            for (i32 x = c1 - 1; x >= c0; x--)
                reached[x] = reached[x] || (reached[x + 1] && OpenTile(x, row) && CrossesColumn(x, row));
            // Stretches that reach on go to the next row as narrower wedges.
            for (i32 x = c0; x <= c1;)
            {
                if (!reached[x] || !LeavesRow(x, row, half, viewerRow))
                {
                    x++;
                    continue;
                }
                i32 end = x;
                while (end < c1 && reached[end + 1] && LeavesRow(end + 1, row, half, viewerRow))
                    end++;
                Wedge n = wd;
                if (farDist > 0)
                {
                    const double l = (x - vx) / farDist, r = (end + 1 - vx) / farDist;
                    n.left = l > n.left ? l : n.left;
                    n.right = r < n.right ? r : n.right;
                }
                if (n.left < n.right)
                {
                    if (nextCount < VIS_MAX_WEDGES)
                        next[nextCount++] = n;
                    else
                    {
                        // No free wedge record: this wedge stops splitting
                        // and goes on over what it covers.
                        Wedge& last = next[nextCount - 1];
                        last.left = n.left < last.left ? n.left : last.left;
                        last.right = n.right > last.right ? n.right : last.right;
                    }
                }
                x = end + 1;
            }
        }
        std::memcpy(wedges, next, sizeof(Wedge) * nextCount);
        count = nextCount;
    }
}
} // namespace

void invalidate_tile_render_cache(i32 x0, i32 y0, i32 x1, i32 y1)
{
    for (i32 y = y0 - 1; y <= y1 + 1; y++)
        for (i32 x = x0 - 1; x <= x1 + 1; x++)
            if (MapTile* t = level_tile(x, y))
                t->bytes[TILE_SIDES] = 0;
}

void init_render_map()
{
    init_slope_tables(level_map.header[4]);
    std::memset(s_runs, 0, sizeof s_runs);
    for (MapTile& t : level_tiles)
        t.bytes[TILE_SIDES] = 0;
}

void compute_view_visibility(const ViewCone& cone, i32 eye, i32 eye_count)
{
    RowSpans(cone);
    for (i32 row = 0; row < 64; row++)
    {
        s_runs[row].count = 0;
        if (vis_row_spans[row][0] == 0xFF)
            continue;
        for (i32 x = vis_row_spans[row][0]; x <= vis_row_spans[row][1]; x++)
            level_tile(x, row)->bytes[TILE_VISIT] = 0;
    }
    const i32 vx = cone.x >> 16, vy = cone.y >> 16;
    vis_view_radius = 0;
    auto grow = [&](i32 x, i32 row)
    {
        const i32 d = (x > vx ? x - vx : vx - x) + (row > vy ? row - vy : vy - row);
        if (d > vis_view_radius)
            vis_view_radius = (u16)d;
    };
    if (level_map.cyberspace)
    {
        for (i32 row = 0; row < 64; row++)
            if (vis_row_spans[row][0] != 0xFF)
                for (i32 x = vis_row_spans[row][0]; x <= vis_row_spans[row][1]; x++)
                {
                    level_tile(x, row)->bytes[TILE_VISIT] = tile_kind_at(x, row) ? 0 : 0xFF;
                    grow(x, row);
                }
    }
    else
    {
        SweepHalf(cone, 1);
        SweepHalf(cone, 0);
        for (i32 row = 0; row < 64; row++)
        {
            if (vis_row_spans[row][0] == 0xFF)
                continue;
            const RowRuns& r = s_runs[row];
            u8 seen[64];
            std::memset(seen, 0xFF, sizeof seen);
            for (i32 k = 0; k < r.count; k++)
                std::memset(seen + r.runs[k].first, 0, (size_t)(r.runs[k].last - r.runs[k].first + 1));
            const i32 first = vis_row_spans[row][0], last = vis_row_spans[row][1];
            for (i32 x = first; x <= last; x++)
            {
                level_tile(x, row)->bytes[TILE_VISIT] = seen[x];
                if (!seen[x])
                    grow(x, row);
            }
            s_runs[row].count = 0;
        }
    }
    if (eye_count == 2)
    {
        if (eye == 0)
            for (i32 i = 0; i < MAP_TILES; i++)
            {
                s_mergeBuffer[i] = level_tiles[i].bytes[TILE_VISIT];
                level_tiles[i].bytes[TILE_VISIT] = 0xFF;
            }
        else
            for (i32 i = 0; i < MAP_TILES; i++)
                level_tiles[i].bytes[TILE_VISIT] &= s_mergeBuffer[i];
    }
}
