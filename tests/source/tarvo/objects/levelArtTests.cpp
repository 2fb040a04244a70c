/*
 * Checks how a level's screen objects are turned into a bit map of the art they animate through,
 * and how that map is then compared with the resource table. One test marks from objects and reads
 * the bits; the other sets bits by hand and alters four resource descriptors, which it restores at
 * the end.
 */
#include "objectTestSupport.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objectUse.h"

namespace
{
class LevelArt : public WorldTest
{
protected:
    ObjID Screen(i32 triple, u32 anim, u16 count)
    {
        const ObjID id = create_object(triple);
        Class7Record* r = (Class7Record*)obj_class_record(id);
        r->d12 = anim;
        r->w6 = count;
        return id;
    }
    // Bit n sits in byte n / 8, lowest bit first: 42 is bit 2 of byte 5.
    static bool Marked(const u8* m, i32 n) { return (m[n >> 3] >> (n & 7)) & 1; }
};

TEST_F(LevelArt, AnimatedScreensMarkTheirArtRanges)
{
    obj_common_props[triple_type_index(0x070300)].render_kind = 1; // drawn as a screen
    Screen(0x070300, 0x100 | 10, 3);                               // 10..12
    Screen(0x070300, 0x180 | 20, 3);                               // bit 7: not animated
    Screen(0x070300, 20, 3);                                       // bit 8 clear
    Screen(0x070206, 0x100 | 40, 2);                               // by triple: 40, 41
    Screen(0x070300, 0x100 | 126 | (60 << 16), 4);                 // passes 128: the second range 60..63
    Screen(0x070301, 0x100 | 90, 2);                               // not a screen
    u8 m[LEVEL_ART_MARK_BYTES];
    mark_level_art(m);
    i32 count = 0;
    for (i32 n = 0; n < 128; ++n)
        count += Marked(m, n);
    // Three from the first screen, two from the one known by its triple and four from the second
    // range; the other three screens add nothing.
    EXPECT_EQ(count, 3 + 2 + 4);
    for (i32 n : {10, 11, 12, 40, 41, 60, 63})
        EXPECT_TRUE(Marked(m, n)) << n;
    for (i32 n : {9, 13, 20, 90, 126, 127})
        EXPECT_FALSE(Marked(m, n)) << n;
}

TEST_F(LevelArt, AMarkedRegisteredResourceMustBeLoaded)
{
    const u16 limit = res_id_limit;
    ResDesc saved[4];
    for (i32 i = 0; i < 4; ++i)
        saved[i] = res_desc_table[LEVEL_ART_FIRST_RES + i];
    static u8 pixels[4];
    // The limit is only ever raised, so that the three registered entries fall within it.
    res_id_limit = (u16)std::max<i32>(limit, LEVEL_ART_FIRST_RES + 3);
    for (i32 i = 0; i < 3; ++i)
    {
        res_desc_table[LEVEL_ART_FIRST_RES + i].file_offset = 16;
        res_desc_table[LEVEL_ART_FIRST_RES + i].data = i == 1 ? nullptr : pixels;
    }
    res_desc_table[LEVEL_ART_FIRST_RES + 3].file_offset = 0; // the registered run ends here
    res_desc_table[LEVEL_ART_FIRST_RES + 3].data = nullptr;
    u8 m[LEVEL_ART_MARK_BYTES] = {};
    EXPECT_EQ(find_unloaded_level_art(m), -1);
    m[0] = 0x01 | 0x08; // resource 321 and the unregistered 324
    EXPECT_EQ(find_unloaded_level_art(m), -1);
    // Bit 1 is resource 322, which has a file offset but no data, so it is the one reported.
    m[0] |= 0x02;
    EXPECT_EQ(find_unloaded_level_art(m), LEVEL_ART_FIRST_RES + 1);
    for (i32 i = 0; i < 4; ++i)
        res_desc_table[LEVEL_ART_FIRST_RES + i] = saved[i];
    res_id_limit = limit;
}
} // namespace
