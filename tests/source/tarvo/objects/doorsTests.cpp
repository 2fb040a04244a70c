/*
 * Drives world objects through operate_door, use_object and their neighbours in a single-room
 * level, then reads back records, animations, player state and captured interface calls. The
 * fixture builds the room, the level schedule and the call tables, and undoes them after each
 * test. Time stands still unless a test sets player_state.game_time or calls Advance, which also
 * runs animations and due events. Many tests hinge on player_state.quest_vars[13], the mission
 * level, which decides whether locks and keypad codes hold. Calls that would reach the interface
 * or renderer land in small recorders installed by the test.
 */
#include <cstring>
#include <string>
#include <vector>

#include "mapFixture.h"
#include "objectTestSupport.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/doors.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectAnimation.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/surveillanceLinks.h"
#include "tests/support/tarvoTables.h"
#include <optional>

namespace
{
class Doors : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        MakeRoom(1, 1, 20, 20);
        reset_object_animations();
        reset_damage_state();
        // Taken before the two install calls below, so that destroying it in TearDown puts back
        // the tables as they were without them.
        saved_hooks.emplace();
        install_object_animation_calls();
        install_object_use_calls();
        schedule_init(&level_map.schedule, 64);
        // Events queued by the object code land in the schedule of this map, the same one that
        // Advance runs.
        schedule_level_map = &level_map;
        player_state.quest_vars[13] = 2; // locks hold
        // The touch throttle remembers the last object touched and when.
        touch_last_obj = 0;
        touch_next_time = 0;
    }
    void TearDown() override
    {
        // The pointer is cleared before the schedule is freed, so nothing can queue into released
        // storage.
        schedule_level_map = nullptr;
        schedule_free(&level_map.schedule);
        saved_hooks.reset();
        WorldTest::TearDown();
    }
    // A lock of 0 needs no card, 255 waits for a condition, and numbers such as 3 or 37 ask for a
    // card. Tests that need two doors pass 0x380 for x, which keeps them 0x100 apart.
    static ObjID MakeDoor(u8 lock, u8 delay, u16 x = 0x280)
    {
        const ObjID d = create_object(0x0A0000);
        objs[d].loc = {x, 0x280, 0, 0, 0, 0};
        Class10Record* r = (Class10Record*)obj_class_record(d);
        r->b8[2] = lock;
        r->b8[3] = delay;
        return d;
    }
    // The card goes into the first inventory slot holding 0, and the loop stops there so that it
    // is carried once. With no free slot the card would exist but not be carried.
    static ObjID GiveCard(u32 bits)
    {
        const ObjID c = create_object(ACCESS_CARD_TRIPLE);
        ((Class7Record*)obj_class_record(c))->d8 = bits;
        for (u16& slot : player_state.general_items)
            if (!slot)
            {
                slot = (u16)c;
                break;
            }
        return c;
    }
    // Runs the animations and the level schedule for a span of game time.
    static void Advance(u32 units)
    {
        // Spans are rounded up to whole steps of 16: 96 gives 6 steps, while 100 would give 7 and
        // move the clock by 112.
        for (u32 t = 0; t < units; t += 16)
        {
            player_state.game_time += 16;
            run_object_animations(16);
            // Schedule time counts units of 16, so each pass moves it by one. It is cut to 16 bits
            // and wraps after 65536 steps.
            run_schedule(&level_map.schedule, (u16)(player_state.game_time >> 4));
        }
    }
    std::optional<WorldTablesSaver> saved_hooks;
};

TEST_F(Doors, LocksHoldOnlyFromMissionLevelTwoAndCardBitIsLevelModThirtyTwo)
{
    // Lock 37 uses card bit 5, since 37 mod 32 = 5; the card given further down carries exactly
    // that bit.
    const ObjID d = MakeDoor(37, 0);
    player_state.quest_vars[13] = 1;
    // The result tells of refusal: false means the door was set moving, true that it was held
    // shut.
    EXPECT_FALSE(operate_door(d, DOOR_SILENT));
    EXPECT_TRUE(object_animating_dir(d, 0));
    // Without this the opening just started would still be running, and the check that the locked
    // door stays still would fail.
    remove_object_animation(d);
    player_state.quest_vars[13] = 2;
    EXPECT_TRUE(operate_door(d, DOOR_SILENT)); // refused: no card
    EXPECT_FALSE(object_animating_dir(d, 0));
    EXPECT_TRUE(door_locked(d));
    GiveCard(1u << 5);
    EXPECT_FALSE(door_locked(d));
    operate_door(d, DOOR_SILENT);
    EXPECT_TRUE(object_animating_dir(d, 0));
}

// Counted from the first opening, its event is due at 2 x 140 = 280. The door is reopened at 96,
// so the second event is due at 376. The clock then reads 336, past the first event only, and
// finally 432, past both.
TEST_F(Doors, CardOpenedDoorClosesAfterItsDelayAndReopeningVoidsTheEvent)
{
    GiveCard(1u << 3);
    const ObjID d = MakeDoor(3, 2); // closes 2 x 140 units after opening
    operate_door(d, DOOR_SILENT);
    // The bits from 6 up count openings: 1 here and 2 after the reopening, with the closing by
    // hand in between adding nothing. An event from the first opening can thus be told from one of
    // the second.
    EXPECT_EQ(objs[d].flags >> 6, 1);
    // The opening is cut short and the end frame set by hand, so the spans below measure the
    // schedule alone and not the length of the animation.
    remove_object_animation(d);
    objs[d].frame = 3; // stands open
    Advance(96);
    // Closed by hand and opened again before the event is due.
    operate_door(d, DOOR_SILENT);
    EXPECT_TRUE(object_animating_dir(d, 1));
    // Used while it is still closing, the door turns round and opens again.
    operate_door(d, DOOR_SILENT);
    EXPECT_TRUE(object_animating_dir(d, 0));
    EXPECT_EQ(objs[d].flags >> 6, 2);
    remove_object_animation(d);
    objs[d].frame = 3;
    Advance(240); // the first event came due and was void
    EXPECT_EQ(object_anim_count, 0);
    EXPECT_EQ(objs[d].frame, 3);
    Advance(96); // the second one closes the door
    // Up to 56 units have passed since the event was due, so the door may still be closing or may
    // already have reached frame 0. Both count.
    EXPECT_TRUE(object_animating_dir(d, 1) || objs[d].frame == 0);
}

TEST_F(Doors, PartnerMovesWithTheDoorUnlessAlreadyGoingThatWay)
{
    // The link is set on a alone, through w12; b does not point back.
    const ObjID a = MakeDoor(0, 0), b = MakeDoor(0, 0, 0x380);
    ((Class10Record*)obj_class_record(a))->w12 = (u16)b;
    operate_door(a, DOOR_SILENT);
    EXPECT_TRUE(object_animating_dir(b, 0));
    // b already open and not closing while a opens: b is left alone.
    remove_object_animation(b);
    objs[b].frame = 3;
    operate_door(a, DOOR_SILENT);
    EXPECT_FALSE(object_animating_dir(b, 1));
    EXPECT_FALSE(object_animating_dir(b, 0));
    // A partner id that names nothing is ignored.
    ((Class10Record*)obj_class_record(a))->w12 = 900;
    // False again means that the door itself was not refused, in spite of the useless partner id.
    EXPECT_FALSE(operate_door(a, DOOR_SILENT));
}

TEST_F(Doors, ConditionLockMetOnceStaysOpenAndHighQuestBitsReadClear)
{
    const ObjID trig = create_object(0x0C0000);
    ((TriggerRecord*)obj_class_record(trig))->condition = 0; // always holds
    // With lock 255, w6 names the trigger object whose condition must hold.
    const ObjID d = MakeDoor(255, 0);
    ((Class10Record*)obj_class_record(d))->w6 = (u16)trig;
    operate_door(d, DOOR_SILENT);
    EXPECT_EQ(((Class10Record*)obj_class_record(d))->b8[2], 0);
    // Both fields have to be cleared: with lock 0 a nonzero w6 is read as a quest bit number, as
    // door e below shows, so a leftover trigger id could lock the door again.
    EXPECT_EQ(((Class10Record*)obj_class_record(d))->w6, 0);

    const ObjID e = MakeDoor(0, 0, 0x380);
    ((Class10Record*)obj_class_record(e))->w6 = 700; // past the 512 quest bits
    EXPECT_FALSE(door_locked(e));
    ((Class10Record*)obj_class_record(e))->w6 = 40;
    // Quest bit 40 is bit 0 of byte 5, since 40 / 8 = 5 with nothing over. A set bit holds the
    // door shut.
    player_state.quest_bits[5] = 1;
    EXPECT_TRUE(door_locked(e));
    EXPECT_TRUE(operate_door(e, DOOR_SILENT)); // stuck
}

TEST_F(Doors, ContainerContentsSkipEmptyDeadAndUncollectable)
{
    player_state.quest_vars[13] = 0;
    const ObjID dead = create_object(0x080000);
    remove_object(dead);
    const ObjID quest = create_object(0x080002);
    const ObjID good = create_object(0x080001);
    // An object that is used, not picked up, stays in the container.
    SetTypeFlags(0x080003, 0x0004);
    const ObjID used = create_object(0x080003);
    ObjID out[4] = {};
    // Each word carries two ids, the low half first. This reads as empty, dead, quest, good; only
    // the last is taken, and it is packed to the front of the output.
    EXPECT_EQ(collect_container_contents(out, (u32)dead << 16, (u32)quest | (u32)good << 16), 1);
    EXPECT_EQ(out[0], good);
    EXPECT_EQ(collect_container_contents(out, (u32)used, 0), 0);
}

TEST_F(Doors, KeypadCodeTableAndTouchThrottle)
{
    const u8 digits[3] = {1, 2, 3};
    EXPECT_FALSE(check_keypad_code(0, digits));
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    const ObjID item = create_object(0x0A0000); // a door: touching shows nothing
    objs[item].frame = 1;
    player_touch_object(item, p);
    EXPECT_EQ(touch_last_obj, (u16)item);
    const u32 next = touch_next_time;
    player_state.game_time += 100;
    player_touch_object(item, p);
    EXPECT_EQ(touch_next_time, next); // ignored within a second
    // This touch comes 300 units after the first one. The charger test below counts 280 units to
    // the second, so the wait is over and a new one starts from now.
    player_state.game_time += 200;
    player_touch_object(item, p);
    EXPECT_EQ(touch_next_time, player_state.game_time + TOUCH_REPEAT_TIME);
}

// The first use at 1000 sets the next ready time to 1000 + 10 x 280 = 3800. Another use at 1000 is
// accepted but adds nothing, the one at 4000 adds 50 again, and the last one stops at 255 instead
// of reaching 280.
TEST_F(Doors, EnergyChargerRechargesOnlyAfterItsTime)
{
    const ObjID c = create_object(0x090201);
    Class9Record* r = (Class9Record*)obj_class_record(c);
    r->d8[0] = 0;  // condition holds
    r->d8[1] = 50; // amount
    r->d8[2] = 10; // seconds
    player_state.energy = 100;
    player_state.game_time = 1000;
    EXPECT_TRUE(use_object(c, 0, 0));
    EXPECT_EQ(player_state.energy, 150);
    EXPECT_EQ(r->d8[4], 1000u + 2800u);
    EXPECT_TRUE(use_object(c, 0, 0));
    EXPECT_EQ(player_state.energy, 150);
    player_state.game_time = 4000;
    use_object(c, 0, 0);
    EXPECT_EQ(player_state.energy, 200);
    player_state.game_time = 9000;
    player_state.energy = 230;
    use_object(c, 0, 0);
    EXPECT_EQ(player_state.energy, 255);
}
} // namespace

namespace
{
// These live outside the test because member functions of a local class cannot use the automatic
// variables around it.
i32 g_fills = 0;

// The panel number arrives as a u8, so -1 can never come from a call and means that no panel was
// opened.
i32 g_opened_func = -1;

TEST_F(Doors, ContainersOpenOnThePanelAndFillOnce)
{
    PlayerInterfaceTablesSaver saved;
    static struct : PlayerInterfaceNone
    {
        void MfdOpenObjectPanel(u8 func, ObjID obj) override
        {
            g_opened_func = func;
            // The recorder stores the id itself, so the checks on open_panel_obj prove which
            // object was handed over.
            player_state.open_panel_obj = (u16)obj;
        }
    } s_interface;
    tarvo::Install(&s_interface);
    g_fills = 0;
    struct Fills : ObjectCrittersNone
    {
        void FillContainerContents(ObjID) override { ++g_fills; }
    } fills;
    tarvo::Install(&fills);
    const ObjID box = create_object(0x0D0000);
    EXPECT_TRUE(use_object(box, 0, 0));
    EXPECT_EQ(player_state.open_panel_obj, (u16)box);
    EXPECT_EQ(g_opened_func, 23);
    EXPECT_TRUE(use_object(box, 0, 0));
    // The box was opened twice, but its contents were made up only on the first use.
    EXPECT_EQ(g_fills, 1);
    // A switch whose flag bit 7 asks for a panel opens it instead of
    // switching; from the inventory (the panel's own button) it switches.
    const ObjID sw = create_object(0x090000);
    objs[sw].flags |= 0x80;
    g_opened_func = -1;
    // The result is 0 when the panel is opened in place of switching.
    EXPECT_EQ(use_switch_object(sw, false, 0), 0);
    EXPECT_EQ(g_opened_func, 12);
    EXPECT_EQ(player_state.open_panel_obj, (u16)sw);
    g_opened_func = -1;
    use_switch_object(sw, true, 0);
    EXPECT_EQ(g_opened_func, -1);
}

TEST_F(Doors, ItemsUsedFromTheInventoryAreUsedUp)
{
    const ObjID kit = create_object(0x080303), cell = create_object(0x080305);
    player_state.general_items[2] = (u16)kit;
    player_state.general_items[3] = (u16)cell;
    player_state.hit_points = 20;
    player_state.energy = 200;
    // The second argument says whether the item is used from the inventory. A refused use must not
    // consume the kit, as the next line still needs it.
    EXPECT_FALSE(use_object(kit, 0, 0)); // not from the inventory
    EXPECT_TRUE(use_object(kit, 1, 0));
    EXPECT_TRUE(use_object(cell, 1, 0));
    EXPECT_EQ(player_state.hit_points, 255);
    EXPECT_EQ(player_state.energy, 255);
    EXPECT_EQ(player_state.general_items[2], 0);
    EXPECT_EQ(player_state.general_items[3], 0);
    // Pending removals are carried out here, before the kit is checked to be gone.
    flush_destroyed_objects();
    EXPECT_FALSE(objs[kit].active);
}
} // namespace

namespace
{
TEST_F(Doors, HealingStationAndKeypadAtLowMissionLevel)
{
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    // The station heals the player's object, so the points are set there and not in
    // player_state.hit_points, which the kit test above reads.
    objs[p].hit_points = 40;
    const ObjID station = create_object(0x070403);
    Class7Record* r = (Class7Record*)obj_class_record(station);
    r->d8 = 0;  // condition holds
    r->d12 = 0; // heals fully
    EXPECT_TRUE(use_object(station, 0, 0));
    EXPECT_EQ(objs[p].hit_points, 255);

    // At mission level 1 a keypad opens its target without a code.
    player_state.quest_vars[13] = 1;
    const ObjID door = MakeDoor(0, 0);
    const ObjID pad = create_object(0x090307);
    Class9Record* k = (Class9Record*)obj_class_record(pad);
    k->d8[0] = 0;
    // A keypad keeps its target in the high half of this word; the puzzle panel at the end of the
    // file uses the low half.
    k->d8[1] = (u32)door << 16;
    EXPECT_TRUE(use_object(pad, 0, 0));
    EXPECT_TRUE(object_animating_dir(door, 0));
    // At level 2 it asks for the code instead: the interface opens the pad.
    remove_object_animation(door);
    player_state.quest_vars[13] = 2;
    PlayerInterfaceTablesSaver saved;
    static ObjID opened;
    static i32 kind;
    // Statics keep their values if the test is run again in the same process, so they are set by
    // assignment and not by an initialiser.
    opened = 0;
    kind = -1;
    static struct : PlayerInterfaceNone
    {
        void MfdOpenKeypad(ObjID panel, i32 k) override
        {
            opened = panel;
            kind = k;
        }
    } s_interface2;
    tarvo::Install(&s_interface2);
    EXPECT_TRUE(use_object(pad, 0, 0));
    // The door was not set moving; asking for the code replaces opening the target.
    EXPECT_EQ(object_anim_count, 0);
    EXPECT_EQ(opened, pad);
    EXPECT_EQ(kind, 0) << "a code keypad";
}

// A monitor of a linked, live surveillance camera puts the main view on the
// camera (the view ware goes off first, the zoom runs from the pointer); a
// picture monitor only says so; a camera that is gone does nothing.
TEST_F(Doors, MonitorsPutTheViewOnTheirCamera)
{
    PlayerInterfaceTablesSaver saved;
    // Both recorders write to this one list, so the order between renderer and interface calls is
    // checked too.
    static std::vector<std::string> s_calls;
    s_calls.clear();
    struct Views : ObjectRenderNone
    {
        void BeginObjectView(ObjID id) override { s_calls.push_back("view " + std::to_string(id)); }
    } views;
    tarvo::Install(&views);
    static struct : PlayerInterfaceNone
    {
        void ZoomViewFromPointer() override { s_calls.push_back("zoom"); }
        void WareToggle(i32 kind, i32 index) override
        {
            s_calls.push_back("ware " + std::to_string(kind) + " " + std::to_string(index));
        }
        void ShowMessageLine(const char*) override { s_calls.push_back("message"); }
    } s_interface3;
    tarvo::Install(&s_interface3);
    // The link table is global. Only EXPECT checks follow, which do not leave the test on failure,
    // so the line that puts the entry back is still reached.
    const SurveillanceLink kept = surveillance_links[2];
    const ObjID camera = create_object(0x070000);
    surveillance_links[2].camera = camera;
    const ObjID monitor = create_object(0x070206);
    Class7Record* r = (Class7Record*)obj_class_record(monitor);
    // With this value the monitor takes its camera from surveillance_links[2].
    r->d12 = 122;
    player_state.hardware_status[2] = 1; // the view ware is on
    camera_view = 0;
    EXPECT_TRUE(use_object(monitor, 0, 0));
    const std::vector<std::string> started = {"ware 0 2", "zoom", "view " + std::to_string(camera)};
    EXPECT_EQ(s_calls, started);
    // Link index 2 is stored as 3, one higher, which leaves 0 to mean that no camera is being
    // viewed.
    EXPECT_EQ(camera_view, 3);

    s_calls.clear();
    camera_view = 0;
    r->d12 = 40; // a picture
    EXPECT_TRUE(use_object(monitor, 0, 0));
    EXPECT_EQ(s_calls, std::vector<std::string>{"message"});
    EXPECT_EQ(camera_view, 0);

    s_calls.clear();
    r->d12 = 122;
    // The link still holds the camera's id, so a nonzero link is not enough: the object must exist
    // as well, and this is settled before the ware is switched or the view zoomed.
    remove_object(camera);
    EXPECT_FALSE(use_object(monitor, 0, 0));
    EXPECT_TRUE(s_calls.empty());
    // A screen of another kind is no monitor.
    const ObjID sign = create_object(0x070505);
    ((Class7Record*)obj_class_record(sign))->d8 = 1;
    ((Class7Record*)obj_class_record(sign))->d12 = 40;
    use_object(sign, 0, 0);
    EXPECT_TRUE(s_calls.empty());
    surveillance_links[2] = kept;
}

TEST_F(Doors, UsingACritterTargetsItAndUsingItAgainClearsTheTarget)
{
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    objs[p].hit_points = 100;
    player_state.hardware_version[1] = 1;
    const ObjID c = create_object(0x0E0100);
    EXPECT_TRUE(use_object(c, 0, 0));
    EXPECT_EQ(player_state.target_obj, (u16)c);
    // The same call made on the current target sets it back to 0, and still counts as a use.
    EXPECT_TRUE(use_object(c, 0, 0));
    EXPECT_EQ(player_state.target_obj, 0);
}

// A text trap shows its text from the level's texts in quotes; one whose
// offset lies past the texts shows empty quotes, and other traps are not
// used.
TEST_F(Doors, ATextTrapShowsItsTextInQuotes)
{
    PlayerInterfaceTablesSaver saved;
    static std::vector<std::string> s_lines;
    s_lines.clear();
    static struct : PlayerInterfaceNone
    {
        void ShowMessageLine(const char* text) override { s_lines.push_back(text); }
    } s_interface4;
    tarvo::Install(&s_interface4);
    std::memset(level_notes, 0, sizeof level_notes);
    std::strcpy(level_notes, "a note");
    // "a note" takes six characters and a terminator, bytes 0 to 6, so the next text starts at 7.
    std::strcpy(level_notes + 7, "Mind the gap");
    // No terminator follows this byte inside the array, so reading has to stop at AMAP_STRING_SIZE
    // by itself. The offset one further on is the first that yields empty quotes.
    level_notes[AMAP_STRING_SIZE - 1] = 'x'; // the last text runs to the end
    struct Case
    {
        i32 triple;
        u32 offset;
        bool used;
        const char* line;
    } cases[] = {
        {0x0C0203, 7, true, "\"Mind the gap\""},
        {0x0C0203, 0, true, "\"a note\""},
        {0x0C0203, AMAP_STRING_SIZE - 1, true, "\"x\""},
        {0x0C0203, AMAP_STRING_SIZE, true, "\"\""},
        {0x0C0000, 7, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        s_lines.clear();
        const ObjID trap = create_object(c.triple);
        // Id 0 means that no object was made; the test stops here before it writes to a record
        // that belongs to none.
        ASSERT_NE(trap, 0);
        ((TriggerRecord*)obj_class_record(trap))->operands[3] = c.offset;
        EXPECT_EQ(use_object(trap, 0, 0), c.used);
        EXPECT_EQ(s_lines, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        remove_object(trap);
    }
    std::memset(level_notes, 0, sizeof level_notes);
}
} // namespace

namespace
{
ObjID g_puzzle_panel = 0, g_puzzle_held = 0;
bool OpenPuzzle(ObjID panel, ObjID held)
{
    g_puzzle_panel = panel;
    g_puzzle_held = held;
    return true;
}

TEST_F(Doors, PuzzlePanelsOpenTheirPuzzleAndSolvedOnesFireTheirTarget)
{
    const ObjID panel = create_object(0x090309);
    Class9Record* r = (Class9Record*)obj_class_record(panel);
    r->d8[0] = 0;
    struct Puzzles : ObjectInterfaceNone
    {
        bool UsePuzzlePanel(ObjID panel, ObjID held) override { return OpenPuzzle(panel, held); }
    } puzzles;
    tarvo::Install(&puzzles);
    g_puzzle_panel = g_puzzle_held = 0;
    // The 7 stands for no real object; it only has to arrive unchanged as the held id.
    EXPECT_TRUE(use_object(panel, 0, 7));
    EXPECT_EQ(g_puzzle_panel, panel);
    EXPECT_EQ(g_puzzle_held, 7);
    // The recorder is taken out again before the second half. The cast is needed because a bare
    // nullptr does not say which interface is meant.
    tarvo::Install(static_cast<ObjectInterface*>(nullptr));
    // The solved puzzle's target goes through the level schedule while time
    // runs, one schedule step ahead.
    const ObjID door = MakeDoor(0, 0);
    r->d8[1] = (u32)door;
    time_running = 1;
    player_state.game_time = 1600;
    // Counts are compared with this starting value, so events already queued do not matter.
    const i32 before = level_map.schedule.count;
    schedule_puzzle_trigger(panel);
    ASSERT_EQ(level_map.schedule.count, before + 1);
    // Time stopped: nothing is queued (the target is used at once).
    time_running = 0;
    schedule_puzzle_trigger(panel);
    EXPECT_EQ(level_map.schedule.count, before + 1);
    // The flag is global and is left running for whatever comes next.
    time_running = 1;
}
} // namespace
