/*
 * Draws small maps as text, asks the path search for routes across them and checks the length and
 * the tiles that come back. A route goes through a slot: it is requested, computed in a pass, read
 * move by move, then freed. Route does all of that in one call, while the tests of the queue
 * itself leave their slots taken. Slots, player state, object properties and level tiles are
 * globals, so the fixture clears the first three before each test, and each test that searches
 * builds its own map.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/critters/pathFind.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "tools/levelwriter/levelWriter.h"

namespace
{
class PathFind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Quest bits and game time start at zero, and no object type has flags, so a door cannot
        // block until a test sets its type's flags.
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        reset_path_slots();
    }
    // Rows given from y = 0; the rest of the map is solid.
    std::vector<ObjID> Map(const std::vector<std::string>& rows, const std::string& extra = "")
    {
        std::string text;
        // A row may hold at most 64 characters: the padding length is an unsigned subtraction and
        // would wrap round.
        for (size_t y = 0; y < rows.size(); y++)
            text += "row " + std::to_string(y) + " " + rows[y] + std::string(64 - rows[y].size(), '#') + "\n";
        text += extra;
        std::string why;
        EXPECT_TRUE(build_level(text, &why)) << why;
        return std::vector<ObjID>(built_level_objects().begin(), built_level_objects().end());
    }
    // The steps of a route, or 0.
    static i32 Route(i32 x0, i32 y0, i32 x1, i32 y1, u8 z = 0)
    {
        // The request is urgent because the pass below is the urgent one, which leaves regular
        // requests waiting. z is the start height in eighths of a floor unit: floor 9 is passed as
        // 9 << 3.
        const u8 slot = request_path(path_tile(x0, y0), path_tile(x1, y1), 0, z, true);
        EXPECT_NE(slot, PATH_NO_SLOT);
        compute_pending_paths(true);
        const i32 steps = path_steps(slot);
        // Walking the moves from the start ends on the goal.
        u32 at = path_tile(x0, y0);
        // Moves are stored from the goal back, so a route of 4 steps is walked as moves 3, 2, 1,
        // 0.
        for (i32 k = steps - 1; k >= 0; k--)
            at = path_apply_move(at, path_move(slot, k));
        if (steps > 0)
            EXPECT_EQ(at, path_tile(x1, y1));
        // Frees the slot so that a test can ask for many routes without using them all up.
        free_path_slot(slot);
        return steps;
    }
};
} // namespace

TEST_F(PathFind, RequestsTakeTheLowestFreeSlot)
{
    Map({"....."});
    // A request whose start is its goal is refused and takes no slot.
    EXPECT_EQ(request_path(path_tile(1, 0), path_tile(1, 0), 0, 0, false), PATH_NO_SLOT);
    EXPECT_EQ(path_busy_mask, 0);
    for (u8 i = 0; i < NUM_PATH_SLOTS; i++)
        EXPECT_EQ(request_path(path_tile(0, 0), path_tile(4, 0), 0, 0, false), i);
    EXPECT_EQ(request_path(path_tile(0, 0), path_tile(4, 0), 0, 0, false), PATH_NO_SLOT);
    EXPECT_EQ(free_path_slot(16), 6);
    EXPECT_EQ(free_path_slot(3), 0);
    EXPECT_EQ(request_path(path_tile(0, 0), path_tile(3, 0), 0, 0, true), 3);
    // Until the route is computed, the step count holds a waiting marker instead of a length.
    EXPECT_EQ(path_steps(3), PATH_WAITING_URGENT);
    EXPECT_EQ(path_taken(3), -1);
    // Several regular requests still wait here too, so this is not a count of all waiting
    // requests.
    EXPECT_EQ(path_requests_pending, 1);
}

TEST_F(PathFind, RegularRequestsWaitForTheirPass)
{
    Map({"....."});
    const u8 regular = request_path(path_tile(0, 0), path_tile(4, 0), 0, 0, false);
    const u8 urgent = request_path(path_tile(4, 0), path_tile(0, 0), 0, 0, true);
    compute_pending_paths(true);
    EXPECT_EQ(path_steps(regular), PATH_WAITING);
    EXPECT_EQ(path_steps(urgent), 4);
    player_state.game_time = 10;
    // The regular pass needs a time strictly past this one: at 10 nothing runs, at 11 it does and
    // sets the next to 11 + 70 = 81.
    path_next_time = 10;
    compute_pending_paths(false);
    EXPECT_EQ(path_steps(regular), PATH_WAITING);
    player_state.game_time = 11;
    compute_pending_paths(false);
    EXPECT_EQ(path_steps(regular), 4);
    EXPECT_EQ(path_next_time, 81u);
    // The route is stored from the goal back: the first move is east.
    EXPECT_EQ(path_move(regular, 3), PATH_MOVE_EAST);
}

TEST_F(PathFind, StepsUpOneUnitButNotTwoAndDropsAnyHeight)
{
    Map({".1.2..", "......"}, "");
    // Row 0: 0 -> 1 is a one-unit step, 1 -> 0 a drop, 0 -> 2 two units.
    std::memset(level_tiles + MAP_SIZE, 0, MAP_SIZE * sizeof(MapTile)); // row 1 solid
    EXPECT_EQ(Route(0, 0, 2, 0), 2);
    EXPECT_EQ(Route(2, 0, 4, 0), 0);
    level_tile(0, 0)->floor = 9;
    EXPECT_EQ(Route(0, 0, 2, 0, 9 << 3), 2); // a drop of nine
}

TEST_F(PathFind, DoorsBlockOnlyWhenClosedAndLocked)
{
    auto ids = Map({"....."}, "object 0x0A0000 2 0\n");
    obj_common_props[triple_type_index(0x0A0000)].flags = PROP_FLAG_REFRESH_TILE;
    ObjID door = ids[0];
    objs[door].loc.heading = 0x40; // across the corridor
    EXPECT_EQ(Route(0, 0, 4, 0), 4);
    Class10Record* r = (Class10Record*)obj_class_record(door);
    r->b8[2] = 2; // an access level is needed
    EXPECT_EQ(Route(0, 0, 4, 0), 0);
    // An open door lets the route through even though its access level is still set.
    objs[door].frame = 3; // open
    EXPECT_EQ(Route(0, 0, 4, 0), 4);
    objs[door].frame = 0;
    r->b8[2] = 0;
    // Bit 40 is bit 0 of byte 40 / 8 = 5, hence the 1 written to quest_bits[5].
    r->w6 = 40; // locked by quest bit 40
    player_state.quest_bits[5] = 1;
    EXPECT_EQ(Route(0, 0, 4, 0), 0);
    player_state.quest_bits[5] = 0;
    EXPECT_EQ(Route(0, 0, 4, 0), 4);
    // A door of a type that cannot lock never blocks.
    obj_common_props[triple_type_index(0x0A0000)].flags = 0;
    r->b8[2] = 2;
    EXPECT_EQ(Route(0, 0, 4, 0), 4);
}

TEST_F(PathFind, RoutesEndAtSixtyFourSteps)
{
    // A row of 64 tiles, then down the last column: 63 + 1 and 63 + 2 steps.
    Map({std::string(64, '.'), std::string(63, '#') + ".", std::string(63, '#') + "."});
    EXPECT_EQ(Route(0, 0, 63, 1), 64);
    // A route of 65 steps reports 0, the same as no route at all.
    EXPECT_EQ(Route(0, 0, 63, 2), 0);
}

TEST_F(PathFind, OpenMapsAndMapEdges)
{
    std::vector<std::string> rows(64, std::string(64, '.'));
    Map(rows);
    // One generation on an open map holds far more than 64 tiles.
    EXPECT_EQ(Route(0, 0, 40, 23), 63);
    // The start is the map's last corner, where neighbours at x or y 64 do not exist.
    EXPECT_EQ(Route(63, 63, 62, 63), 1);
    EXPECT_EQ(Route(0, 63, 0, 0), 63);
}

TEST_F(PathFind, TileSideHeightsByKind)
{
    MapTile t = {};
    t.floor = 4;
    // Ceilings are stored as a distance down from 32, so 2 means 32 - 2 = 30.
    t.ceiling = 2; // 30 high
    t.slope = 6;
    struct Case
    {
        u8 kind;
        // One height for each side, with -1 where the side is solid. Kinds 6 to 9 raise one side
        // by the full slope (4 + 6 = 10), its two neighbours by half (7) and the opposite side not
        // at all; the ceiling rises alike. Kind 20 ignores the slope.
        i32 floor[4];
        i32 ceiling[4];
    } cases[] = {
        {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}}, {1, {4, 4, 4, 4}, {30, 30, 30, 30}},
        {2, {4, -1, -1, 4}, {30, -1, -1, 30}},   {3, {4, 4, -1, -1}, {30, 30, -1, -1}},
        {4, {-1, 4, 4, -1}, {-1, 30, 30, -1}},   {5, {-1, -1, 4, 4}, {-1, -1, 30, 30}},
        {6, {10, 7, 4, 7}, {36, 33, 30, 33}},    {7, {7, 10, 7, 4}, {33, 36, 33, 30}},
        {8, {4, 7, 10, 7}, {30, 33, 36, 33}},    {9, {7, 4, 7, 10}, {33, 30, 33, 36}},
        {20, {4, 4, 4, 4}, {30, 30, 30, 30}},
    };
    for (const Case& c : cases)
        for (i32 side = 0; side < 4; side++)
        {
            t.kind = c.kind;
            EXPECT_EQ(tile_side_height(&t, side, true), c.floor[side]) << (int)c.kind << " " << side;
            EXPECT_EQ(tile_side_height(&t, side, false), c.ceiling[side]) << (int)c.kind << " " << side;
        }
}

TEST_F(PathFind, LowCeilingsBlock)
{
    // The tight spot is the side between tiles 1 and 2: the walker leaves floor 2, so a ceiling at
    // 32 - 29 = 3 leaves one unit, though tile 2 has its own floor at 0.
    Map({"22..."});
    level_tile(2, 0)->ceiling = 29; // the ceiling at 3, one above the walker
    EXPECT_EQ(Route(0, 0, 4, 0, 2 << 3), 4);
    level_tile(2, 0)->ceiling = 30; // the ceiling at 2: no room
    EXPECT_EQ(Route(0, 0, 4, 0, 2 << 3), 0);
}
