// Path finding on a 64 x 64 maze with floor steps and doors: 16 requests per
// pass through the path finder's slots (request, urgent computation, free),
// beside a plain breadth-first search from the same starts that stops at the
// goal, applies the same step rule (heights, doors) the path finder does to
// the tiles not yet reached, and reads the route back from its predecessors.
// Prints the speed ratio (reference time / our time). Boost Graph's
// breadth_first_search over the maze's grid graph, filtered by the step rule
// and stopped at the goal by an exception, is a second ratio for information:
// it asks the step rule of every edge, reached tiles included.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/filtered_graph.hpp>
#include <boost/graph/visitors.hpp>
#include <boost/property_map/property_map.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/core/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"

namespace
{
typedef boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS> Grid;

struct Pair
{
    i32 x0, y0, x1, y1;
};

bool Open(i32 x, i32 y)
{
    const MapTile* t = level_tile(x, y);
    return t && t->kind == 1;
}

int g_doors = 0;

// A perfect maze carved on the odd tiles, with a few extra openings so that
// routes have choices.
void MakeMaze()
{
    reset_object_store();
    std::memset(level_tiles, 0, sizeof level_tiles);
    level_map.header[4] = 3;
    crt_srand(1234);
    std::vector<i32> stack = {1 | 1 << 8};
    level_tile(1, 1)->kind = 1;
    const i32 dx[4] = {0, 2, 0, -2}, dy[4] = {2, 0, -2, 0};
    while (!stack.empty())
    {
        const i32 x = stack.back() & 0xFF, y = stack.back() >> 8;
        i32 options[4], n = 0;
        for (i32 d = 0; d < 4; d++)
        {
            const i32 nx = x + dx[d], ny = y + dy[d];
            if (nx > 0 && ny > 0 && nx < 63 && ny < 63 && !Open(nx, ny))
                options[n++] = d;
        }
        if (n == 0)
        {
            stack.pop_back();
            continue;
        }
        const i32 d = options[crt_rand() % n];
        level_tile(x + dx[d] / 2, y + dy[d] / 2)->kind = 1;
        level_tile(x + dx[d], y + dy[d])->kind = 1;
        stack.push_back((x + dx[d]) | (y + dy[d]) << 8);
    }
    for (i32 k = 0; k < 300; k++)
    {
        const i32 x = 1 + crt_rand() % 62, y = 1 + crt_rand() % 62;
        if ((x + y) & 1)
            level_tile(x, y)->kind = 1;
    }
    // Floors in terraces one step apart (a walker climbs one step, drops
    // any), and a few ledges too high to climb onto.
    for (i32 y = 0; y < 64; y++)
        for (i32 x = 0; x < 64; x++)
            level_tile(x, y)->floor = (u8)(((x / 8) + (y / 8)) % 2 + (crt_rand() % 40 == 0 ? 3 : 0));
    // Doors in corridors: each step through them checks their state.
    for (i32 k = 0, placed = 0; k < 2000 && placed < 40; k++)
    {
        const i32 x = 1 + crt_rand() % 62, y = 1 + crt_rand() % 62;
        if (!Open(x, y))
            continue;
        const ObjID door = create_object(MAKE_TRIPLE(10, 0, 0));
        if (!door)
            break;
        const ObjLoc l = {(u16)(x << 8 | 0x80), (u16)(y << 8 | 0x80), 0, 0, (u8)((k & 1) ? 0x40 : 0), 0};
        move_object_to(door, &l, false);
        placed++;
        g_doors++;
    }
}

// The path finder's step rule: the reference filters its graph by it too,
// so both sides pay for heights and doors alike. A walker stands on the
// floor of the tile it reached, at height 0 on the start tile.
bool Step(i32 x, i32 y, i32 dir, i32 h)
{
    const u32 c = path_tile(x, y), f = path_apply_move(c, (u8)dir);
    i32 reached = 0;
    return path_step_allowed(c, f, dir, h, &reached);
}

// The plain breadth-first search a programmer writes for one route: a
// tile already reached is skipped before the step rule is asked, the
// search ends when the goal is reached, and the route is read back from
// the predecessors. The scratch arrays are made once, as a caller keeps
// them; `pred` of a tile not reached is -1. Returns the route's steps,
// -1 when there is none.
struct BfsScratch
{
    std::vector<i32> pred = std::vector<i32>(MAP_TILES);
    std::vector<i32> queue = std::vector<i32>(MAP_TILES);
};

i32 Distance(i32 x0, i32 y0, i32 x1, i32 y1, BfsScratch& s)
{
    std::fill(s.pred.begin(), s.pred.end(), -1);
    const i32 start = y0 * 64 + x0, goal = y1 * 64 + x1;
    i32 head = 0, tail = 0;
    s.queue[tail++] = start;
    s.pred[start] = start;
    while (head < tail && s.pred[goal] < 0)
    {
        const i32 c = s.queue[head++];
        const i32 x = c % 64, y = c / 64;
        const i32 nb[4][2] = {{x, y + 1}, {x + 1, y}, {x, y - 1}, {x - 1, y}};
        const i32 h = c == start ? 0 : level_tile(x, y)->floor & 0x1F;
        for (i32 d = 0; d < 4; d++)
        {
            const i32* n = nb[d];
            const i32 t = n[1] * 64 + n[0];
            if (Open(n[0], n[1]) && s.pred[t] < 0 && Step(x, y, d, h))
            {
                s.pred[t] = c;
                s.queue[tail++] = t;
                if (t == goal)
                    break;
            }
        }
    }
    if (s.pred[goal] < 0)
        return -1;
    i32 steps = 0;
    for (i32 v = goal; v != start; v = s.pred[v])
        steps++;
    return steps;
}

// 16 start and goal pairs between 20 and 64 steps apart.
const std::vector<Pair>& Pairs()
{
    static std::vector<Pair> pairs;
    if (!pairs.empty())
        return pairs;
    MakeMaze();
    while (pairs.size() < 16)
    {
        const Pair p = {crt_rand() % 64, crt_rand() % 64, crt_rand() % 64, crt_rand() % 64};
        if (!Open(p.x0, p.y0) || !Open(p.x1, p.y1))
            continue;
        static BfsScratch scratch;
        const i32 d = Distance(p.x0, p.y0, p.x1, p.y1, scratch);
        if (d >= 20 && d <= 64)
            pairs.push_back(p);
    }
    return pairs;
}

void BM_PathFinder(benchmark::State& state)
{
    const std::vector<Pair>& pairs = Pairs();
    reset_path_slots();
    i64 found = 0;
    for (auto _ : state)
    {
        u8 slots[16];
        for (size_t i = 0; i < pairs.size(); i++)
            slots[i] = request_path(path_tile(pairs[i].x0, pairs[i].y0), path_tile(pairs[i].x1, pairs[i].y1),
                                    0, 0, true);
        compute_pending_paths(true);
        for (size_t i = 0; i < pairs.size(); i++)
        {
            found += path_steps(slots[i]) > 0;
            free_path_slot(slots[i]);
        }
    }
    if (found != (i64)state.iterations() * 16)
        state.SkipWithError("a route was not found");
    state.SetItemsProcessed(state.iterations() * 16);
}

void BM_PlainBfs(benchmark::State& state)
{
    const std::vector<Pair>& pairs = Pairs();
    BfsScratch scratch;
    i64 found = 0;
    for (auto _ : state)
        for (const Pair& p : pairs)
        {
            const i32 steps = Distance(p.x0, p.y0, p.x1, p.y1, scratch);
            found += steps > 0 && steps <= 64;
        }
    if (found != (i64)state.iterations() * 16)
        state.SkipWithError("a route was not found");
    state.SetItemsProcessed(state.iterations() * 16);
}

// The step rule as a Boost edge filter. Edges come out of out_edges(u),
// so source is the tile walked from.
struct StepFilter
{
    const Grid* g = nullptr;
    const size_t* start = nullptr; // the search's start, set per search
    bool operator()(Grid::edge_descriptor e) const
    {
        const size_t u = boost::source(e, *g), v = boost::target(e, *g);
        const i32 x = (i32)(u % 64), y = (i32)(u / 64);
        const i32 d = v == u + 64 ? 0 : v == u + 1 ? 1 : v + 64 == u ? 2 : 3;
        const i32 h = u == *start ? 0 : level_tile(x, y)->floor & 0x1F;
        return Step(x, y, d, h);
    }
};

// Ends the search when the goal is reached, as a caller wanting one route does.
struct GoalReached
{
};
struct StopAtGoal : boost::default_bfs_visitor
{
    size_t goal;
    std::vector<size_t>* pred;
    template <class Edge, class Graph> void tree_edge(Edge e, const Graph& g) const
    {
        const size_t v = boost::target(e, g);
        (*pred)[v] = boost::source(e, g);
        if (v == goal)
            throw GoalReached{};
    }
};

void BM_BoostBfs(benchmark::State& state)
{
    const std::vector<Pair>& pairs = Pairs();
    Grid g(MAP_TILES);
    for (i32 y = 0; y < 64; y++)
        for (i32 x = 0; x < 64; x++)
        {
            if (!Open(x, y))
                continue;
            if (Open(x + 1, y))
                boost::add_edge(y * 64 + x, y * 64 + x + 1, g);
            if (Open(x, y + 1))
                boost::add_edge(y * 64 + x, (y + 1) * 64 + x, g);
        }
    size_t start = 0;
    StepFilter filter;
    filter.g = &g;
    filter.start = &start;
    boost::filtered_graph<Grid, StepFilter> walkable(g, filter);
    std::vector<size_t> pred(MAP_TILES);
    std::vector<boost::default_color_type> colour(MAP_TILES);
    auto colours = boost::make_iterator_property_map(colour.begin(), boost::get(boost::vertex_index, g));
    i64 found = 0;
    for (auto _ : state)
    {
        for (const Pair& p : pairs)
        {
            const size_t s = (size_t)(p.y0 * 64 + p.x0), goal = (size_t)(p.y1 * 64 + p.x1);
            start = s;
            StopAtGoal stop;
            stop.goal = goal;
            stop.pred = &pred;
            pred[goal] = goal;
            try
            {
                boost::breadth_first_search(walkable, s, boost::visitor(stop).color_map(colours));
            }
            catch (const GoalReached&)
            {
            }
            // Read the route back, as the path finder stores it.
            i32 steps = 0;
            for (size_t v = goal; v != s && steps <= 64; v = pred[v])
                steps++;
            found += steps > 0 && steps <= 64;
        }
    }
    if (found != (i64)state.iterations() * 16)
        state.SkipWithError("a route was not found");
    state.SetItemsProcessed(state.iterations() * 16);
}

BENCHMARK(BM_PathFinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBfs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoostBfs)->Unit(benchmark::kMicrosecond);

// Both sides find routes of the same length for every pair, or the ratio
// compares different work; and every pair has a route (two sides that found
// none would agree). The wrong reference counts a step too many.
void RequireSameRoutes()
{
    const std::vector<Pair>& pairs = Pairs();
    const int extra = zulbench::WrongSide("pathfind.bfs") ? 1 : 0;
    reset_path_slots();
    BfsScratch scratch;
    for (const Pair& p : pairs)
    {
        const u8 slot = request_path(path_tile(p.x0, p.y0), path_tile(p.x1, p.y1), 0, 0, true);
        compute_pending_paths(true);
        const i32 ours = path_steps(slot), plain = Distance(p.x0, p.y0, p.x1, p.y1, scratch) + extra;
        free_path_slot(slot);
        if (ours != plain || ours <= 0)
        {
            char why[128];
            std::snprintf(why, sizeof why, "(%d,%d) to (%d,%d): path finder %d steps, plain BFS %d", p.x0,
                          p.y0, p.x1, p.y1, ours, plain);
            zulbench::RefuseOutput("pathfind.bfs", why);
        }
    }
    if (pairs.empty())
        zulbench::RefuseOutput("pathfind.bfs", "no routes to compare");
    std::printf("pathfind.bfs: both sides found the same %zu routes\n", pairs.size());
}
} // namespace

int main(int argc, char** argv)
{
    zulbench::StartBenchmarks(argc, argv);
    RequireSameRoutes();
    zulbench::RunTable();
    std::printf("maze: %d doors\n", g_doors);
    zulbench::PrintPair({"pathfind.bfs", "BM_PathFinder", "BM_PlainBfs", zulbench::Sense::Speed});
    zulbench::PrintPair({"pathfind.boost_bfs", "BM_PathFinder", "BM_BoostBfs", zulbench::Sense::Speed});
    benchmark::Shutdown();
    return 0;
}
