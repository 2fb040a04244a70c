// A critter's attack art is in memory before its attack shows it.
#include <gtest/gtest.h>

#include "source/tarvo/critters/critterAi.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "tests/source/libraries/res/resTestSupport.h"

namespace
{
// The first resource of each of the six attack animations.
const ResId kAttackArt[6] = {1400, 1437, 1511, 1474, 1548, 2113};

bool Loaded(ResId id)
{
    return res_desc_table[id].data != nullptr;
}

// The attack art of critter types 2 and 3 in a file opened without loading.
void WriteArt(const zultest::TempDir& dir)
{
    resw::Writer w;
    for (const ResId base : kAttackArt)
        for (i32 critter = 2; critter <= 3; ++critter)
            w.Add((ResId)(base + critter), RES_TYPE_RAW, "frames");
    ASSERT_TRUE(w.WriteFile(dir.File("base/art.res")));
}
} // namespace

using CritterArt = ResFiles;

TEST_F(CritterArt, TheAttackArtIsLoadedOnceTheFirstIsMissing)
{
    WriteArt(dir);
    ASSERT_GE(ResOpenResFile("art.res", RES_OPEN_READ, false, false), 0);
    ASSERT_FALSE(Loaded(1400 + 2));
    critter_make_attack_art_resident(2);
    for (const ResId base : kAttackArt)
    {
        EXPECT_TRUE(Loaded((ResId)(base + 2))) << base;
        EXPECT_FALSE(Loaded((ResId)(base + 3))) << "another type's art " << base;
    }
    // With the first in memory, the others are taken as they are.
    ResLoadResource(1400 + 3, nullptr);
    critter_make_attack_art_resident(3);
    EXPECT_FALSE(Loaded(1437 + 3));
    // Types without art, or none at all, change nothing.
    critter_make_attack_art_resident(9);
    critter_make_attack_art_resident(-1);
}
