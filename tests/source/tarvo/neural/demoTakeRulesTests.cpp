// What the demo's levels let a player take: a double click takes an object
// onto the pointer when its type's use bits (bits 2-3 of the flag word) are
// 0, uses it where it stands when they are 1 and looks at it otherwise. Only
// the things a player carries may be taken; the fixtures of the levels
// (doors, containers, panels and switches, critters, the class-7 fixtures)
// stay where they stand.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "source/tarvo/objects/objectStore.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

namespace
{
// The flag word of each type, as the demo package's property file leaves it
// (a later line for the same type changes the fields it names).
std::map<long, long> DemoFlags()
{
    std::map<long, long> flags;
    for (const zultest::DemoTypeLine& t : zultest::DemoTypeLines(ZUL_DEMO_PROPERTIES))
    {
        const auto f = t.fields.find("flags");
        if (f != t.fields.end())
            flags[t.triple] = f->second;
    }
    return flags;
}

bool IsContainer(i32 triple)
{
    return (triple >> 16) == 13 || triple == 0x070102 || triple == 0x080007 ||
           (triple >= 0x080200 && triple <= 0x080207);
}
} // namespace

TEST(DemoTakeRules, OnlyWhatAPlayerCarriesCanBeTaken)
{
    const std::map<long, long> flags = DemoFlags();
    auto use_bits = [&](i32 triple)
    {
        const auto f = flags.find(triple);
        return f == flags.end() ? 0 : (int)((f->second >> 2) & 3);
    };
    int fixtures = 0;
    for (const char* level : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(level), &why)) << level << ": " << why;
        for (const i16 id : built_level_objects())
        {
            if (id <= 0 || !objs[id].active)
                continue;
            const i32 triple = obj_triple(objs[id]);
            const int cls = triple >> 16;
            // Triggers and other markers are never drawn, so never picked.
            if (cls == 12)
                continue;
            std::ostringstream what;
            what << level << ": object " << id << ", type 0x" << std::hex << triple;
            const int u = use_bits(triple);
            if (cls == 10 || IsContainer(triple))
            {
                // Opened where they stand (the lift finds its door by these
                // bits too).
                EXPECT_EQ(u, 1) << what.str();
                ++fixtures;
            }
            else if (cls == 7 || cls == 9 || cls == 14)
            {
                EXPECT_NE(u, 0) << what.str() << " can be taken";
                ++fixtures;
            }
        }
    }
    // Both door leaves, the locked door, the crates, the panels, the critters.
    EXPECT_GE(fixtures, 15);
}

// The things a player carries are still taken with a double click.
TEST(DemoTakeRules, ItemsAreTaken)
{
    const std::map<long, long> flags = DemoFlags();
    for (const i32 triple : {0x050103, 0x060400, 0x080400, 0x080000, 0x030000})
    {
        const auto f = flags.find(triple);
        EXPECT_EQ(f == flags.end() ? 0 : (f->second >> 2) & 3, 0) << std::hex << triple;
    }
}
