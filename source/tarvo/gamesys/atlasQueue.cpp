/*
 * Queues a bitmap at mip 0 and, when asked, at mip 1, both entries in the same sort group.
 */
#include "source/tarvo/gamesys/atlasQueue.h"

#include <cstring>

#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/present/vdAtlas.h"

void atlas_queue_bitmap(u32 ref, i32 flag)
{
    const int group = vd::cAtlas->PageCount() == 0 ? 1 : 0;
    vd::cAtlas->QueueResourceBitmap(0, ref, group);
    if (!flag)
        return;
    const ResId id = (ResId)(ref >> 16);
    const bool compound = (res_desc_table[id].flags & RES_FLAG_COMPOUND) != 0;
    GfxBitmap bm;
    // The header is copied out just to read the size before the second entry is queued.
    std::memcpy(&bm, compound ? ResGetRefPtr(ref) : ResGetPtr(id), sizeof(bm));
    if (bm.w > 1 || bm.h > 1)
        vd::cAtlas->QueueResourceBitmap(1, ref, group);
}
