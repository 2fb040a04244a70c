#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/present/vdVoxManager.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/source/libraries/res/resTestSupport.h"
#include "tools/propwriter/propWriter.h"
#include <vector>
#include "tests/support/tarvoTables.h"

namespace
{

class ObjectArt : public ResFiles
{
protected:
    void SetUp() override
    {
        ResFiles::SetUp();
        UninstallObjectSeams();
        std::memset(obj_common_props, 0, sizeof obj_common_props);
        // A key left from the last load, which a new load drops.
        voxels.AddKey(99);
        savedVoxels = vd::cVoxManager;
        vd::cVoxManager = &voxels;
    }
    void TearDown() override
    {
        UninstallObjectSeams();
        vd::cVoxManager = savedVoxels;
        ResFiles::TearDown();
    }
    vdVoxManagerLocal voxels;
    vdVoxManagerLocal* savedVoxels = nullptr;
    // keep: how many items of the resource are written (all when negative).
    void Load(bool blankIcons, int keep = -1)
    {
        u16 art[NUM_OBJ_TYPES];
        for (i32 t = 0; t < NUM_OBJ_TYPES; t++)
            art[t] = obj_common_props[t].art;
        std::vector<std::string> items = write_object_art_items(art, blankIcons, true);
        if (keep >= 0)
            items.resize((size_t)keep);
        resw::Writer w;
        w.AddCompound(OBJ_ART_RESOURCE, 2, items);
        dir.Write("base/objart.res", w.Bytes());
        ASSERT_GE(ResOpenResFile("objart.res", RES_OPEN_READ, true, false), 0);
        ASSERT_EQ(load_object_art(), 0);
    }
};

TEST_F(ObjectArt, FramesAreNumberedAndVoxelExtrasBecomeKeys)
{
    obj_common_props[1].art = 0x2000; // two extra frames
    obj_common_props[1].render_kind = RENDER_KIND_VOXEL;
    obj_common_props[2].art = 0x1400; // one extra, animated flag kept
    Load(false);
    EXPECT_EQ(obj_art_base(0), 0);
    EXPECT_EQ(obj_art_base(1), 1);
    EXPECT_EQ(obj_art_base(2), 4);
    EXPECT_EQ(obj_common_props[2].art & 0x7400, 0x1400);
    EXPECT_EQ(obj_art_base(3), 6);
    EXPECT_EQ(obj_art_frame_count, NUM_OBJ_TYPES + 3);
    // The voxel type's second and third frames, not its first.
    EXPECT_EQ(voxels.KeyCount(), 2);
    // Colours from 208 up move up 48, wrapping; lower ones and the first
    // frame stay.
    EXPECT_EQ(art_frame_header(obj_art_frames[2].frame).bm.bits[0], 205);
    EXPECT_EQ(art_frame_header(obj_art_frames[3].frame).bm.bits[0], (u8)(210 + 48));
    EXPECT_EQ(art_frame_header(obj_art_frames[3].frame).bm.bits[1], 17);
    EXPECT_EQ(art_frame_header(obj_art_frames[1].frame).bm.bits[0], 200);
    EXPECT_EQ(obj_art_frames[5].anchor, 2 << 8 | 1);
    EXPECT_EQ(obj_art_frames[1].ref, RES_REF(OBJ_ART_RESOURCE, 5));
    // Icons that are drawn stay icons.
    EXPECT_EQ(art_frame_header(obj_type_icons[1]).bm.w, 4);
}

TEST_F(ObjectArt, ABlankIconIsReplacedByTheFirstFrame)
{
    Load(true);
    EXPECT_EQ(obj_type_icons[7], obj_art_frames[obj_art_base(7)].frame);
    EXPECT_EQ(art_frame_header(obj_type_icons[7]).bm.w, 8);
}

TEST_F(ObjectArt, AResourceShortOfItemsLeavesTheRestWithoutArt)
{
    // Items 0-5: a spare, then types 0 and 1 (icon, frame, an item no one reads).
    Load(false, 6);
    EXPECT_EQ(obj_art_frame_count, NUM_OBJ_TYPES);
    EXPECT_NE(obj_art_frames[1].frame, nullptr);
    EXPECT_EQ(obj_art_frames[2].frame, nullptr);
    EXPECT_EQ(obj_type_icons[2], nullptr);
    EXPECT_EQ(app.warningList.size(), 1u);
    EXPECT_TRUE(Warned("resource 0546 has no item 7")) << app.warnings;
}
} // namespace
