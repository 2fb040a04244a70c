/*
 * Answers terrain queries from one global tile map, which tests shape by writing its fields. Walls
 * and effects must be set after a reset, since it zeroes the whole object, counters included.
 */
#include "tests/source/tarvo/physics/terrainDouble.h"

#include <cstring>

TerrainDouble terrain_double;

void TerrainDouble::reset(fix floor_height, fix ceiling_height)
{
    std::memset(this, 0, sizeof(*this));
    for (int x = 0; x < 64; x++)
        for (int y = 0; y < 64; y++)
        {
            floor[x][y] = floor_height;
            ceiling[x][y] = ceiling_height;
        }
}

static i32 query(fix x, fix y, fix z, fix r, i32, i32, TerrainResult* out)
{
    TerrainDouble& t = terrain_double;
    t.queries++;
    std::memset(out, 0, sizeof(*out));
    // Both ends are excluded: 64.0 would shift to index 64, one past the tables.
    if (x <= 0x10000 || x >= 0x400000 || y <= 0x10000 || y >= 0x400000)
    {
        t.outside_queries++;
        return 0;
    }
    int tx = x >> 16, ty = y >> 16;
    // Depths are signed along the push: floor 2.0, z 2.25 and r 0.5 give +0.25, while ceiling
    // overlaps come out negative.
    if (z - r < t.floor[tx][ty])
        out->b[2] = t.floor[tx][ty] - (z - r);
    if (z + r > t.ceiling[tx][ty])
        out->a[2] = t.ceiling[tx][ty] - (z + r);
    if (t.wall_lo_x && x - r < t.wall_lo_x)
        out->c[0] = t.wall_lo_x - (x - r);
    if (t.wall_hi_x && x + r > t.wall_hi_x)
        out->c[0] = t.wall_hi_x - (x + r);
    if (t.wall_lo_y && y - r < t.wall_lo_y)
        out->c[1] = t.wall_lo_y - (y - r);
    if (t.wall_hi_y && y + r > t.wall_hi_y)
        out->c[1] = t.wall_hi_y - (y + r);
    // Filled in even when nothing touches and the result is 0.
    out->effect = t.effect[tx][ty];
    out->ref_height = t.ref_height[tx][ty];
    return out->a[2] || out->b[2] || out->c[0] || out->c[1];
}

void TerrainDouble::install()
{
    phys_set_terrain_query(&query);
}
