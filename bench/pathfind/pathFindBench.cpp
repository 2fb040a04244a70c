// Path finding on a 64 x 64 maze: 16 requests per pass through the path
// finder's slots (request, urgent computation, free), beside Boost Graph's
// breadth_first_search from the same starts over the same grid graph with
// the route read back from the predecessor map. Prints paths per second of
// both and the speed ratio (reference time / our time).
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/visitors.hpp>

#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "bench/support/summaryReporter.h"
#include "source/tarvo/aiphys/critters/pathFind.h"
#include "source/tarvo/gamesys/crtRand.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"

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
}

i32 Distance(i32 x0, i32 y0, i32 x1, i32 y1)
{
    std::vector<i32> dist(MAP_TILES, -1);
    std::deque<i32> q = {y0 * 64 + x0};
    dist[y0 * 64 + x0] = 0;
    while (!q.empty())
    {
        const i32 c = q.front();
        q.pop_front();
        const i32 x = c % 64, y = c / 64;
        const i32 nb[4][2] = {{x, y + 1}, {x + 1, y}, {x, y - 1}, {x - 1, y}};
        for (auto& n : nb)
            if (Open(n[0], n[1]) && dist[n[1] * 64 + n[0]] < 0)
            {
                dist[n[1] * 64 + n[0]] = dist[c] + 1;
                q.push_back(n[1] * 64 + n[0]);
            }
    }
    return dist[y1 * 64 + x1];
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
        const i32 d = Distance(p.x0, p.y0, p.x1, p.y1);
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
    std::vector<Grid::vertex_descriptor> pred(MAP_TILES);
    i64 found = 0;
    for (auto _ : state)
    {
        for (const Pair& p : pairs)
        {
            const size_t s = (size_t)(p.y0 * 64 + p.x0), goal = (size_t)(p.y1 * 64 + p.x1);
            pred[goal] = goal;
            boost::breadth_first_search(g, s,
                                        boost::visitor(boost::make_bfs_visitor(
                                            boost::record_predecessors(&pred[0], boost::on_tree_edge()))));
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
BENCHMARK(BM_BoostBfs)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    zulbench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.seconds;
    if (t.count("BM_PathFinder") && t.count("BM_BoostBfs") && t["BM_PathFinder"] > 0)
    {
        std::printf("\npath finder %.0f paths/s, boost BFS %.0f paths/s\n", 16 / t["BM_PathFinder"],
                    16 / t["BM_BoostBfs"]);
        std::printf("BM_PathFinder / BM_BoostBfs speed ratio %.2f\n", t["BM_BoostBfs"] / t["BM_PathFinder"]);
    }
    return 0;
}
