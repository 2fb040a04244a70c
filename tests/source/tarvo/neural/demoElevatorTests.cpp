// The demo mission's elevator: the panels of levels 1 and 2 name each other
// as the destination of a ride, each standing in its level's car.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/objectStore.h"
#include "tests/source/tarvo/objects/objectTestSupport.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

namespace
{
using zultest::SourceTreeText;

struct Panel
{
    ObjID id;
    u32 destinations; // byte 12: low word for a ride up, high word down
    u16 reachable, enabled;
    bool on_car;
};

// Values are copied out of the record because both levels are built into the same global objs. The
// checks are EXPECT, since a fatal ASSERT cannot be used in a function that returns a value.
Panel Build(const char* path, size_t index)
{
    std::string why;
    const std::string level = SourceTreeText(path);
    EXPECT_FALSE(level.empty()) << path;
    EXPECT_TRUE(build_level(level, &why)) << why;
    Panel p = {};
    // With too few objects the id stays 0, which the test's ASSERT_NE rejects.
    if (built_level_objects().size() <= index)
        return p;
    // The index is a position in the built list, not an ObjID, so reordering a level's objects can
    // pick another one; the triple check below catches a different type.
    p.id = (ObjID)built_level_objects()[index];
    EXPECT_EQ(obj_triple(objs[p.id]), 0x090304) << path;
    const u8* r = (const u8*)obj_class_record(p.id);
    std::memcpy(&p.destinations, r + 12, 4);
    std::memcpy(&p.reachable, r + 24, 2);
    std::memcpy(&p.enabled, r + 26, 2);
    const MapTile* t = level_tile(objs[p.id].loc.x >> 8, objs[p.id].loc.y >> 8);
    // All three top bits must be set: 0xE5 passes, 0xC5 does not.
    p.on_car = t && (t->bytes[1] & 0xE0) == 0xE0;
    return p;
}
} // namespace

TEST(DemoElevator, PanelsOfLevelsOneAndTwoNameEachOther)
{
    const Panel one = Build(ZUL_DEMO_LEVEL1, 32), two = Build(ZUL_DEMO_LEVEL2, 3);
    ASSERT_NE(one.id, 0);
    ASSERT_NE(two.id, 0);
    // For example, destinations 0x00210005 splits into 5 for up and 0x21 for down.
    EXPECT_EQ(one.destinations & 0xFFFF, two.id) << "level 1's ride up arrives at level 2's panel";
    EXPECT_EQ(two.destinations >> 16, one.id) << "level 2's ride down arrives at level 1's panel";
    for (const Panel& p : {one, two})
    {
        EXPECT_EQ(p.reachable, 0x0006);
        EXPECT_EQ(p.enabled, 0x0006);
        EXPECT_TRUE(p.on_car) << "the panel stands in its car";
    }
}
