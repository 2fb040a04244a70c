// The music's view of the level map through the classic game's interface.
#include <gtest/gtest.h>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/objects/levelMapState.h"

TEST(MusicTileByte, FlagByteOfTheTileOrNoLevel)
{
    install_classic_game_hooks();
    ASSERT_NE(vd::Installed<vdClassicGame>(), nullptr);
    auto tile = [](int x, int y) { return vd::ClassicGame().MusicTileByte(x, y); };
    MapTile* const oldTiles = level_map.tiles;
    level_map.tiles = nullptr;
    EXPECT_EQ(tile(3, 4), -1);
    level_map.tiles = level_tiles;
    level_tile(3, 4)->bytes[1] = 0xB2; // zone 5, alert, special
    EXPECT_EQ(tile(3, 4), 0xB2);
    EXPECT_EQ(tile(-1, 4), 0);
    EXPECT_EQ(tile(3, MAP_SIZE), 0);
    level_tile(3, 4)->bytes[1] = 0;
    level_map.tiles = oldTiles;
}
