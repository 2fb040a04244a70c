// The view cone, its row spans and the wedge sweep.
#include "source/tarvo/objects/viewVisibility.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objprops.h"
#include "source/tarvo/objects/tileWalker.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>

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
    u64 settled; // columns of the runs before the last one, which may widen
    Run last;    // the last run, once the row has VIS_MAX_RUNS
    u8 count;
};
RowRuns s_runs[64];
i32 s_spanRows[2]; // the rows the cone's outline can touch (first > last: none)
u8 s_mergeBuffer[MAP_TILES];

// A wedge of rays from the viewer: x = viewer x + slope * (row distance).
struct Wedge
{
    double left, right;
};

// Columns first..last (0 <= first <= last <= 63).
inline u64 Bits(i32 first, i32 last)
{
    return (~0ull << first) & (~0ull >> (63 - last));
}

inline void AddRun(i32 row, i32 first, i32 last)
{
    RowRuns& r = s_runs[row];
    if (r.count < VIS_MAX_RUNS - 1)
    {
        r.settled |= Bits(first, last);
        r.count++;
    }
    else if (r.count < VIS_MAX_RUNS)
    {
        r.last = {(u8)first, (u8)last};
        r.count++;
    }
    else
    {
        // No room: the last run widens.
        r.last.first = (u8)(first < r.last.first ? first : r.last.first);
        r.last.last = (u8)(last > r.last.last ? last : r.last.last);
    }
}

// What the cone's outline takes from its opening and radius alone.
struct ArcShape
{
    bool valid;
    FixAngle half_fov;
    i32 radius;
    bool whole;              // the opening takes the whole turn: no straight sides
    double reach, reach2;    // the radius, and its square
    double least;            // a point p of the arc lies in the opening when (p - viewer) . heading >= least
    double halfSin, halfCos; // of half the opening
};

// The cone is not the outline through the view's corner points: that
// outline (each corner ray's ground direction cut at the radius, sorted by
// angle, clipped to the map) has a straight chord between the arc's ends
// and leaves out the tiles past that chord still inside the radius, up to
// radius * (1 - cos(half opening)) deep - tiles the view can see. So:
// - the cone is the sector of the corner rays' headings (view_cone_sector),
//   which holds that outline; looking up, it is that sector cut at the
//   radius (the whole circle when a corner is straight up) rather than the
//   corners' meeting with the map's top, which the sector holds too;
// - with no radius it reaches 128 tiles, past every map edge, rather than
//   ending each corner ray at the map's border;
// - a row's span is the sector's least and largest x in the row band
//   (below), clamped to the map's columns, rather than a walk of the
//   outline's two chains after clipping it to the map: no sort, no clipper,
//   one square root a row boundary.
// The sweep's rays stop at walls either way: the wider cone adds only tiles
// the rays reach within the radius.
//
// The cone is a circle sector: the viewer, the arc of the radius around it
// and, unless the opening takes the whole turn, the two straight sides from
// the viewer to the arc's ends. A row band's span runs from the least to the
// largest x of the sector within the band, and those lie on the sector's
// outline: on a straight side, or on the arc where a band boundary cuts it
// or at the circle's leftmost or rightmost point. The sides are walked over
// the bands they cross; the arc is cut by every row boundary at once, two
// boundaries to a step, without a branch (which rows the cone takes is hard
// to predict).
void RowSpans(const ViewCone& c)
{
    // Each row's least x and its largest x negated (below), for all rows and
    // first: the sides' loads of them then wait on nothing but the sides'
    // own points.
    __m128d bounds[64];
    for (i32 row = 0; row < 64; row++)
        bounds[row] = _mm_set1_pd(1e9);
    const double vx = c.x / 65536.0, vy = c.y / 65536.0;
    const double heading = c.heading * (kTwoPi / 65536.0);
    // The arc's shape follows the opening and the radius only, which seldom
    // change between views: it is worked out again only when they do.
    static ArcShape arc;
    if (!arc.valid || arc.half_fov != c.half_fov || arc.radius != c.radius)
    {
        const double half = std::min(c.half_fov * (kTwoPi / 65536.0), kTwoPi / 2);
        arc.whole = c.half_fov >= 0x8000;
        arc.reach = c.radius > 0 ? c.radius : 128.0;
        arc.reach2 = arc.reach * arc.reach;
        arc.halfSin = std::sin(half), arc.halfCos = std::cos(half);
        // A hair wider than the opening, so that rounding never drops a
        // point of the arc's ends from it (the sides hold them anyway).
        arc.least = arc.whole ? -1e300 : arc.reach * arc.halfCos - 1e-9 * arc.reach;
        arc.half_fov = c.half_fov, arc.radius = c.radius, arc.valid = true;
    }
    const double reach = arc.reach;
    const double hx = std::sin(heading), hy = std::cos(heading);
    // Bands [row, row + 1] that touch the circle's rows [vy - reach, vy + reach]
    // (ceil(y) - 1 and floor(y) from one truncation each, without the library
    // calls, not inlined for plain SSE2).
    const auto bandFirst = [](double y)
    {
        const i64 t = (i64)y;
        return t + ((double)t < y) - 1;
    };
    const auto bandLast = [](double y)
    {
        const i64 t = (i64)y;
        return t - ((double)t > y);
    };
    std::memset(vis_row_spans, 0xFF, sizeof vis_row_spans);
    s_spanRows[0] = 64, s_spanRows[1] = -1;
    const double yLow = std::max(vy - reach, -2.0), yHigh = std::min(vy + reach, 66.0);
    const i64 circleFirst = bandFirst(yLow), circleLast = bandLast(yHigh);
    if (!(circleFirst <= 63 && circleLast >= 0))
        return;
    const i32 rowFirst = circleFirst < 0 ? 0 : (i32)circleFirst,
              rowLast = circleLast > 63 ? 63 : (i32)circleLast;
    s_spanRows[0] = rowFirst, s_spanRows[1] = rowLast;
    // Each row's least x and its largest x negated, side by side in one
    // SSE2 register (every x86-64 has them): one minimum of the pair keeps
    // both (negating is exact, and a side's x worked out from its start and
    // slope negated is its x negated).
    const __m128d negate = _mm_set_pd(-0.0, 0.0);
    if (!arc.whole)
    {
        // The two sides: viewer to the arc's first end, its last end to the viewer.
        const double ax = vx + reach * (hx * arc.halfCos - hy * arc.halfSin),
                     ay = vy + reach * (hy * arc.halfCos + hx * arc.halfSin);
        const double bx = vx + reach * (hx * arc.halfCos + hy * arc.halfSin),
                     by = vy + reach * (hy * arc.halfCos - hx * arc.halfSin);
        const double sides[2][4] = {{vx, vy, ax, ay}, {bx, by, vx, vy}};
        for (const auto& side : sides)
        {
            const double x0 = side[0], y0 = side[1], x1 = side[2], y1 = side[3];
            // The SSE2 minimum and maximum rather than a branch (which the
            // compiler may choose): which way a side goes follows the heading.
            const double ya = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(y0), _mm_set_sd(y1))),
                         yb = _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(y0), _mm_set_sd(y1)));
            // Bands [row, row + 1] that touch [ya, yb], among the circle's
            // (an arc end may lie past the circle's rows by a rounding).
            const i32 firstRow = (i32)std::max<i64>(bandFirst(ya), rowFirst),
                      lastRow = (i32)std::min<i64>(bandLast(yb), rowLast);
            if (firstRow > lastRow)
                continue; // the side is off the map's rows
            if (y1 == y0)
            {
                // A level side lies on the boundary of the band above and below.
                const __m128d ends =
                    _mm_min_pd(_mm_xor_pd(_mm_set1_pd(x0), negate), _mm_xor_pd(_mm_set1_pd(x1), negate));
                for (i32 row = firstRow; row <= lastRow; row++)
                    bounds[row] = _mm_min_pd(bounds[row], ends);
                continue;
            }
            const double slope = (x1 - x0) / (y1 - y0);
            const __m128d start = _mm_xor_pd(_mm_set1_pd(x0), negate),
                          slopes = _mm_xor_pd(_mm_set1_pd(slope), negate);
            // The side's x where it enters and leaves each band; a band's
            // upper boundary is the next one's lower boundary, the same
            // value. The side goes on past the top of every band but its last
            // one (the last row is at most yb), so only there is the top cut
            // to yb.
            __m128d xa =
                _mm_add_pd(start, _mm_mul_pd(slopes, _mm_set1_pd(std::max(ya, (double)firstRow) - y0)));
            __m128d bandTop = _mm_set1_pd(firstRow);
            const __m128d one = _mm_set1_pd(1.0), origin = _mm_set1_pd(y0);
            for (i32 row = firstRow; row < lastRow; row++)
            {
                bandTop = _mm_add_pd(bandTop, one);
                const __m128d xb = _mm_add_pd(start, _mm_mul_pd(slopes, _mm_sub_pd(bandTop, origin)));
                // The row's bounds with each end in turn (the minimum is
                // exact, in any order): no copies of the ends to keep.
                bounds[row] = _mm_min_pd(_mm_min_pd(bounds[row], xa), xb);
                xa = xb;
            }
            const __m128d xLast =
                _mm_add_pd(start, _mm_mul_pd(slopes, _mm_set1_pd(std::min(yb, lastRow + 1.0) - y0)));
            bounds[lastRow] = _mm_min_pd(_mm_min_pd(bounds[lastRow], xa), xLast);
        }
    }
    // The circle's leftmost and rightmost points, in the viewer's row, when
    // the opening holds them.
    const i64 viewerBand = bandLast(vy);
    if (viewerBand >= 0 && viewerBand <= 63)
    {
        const bool left = -reach * hx >= arc.least, right = reach * hx >= arc.least;
        const double least = left ? vx - reach : right ? vx + reach : 1e9;
        const double most = right ? vx + reach : left ? vx - reach : -1e9;
        bounds[viewerBand] = _mm_min_pd(bounds[viewerBand], _mm_set_pd(-most, least));
    }
    // Where each row boundary y cuts the circle, x = vx -+ w with
    // w = sqrt(reach^2 - (y - vy)^2), each point kept when the opening holds
    // it: boundary k's least x and largest x negated (1e9 for none), two
    // boundaries to a step. Boundary k is the top of row k - 1 and the
    // bottom of row k; the rows are packed two to a step below, so the
    // boundaries run from the first row of the first pair to two past the
    // last row.
    alignas(16) double cutLeast[68], cutMostNegated[68];
    const i32 pairFirst = rowFirst & ~1;
    {
        const __m128d viewerX = _mm_set1_pd(vx), viewerY = _mm_set1_pd(vy), reach2 = _mm_set1_pd(arc.reach2),
                      headX = _mm_set1_pd(hx), headY = _mm_set1_pd(hy), least = _mm_set1_pd(arc.least),
                      none = _mm_set1_pd(1e9), zero = _mm_setzero_pd(), two = _mm_set1_pd(2.0);
        __m128d y = _mm_sub_pd(_mm_set_pd(pairFirst + 1.0, pairFirst), viewerY);
        for (i32 k = pairFirst; k <= rowLast + 2; k += 2)
        {
            const __m128d w2 = _mm_sub_pd(reach2, _mm_mul_pd(y, y));
            const __m128d cuts = _mm_cmpge_pd(w2, zero);
            const __m128d w = _mm_sqrt_pd(_mm_max_pd(w2, zero));
            const __m128d along = _mm_mul_pd(y, headY), across = _mm_mul_pd(w, headX);
            // A point kept adds nothing, one dropped adds 1e9 (after the
            // ends, which stay well inside it).
            const __m128d dropLeft =
                _mm_andnot_pd(_mm_and_pd(cuts, _mm_cmpge_pd(_mm_sub_pd(along, across), least)), none);
            const __m128d dropRight =
                _mm_andnot_pd(_mm_and_pd(cuts, _mm_cmpge_pd(_mm_add_pd(along, across), least)), none);
            const __m128d left = _mm_sub_pd(viewerX, w), right = _mm_add_pd(viewerX, w);
            _mm_store_pd(&cutLeast[k], _mm_min_pd(_mm_add_pd(left, dropLeft), _mm_add_pd(right, dropRight)));
            _mm_store_pd(&cutMostNegated[k],
                         _mm_min_pd(_mm_sub_pd(dropRight, right), _mm_sub_pd(dropLeft, left)));
            y = _mm_add_pd(y, two);
        }
    }
    // Without branches: which rows the cone misses is hard to predict. Two
    // rows at a time, each bound in its own lane; a row of the pair the cone
    // does not touch has its bounds at their start and comes out empty, as
    // it already reads.
    const __m128d zero = _mm_setzero_pd(), lastColumn = _mm_set1_pd(63.0), columns = _mm_set1_pd(64.0),
                  signs = _mm_set1_pd(-0.0);
    for (i32 row = pairFirst; row <= rowLast; row += 2)
    {
        // Row r's cuts are boundaries r and r + 1.
        const __m128d l =
            _mm_min_pd(_mm_unpacklo_pd(bounds[row], bounds[row + 1]),
                       _mm_min_pd(_mm_load_pd(&cutLeast[row]), _mm_loadu_pd(&cutLeast[row + 1])));
        const __m128d h = _mm_xor_pd(
            _mm_min_pd(_mm_unpackhi_pd(bounds[row], bounds[row + 1]),
                       _mm_min_pd(_mm_load_pd(&cutMostNegated[row]), _mm_loadu_pd(&cutMostNegated[row + 1]))),
            signs);
        const __m128d empty =
            _mm_or_pd(_mm_or_pd(_mm_cmplt_pd(h, l), _mm_cmplt_pd(h, zero)), _mm_cmpge_pd(l, columns));
        // The ends clamped to the map's columns, then truncated.
        const __m128i firsts = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(l, zero), lastColumn));
        const __m128i lasts = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(h, zero), lastColumn));
        // First and last of each row in 32-bit lanes, all ones (0xFF once
        // narrowed) where the row is empty: each row's 64-bit mask covers
        // both of its lanes.
        const __m128i ends = _mm_or_si128(_mm_unpacklo_epi32(firsts, lasts), _mm_castpd_si128(empty));
        const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(ends, ends), ends);
        const i32 four = _mm_cvtsi128_si32(bytes);
        std::memcpy(vis_row_spans[row], &four, sizeof four);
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

// One row's tile kinds as column bit sets, in the forms the sweep asks
// for: it treats whole stretches of a row at a time. They follow the tile
// kinds only, so they are built once for all rows and again whenever a
// tile's kind has changed.
struct RowMasks
{
    u64 open;    // tile kind not solid
    u64 toRight; // open, and rays pass into it from column x - 1
    u64 toLeft;  // open, and rays pass into it from column x + 1
    // Bit x of leftRuns[k]: tiles x..x + 2^k - 1 are all toLeft, rays pass
    // from column x + 2^k to column x.
    u64 leftRuns[6];
    // Whether rays can pass to the left from any open tile at all (an open
    // tile whose left neighbour is toLeft): in many rows (one-tile openings
    // between solid tiles) none can.
    bool anyLeft;
    u64 entered[2]; // per half of the sweep: open, the side toward the viewer not closed
    u64 leaves[2];  // per half: the side away from the viewer not closed
};
RowMasks s_rowMasks[64];
// Bit x of row y: byte 12 of tile (x, y) may hold something other than
// 0xFF (the calls left a 0 there, which may read 0xFF since); taken from the
// tiles again with the masks.
u64 s_rowMarked[64];
bool s_rowMasksValid;
u32 s_rowMasksEdits; // level_tile_edits when the masks were built

// Per tile kind: bit 0 open, bit 1 + s side s closed (kinds past the table
// are solid).
const std::array<u8, 256>& KindBits()
{
    static const auto kBits = []
    {
        std::array<u8, 256> bits{};
        for (i32 k = 0; k < 256; k++)
        {
            const i32 kind = k < NUM_TILE_KINDS ? k : 0;
            bits[k] = (u8)(kind ? 1 : 0);
            for (i32 side = 0; side < 4; side++)
                bits[k] |= (u8)(tile_side_codes[kind][side] == SIDE_CLOSED ? 2 << side : 0);
        }
        return bits;
    }();
    return kBits;
}

// Bit b of each of eight bytes, gathered into the eight bits of a byte
// (byte i to bit i): the multiply moves each into the top byte, no carries.
inline u64 Plane(u64 bytes, i32 b)
{
    return (((bytes >> b) & 0x0101010101010101ull) * 0x0102040810204080ull) >> 56;
}

// Which tiles' byte 12 is not 0xFF now.
void NoteMarks()
{
    for (i32 row = 0; row < 64; row++)
    {
        u64 bits = 0;
        for (i32 x = 0; x < 64; x++)
            bits |= (u64)(level_tiles[row * MAP_SIZE + x].bytes[TILE_VISIT] != 0xFF) << x;
        s_rowMarked[row] = bits;
    }
}

// Everything kept between calls, taken from the tiles: at the first call
// after a level read or a tile edit.
void ReadTiles()
{
    const std::array<u8, 256>& kindBits = KindBits();
    for (i32 row = 0; row < 64; row++)
    {
        u64 open = 0, closed[4] = {}; // side s closed (0 toward +y, 1 toward +x, 2 toward -y, 3 toward -x)
        const MapTile* t = level_tile(0, row);
        for (i32 at = 0; at < 64; at += 8)
        {
            const MapTile* g = t + at;
            const u64 bytes = (u64)kindBits[g[0].kind] | (u64)kindBits[g[1].kind] << 8 |
                              (u64)kindBits[g[2].kind] << 16 | (u64)kindBits[g[3].kind] << 24 |
                              (u64)kindBits[g[4].kind] << 32 | (u64)kindBits[g[5].kind] << 40 |
                              (u64)kindBits[g[6].kind] << 48 | (u64)kindBits[g[7].kind] << 56;
            open |= Plane(bytes, 0) << at;
            for (i32 side = 0; side < 4; side++)
                closed[side] |= Plane(bytes, 1 + side) << at;
        }
        // Bit x: rays pass between columns x and x + 1.
        const u64 cross = ~closed[1] & ~((closed[3] >> 1) | (1ull << 63));
        RowMasks& m = s_rowMasks[row];
        m.open = open;
        m.toRight = (cross << 1) & open;
        m.toLeft = cross & open;
        m.leftRuns[0] = m.toLeft;
        m.anyLeft = (m.toLeft & (open >> 1)) != 0;
        for (i32 k = 1; k < 6; k++)
            m.leftRuns[k] = m.leftRuns[k - 1] & (m.leftRuns[k - 1] >> (1 << (k - 1)));
        // The half going toward +y enters a row's tiles across their -y
        // sides and leaves across their +y sides, the other half the other
        // way round.
        m.entered[1] = open & ~closed[2], m.leaves[1] = ~closed[0];
        m.entered[0] = open & ~closed[0], m.leaves[0] = ~closed[2];
    }
    rebuild_level_object_tiles();
    NoteMarks();
    s_rowMasksValid = true;
    s_rowMasksEdits = level_tile_edits;
}

// Clears the tiles of `go` in the row that hold a closed door across the
// rows. Only tiles holding objects can hold one, and only tiles the rays
// reach are asked about.
// Out of line: the rays seldom reach a tile holding objects, and the
// sweep's loop keeps its values in registers without the door search.
__attribute__((noinline, cold)) u64 ClearClosedDoors(i32 row, u64 go, u64 left)
{
    for (; left; left &= left - 1)
    {
        const i32 x = __builtin_ctzll(left);
        if (ClosedDoorAcross(x, row))
            go &= ~(1ull << x);
    }
    return go;
}

inline u64 WithoutClosedDoors(i32 row, u64 go)
{
    const u64 objects = go & level_object_tiles[row];
    return __builtin_expect(objects != 0, 0) ? ClearClosedDoors(row, go, objects) : go;
}

// Every tile joined to a tile of `reached` by open crossings along the row.
// Along one row what a seed reaches is an interval, so a fill to the right
// and one to the left give all of it.
inline u64 SpreadAlongRow(u64 reached, const RowMasks& m, u64 range, i32 width)
{
    // To the right in one addition: the carry from the lowest seed of a
    // stretch of tiles entered from the left runs through to its end.
    const u64 g = (m.toRight & range) | reached;
    const u64 r = (((g + reached) ^ g) & g) | reached;
    // To the left (carries run the other way), in six doubling steps over
    // the whole row, when the row has an open tile from which rays pass
    // left at all: the tiles reached inside the range are reached by way of
    // the range only. The test is on the row rather than on the seeds: it
    // goes the same way for all of a row's wedges, and is known before the
    // seeds are (a wrong guess on the seeds was settled late).
    // After k steps every tile up to 2^k - 1 columns left of a seed is
    // reached; a tile of the range lies at most width - 1 columns left of
    // its seed, so a range of up to eight columns (most of them, the rays
    // going on through narrow openings) needs three steps. The width is
    // known before the seeds, like the row's test.
    u64 l = reached;
    if (m.anyLeft)
    {
        for (i32 k = 0; k < 3; k++)
            l |= m.leftRuns[k] & (l >> (1 << k));
        if (width > 8)
            for (i32 k = 3; k < 6; k++)
                l |= m.leftRuns[k] & (l >> (1 << k));
        l &= range;
    }
    return r | l;
}

// Appends the wedges for the stretches of `go` (tiles whose rays reach on to
// the next row) that narrow `wd`: rays through columns x..end of a row whose
// far side lies farDist from the viewer.
inline void SplitWedge(Wedge wd, u64 go, double vx, double farDist, double invFar, Wedge* next,
                       i32& nextCount)
{
    u64 starts = go & ~(go << 1), ends = go & ~(go >> 1);
    for (; starts; starts &= starts - 1, ends &= ends - 1)
    {
        const i32 x = __builtin_ctzll(starts), end = __builtin_ctzll(ends);
        Wedge n = wd;
        if (farDist > 0)
        {
            n.left = std::max((x - vx) * invFar, n.left);
            n.right = std::min((end + 1 - vx) * invFar, n.right);
        }
        if (nextCount < VIS_MAX_WEDGES)
        {
            // Written either way, counted only when not empty: the outcome
            // is hard to predict, a branch would cost more.
            next[nextCount] = n;
            nextCount += n.left < n.right;
        }
        else if (n.left < n.right)
        {
            // No free wedge record: this wedge stops splitting and goes on
            // over what it covers.
            Wedge& last = next[nextCount - 1];
            last.left = std::min(n.left, last.left);
            last.right = std::max(n.right, last.right);
        }
    }
}

// The viewer's own row, shared by both halves: rays go sideways from the
// viewer's tile until a column crossing is closed. Returns the tiles they
// reach (asked for only when the row's span is not empty).
u64 ViewerRow(const ViewCone& c)
{
    const double vx = c.x / 65536.0;
    const i32 row = c.y >> 16, viewerCol = c.x >> 16;
    // Clamped before the conversion, as for any wedge.
    const double lo = std::min(std::max(vx - 64, -1.0), 65.0), hi = std::min(std::max(vx + 64, -1.0), 65.0);
    i32 c0 = (i32)(lo + 1) - 1, c1 = (i32)(hi + 1) - 1;
    c0 = std::min(std::max(c0, (i32)vis_row_spans[row][0]), viewerCol);
    c1 = std::max(std::min(c1, (i32)vis_row_spans[row][1]), viewerCol);
    const RowMasks& m = s_rowMasks[row];
    // From an open tile the rays step on across an open crossing: to
    // the left as far as the nearest tile they cannot leave that way
    // (column 0 at the latest), to the right likewise (column 63).
    const u64 stuckLeft = ~m.toRight & Bits(0, viewerCol);
    const u64 stuckRight = ~m.toLeft & Bits(viewerCol, 63);
    i32 a = std::max(c0, 63 - __builtin_clzll(stuckLeft));
    i32 b = std::min(c1, __builtin_ctzll(stuckRight));
    const u64 range = Bits(a, b);
    const i32 width = b - a + 1;
    // A solid tile that stops them is seen, its face being what they meet,
    // as in every other row (the runs there hold the wall a wedge meets).
    if (a > c0 && !(m.open >> (a - 1) & 1))
        a--;
    if (b < c1 && !(m.open >> (b + 1) & 1))
        b++;
    AddRun(row, a, b);
    return SpreadAlongRow(m.open & range, m, range, width);
}

// One half of the sweep, from what the viewer's row reaches: the rows
// after it (half 1) or before it (half 0).
template <i32 half> void SweepHalf(const ViewCone& c, u64 viewerRowReached)
{
    const double vx = c.x / 65536.0, vy = c.y / 65536.0;
    const i32 viewerRow = c.y >> 16;
    const i32 step = half ? 1 : -1;
    Wedge records[2][VIS_MAX_WEDGES];
    Wedge* wedges = records[0];
    Wedge* next = records[1];
    i32 count = 0;
    // Rays go on from every tile reached in the viewer's row.
    {
        const i32 row = viewerRow;
        const double farDist = half ? row + 1 - vy : vy - row;
        const double invFar = farDist > 0 ? 1 / farDist : 0;
        const u64 go = viewerRowReached & s_rowMasks[row].leaves[half];
        SplitWedge({-1e9, 1e9}, go, vx, farDist, invFar, wedges, count);
    }
    for (i32 row = viewerRow + step; count > 0 && row >= 0 && row < 64; row += step)
    {
        if (vis_row_spans[row][0] == 0xFF)
            break; // rows past an empty one are outside the cone too
        const double nearDist = half ? row - vy : vy - (row + 1);
        const double farDist = half ? row + 1 - vy : vy - row;
        const double invFar = farDist > 0 ? 1 / farDist : 0;
        const i32 spanFirst = vis_row_spans[row][0], spanLast = vis_row_spans[row][1];
        const RowMasks& m = s_rowMasks[row];
        // Rays go on from a tile entered from the row before (then sideways
        // across open columns) unless its far side or a closed door across
        // the rows stops them.
        const u64 entered = m.entered[half], leaves = m.leaves[half];
        i32 nextCount = 0;
        // First the tiles each wedge's rays go on from, for all of the row's
        // wedges, then the splitting: how many stretches a wedge meets is
        // hard to predict, and a wrong guess costs less once the stretches
        // are known (worked out beside one another rather than each after
        // the last wedge's guess is settled).
        u64 goes[VIS_MAX_WEDGES];
        for (i32 w = 0; w < count; w++)
        {
            const Wedge& wd = wedges[w];
            // A left edge leaning left is farthest out at the row's far side,
            // one leaning right at its near side (and the other way round
            // for the right edge): the smaller, the larger of the two.
            double lo = vx + std::min(wd.left * farDist, wd.left * nearDist);
            double hi = vx + std::max(wd.right * farDist, wd.right * nearDist);
            // Clamped before the conversion: a wedge still open on one side
            // reaches far past the map.
            lo = std::min(std::max(lo, -1.0), 65.0);
            hi = std::min(std::max(hi, -1.0), 65.0);
            const i32 c0 = std::max((i32)(lo + 1) - 1, spanFirst), c1 = std::min((i32)(hi + 1) - 1, spanLast);
            goes[w] = 0;
            if (c0 > c1)
                continue;
            AddRun(row, c0, c1);
            const u64 range = Bits(c0, c1);
            goes[w] =
                WithoutClosedDoors(row, SpreadAlongRow(entered & range, m, range, c1 - c0 + 1) & leaves);
        }
        for (i32 w = 0; w < count; w++)
            SplitWedge(wedges[w], goes[w], vx, farDist, invFar, next, nextCount);
        std::swap(wedges, next);
        count = nextCount;
    }
}

// Eight marks for eight bits: byte i is 0xFF where bit i is set.
const auto kMarkBytes = []
{
    std::array<u64, 256> bytes{};
    for (i32 v = 0; v < 256; v++)
        for (i32 i = 0; i < 8; i++)
            bytes[v] |= (v >> i & 1 ? 0xFFull : 0) << (8 * i);
    return bytes;
}();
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
    s_rowMasksValid = false;
    init_slope_tables(level_map.header[4]);
    std::memset(s_runs, 0, sizeof s_runs);
    for (MapTile& t : level_tiles)
        t.bytes[TILE_SIDES] = 0;
}

void compute_view_visibility(const ViewCone& cone, i32 eye, i32 eye_count)
{
    RowSpans(cone);
    if (!s_rowMasksValid || s_rowMasksEdits != level_tile_edits)
        ReadTiles();
    // Run counts are back at 0 here: each row's are reset as its marks are
    // written, and runs go only to rows with a span.
    const i32 vx = cone.x >> 16, vy = cone.y >> 16;
    i32 radius = 0;
    if (level_map.cyberspace)
    {
        for (i32 row = 0; row < 64; row++)
            if (vis_row_spans[row][0] != 0xFF)
            {
                const i32 first = vis_row_spans[row][0], last = vis_row_spans[row][1];
                for (i32 x = first; x <= last; x++)
                    level_tile(x, row)->bytes[TILE_VISIT] = tile_kind_at(x, row) ? 0 : 0xFF;
                s_rowMarked[row] |= Bits(first, last);
                // Every tile of the span counts towards the radius, solid or not.
                const i32 d = std::max(std::abs(first - vx), std::abs(last - vx)) + std::abs(row - vy);
                radius = std::max(radius, d);
            }
    }
    else
    {
        // A viewer off the map has no tile to look from: nothing is seen;
        // nor is anything when the viewer's own row is outside the cone.
        if (vx >= 0 && vx < 64 && vy >= 0 && vy < 64 && vis_row_spans[vy][0] != 0xFF)
        {
            const u64 reached = ViewerRow(cone);
            SweepHalf<1>(cone, reached);
            SweepHalf<0>(cone, reached);
        }
        for (i32 row = s_spanRows[0]; row <= s_spanRows[1]; row++)
        {
            if (vis_row_spans[row][0] == 0xFF)
                continue;
            RowRuns& r = s_runs[row];
            const i32 first = vis_row_spans[row][0], last = vis_row_spans[row][1];
            MapTile* t = &level_tiles[row * MAP_SIZE];
            // Runs may overlap and come in any order: a bit set of the row.
            u64 seen = r.settled;
            if (r.count == VIS_MAX_RUNS)
                seen |= Bits(r.last.first, r.last.last);
            r.settled = 0;
            // The view radius: the seen tile farthest from the viewer's (the
            // ends of the row's runs are the ends of what they cover).
            if (seen)
            {
                const i32 d = std::max(std::abs(__builtin_ctzll(seen) - vx),
                                       std::abs(63 - __builtin_clzll(seen) - vx)) +
                              std::abs(row - vy);
                radius = std::max(radius, d);
            }
            // 0 for a tile a run covers, 0xFF for the rest of the span.
            const u64 hidden = ~seen;
            // Tiles of the span neither seen now nor marked before read 0xFF
            // already: a row without others is left alone. A row with some
            // is written over its whole span, though only the stretch from
            // the first of them to the last needs it: the number of writes
            // then follows the span's width, which changes little from row
            // to row and view to view, where that stretch's length is hard
            // to predict, and a wrong guess costs more than the extra writes.
            const u64 span = Bits(first, last), write = (seen | s_rowMarked[row]) & span;
            s_runs[row].count = 0;
            if (!write)
                continue;
            s_rowMarked[row] = (s_rowMarked[row] & ~span) | (seen & span);
            if (last - first + 1 < 8)
            {
                for (i32 x = first; x <= last; x++)
                    t[x].bytes[TILE_VISIT] = (u8)(0 - (hidden >> x & 1));
                continue;
            }
            // Eight tiles' marks at a time from one table entry, from the
            // span's first tile on; the last eight of the span are taken
            // again rather than one by one.
            auto group = [&](i32 x, u64 marks)
            {
                MapTile* p = t + x;
                p[0].bytes[TILE_VISIT] = (u8)marks;
                p[1].bytes[TILE_VISIT] = (u8)(marks >> 8);
                p[2].bytes[TILE_VISIT] = (u8)(marks >> 16);
                p[3].bytes[TILE_VISIT] = (u8)(marks >> 24);
                p[4].bytes[TILE_VISIT] = (u8)(marks >> 32);
                p[5].bytes[TILE_VISIT] = (u8)(marks >> 40);
                p[6].bytes[TILE_VISIT] = (u8)(marks >> 48);
                p[7].bytes[TILE_VISIT] = (u8)(marks >> 56);
            };
            u64 h = hidden >> first;
            for (i32 x = first; x < last - 7; x += 8, h >>= 8)
                group(x, kMarkBytes[h & 0xFF]);
            group(last - 7, kMarkBytes[(hidden >> (last - 7)) & 0xFF]);
        }
    }
    // With two eyes the drawing must reach what either eye sees.
    vis_view_radius = (u16)(eye_count == 2 && eye == 1 ? std::max<i32>(radius, vis_view_radius) : radius);
    if (eye_count == 2)
    {
        if (eye == 0)
        {
            for (i32 i = 0; i < MAP_TILES; i++)
            {
                s_mergeBuffer[i] = level_tiles[i].bytes[TILE_VISIT];
                level_tiles[i].bytes[TILE_VISIT] = 0xFF;
            }
            std::memset(s_rowMarked, 0, sizeof s_rowMarked);
        }
        else
        {
            for (i32 i = 0; i < MAP_TILES; i++)
                level_tiles[i].bytes[TILE_VISIT] &= s_mergeBuffer[i];
            NoteMarks();
        }
    }
}
