/*
 * Tests what happens when the player touches an item lying on the map and when a cyberspace item
 * is used. PickupInterface receives the calls that the game code makes, answers them from g_answer
 * and g_not_newer, and keeps the offered objects and message lines in vectors for the tests to
 * read back. These values are globals shared by the whole fixture, so SetUp resets them before
 * each test.
 */
#include "objectTestSupport.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectUse.h"
#include "tests/support/tarvoTables.h"

#include <string>
#include <vector>
#include <optional>

namespace
{
u8 g_answer;
bool g_not_newer;
std::vector<ObjID> g_offered;
std::vector<std::string> g_lines;

struct PickupInterface : PlayerInterfaceNone
{
    u8 InventoryAddObject(ObjID id, bool, bool* not_newer) override
    {
        g_offered.push_back(id);
        *not_newer = g_not_newer;
        return g_answer;
    }
    void ShowMessageLine(const char* t) override { g_lines.push_back(t); }
    // Changes the real player_state, because the throttle test checks that a used flag is gone.
    void HudClearFlag(u32 mask) override { player_state.hud_flags &= ~mask; }
};

class TouchPickup : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The saver is made before Install changes the interface, and TearDown drops it before the
        // base class cleans up.
        saved.emplace();
        static PickupInterface s_interface;
        tarvo::Install(&s_interface);
        g_answer = 1;
        g_not_newer = false;
        g_offered.clear();
        g_lines.clear();
        // The throttle state is global too. Left over from an earlier test, it could swallow the
        // first touch, since game_time starts again at 5000.
        touch_last_obj = 0;
        touch_next_time = 0;
        reset_damage_state();
        player_state.player_obj = (u16)create_object(MAKE_TRIPLE(6, 0, 1));
        player_state.game_time = 5000;
    }
    void TearDown() override
    {
        reset_damage_state();
        saved.reset();
        WorldTest::TearDown();
    }
    ObjID Item(i32 triple)
    {
        const ObjID id = create_object(triple);
        // A tile is 0x100 units wide, so 0x1080 is the middle of tile 16 on both axes.
        Place(id, 0x1080, 0x1080);
        return id;
    }
    static bool OnMap(ObjID id) { return objs[id].ref != 0 && objs[id].loc.x != OBJ_NO_LOCATION; }
    ObjID Player() const { return (ObjID)player_state.player_obj; }
    std::optional<PlayerInterfaceTablesSaver> saved;
};

TEST_F(TouchPickup, TakenObjectsLeaveTheMapRefusedOnesStay)
{
    // Answers 1, 2 and 5 take the item and show one line; 0, 3 and 4 leave it and show none. The
    // clock stands still between rows, so each row uses a new item to get past the throttle.
    struct Case
    {
        u8 answer;
        bool taken;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {4, false}, {5, true}};
    for (const Case& c : cases)
    {
        g_answer = c.answer;
        g_lines.clear();
        const ObjID id = Item(MAKE_TRIPLE(1, 0, 0));
        player_touch_object(id, Player());
        ASSERT_FALSE(g_offered.empty());
        EXPECT_EQ(g_offered.back(), id);
        EXPECT_EQ(OnMap(id), !c.taken) << (int)c.answer;
        EXPECT_EQ(g_lines.size(), c.taken ? 1u : 0u) << (int)c.answer;
    }
}

TEST_F(TouchPickup, ThrottleFramesAndOtherToucher)
{
    const ObjID id = Item(MAKE_TRIPLE(1, 0, 0));
    // Answer 4 refuses the item, so it stays on the map and can be touched again.
    g_answer = 4;
    player_touch_object(id, Player());
    player_touch_object(id, Player()); // within a second: ignored
    EXPECT_EQ(g_offered.size(), 1u);
    player_state.game_time += TOUCH_REPEAT_TIME;
    player_touch_object(id, Player());
    EXPECT_EQ(g_offered.size(), 2u);
    player_touch_object(id, id); // not the player
    EXPECT_EQ(g_offered.size(), 2u);
    // A busy object needs the HUD flag of the pick-up software, used once.
    const ObjID busy = Item(MAKE_TRIPLE(1, 0, 1));
    objs[busy].frame = 2;
    player_touch_object(busy, Player());
    EXPECT_EQ(g_offered.size(), 2u);
    EXPECT_EQ(g_lines.size(), 1u); // the "cannot" line
    // This is the only bit set, so hud_flags reading 0 afterwards shows that the touch used it up.
    // The clock moves on because this object was touched a moment ago.
    player_state.hud_flags = 0x1000;
    player_state.game_time += TOUCH_REPEAT_TIME;
    player_touch_object(busy, Player());
    EXPECT_EQ(g_offered.size(), 3u);
    EXPECT_EQ(player_state.hud_flags, 0u);
    // Objects whose properties keep them off the inventory are not offered.
    const ObjID fixed = Item(MAKE_TRIPLE(1, 0, 2));
    SetTypeFlags(MAKE_TRIPLE(1, 0, 2), 0x04);
    player_touch_object(fixed, Player());
    EXPECT_EQ(g_offered.size(), 3u);
}

TEST_F(TouchPickup, AWareNotNewerShowsOnlyTheInventorysWord)
{
    // Answer 5 shows one line in the table above; with not_newer set the touch adds none, yet the
    // item still goes.
    g_answer = 5;
    g_not_newer = true;
    const ObjID id = Item(MAKE_TRIPLE(6, 0, 0));
    player_touch_object(id, Player());
    EXPECT_TRUE(g_lines.empty());
    EXPECT_FALSE(OnMap(id));
}
} // namespace

namespace
{
u32 g_info_ref;
i32 g_info_picture, g_info_colour;

TEST_F(TouchPickup, CyberspaceItemsByType)
{
    level_map.cyberspace = 1;
    // Derives from PickupInterface so that offers are still recorded, which the data item below
    // relies on.
    static struct : PickupInterface
    {
        void MfdShowInfoText(ObjID, i32 picture, u32 ref, i32 colour) override
        {
            g_info_ref = ref;
            g_info_picture = picture;
            g_info_colour = colour;
        }
    } s_interface2;
    tarvo::Install(&s_interface2);
    auto item = [this](i32 type, u32 v)
    {
        const ObjID id = Item(MAKE_TRIPLE(8, 5, type));
        ((Class7Record*)obj_class_record(id))->d8 = v;
        return id;
    };
    // Integrity: raised by the value and 70, at most 255; the item goes.
    player_state.cyber_integrity = 100;
    // 100 + 20 + 70 = 190, which stays under the limit of 255.
    const ObjID heal = item(1, 20);
    EXPECT_TRUE(use_cyberspace_item(heal));
    EXPECT_EQ(player_state.cyber_integrity, 190);
    EXPECT_TRUE(destroyed_obj_queued(heal));
    player_state.cyber_integrity = 255;
    const ObjID full = item(1, 20);
    EXPECT_TRUE(use_cyberspace_item(full));
    EXPECT_FALSE(destroyed_obj_queued(full)); // nothing to mend: it stays
    // Texts of the two information resources, in colour 76 without a
    // picture (76 is no item of the picture resource).
    g_info_picture = -1;
    // The picture was preset to -1, so the 0 read afterwards must come from this call.
    EXPECT_TRUE(use_cyberspace_item(item(6, 3)));
    EXPECT_EQ(g_info_ref, RES_REF(0x0878, 3));
    EXPECT_EQ(g_info_picture, 0);
    EXPECT_EQ(g_info_colour, 76);
    g_info_picture = -1;
    EXPECT_TRUE(use_cyberspace_item(item(8, 4)));
    EXPECT_EQ(g_info_ref, RES_REF(0x087A, 4));
    EXPECT_EQ(g_info_picture, 0);
    EXPECT_EQ(g_info_colour, 76);
    // Data: picked up on missions from 2 on, then the use goes on.
    player_state.quest_vars[13] = 2;
    const ObjID data = item(3, 0);
    EXPECT_FALSE(use_cyberspace_item(data));
    EXPECT_EQ(g_offered.back(), data);
    // Outside cyberspace these are plain items.
    level_map.cyberspace = 0;
    EXPECT_FALSE(use_cyberspace_item(item(1, 20)));
}
} // namespace
