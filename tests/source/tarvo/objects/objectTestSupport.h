// A clean world for each object test: empty store, map, player record,
// property tables and call table, restored afterwards.
#pragma once
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objPropsFile.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/support/tarvoTables.h"
#include <cstring>
#include <gtest/gtest.h>

class WorldTest : public ::testing::Test
{
protected:
    // A test may install a double of the critters.
    CrittersSaver savedCritters;
    void SetUp() override
    {
        UninstallObjectSeams();
        std::memset(&player_state, 0, sizeof player_state);
        std::memset(level_tiles, 0, sizeof level_tiles);
        note_level_tile_edit();
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        std::memset(obj_class_defaults, 0, sizeof obj_class_defaults);
        std::memset(obj_body_table, 0, sizeof obj_body_table);
        obj_highest_body = -1;
        player_state.level = 30; // no security counting unless a test asks
        reset_object_store();
        // Removals queued by an earlier test name objects of its store.
        reset_damage_state();
    }
    void TearDown() override { UninstallObjectSeams(); }

    // Places an object on one tile at an 8.8 location.
    static void Place(ObjID id, u16 x, u16 y)
    {
        ObjTileList list = {};
        list.id = id;
        list.loc = objs[id].loc;
        list.loc.x = x;
        list.loc.y = y;
        list.tiles[0] = (y >> 8) << 16 | (x >> 8);
        list.tiles[1] = -1;
        ASSERT_TRUE(relink_object_tiles(&list));
    }
    static void SetTypeFlags(i32 triple, u16 flags)
    {
        obj_common_props[triple_type_index(triple)].flags = flags;
    }
};
