// The demo's doors in their doorways.
#include <gtest/gtest.h>

#include <string>

#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/objects.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

// A player often opens a door from afar (a keypad or a wire panel beside
// the doorway, its MFD still open), then has to close the panel, turn and
// walk through. A door closes its close delay x 140 game-time units (280 a
// second) after it opens, and its partner door goes with it.
TEST(DemoDoors, ADoorThatClosesByItselfStaysOpenLongEnoughToWalkThrough)
{
    int closing = 0;
    for (const char* path : {ZUL_DEMO_LEVEL1, ZUL_DEMO_LEVEL2})
    {
        std::string why;
        ASSERT_TRUE(build_level(zultest::SourceTreeText(path), &why)) << path << ": " << why;
        for (const i16 id : built_level_objects())
        {
            if (objs[id].obj_class != 10)
                continue;
            const u8 delay = ((const Class10Record*)obj_class_record(id))->b8[3];
            if (delay == 0 || delay == 255)
                continue;
            ++closing;
            EXPECT_GE(delay * 140, 20 * 280)
                << path << ": door " << id << " closes " << delay * 140 / 280.0 << " seconds after it opens";
        }
    }
    EXPECT_GE(closing, 1);
}
