// Fills the classic game's render slots: the palette tables' start-up with
// the game renderer's palette, the atlas slots with its atlas. The atlas's
// first pack after a clear holds the fixed art (sort group 1, placed first);
// later packs continue on the last page in group 0. A bitmap queued with
// its mipmaps also gets a doubled (mip 1) entry when larger than 1 x 1.
#include <cstring>

#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/gamesys/classicRenderHooks.h"

namespace
{
void QueueBitmap(u32 ref, i32 flag)
{
    const int group = vd::cAtlas->PageCount() == 0 ? 1 : 0;
    vd::cAtlas->QueueResourceBitmap(0, ref, group);
    if (!flag)
        return;
    const ResId id = (ResId)(ref >> 16);
    const bool compound = (res_desc_table[id].flags & RES_FLAG_COMPOUND) != 0;
    GfxBitmap bm;
    std::memcpy(&bm, compound ? ResGetRefPtr(ref) : ResGetPtr(id), sizeof(bm));
    if (bm.w > 1 || bm.h > 1)
        vd::cAtlas->QueueResourceBitmap(1, ref, group);
}
} // namespace

void install_classic_render_hooks()
{
    // The classic palette tables' start-up: every tint slot back to its solid
    // colour, then the translucent entries' tints.
    classic_render_hooks.palette_identity_tables = [] { vd::cPalette->ResetRemap(); };
    classic_render_hooks.palette_set_translucent = [](i32 entry, i32 add, i32 multiply, u32 packed)
    { vd::cPalette->SetTintEntry(entry, add, multiply, packed); };
    classic_render_hooks.atlas_clear_queue = [] { vd::cAtlas->ClearPending(); };
    classic_render_hooks.atlas_queue_bitmap = &QueueBitmap;
    classic_render_hooks.atlas_queue_key = [](i32 slot, i32 size) { vd::cAtlas->QueueBitmapKey(slot, size); };
    classic_render_hooks.atlas_pack = [] { vd::cAtlas->Pack(); };
}
