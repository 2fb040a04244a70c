/*
 * Drives the object store through create, place, relink, clone and remove calls, then checks the
 * global tables behind them. A created object takes a record in objs and a row in its class's
 * table; relink_object_tiles ties it to map tiles through entries of obj_refs, and removal gives
 * all of these back. Later tests cover type triples, the set-up at first load and the lists of
 * critter triples. The fixture resets the store, map and player before each test, but not
 * critter_props or the resource descriptors, so the test that alters those restores them itself.
 */
#include "objectTestSupport.h"
#include "source/tarvo/physics/physics.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/objectSystem.h"
#include "source/tarvo/objects/objprops.h"
#include <algorithm>
#include <vector>

namespace
{
using ObjectStore = WorldTest;

// Every active object reached through the list and every free record
// through the free list, each exactly once.
void ExpectListsConsistent()
{
    std::vector<int> seen(NUM_OBJECTS, 0);
    i32 active = 0;
    // Record 0 is never an object: its ref heads the active list and its next heads the free list.
    // That is why 0 ends both walks and why the final count skips seen[0].
    for (ObjID id = objs[0].ref; id; id = objs[id].next)
    {
        ASSERT_TRUE(objs[id].active);
        // Tests and marks in one step. A second visit ends the helper, so a list that loops back
        // on itself cannot hang the walk. A failed ASSERT leaves only this helper; the calling
        // test runs on.
        ASSERT_EQ(seen[id]++, 0);
        if (objs[id].next)
        {
            ASSERT_EQ(objs[objs[id].next].prev, id);
        }
        active++;
    }
    for (ObjID id = objs[0].next; id; id = objs[id].next)
    {
        ASSERT_FALSE(objs[id].active);
        ASSERT_EQ(seen[id]++, 0);
    }
    EXPECT_EQ(std::count(seen.begin() + 1, seen.end(), 1), NUM_OBJECTS - 1);
    (void)active;
}

// Writes the location straight into the record and links no tile, so the player has a position to
// measure distances from but does not appear in any tile's list.
ObjID MakePlayer(u16 x, u16 y)
{
    const ObjID p = create_object(0x0E0006);
    player_state.player_obj = (u16)p;
    objs[p].loc = {x, y, 0, 0, 0, 0};
    return p;
}

TEST_F(ObjectStore, IdsAscendAfterResetAndAClassFillsToItsCountLessOne)
{
    const ObjID first = create_object(0x050001);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(objs[first].specID, 1);
    EXPECT_EQ(objs[first].loc.x, OBJ_NO_LOCATION);
    EXPECT_EQ(objs[first].ph, -1);
    // Row 0 of a class table is not handed out, so a table of N rows holds N - 1 objects. Ids keep
    // step with i because nothing else has been created since the reset.
    for (i32 i = 2; i < obj_class_tables[5].count; i++)
        EXPECT_EQ(create_object(0x050001), i);
    // Full, and nothing on the map to recycle.
    EXPECT_EQ(create_object(0x050001), 0);
    // Another class still has room, so the failure above came from the full class table and not
    // from a lack of object records.
    EXPECT_NE(create_object(0x070000), 0);
    ExpectListsConsistent();
}

// Each case fills class 6 with identical objects, then asks for one more. That succeeds only if
// one of them may be recycled, so a non-zero id is the whole verdict. Every refused case differs
// from the first, accepted one in a single condition.
TEST_F(ObjectStore, AFullClassRecyclesOnlyFarDisposableObjectsOnTheMap)
{
    struct Case
    {
        const char* what;
        // In 8.8 fixed point, 0x100 is one whole tile and 8 is 8/256 of a tile. The limit itself
        // counts as far: 8 is recycled, 7 is not.
        u16 dx;        // distance in x of the class's objects from the player
        bool placed;   // the objects cover a tile
        u16 typeFlags; // property flag word of their type
        u8 objFlags;   // their own flags
        bool recycled;
    };
    const Case cases[] = {
        {"far, disposable", 0x100, true, PROP_FLAG_DISPOSABLE, 0, true},
        {"just at 8/256", 8, true, PROP_FLAG_DISPOSABLE, 0, true},
        {"within 8/256", 7, true, PROP_FLAG_DISPOSABLE, 0, false},
        {"not on the map", 0x100, false, PROP_FLAG_DISPOSABLE, 0, false},
        {"not disposable", 0x100, true, 0, 0, false},
        {"kept by its flag", 0x100, true, PROP_FLAG_DISPOSABLE, OBJ_FLAG_KEEP, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Empties the store by hand for each case. It also zeroes player_state and the type
        // properties, so the player and the type flags have to be set after it.
        SetUp();
        MakePlayer(0x2000, 0x2000);
        SetTypeFlags(0x060001, c.typeFlags);
        for (i32 i = 1; i < obj_class_tables[6].count; i++)
        {
            const ObjID id = create_object(0x060001);
            objs[id].flags |= c.objFlags;
            if (c.placed)
                Place(id, (u16)(0x2000 + c.dx), 0x2000);
        }
        const ObjID id = create_object(0x060001);
        EXPECT_EQ(id != 0, c.recycled);
        ExpectListsConsistent();
    }
}

TEST_F(ObjectStore, AmongEqualCandidatesTheEarliestCreatedGoes)
{
    MakePlayer(0x2000, 0x2000);
    SetTypeFlags(0x060001, PROP_FLAG_DISPOSABLE);
    std::vector<ObjID> made;
    for (i32 i = 1; i < obj_class_tables[6].count; i++)
    {
        made.push_back(create_object(0x060001));
        Place(made.back(), 0x3000, 0x2000);
    }
    // The earliest created is last in the active list and wins ties; its
    // record is the next one handed out.
    const ObjID old = made.front();
    // Read before the create call, because recycling reuses the same object record and leaves its
    // ref at 0. The saved id is the only way left to check that the reference entry was freed too.
    const ObjRefID oldRef = objs[old].ref;
    EXPECT_EQ(create_object(0x060001), old);
    EXPECT_EQ(objs[old].ref, 0);
    EXPECT_EQ(obj_refs[oldRef].obj, 0);
}

TEST_F(ObjectStore, RecyclingFromAContainerKeepsTheOthersAndClearsTheFreedSlot)
{
    MakePlayer(0x2000, 0x2000);
    SetTypeFlags(0x060001, PROP_FLAG_DISPOSABLE);
    std::vector<ObjID> items;
    // With no tile of their own, these items can be recycled only through the container that holds
    // them, and the box below holds just three.
    for (i32 i = 1; i < obj_class_tables[6].count; i++)
        items.push_back(create_object(0x060001)); // none placed
    const ObjID box = create_object(0x0D0000);
    Place(box, 0x3000, 0x3000);
    objs[box].flags |= OBJ_FLAG_UPRIGHT;
    u32 *first, *second;
    // The pointers lead to the box's live contents, so reading them again after the recycling
    // shows the change. Each word packs two object ids, the first in the low 16 bits and the
    // second in the high 16.
    ASSERT_TRUE(get_container_slots(box, &first, &second));
    *first = (u16)items[0] | (u32)items[1] << 16;
    *second = (u16)items[2];
    objs[items[2]].flags |= OBJ_FLAG_KEEP; // the last slot cannot go

    // items[2] is kept by its flag, so items[1] goes although items[0] is eligible too. Only the
    // high half of the first word is cleared; the ids on either side stay in their slots.
    EXPECT_EQ(create_object(0x060001), items[1]);
    EXPECT_EQ(*first, (u32)(u16)items[0]);
    EXPECT_EQ(*second, (u32)(u16)items[2]);
}

TEST_F(ObjectStore, RemoveRefreshesTheTileOnlyOfPlacedObjectsThatAskForIt)
{
    // A loose item floating high in tile (5, 7) shows a refresh: it gets a
    // body when re-placed.
    const i32 item = MAKE_TRIPLE(8, 0, 1);
    obj_common_props[triple_type_index(item)].physics_kind = 1;
    obj_common_props[triple_type_index(item)].size = 24;
    PhysInitConfig cfg = {68 << 16, 0};
    phys_init(&cfg);
    // The height is written after Place, so nothing has yet reacted to the object floating. It
    // gains a body only when something refreshes its tile, which makes the body a sign that a
    // refresh took place.
    auto floater = [&]
    {
        const ObjID f = create_object(item);
        Place(f, 0x0540, 0x0740);
        objs[f].loc.z = 200;
        return f;
    };
    SetTypeFlags(0x0A0000, 0x0100);
    const ObjID f1 = floater();
    const ObjID never = create_object(0x0A0000);
    EXPECT_TRUE(remove_object(never));
    EXPECT_FALSE(obj_has_body(objs[f1]));

    // 0x0580, 0x0720 lies in tile (5, 7), the same tile as f1 at 0x0540, 0x0740, so removing this
    // object refreshes the tile f1 floats in.
    const ObjID placed = create_object(0x0A0000);
    Place(placed, 0x0580, 0x0720);
    EXPECT_TRUE(remove_object(placed));
    EXPECT_TRUE(obj_has_body(objs[f1]));
    EXPECT_FALSE(remove_object(placed)); // already gone
    EXPECT_FALSE(remove_object(0));
    remove_object(f1);
    EXPECT_EQ(level_tile(5, 7)->first_ref, 0);
}

TEST_F(ObjectStore, BodyHandlesAboveNinetyFiveAreNone)
{
    const ObjID a = create_object(0x080000);
    const ObjID b = create_object(0x080000);
    const ObjID c = create_object(0x080000);
    // A body link has two sides, the handle in the object and the object id in obj_body_table, and
    // both are set by hand here. obj_highest_body must be the largest handle in use.
    objs[a].ph = 3;
    obj_body_table[3] = a;
    objs[b].ph = 7;
    obj_body_table[7] = b;
    obj_highest_body = 7;
    objs[c].ph = 96; // one past the table: no body
    EXPECT_FALSE(obj_has_body(objs[c]));
    EXPECT_TRUE(remove_object(c));
    EXPECT_EQ(obj_highest_body, 7);
    EXPECT_TRUE(remove_object(b));
    EXPECT_EQ(obj_body_table[7], 0);
    // Removing the highest body searches down for the next one in use, from 7 to 3 here, and gives
    // -1 once none is left.
    EXPECT_EQ(obj_highest_body, 3);
    EXPECT_TRUE(remove_object(a));
    EXPECT_EQ(obj_highest_body, -1);
}

TEST_F(ObjectStore, RelinkKeepsSharedTilesAndRefusesWhenReferencesRunOut)
{
    const ObjID id = create_object(0x070000);
    ObjTileList list = {};
    list.id = id;
    list.loc = {0x1080, 0x1080, 0, 0, 0, 0};
    // A tile is packed as y in the high 16 bits and x in the low 16, and -1 ends the list. These
    // two are (16, 16) and (17, 16).
    list.tiles[0] = 16 << 16 | 16;
    list.tiles[1] = 16 << 16 | 17;
    list.tiles[2] = -1;
    ASSERT_TRUE(relink_object_tiles(&list));
    const ObjRefID kept = level_tile(17, 16)->first_ref;
    ASSERT_NE(kept, 0);
    list.tiles[0] = 16 << 16 | 17;
    list.tiles[1] = 17 << 16 | 17;
    ASSERT_TRUE(relink_object_tiles(&list));
    EXPECT_EQ(level_tile(16, 16)->first_ref, 0);
    // Tile (17, 16) is in both lists, so its reference entry is kept, not freed and made again;
    // the same id proves it.
    EXPECT_EQ(level_tile(17, 16)->first_ref, kept);
    EXPECT_EQ(obj_refs[level_tile(17, 17)->first_ref].obj, id);
    EXPECT_EQ(objs[id].loc.x, 0x1080);

    // A full 5 x 5 cover links 25 tiles.
    i32 k = 0;
    for (i32 y = 0; y < 5; y++)
        for (i32 x = 0; x < 5; x++)
            list.tiles[k++] = (20 + y) << 16 | (20 + x);
    list.tiles[k] = -1;
    ASSERT_TRUE(relink_object_tiles(&list));
    i32 count = 0;
    ObjRefID r = objs[id].ref;
    // An object's references form a ring with no end marker, so the walk stops on returning to the
    // first. The test comes after the step because r starts out equal to the stop value.
    do
    {
        count++;
        r = obj_refs[r].next_of_obj;
    } while (r != objs[id].ref);
    EXPECT_EQ(count, 25);

    // Exhaust the reference table with other objects' tiles.
    const ObjID filler = create_object(0x070000);
    for (i32 i = 0; i < NUM_REF_OBJECTS; i++)
        if (!add_object_ref(filler, i % 64, 0))
            break;
    list.tiles[0] = 40 << 16 | 40;
    list.tiles[1] = -1;
    // The old tiles are given back first, so the one new tile fits.
    EXPECT_TRUE(relink_object_tiles(&list));
    // The relink gave back 25 references and used one, so 24 are free again. This loop takes them,
    // leaving the object a single reference of its own when the next list asks for two.
    for (i32 i = 0; i < NUM_REF_OBJECTS; i++)
        if (!add_object_ref(filler, i % 64, 1))
            break;
    list.tiles[0] = 41 << 16 | 41;
    list.tiles[1] = 42 << 16 | 42;
    list.tiles[2] = -1;
    EXPECT_FALSE(relink_object_tiles(&list));
    free_object_records(filler);
    EXPECT_TRUE(remove_object(id));
    // Even after the refused relink, no tile may still point at a reference of either object.
    for (i32 y = 0; y < MAP_SIZE; y++)
        for (i32 x = 0; x < MAP_SIZE; x++)
            ASSERT_EQ(level_tile(x, y)->first_ref, 0) << x << "," << y;
}

TEST_F(ObjectStore, CreationInitialisesPerClassAndCopiesTheDefaultPayload)
{
    obj_common_props[triple_type_index(0x0A0203)].flags = PROP_FLAG_REST_STATE;
    obj_common_props[triple_type_index(0x070100)].hit_points = 44;
    obj_class_defaults[7][8] = 0x5A;
    // Fills the whole default payload with a non-zero pattern, so fields that creation clears
    // after copying (w16, b36) stand out from those it leaves alone (w6).
    std::memset(obj_class_defaults[2], 0x77, sizeof obj_class_defaults[2]);
    obj_class_defaults[0][6] = 9;

    const ObjID door = create_object(0x0A0203);
    EXPECT_TRUE(objs[door].flags & OBJ_FLAG_AT_REST);
    const ObjID deco = create_object(0x070100);
    EXPECT_EQ(objs[deco].hit_points, 44);
    EXPECT_EQ(((Class7Record*)obj_class_record(deco))->d8 & 0xFF, 0x5Au);
    const ObjID shot = create_object(0x020000);
    const Class2Record* c2 = (Class2Record*)obj_class_record(shot);
    EXPECT_EQ(c2->w6, 0x7777);
    EXPECT_EQ(c2->w16, 0);
    EXPECT_EQ(c2->b36[3], 0);
    const ObjID gun = create_object(0x000400);
    // The default for this byte was set to 9 above, so 30 shows that creation overrides the
    // payload here.
    EXPECT_EQ(((Class0Record*)obj_class_record(gun))->b6, 30);
    const ObjID crate = create_object(0x080203);
    EXPECT_TRUE(objs[crate].flags & OBJ_FLAG_UPRIGHT);
    const ObjID critter = create_object(0x0E0100);
    EXPECT_EQ(((Class14Record*)obj_class_record(critter))->b26[10], 0xFF);

    ((Class7Record*)obj_class_record(deco))->w6 = 0x1234;
    objs[deco].flags = OBJ_FLAG_NO_DAMAGE;
    objs[deco].hit_points = 3;
    Place(deco, 0x0400, 0x0400);
    const ObjID copy = clone_object(deco);
    ASSERT_NE(copy, 0);
    // A clone takes its class data from the source, but location, hit points and flags come from
    // fresh creation: 44 is the type's value, not the damaged source's 3.
    EXPECT_EQ(((Class7Record*)obj_class_record(copy))->w6, 0x1234);
    EXPECT_EQ(objs[copy].loc.x, OBJ_NO_LOCATION);
    EXPECT_EQ(objs[copy].hit_points, 44);
    EXPECT_EQ(objs[copy].flags, 0);
    EXPECT_EQ(clone_object(0), 0);
}

TEST_F(ObjectStore, ClearFreeRecordsZeroesOnlyWhatIsFree)
{
    const ObjID kept = create_object(0x0D0000);
    const ObjID gone = create_object(0x0D0000);
    ((Class13Record*)obj_class_record(kept))->d17 = 11;
    ((Class13Record*)obj_class_record(gone))->d17 = 22;
    // Saved before removal, so that the freed class row can be read directly afterwards, without
    // going through the dead object.
    const i16 goneRow = objs[gone].specID;
    objs[gone].hit_points = 5;
    remove_object(gone);
    clear_free_class_records();
    EXPECT_EQ(((Class13Record*)obj_class_record(kept))->d17, 11u);
    EXPECT_EQ(((Class13Record*)class_record_header(13, goneRow))->d17, 0u);
    EXPECT_EQ(objs[gone].hit_points, 0);
    EXPECT_EQ(create_object(0x0D0000), gone); // the free list survived
    ExpectListsConsistent();
}

TEST_F(ObjectStore, RefreshedFlagsFollowFrameAndAttitude)
{
    SetTypeFlags(0x0A0000, PROP_FLAG_REST_STATE);
    const ObjID id = create_object(0x0A0000);
    objs[id].flags = 0;
    refresh_object_flags(id);
    EXPECT_EQ(objs[id].flags, OBJ_FLAG_AT_REST | OBJ_FLAG_UPRIGHT);
    objs[id].frame = 2;
    objs[id].loc.bank = 4;
    refresh_object_flags(id);
    // The refresh also clears: a later frame and a tilted attitude take away both flags set by the
    // first call.
    EXPECT_EQ(objs[id].flags, 0);
}

TEST_F(ObjectStore, DisposableHardwareComparesItsVersion)
{
    const ObjID ware = create_object(0x050103); // class index 5 + 3 = 8
    ((Class5Record*)obj_class_record(ware))->version = 2;
    // The type's property flags are all zero here, so the versions alone decide. Owning version 1
    // keeps a version 2 item; owning the same version is enough to make it disposable.
    player_state.hardware_version[8] = 1;
    EXPECT_FALSE(object_is_disposable(ware));
    player_state.hardware_version[8] = 2;
    EXPECT_TRUE(object_is_disposable(ware));
}

TEST_F(ObjectStore, SecurityObjectsCountUpWhenMadeAndDownWhenRemoved)
{
    player_state.level = 3;
    // A reference into quest_vars, so it follows each create and remove. The first type is worth
    // 50 (55 to 105) and the second 10 (55 to 65); taking 10 from 3 would give -7, which is held
    // at 0.
    i16& security = player_state.quest_vars[QV_LEVEL_SECURITY + 3];
    security = 55;
    const ObjID big = create_object(0x070008);
    EXPECT_EQ(security, 105);
    remove_object(big);
    EXPECT_EQ(security, 55);
    const ObjID small = create_object(0x070005);
    EXPECT_EQ(security, 65);
    security = 3;
    remove_object(small);
    EXPECT_EQ(security, 0);  // not below 0
    player_state.level = 14; // no meter past level 13
    remove_object(create_object(0x070008));
    EXPECT_EQ(player_state.quest_vars[QV_LEVEL_SECURITY + 14], 0);
}

TEST(ObjectTypes, Arithmetic)
{
    EXPECT_EQ(nth_triple_from(0x000000, 16), 0x010000);
    EXPECT_EQ(nth_triple_from(0x000000, 0), 0x000000);
    // Class 14 has 37 types, so a step of 36 reaches its last one and 37 runs off the end of all
    // types. Its subclass 4 starts at 35, which makes type 1 there number 36.
    EXPECT_EQ(nth_triple_from(0x0E0000, 36), 0x0E0401);
    EXPECT_EQ(nth_triple_from(0x0E0000, 37), -1);
    EXPECT_EQ(class_type_index(0x0E0401), 36);
    // An unknown triple gives 0 here, the same answer as a class's first type, so callers cannot
    // tell the two apart. known_type_index gives -1 instead.
    EXPECT_EQ(class_type_index(0x0F0000), 0);
    EXPECT_EQ(class_type_index(0x000700), 0);
    EXPECT_EQ(subclass_type_count(7, 6), 16);
    EXPECT_EQ(subclass_type_count(7, 8), 0);
    EXPECT_EQ(subclass_type_count(15, 0), 0);
    EXPECT_EQ(triple_type_index(0x0E0401), NUM_OBJ_TYPES - 1);
    // This test has no fixture, so the tables have to be built before they are read.
    build_type_tables();
    EXPECT_EQ(obj_first_type_global[1][0], 16);
    EXPECT_EQ(obj_first_type_in_class[14][4], 35);
    EXPECT_EQ(obj_first_type_global[14][4] + 2, NUM_OBJ_TYPES);
}
} // namespace

namespace
{
// Names of objects and critter art look a type up by its triple: a triple
// past its class's subclasses or types names nothing.
TEST(ObjectTypeIndex, KnownTriplesOnly)
{
    EXPECT_EQ(known_type_index(0x000000), 0);
    EXPECT_EQ(known_type_index(0x0E0401), NUM_OBJ_TYPES - 1);
    EXPECT_EQ(known_type_index(0x0A0203), triple_type_index(0x0A0203));
    struct Case
    {
        u32 triple;
        i32 critter;
    };
    const Case cases[] = {{0x0E0000, 0},  {0x0E0401, 36}, {0x0E0402, -1},
                          {0x0E0500, -1}, {0x0A0203, -1}, {0x0F0000, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(critter_type_index(c.triple), c.critter) << std::hex << c.triple;
        // Only class 14 is checked, because 0x0A0203 is a real type that simply is not a critter:
        // it has a known index but no critter index.
        if (c.critter < 0 && TRIPLE_CLASS(c.triple) == 14)
            EXPECT_EQ(known_type_index(c.triple), -1) << std::hex << c.triple;
    }
    EXPECT_EQ(known_type_index(0x0F0000), -1);
}
} // namespace

namespace
{
// The first game load empties the body table, builds the type tables,
// forgets the icons and takes the frame counts of critters drawn from
// several views from their loaded art.
TEST_F(WorldTest, TheObjectSystemIsSetUpAtTheFirstLoad)
{
    obj_body_table[5] = 3;
    obj_highest_body = 7;
    std::memset(obj_first_type_in_class, 0, sizeof obj_first_type_in_class);
    static u8 icon;
    obj_type_icons[4] = &icon;
    // The fixture does not reset critter_props, so the entries are put back at the end. The checks
    // in between are all EXPECT, which lets the restoring code run even when one fails.
    const CritterProps saved[3] = {critter_props[0], critter_props[1], critter_props[2]};
    critter_props[0].b69[0] = 2;
    critter_props[1].b69[0] = 1;
    critter_props[2].b69[0] = 3; // its views start at 3
    for (i32 a = 0; a < 8; a++)
        critter_props[1].b51[a] = critter_props[2].b51[a] = 9;
    // Views are numbered on from critter to critter: critter 0 has two and critter 1 has one, so
    // critter 1 starts at 2 and critter 2 at 3. The third id is therefore critter 1's art, whose
    // count of 5 must be ignored because it has a single view.
    const i32 ids[] = {1585 + 3 + 6, 1400 + 2, 1585 + 2 + 6};
    // Each array starts with its item count, low byte first: {7, 1} is 263 items, of which only
    // the 7 is stored.
    static u8 art[3][4] = {{7, 1, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    ResDesc kept[3];
    const u16 limit = res_id_limit;
    res_id_limit = 2200;
    for (i32 k = 0; k < 3; k++)
    {
        kept[k] = res_desc_table[ids[k]];
        res_desc_table[ids[k]].data = art[k];
        res_desc_table[ids[k]].file_offset = 16;
        res_desc_table[ids[k]].flags = RES_FLAG_COMPOUND;
    }
    EXPECT_EQ(init_object_system(), 0);
    EXPECT_EQ(obj_body_table[5], 0);
    EXPECT_EQ(obj_highest_body, -1);
    EXPECT_EQ(obj_first_type_in_class[10][1], obj_type_counts[10][0]);
    EXPECT_EQ(obj_type_icons[4], nullptr);
    EXPECT_EQ(critter_props[2].b51[0], 7); // the low byte of the item count
    EXPECT_EQ(critter_props[2].b51[2], 4);
    EXPECT_EQ(critter_props[2].b51[1], 9); // its art is not there: unchanged
    EXPECT_EQ(critter_props[1].b51[0], 9); // one view: the file's counts hold
    // The descriptors point at this test's own arrays, so leaving them in place would give later
    // tests false art.
    for (i32 k = 0; k < 3; k++)
        res_desc_table[ids[k]] = kept[k];
    res_id_limit = limit;
    for (i32 c = 0; c < 3; c++)
        critter_props[c] = saved[c];
}
} // namespace

namespace
{
// Copies the record out and back whole, so the fields not set here keep what creation gave them.
void SetTrigger(ObjID id, u8 action, u32 first_operand)
{
    auto* record = static_cast<u8*>(obj_class_record(id));
    ASSERT_NE(record, nullptr);
    TriggerRecord r;
    std::memcpy(&r, record, sizeof r);
    r.action_type = action;
    r.operands[0] = first_operand;
    std::memcpy(record, &r, sizeof r);
}

// The atlas preload's critter art: spawning triggers give their first
// operand, critters their own triple; the player's body, other classes,
// other trigger actions and removed critters give nothing; max caps both.
TEST_F(ObjectStore, CritterArtTriplesListSpawnTriggersAndCrittersButNotThePlayer)
{
    MakePlayer(0x1000, 0x1000);
    const ObjID a = create_object(0x0E0001), b = create_object(0x0E0102), gone = create_object(0x0E0003);
    create_object(0x050001);
    remove_object(gone);
    const ObjID spawn = create_object(0x0C0000), other = create_object(0x0C0000),
                spawn2 = create_object(0x0C0000);
    SetTrigger(spawn, 23, 0x0E0203);
    // The operand is a valid critter triple, so only the action type can keep this trigger out of
    // the list.
    SetTrigger(other, 5, 0x0E0001);
    SetTrigger(spawn2, 23, 0x0E0100);
    u32 out[8] = {};
    ASSERT_EQ(level_critter_triples(out, 8), 2);
    // Triples come out in creation order, although the active list runs from the newest object to
    // the oldest.
    EXPECT_EQ(out[0], (u32)obj_triple(objs[a]));
    EXPECT_EQ(out[1], (u32)obj_triple(objs[b]));
    EXPECT_EQ(out[1], 0x0E0102u);
    EXPECT_EQ(level_critter_triples(out, 1), 1);
    ASSERT_EQ(trigger_critter_triples(out, 8), 2);
    EXPECT_EQ(out[0], 0x0E0203u);
    EXPECT_EQ(out[1], 0x0E0100u);
    EXPECT_EQ(trigger_critter_triples(out, 1), 1);
    EXPECT_EQ(trigger_critter_triples(out, 0), 0);
}
} // namespace
