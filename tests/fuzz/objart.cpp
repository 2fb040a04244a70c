// The object art (resource 1350): for every object type an icon, its world
// frames and a spare item, numbered into the global frame table; voxel
// types' extra frames are recoloured in place. The art words come from the
// object properties, which are data too: the input's first byte picks how
// many frames each type claims and which types are voxels, the rest is the
// resource file. Every frame record and icon read stays inside its item.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "source/tarvo/objects/objectArt.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tests/fuzz/support/resFuzz.h"
#include "tools/propwriter/propWriter.h"
#include "tools/reswriter/resWriter.h"
#include "tests/support/tarvoTables.h"

namespace
{
void SetArt(u8 pick)
{
    std::memset(obj_common_props, 0, sizeof obj_common_props);
    for (i32 t = 0; t < NUM_OBJ_TYPES; t++)
    {
        const u32 h = (u32)t * 2654435761u ^ pick;
        obj_common_props[t].art = (u16)(((h >> 7) % (pick % 8 + 1) & 7) << 12);
        if ((h >> 3) % 4 == 0 && pick & 0x80)
            obj_common_props[t].render_kind = RENDER_KIND_VOXEL;
    }
}

void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    SetArt(data[0]);
    UninstallObjectSeams();
    zulfuzz::ScopedResFile file(data + 1, size - 1, "objart.res");
    if (file.Slot() < 0 || !ResExists(OBJ_ART_RESOURCE))
        return;
    try
    {
        load_object_art();
        u32 sum = 0;
        for (i32 g = 0; g < obj_art_frame_count; g++)
            sum += (u32)art_frame_header(obj_art_frames[g].frame).bm.w;
        for (u8* icon : obj_type_icons)
            sum += (u32)art_frame_header(icon).bm.h;
        (void)sum;
    }
    catch (const zultest::FatalError&)
    {
        // An art resource lacking items is a fatal error naming it.
    }
    std::memset(obj_type_icons, 0, sizeof obj_type_icons);
    std::memset(obj_art_frames, 0, sizeof obj_art_frames);
    UninstallObjectSeams();
}

void Seeds(zulfuzz::Seeds& out)
{
    for (u8 pick : {0x00, 0x83, 0x01})
    {
        SetArt(pick);
        u16 art[NUM_OBJ_TYPES];
        for (i32 t = 0; t < NUM_OBJ_TYPES; t++)
            art[t] = obj_common_props[t].art;
        resw::Writer w;
        w.AddCompound(OBJ_ART_RESOURCE, RES_TYPE_BITMAP, write_object_art_items(art, pick == 0x01));
        out.push_back(std::string(1, (char)pick) + w.Bytes());
    }
    std::memset(obj_common_props, 0, sizeof obj_common_props);
}
} // namespace

ZUL_FUZZ_TARGET(objart, Run, Seeds)
