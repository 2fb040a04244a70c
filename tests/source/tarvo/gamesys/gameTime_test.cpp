/*
 * Checks the event schedules and the tile motions they drive. Events go in through
 * schedule_insert, and run_schedule runs those due before a given time; the effects show in
 * s_mail, the tile floors, the moving_tiles slots and the follow-up events left in storage. The
 * present comes from the player's game_time, time_running decides whether follow-ups are kept, and
 * schedule_level_map must point to a map before floor motions run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/tableSaver.h"
#include "source/tarvo/objects/playerState.h"
#include "source/host/vdGameHooks.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "tests/support/hostTables.h"
#include "tests/support/tarvoTables.h"

namespace
{
// Another name for the global record, so writes here are what the schedule code reads.
PlayerRecord& s_player = player_state;
std::vector<u16> s_mail;
MapTile s_tiles[MAP_TILES];
LevelMap s_map;

// Splits the two words into four data bytes, low byte first: 0xFFF8 is stored as F8 FF.
ScheduleEvent Event(u16 time, u16 type, u16 w0 = 0, u16 w1 = 0)
{
    ScheduleEvent e = {time, type, {(u8)w0, (u8)(w0 >> 8), (u8)w1, (u8)(w1 >> 8)}};
    return e;
}

struct ScheduleTest : ::testing::Test
{
    Schedule s = {};
    HostTablesSaver savedGame;
    TableSaver<PlayerRecord> savedPlayer{player_state};
    PlayerInterfaceTablesSaver savedInterface;

    void SetUp() override
    {
        std::memset(&s_player, 0, sizeof s_player);
        s_mail.clear();
        static struct : PlayerInterfaceNone
        {
            void EmailDeliver(u16 id, u8) override { s_mail.push_back(id); }
        } s_interface;
        tarvo::Install(&s_interface);
        ASSERT_EQ(schedule_init(&s, 8), 0);
        time_running = 1;
        // The slots are global, and the motion test counts on its first claim getting the highest
        // one.
        reset_moving_tiles();
        std::memset(s_tiles, 0, sizeof s_tiles);
        s_map = {};
        s_map.tiles = s_tiles;
        s_map.header[4] = 3;
        ASSERT_EQ(schedule_init(&s_map.schedule, 16), 0);
        schedule_level_map = &s_map;
    }
    void TearDown() override
    {
        schedule_free(&s);
        schedule_free(&s_map.schedule);
        // Cleared because the map's schedule has just been freed.
        schedule_level_map = nullptr;
    }
    // Schedule time is game_time divided by 16, so time 100 is stored as 1600.
    void SetNow(u16 t) { s_player.game_time = (u32)t << 4; }
};
} // namespace

TEST_F(ScheduleTest, TimesUnwrapAroundThePresentBy0xFFFF)
{
    // In each row b is the present, so diff is the signed distance of a from now. In the second
    // row 5 + 65535 - 65520 gives 20. In the last, a time 0x7FFF behind is taken as ahead and
    // gives 32768.
    const struct
    {
        u16 now, a, b;
        i32 diff;
    } cases[] = {
        {100, 110, 100, 10},
        {0xFFF0, 0x0005, 0xFFF0, 0x0005 + 0xFFFF - 0xFFF0}, // wrapped ahead
        {0x0005, 0xFFF0, 0x0005, 0xFFF0 - 0xFFFF - 0x0005}, // wrapped behind
        {0x8000, 0x0001, 0x8000, 0x0001 + 0xFFFF - 0x8000}, // exactly 0x7FFF behind: the other side
    };
    for (const auto& c : cases)
    {
        SetNow(c.now);
        EXPECT_EQ(schedule_time_diff(c.a, c.b), c.diff) << c.now << " " << c.a;
    }
}

TEST_F(ScheduleTest, RunsDueEventsInOrderAcrossTheWrapAndLeavesTheUntilTime)
{
    // Each event's message id equals its time, so s_mail shows the order of running directly. The
    // events go in shuffled, on both sides of the wrap.
    SetNow(0xFFF0);
    for (u16 t : {(u16)0x0003, (u16)0xFFF8, (u16)0x0001, (u16)0xFFFF, (u16)0x0010})
        ASSERT_EQ(schedule_insert(&s, &(const ScheduleEvent&)Event(t, SCHED_DELIVER_MESSAGE, t)), 0);
    run_schedule(&s, 0x0010);
    EXPECT_EQ(s_mail, (std::vector<u16>{0xFFF8, 0xFFFF, 0x0001, 0x0003}));
    // Due at exactly the until time: the next run.
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(schedule_run_limit, 0);
}

TEST_F(ScheduleTest, FullScheduleLosesTheEventAndUnknownTypesAreDropped)
{
    SetNow(10);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(schedule_insert(&s, &(const ScheduleEvent&)Event(20, 11 + i)), 0);
    // The eight events fill the capacity given in SetUp. The ninth is refused with 3 although it
    // is due earlier than the others.
    EXPECT_EQ(schedule_insert(&s, &(const ScheduleEvent&)Event(12, SCHED_DELIVER_MESSAGE, 1)), 3);
    run_schedule(&s, 30);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s_mail.empty());
}

TEST_F(ScheduleTest, StatChangeHalvesAndReschedulesOnlyWhileTimeRuns)
{
    SetNow(100);
    // Change of 7 every 2 units: 4, 2, 1 (rounded away from zero).
    ScheduleEvent e = {100, SCHED_STAT_CHANGE, {7, 3, 2, 0}};
    ASSERT_EQ(schedule_insert(&s, &e), 0);
    run_schedule(&s, 101);
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.storage[0].time, 102);
    EXPECT_EQ((i8)s.storage[0].data[0], 3);
    // A follow-up before the run limit would run in the same pass: dropped.
    schedule_free(&s);
    ASSERT_EQ(schedule_init(&s, 8), 0);
    ScheduleEvent neg = {100, SCHED_STAT_CHANGE, {(u8)(i8)-5, 3, 2, 0}};
    schedule_insert(&s, &neg);
    run_schedule(&s, 110);
    EXPECT_EQ(s.count, 0);
    // Time off: the follow-up is dropped.
    time_running = 0;
    schedule_insert(&s, &e);
    run_schedule(&s, 101);
    EXPECT_EQ(s.count, 0);
}

TEST_F(ScheduleTest, TileMotionMovesTheFloorAndFreesItsSlot)
{
    SetNow(100);
    // Tiles are stored row by row, so x 4, y 5 is 5 * MAP_SIZE + 4. The 0x40 bit shares the byte
    // with the height and must survive each step.
    s_tiles[5 * MAP_SIZE + 4].floor = 0x40 | 3;
    u8 slot = 0, seq = 0;
    ASSERT_TRUE(tile_motion_slot(4, 5, 0, &slot, &seq, true));
    EXPECT_EQ(slot, NUM_MOVING_TILES - 1);
    EXPECT_EQ(seq, 0);
    // The third byte is the signed number of steps left: 2 raises the floor by one now and leaves
    // one step to schedule.
    ScheduleEvent e = {100, SCHED_FLOOR_MOTION, {slot, seq, 2, 0}};
    schedule_insert(&s_map.schedule, &e);
    run_schedule(&s_map.schedule, 101);
    EXPECT_EQ(s_tiles[5 * MAP_SIZE + 4].floor, 0x40 | 4);
    ASSERT_EQ(s_map.schedule.count, 1);
    // With game_time at 1600 the next step falls at 1684 >> 4 = 105.
    EXPECT_EQ(s_map.schedule.storage[0].time, (u16)((s_player.game_time + 84) >> 4));
    // A newer motion of the same tile makes the pending step stale.
    u8 slot2 = 0, seq2 = 0;
    ASSERT_TRUE(tile_motion_slot(4, 5, 0, &slot2, &seq2, true));
    EXPECT_EQ(slot2, slot);
    EXPECT_EQ(seq2, 1);
    SetNow(200);
    // The waiting step still carries sequence 0 while the slot is now at 1, so it is used up
    // without moving the floor.
    run_schedule(&s_map.schedule, 201);
    EXPECT_EQ(s_tiles[5 * MAP_SIZE + 4].floor, 0x40 | 4);
    // The last step frees a silent slot.
    ScheduleEvent last = {200, SCHED_FLOOR_MOTION, {slot, seq2, (u8)(i8)-1, 0}};
    schedule_insert(&s_map.schedule, &last);
    run_schedule(&s_map.schedule, 201);
    EXPECT_EQ(s_tiles[5 * MAP_SIZE + 4].floor, 0x40 | 3);
    EXPECT_EQ(moving_tiles[slot].state, 0);
}

TEST_F(ScheduleTest, SlotsRunOutAndComeBackWhenTheirSoundStops)
{
    u8 slot = 0, seq = 0;
    // Claims every slot with tiles along one row. Tile 40 below must lie outside this range, or it
    // would get its existing slot back instead of being refused, so NUM_MOVING_TILES may be at
    // most 40.
    for (int i = 0; i < NUM_MOVING_TILES; ++i)
        ASSERT_TRUE(tile_motion_slot((u8)i, 0, 0, &slot, &seq, true));
    EXPECT_FALSE(tile_motion_slot(40, 0, 0, &slot, &seq, true));
    // The same tile and kind still gets its slot.
    EXPECT_TRUE(tile_motion_slot(3, 0, 0, &slot, &seq, true));
    // A slot whose motion ended with its sound playing rests in state 1
    // until the sound stops.
    tile_motion_sound_stopped(7);
    EXPECT_EQ(moving_tiles[7].state, 0);
    // The freed slot goes to a new tile of another kind, which shows that slots are not tied to a
    // kind.
    EXPECT_TRUE(tile_motion_slot(40, 0, 1, &slot, &seq, true));
    EXPECT_EQ(slot, 7);
}
