/*
 * Checks the trap code from single quest operands and condition words up to whole triggers fired
 * by movement, object removal, population, level entry and direct calls. Each test first calls
 * Build, which makes the map, the objects and the two schedules that TearDown frees. A trigger
 * statement gives kind, tile x and y, action, use count, condition and four operands. Most
 * triggers here use action 4 to add 1 to a quest variable of their own, so that variable tells how
 * often the trigger ran.
 */
#include "tests/source/tarvo/gamesys/trapTestSupport.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/objectAnimation.h"

TEST_F(TrapLevelTest, QuestOperandsReadConstantsVariablesAndBits)
{
    Build("");
    player_state.quest_vars[5] = -7;
    // Bit 26 lies in byte 26 / 8 = 3 under mask 1 << (26 % 8) = 0x04. Reading it yields that mask
    // and not 1, as the 0x201A case expects.
    player_state.quest_bits[3] = 0x04; // bit 26
    // With 2 here the level counters can be read; the end of the test sets 1 and the same counter
    // reads 0.
    player_state.quest_vars[13] = 2;
    player_state.level = 1;
    player_state.quest_vars[QV_LEVEL_SECURITY + 1] = 50;
    player_state.level_initial_security[1] = 100;
    // 400 * 255 / 100 would be 1020, which does not fit the 0 to 255 scale and shows the cap.
    player_state.quest_vars[QV_LEVEL_SECURITY + 2] = 400;
    player_state.level_initial_security[2] = 100;
    player_state.quest_vars[QV_LEVEL_SECURITY + 3] = 9;
    player_state.level_initial_security[3] = 0;
    struct Case
    {
        u16 operand;
        u16 value;
    } cases[] = {
        {0x0123, 0x123},    // immediate
        {0x1005, (u16)-7},  // variable as stored
        {0x201A, 0x04},     // bit set: its mask
        {0x201B, 0},        // bit clear
        {0x1000 | 17, 127}, // level counter scaled: 50 * 255 / 100
        {0x1000 | 18, 255}, // capped
        {0x1000 | 19, 0},   // no maximum: 0, not a division by zero
        {0x1000 | 64, 0},   // past the 64 variables
        {0x2000 | 512, 0},  // past the 512 bits
        {0x2000 | 0xFFF, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_quest_value(c.operand), c.value) << std::hex << c.operand;
    // The mission gate hides the level counters.
    player_state.quest_vars[13] = 1;
    EXPECT_EQ(get_quest_value(0x1000 | 17), 0);
}

TEST_F(TrapLevelTest, SetQuestValueStoresSetsClearsAndToggles)
{
    Build("");
    struct Case
    {
        u8 before;
        i16 value;
        // A value of 0 clears the bit, 1 and -1 set it whatever it was, and 2 flips it. The last
        // row has 7 turn a set bit off, as 2 does.
        u8 after;
    } bits[] = {{0, 1, 1}, {0, -1, 1}, {1, 0, 0}, {1, -1, 1}, {0, 2, 1}, {1, 2, 0}, {1, 7, 0}};
    for (const Case& c : bits)
    {
        // Bit 85 is byte 10, mask 0x20, which is why the check below shifts that byte right by 5.
        player_state.quest_bits[10] = c.before ? 0x20 : 0; // bit 85
        set_quest_value(0x2000 | 85, c.value);
        EXPECT_EQ((player_state.quest_bits[10] >> 5) & 1, c.after) << c.value;
    }
    set_quest_value(0x1000 | 9, -300);
    EXPECT_EQ(player_state.quest_vars[9], -300);
    // Immediates and indices past the state store nothing.
    const PlayerRecord before = player_state;
    set_quest_value(0x0009, 5);
    set_quest_value(0x1000 | 200, 5);
    set_quest_value(0x2000 | 4000, 1);
    // Comparing the whole record also catches a stray write that an index past the arrays would
    // make in some other field.
    EXPECT_EQ(std::memcmp(&before, &player_state, sizeof before), 0);
}

TEST_F(TrapLevelTest, ConditionWordsCompareAndShowTheirMessage)
{
    Build("");
    player_state.quest_vars[4] = 10;
    player_state.quest_bits[0] = 0x02; // bit 1
    struct Case
    {
        // The low 12 bits are the index, bit 12 picks a variable over a bit, and bits 13 to 15
        // choose the comparison. The next byte is the value compared with and the top byte selects
        // the message. So 0x000B3004 asks whether variable 4 is less than 11.
        u32 condition;
        bool holds;
    } cases[] = {
        {0x00000000, true},  {0xFF000000, true},
        {0x000A1004, true},  {0x000B1004, false}, // var 4 == 10, == 11
        {0x000B3004, true},  {0x000A3004, false}, // less
        {0x000A5004, true},  {0x00095004, false}, // less or equal
        {0x00097004, true},  {0x000A7004, false}, // greater
        {0x000A9004, true},  {0x000B9004, false}, // greater or equal
        {0x000BB004, true},  {0x000AB004, false}, // not equal
        {0x0001E004, false}, {0x0001E000, false}, // never
        {0x00010001, true},  {0x00010002, false}, // bit 1 set, bit 2 clear
    };
    for (const Case& c : cases)
    {
        // Filled with a nonzero value first, so the 0 expected below proves that the call writes
        // it whether or not the condition holds.
        u8 scratch = 0xAA;
        EXPECT_EQ(test_condition_word(c.condition, 0, &scratch), c.holds) << std::hex << c.condition;
        EXPECT_EQ(scratch, 0) << std::hex << c.condition;
    }
    EXPECT_TRUE(rec.messages.empty());
    u8 scratch = 0;
    // The comparison fails as in the table, but the nonzero top byte now produces one message
    // line.
    EXPECT_FALSE(test_condition_word(0x0501E004, 0, &scratch));
    ASSERT_EQ(rec.messages.size(), 1u);
}

TEST_F(TrapLevelTest, ConditionOnTheLevelCounterKeepsTheDistance)
{
    Build("");
    player_state.level = 2;
    player_state.quest_vars[13] = 2;
    // A maximum of 255 makes the scaling neutral: 200 * 255 / 255 stays 200, so the distance is
    // 200 - 50 = 150.
    player_state.level_initial_security[2] = 255;
    player_state.quest_vars[QV_LEVEL_SECURITY + 2] = 200;
    u8 scratch = 0;
    // Needs the counter at or below 50: it is 200, 150 too high.
    EXPECT_FALSE(test_condition_word(0xFF325000u | (QV_LEVEL_SECURITY + 2), 0, &scratch));
    EXPECT_EQ(scratch, 150);
    ASSERT_EQ(rec.info_texts.size(), 1u);
    EXPECT_EQ(rec.info_texts[0], 0x0871003Du);
    // Another variable: the distance stays 0 and the message line is used.
    player_state.quest_vars[3] = 200;
    EXPECT_FALSE(test_condition_word(0xFF325000u | 3, 0, &scratch));
    EXPECT_EQ(scratch, 0);
    // One line in total shows that the earlier failure on the level counter went to the info text
    // alone.
    EXPECT_EQ(rec.messages.size(), 1u);
}

TEST_F(TrapLevelTest, RandomConditionFollowsTheSeededStream)
{
    Build("");
    // A fixed seed makes the count repeatable; the wide bounds below only ask for roughly 128 in
    // 256.
    crt_srand(7);
    int held = 0;
    for (int i = 0; i < 255; i++)
    {
        u8 scratch;
        held += test_condition_word(0x0080C001, 0, &scratch);
    }
    // About half of 255 draws fall below 128.
    EXPECT_GT(held, 90);
    EXPECT_LT(held, 165);
}

TEST_F(TrapLevelTest, UseCountRunsOnceThenQueuesTheTrigger)
{
    // Action 4 adds 1 to quest variable 3 each run.
    auto ids = Build("trigger 1 15 15 4 1 0 0x1003 0x10001 0 0\n"
                     "trigger 1 16 15 4 0 0 0x1004 0x10001 0 0\n");
    for (int i = 0; i < 3; i++)
    {
        trigger_object(ids[0]);
        trigger_object(ids[1]);
    }
    // Until the queue is flushed a spent trigger still fires.
    EXPECT_EQ(player_state.quest_vars[3], 3);
    EXPECT_EQ(player_state.quest_vars[4], 3);
    // The first trigger has a use count of 1 and is queued just once despite three runs. The
    // second has 0, which sets no limit, so it is not queued.
    EXPECT_EQ(Destroyed(), std::vector<ObjID>(1, ids[0]));
    EXPECT_EQ(current_trap_object, ids[1]);
}

TEST_F(TrapLevelTest, FailedConditionRunsNothing)
{
    auto ids = Build("trigger 1 15 15 4 0 0x0001E000 0x1003 0x10001 0 0\n");
    EXPECT_FALSE(activate_trap(ids[0], nullptr));
    EXPECT_EQ(player_state.quest_vars[3], 0);
}

TEST_F(TrapLevelTest, TileAndRadiusTriggersFireAsThePlayerMoves)
{
    // Each trigger counts its runs in its own quest variable.
    auto ids = Build("trigger 0 14 12 4 0 0 0x1001 0x10001 0 0\n"        // tile entry
                     "trigger 5 16 16 4 0 2 0x1002 0x10001 0 0\n"        // crossing into r 2
                     "trigger 6 16 16 4 0 2 0x1003 0x10001 0 0\n"        // inside r 2
                     "trigger 6 16 16 4 0 0x1002 0x1004 0x10001 0 0\n"); // outside r 2
    MovePlayer(13, 12);
    MovePlayer(14, 12);
    EXPECT_EQ(player_state.quest_vars[1], 1);
    EXPECT_EQ(player_state.quest_vars[4], 2);
    MovePlayer(15, 16); // enters the circle
    MovePlayer(16, 16); // moves inside it
    MovePlayer(17, 16);
    EXPECT_EQ(player_state.quest_vars[2], 1);
    EXPECT_EQ(player_state.quest_vars[3], 3);
    EXPECT_EQ(player_state.quest_vars[4], 2);
    MovePlayer(12, 16); // leaves
    EXPECT_EQ(player_state.quest_vars[2], 1);
    EXPECT_EQ(player_state.quest_vars[4], 3);
}

TEST_F(TrapLevelTest, FloorContactNeedsThePlayerOnTheFloor)
{
    auto ids = Build("trigger 2 14 12 4 0 0 0x1001 0x10001 0 0\n");
    objs[playerObj].loc.z = 40; // in the air
    MovePlayer(14, 12);
    EXPECT_EQ(player_state.quest_vars[1], 0);
    objs[playerObj].loc.z = 0;
    // Steps off the tile so that the next move enters it again, this time at height 0.
    MovePlayer(13, 12);
    MovePlayer(14, 12);
    EXPECT_EQ(player_state.quest_vars[1], 1);
}

TEST_F(TrapLevelTest, WatchTriggersMatchRemovalOrDestructionByIdOrTriple)
{
    auto ids = Build("object 0x070300 15 15\n"
                     "object 0x070300 16 15\n"
                     "trigger 4 11 11 4 0 0 0x1001 0x10001 0 0\n"   // removal of 0x070300
                     "trigger 4 11 11 4 0 0 0x1002 0x10001 0 0\n"); // destruction of the first, by id
    // Set after the build because the second condition needs an object id that is known only then.
    Trig(ids[2])->condition = 0x070300;
    Trig(ids[3])->condition = 0x3000000u | (u16)ids[0];
    // Object 0 matches no trigger. The second argument is 1 for a removal and 0 for a destruction.
    EXPECT_EQ(fire_object_watch_triggers(0, 1), 6);
    fire_object_watch_triggers(ids[1], 1);
    EXPECT_EQ(player_state.quest_vars[1], 1);
    EXPECT_EQ(player_state.quest_vars[2], 0);
    fire_object_watch_triggers(ids[1], 0);
    EXPECT_EQ(player_state.quest_vars[2], 0);
    fire_object_watch_triggers(ids[0], 0);
    EXPECT_EQ(player_state.quest_vars[2], 1);
    EXPECT_EQ(player_state.quest_vars[1], 1);
}

namespace
{
int s_reentered = 0;
int CountOf(i32 triple)
{
    int n = 0;
    // Skips inactive slots, whose records may still carry an old triple.
    for (const ObjRecord& o : objs)
        n += o.active && obj_triple(o) == triple;
    return n;
}
} // namespace

TEST_F(TrapLevelTest, PopulationTriggerRunsBelowItsThresholdWithoutReentering)
{
    // Fewer than two crates: the trigger copies the crate (action 3), and
    // that creation must not run the population checks again.
    auto ids = Build("object 0x070300 15 15\n"
                     "trigger 11 11 11 3 0 0x02070300 0 0x4000 0x4000 0x4000\n"
                     "trigger 11 11 11 4 0 0x7F0F0300 0x1002 0x10001 0 0\n");
    // Operand 0 names the object to copy. The condition 0x02070300 holds the threshold 2 above the
    // triple 0x070300, so one crate is too few and two are enough, as the second check shows.
    Trig(ids[1])->operands[0] = (u32)ids[0];
    s_reentered = 0;
    struct Reentry : ObjectGameNone
    {
        // Reports the live flag and not a constant, so a change made to it during the check is
        // visible through this hook.
        bool PopulationTriggersEnabled() override { return population_triggers_enabled != 0; }
        void PopulationTriggerCheck() override { ++s_reentered; }
    } reentry;
    tarvo::Install(&reentry);
    check_population_triggers();
    EXPECT_EQ(CountOf(0x070300), 2);
    EXPECT_EQ(s_reentered, 0);
    EXPECT_EQ(population_triggers_enabled, 1);
    // A class past the fifteen is never counted.
    EXPECT_EQ(player_state.quest_vars[2], 0);
    check_population_triggers();
    EXPECT_EQ(CountOf(0x070300), 2);
}

TEST_F(TrapLevelTest, LevelEntryTriggersRunWhenTheirConditionHolds)
{
    auto ids = Build("trigger 8 11 11 4 0 0 0x1001 0x10001 0 0\n"
                     "trigger 8 11 11 4 0 0x0001E000 0x1002 0x10001 0 0\n");
    // An arbitrary marker: the run must leave it in place, unlike trigger_object, which leaves the
    // fired trigger's id there.
    current_trap_object = 99;
    run_level_entry_triggers();
    EXPECT_EQ(player_state.quest_vars[1], 1);
    EXPECT_EQ(player_state.quest_vars[2], 0);
    EXPECT_EQ(current_trap_object, 99);
}

TEST_F(TrapLevelTest, TriggeringADoorClearsItsLocksAndUsesIt)
{
    auto ids = Build("object 0x0A0000 15 15\n"
                     "object 0x0A0000 15 16\n");
    Class10Record* a = (Class10Record*)obj_class_record(ids[0]);
    Class10Record* b = (Class10Record*)obj_class_record(ids[1]);
    a->w6 = 77;
    a->b8[2] = 3;
    // Names the second door as the partner, which is how one trigger call unlocks and moves both.
    a->w12 = (u16)ids[1];
    b->w6 = 78;
    b->b8[2] = 4;
    reset_object_animations();
    trigger_object(ids[0]);
    EXPECT_EQ(a->w6, 0);
    EXPECT_EQ(a->b8[2], 0);
    EXPECT_EQ(b->w6, 0);
    EXPECT_EQ(b->b8[2], 0);
    // Used: the door and the partner it names start to move.
    ASSERT_EQ(object_anim_count, 2);
    EXPECT_EQ(object_anims[0].obj, ids[0]);
    EXPECT_EQ(object_anims[1].obj, ids[1]);
    trigger_object(0);
    EXPECT_EQ(object_anim_count, 2);
}

TEST_F(TrapLevelTest, TrapEventsFollowTheInsertionRule)
{
    Build("");
    ScheduleEvent e = {10, SCHED_DELAYED_TRIGGER, {}};
    time_running = 0;
    EXPECT_FALSE(trap_schedule_insert(&level_map.schedule, e));
    time_running = 1;
    schedule_run_limit = 20;
    EXPECT_FALSE(trap_schedule_insert(&level_map.schedule, e));
    // Past the limit of 20, so this insertion is the only one of the three that adds to the queue.
    e.time = 30;
    EXPECT_TRUE(trap_schedule_insert(&level_map.schedule, e));
    schedule_run_limit = 0;
    EXPECT_EQ(level_map.schedule.count, 1);
}
