/*
 * Checks where the weapon hand is drawn and which picture of it is chosen. The tests write a small
 * art file, open it through the resource library and ask weapon_hand_geometry for a position and a
 * picture reference. The reference depends on the current slot, the time since the last shot and
 * the frames the art has; 0 means no hand is shown.
 */
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/objects/weapons.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tools/reswriter/bitmapWriter.h"

namespace
{
// The hand of slot 0's weapon over a view at (100, 50) of 200 x 100.
class WeaponHandTest : public ResFiles
{
protected:
    void SetUp() override
    {
        ResFiles::SetUp();
        // player_state is global, so the whole record is copied here and put back in TearDown;
        // otherwise this setup would leak into tests that run later.
        saved = player_state;
        std::memset(&player_state, 0, sizeof player_state);
        for (WeaponSlot& s : player_state.weapon_slots)
            s.subclass = 0xFF;
        player_state.weapon_slots[0] = {0, 1, 5, 0, 0}; // type index 1
        player_state.current_weapon = 0;
        player_state.game_time = 1000;
        reset_weapon_state();
    }
    void TearDown() override
    {
        player_state = saved;
        ResFiles::TearDown();
    }
    // Art 670 + 1 with the given number of frames, each w x h.
    void WriteArt(int frames)
    {
        std::vector<std::string> items;
        // Frame f is 6 wide and 8 + f high, so its pixel string holds 6 * (8 + f) bytes.
        for (int f = 0; f < frames; ++f)
            items.push_back(
                reswriter::BitmapItem(2, 8 + f, 6, 8 + f, std::string((size_t)(6 * (8 + f)), 'x'), "", 0));
        resw::Writer w;
        w.AddCompound(WEAPON_HAND_ART + 1, 2, items);
        dir.Write("base/hand.res", w.Bytes());
        ASSERT_GE(ResOpenResFile("hand.res", RES_OPEN_READ, true, false), 0);
    }
    const i32 rect[4] = {100, 50, 200, 100};
    PlayerRecord saved;
};

TEST_F(WeaponHandTest, TheHandStandsOnTheBottomAndFollowsThePointerInsideItsMargins)
{
    WriteArt(2);
    // The view spans x 100 to 300 with a margin of 20 on each side, so pointer 105 gives 120 and
    // 299 gives 280, while 250 passes unchanged. Its bottom edge is 50 + 100 = 150.
    const struct
    {
        i32 pointer, x;
    } cases[] = {{105, 120}, {250, 250}, {299, 280}, {-40, 120}};
    for (const auto& c : cases)
    {
        const WeaponHand h = weapon_hand_geometry(rect, c.pointer, 80);
        EXPECT_EQ(h.x, c.x) << c.pointer;
        EXPECT_EQ(h.y, 150);
        EXPECT_EQ(h.ref, RES_REF(WEAPON_HAND_ART + 1, 0));
    }
}

TEST_F(WeaponHandTest, AFreshShotShowsTheFireFrameOrTheLastFrameTheArtHas)
{
    WriteArt(2);
    // A shot 10 units before game_time 1000 still counts as fresh; one 100 units before does not.
    player_state.last_fire_time = 990;
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, RES_REF(WEAPON_HAND_ART + 1, 1));
    player_state.last_fire_time = 900; // long ago: resting again
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, RES_REF(WEAPON_HAND_ART + 1, 0));
}

TEST_F(WeaponHandTest, OneFrameArtServesEveryFrame)
{
    WriteArt(1);
    player_state.last_fire_time = 990;
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, RES_REF(WEAPON_HAND_ART + 1, 0));
}

TEST_F(WeaponHandTest, NoWeaponOrNoArtShowsNoHand)
{
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, 0u); // no art loaded
    WriteArt(2);
    player_state.weapon_slots[0].subclass = 0xFF;
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, 0u);
    // The weapon is restored so that the bad slot index alone accounts for the empty result.
    player_state.weapon_slots[0] = {0, 1, 5, 0, 0};
    player_state.current_weapon = 9; // out of range reads as empty
    EXPECT_EQ(weapon_hand_geometry(rect, 200, 80).ref, 0u);
}
} // namespace
