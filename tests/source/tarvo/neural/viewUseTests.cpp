#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/neural/bind.h"
#include "source/tarvo/driver/physicsDriver.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/lookAt.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/viewUse.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/utils/hudState.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "tests/source/tarvo/neural/pickScreenPointDouble.h"
#include "tests/source/tarvo/objects/terrainWorldTest.h"
#include "tests/support/tarvoTables.h"
#include <optional>

namespace
{
// What the view shows under the pointer: the object at (100, 50), a wall
// face of texture slot 2 at (10, 10), nothing elsewhere.
ObjID s_drawn;
ObjID PickDouble(i32 x, i32 y, i32)
{
    if (x == 100 && y == 50)
        return s_drawn;
    if (x == 10 && y == 10)
        return -3;
    return 0;
}

class ViewUse : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        player = PutPlayerInRoom();
        object_on_cursor = 0;
        object_cursor_mode = 0;
        player_movement_lock = 0;
        look_at_pointed = 0;
        last_message[0] = 0;
        saved_hooks.emplace();
        install_object_interface();
        pick_at_screen_point_double = &PickDouble;
        // The cursor picture is the inventory's business, not tested here.
        saved_interface.emplace();
        static struct : PlayerInterfaceNone
        {
            struct UiCursor* MakeObjectCursor(i16) override { return nullptr; }
        } s_interface;
        tarvo::Install(&s_interface);

        resw::Writer w;
        std::vector<std::string> texts(0x68, std::string(1, '\0'));
        texts[0x18] = std::string("Out of reach") + '\0';
        texts[0x19] = std::string("Too far to use") + '\0';
        texts[0x61] = std::string("You see %s") + '\0';
        texts[0x62] = std::string("Nothing there") + '\0';
        texts[0x63] = std::string("Nothing to use") + '\0';
        w.AddCompound(0x871, RES_TYPE_TEXT, texts);
        std::vector<std::string> names(NUM_OBJ_TYPES, std::string("thing") + '\0');
        names[triple_type_index(MAKE_TRIPLE(8, 0, 0))] = std::string("crate") + '\0';
        w.AddCompound(36, RES_TYPE_TEXT, names);
        Write("strings.res", w);
        vd::ResTable().SetBase("strings", "strings.res");
        ASSERT_GE(vd::ResTable().Open("strings", true), 0);
    }
    void TearDown() override
    {
        pick_at_screen_point_double = nullptr;
        look_at_pointed = 0;
        saved_hooks.reset();
        saved_interface.reset();
        object_on_cursor = 0;
        object_cursor_mode = 0;
        GameResFiles::TearDown();
    }
    ObjID At(i32 triple, u16 x, u16 y, u16 flags)
    {
        obj_common_props[triple_type_index(triple)].flags = flags;
        const ObjID id = create_object(triple);
        const ObjLoc l = {x, y, 16, 0, 0, 0};
        move_object_to(id, &l, false);
        return id;
    }
    ObjID player = 0;
    std::optional<WorldTablesSaver> saved_hooks;
    std::optional<PlayerInterfaceTablesSaver> saved_interface;
};

TEST_F(ViewUse, DoubleClickOnAnItemInReachPicksItUp)
{
    s_drawn = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500, 0); // pick-up kind
    use_at_view_point(100, 50);
    EXPECT_EQ(object_on_cursor, s_drawn);
    EXPECT_EQ(object_cursor_mode, 1);
    EXPECT_EQ(objs[s_drawn].loc.x, OBJ_NO_LOCATION) << "it leaves the map";
    EXPECT_FALSE(obj_has_body(objs[s_drawn]));
    EXPECT_TRUE(objs[s_drawn].flags & 0x20) << "seen";
    EXPECT_EQ(view_use_x, 100);
    EXPECT_EQ(view_use_y, 50);
}

TEST_F(ViewUse, ItemsOutOfReachAndOtherPointsOnlyTalk)
{
    s_drawn = At(MAKE_TRIPLE(8, 0, 0), 0x500 + 5 * 256, 0x500, 0);
    use_at_view_point(100, 50);
    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_NE(objs[s_drawn].loc.x, OBJ_NO_LOCATION);
    EXPECT_STREQ(last_message, "Out of reach");

    use_at_view_point(200, 150);
    EXPECT_STREQ(last_message, "Nothing to use");

    // Something other than an object on the cursor, or the movement lock:
    // a use does nothing at all.
    last_message[0] = 0;
    object_cursor_mode = 2;
    use_at_view_point(200, 150);
    object_cursor_mode = 0;
    player_movement_lock = 1;
    use_at_view_point(200, 150);
    EXPECT_STREQ(last_message, "");
}

TEST_F(ViewUse, AUseOffAnyObjectGoesToTheObjectTheLookAtLineNamesInReach)
{
    // A pick-up item with a look-at text (property bit 0), two tiles off.
    const ObjID named = At(MAKE_TRIPLE(8, 0, 0), 0x700, 0x500, 1);
    look_at_pointed = named;
    use_at_view_point(10, 10); // the wall under the point
    EXPECT_EQ(object_on_cursor, named);
    EXPECT_EQ(view_use_x, 10);

    // Out of reach it is no longer named for a use: the point's own answer.
    clear_object_on_cursor();
    const ObjID far = At(MAKE_TRIPLE(8, 0, 0), 0x500 + 6 * 256, 0x500, 1);
    look_at_pointed = far;
    use_at_view_point(200, 150);
    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_STREQ(last_message, "Nothing to use");

    // An object at the point itself is the one used, named or not.
    s_drawn = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500, 2 << 2);
    look_at_pointed = named;
    use_at_view_point(100, 50);
    EXPECT_STREQ(last_message, "You see crate");
}

TEST_F(ViewUse, DescribeKindIsNamedAndAClickNamesWhatIsThere)
{
    s_drawn = At(MAKE_TRIPLE(8, 0, 0), 0x580, 0x500, 2 << 2);
    use_at_view_point(100, 50);
    EXPECT_EQ(object_on_cursor, 0);
    EXPECT_STREQ(last_message, "You see crate");

    look_at_view_point(100, 50);
    EXPECT_STREQ(last_message, "crate");
    look_at_view_point(200, 150);
    EXPECT_STREQ(last_message, "Nothing there");
    look_at_view_point(10, 10); // a wall whose texture has no name text
    EXPECT_STREQ(last_message, "");
}

// The object held on the cursor is applied to the object used: an eye to
// the retinal scanner (its key matches: the achievement and frame 1), a key
// item to its slot. The card (0x080302) is set aside while it is used and
// goes back on the cursor unless the slot used it up.
TEST_F(ViewUse, TheHeldObjectIsAppliedToTheObjectUsed)
{
    struct Case
    {
        const char* name;
        i32 target, held_triple;
        u8 held_frame;
        u32 slot_word;
        u8 frame;        // the target's frame afterwards
        bool scan, kept; // achievement; the held object still exists
        ObjID on_cursor; // 1: the held object, 0: nothing
    };
    const Case cases[] = {
        {"eye on the scanner", 0x090106, 0x08020D, 14, 14, 1, true, true, 1},
        {"wrong eye on the scanner", 0x090106, 0x08020D, 3, 14, 2, false, true, 1},
        {"card on its slot", 0x090100, 0x080302, 0, 0x080302, 0, false, false, 0},
        {"card on another slot", 0x090100, 0x080302, 0, 0x08020D, 0, false, true, 1},
    };
    ObjectShell* const kept = tarvo::Installed<ObjectShell>();
    static int scans;
    struct Scans : ObjectShellNone
    {
        void RetinaScanAccepted() override { ++scans; }
    } counter;
    tarvo::Install(&counter);
    player_state.quest_vars[13] = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        scans = 0;
        s_drawn = At(c.target, 0x580, 0x500, 1 << 2); // use kind
        ((Class9Record*)obj_class_record(s_drawn))->d8[0] = c.slot_word;
        objs[s_drawn].frame = 0;
        const ObjID held = create_object(c.held_triple);
        objs[held].frame = c.held_frame;
        put_object_on_cursor(held);
        const u8 bonus = look_reach_bonus[1];
        use_at_view_point(100, 50);
        EXPECT_EQ(scans, c.scan ? 1 : 0);
        EXPECT_EQ(objs[s_drawn].frame, c.frame);
        EXPECT_EQ((bool)objs[held].active, c.kept);
        EXPECT_EQ(object_on_cursor, c.on_cursor ? held : 0);
        EXPECT_EQ(object_cursor_mode, c.on_cursor ? 1 : 0);
        EXPECT_EQ(look_reach_bonus[1], bonus);
        clear_object_on_cursor();
        if (objs[held].active)
            remove_object(held);
        remove_object(s_drawn);
    }
    tarvo::Install(kept);
}
} // namespace
