// Loading the level's textures.
#include "source/tarvo/objects/levelTextures.h"
#include "source/libraries/res/res.h"
#include "source/present/vdAtlas.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include <cstring>

// Fills the level's texture slots with pixels in up to four square sizes, 128 down to 16, and
// registers them with the atlas. load_level_textures reads level_texture_list and
// level_textures_large, so both must be set before it runs; it copies the pixels, calls
// register_level_textures and then fills the properties. texture_bitmap afterwards hands out views
// into the same pixel buffers.
const u16 texture_resource_bases[TEXTURE_SIZES] = {1000, 707, 77, 76};
i16 level_texture_list[LEVEL_TEXTURES];
bool level_textures_large = true;
u8 large_texture_pixels[LEVEL_TEXTURES * LARGE_TEXTURE_BYTES];
u8 small_texture_pixels[LEVEL_TEXTURES * SMALL_TEXTURE_BYTES];

namespace
{
const i32 kSide[TEXTURE_SIZES] = {128, 64, 32, 16};
// Sizes 1 to 3 lie one after another in a small slot: 64 x 64 takes 4096 bytes, 32 x 32 the next
// 1024, and 16 x 16 starts at 5120. Size 0 has its own buffer, so its entry is not used.
const i32 kSmallOffset[TEXTURE_SIZES] = {0, 0, 4096, 5120};
GfxBitmap s_sizes[TEXTURE_SIZES];

u8* Place(i32 slot, i32 size)
{
    return size == 0 ? large_texture_pixels + slot * LARGE_TEXTURE_BYTES
                     : small_texture_pixels + slot * SMALL_TEXTURE_BYTES + kSmallOffset[size];
}

// The frame record of texture t in size k, or null when it is not there.
const u8* Frame(i32 t, i32 k)
{
    const u16 base = texture_resource_bases[k];
    // The two larger sizes have one resource per texture, at base + t; the two smaller share one
    // resource with a frame per texture, whose leading count bounds t.
    if (k < 2)
        return ResExists((ResId)(base + t)) ? (const u8*)ResGetRefPtr(RES_REF(base + t, 0)) : nullptr;
    if (!ResExists(base))
        return nullptr;
    const u8* block = (const u8*)ResGetPtr(base);
    u16 count;
    std::memcpy(&count, block, sizeof count);
    return t < count ? (const u8*)ResGetRefPtr(RES_REF(base, t)) : nullptr;
}

// Copies one size of texture t into the slot; false when it has another
// size than its own (a copy would run past the slot).
bool CopySize(i32 slot, i32 t, i32 k)
{
    const u8* record = Frame(t, k);
    // Nothing is written in this case, so the slot keeps the bytes it held for that size.
    if (!record)
        return true; // a missing size is left out
    ResBitmapItem h;
    std::memcpy(&h, record, sizeof h);
    if (h.bm.w != kSide[k] || h.bm.h != kSide[k] || h.bm.row != kSide[k] || !h.bm.bits)
    {
        zulPlatform::cApp->Warning(
            "Level texture %d: size %d is %dx%d, %dx%d expected; texture 0 stands in\n", t, k, h.bm.w, h.bm.h,
            kSide[k], kSide[k]);
        return false;
    }
    std::memcpy(Place(slot, k), h.bm.bits, (size_t)kSide[k] * kSide[k]);
    return true;
}

void LoadSlot(i32 slot, i32 t)
{
    // One misfit size reloads the whole slot from texture 0, so that sizes of two textures are not
    // mixed. The t != 0 test ends the recursion; a misfit in texture 0 itself is passed over.
    for (i32 k = level_textures_large ? 0 : 1; k < TEXTURE_SIZES; k++)
        if (!CopySize(slot, t, k) && t != 0)
        {
            LoadSlot(slot, 0);
            return;
        }
}
} // namespace

void register_level_textures()
{
    if (vd::cAtlas)
        vd::cAtlas->Clear();
    tarvo::Game().AtlasPreloadBitmaps();
    for (i32 slot = 0; slot < LEVEL_TEXTURES; slot++)
    {
        const u16 t = (u16)level_texture_list[slot];
        for (i32 k = 0; k < TEXTURE_SIZES; k++)
        {
            const u16 base = texture_resource_bases[k];
            // Both forms put the resource id in the upper half: texture 5 in size 1 is 712 << 16,
            // frame 0.
            tarvo::Render().AtlasSetTextureEntry(slot, k, k < 2 ? (u32)(base + t) << 16 : RES_REF(base, t));
        }
    }
    if (vd::cAtlas)
        vd::cAtlas->ComposePages(zulTag_Mission);
    tarvo::Render().AtlasUpload();
}

void load_level_textures()
{
    for (i32 slot = 0; slot < LEVEL_TEXTURES; slot++)
    {
        const i32 t = level_texture_list[slot];
        // Without its 64 x 64 resource a texture takes texture 0's pixels;
        // its atlas entries and properties still follow its own id.
        const bool present = t >= 0 && ResExists((ResId)(texture_resource_bases[1] + t));
        LoadSlot(slot, present ? t : 0);
    }
    register_level_textures();
    // The property table is loaded just for this loop and freed after it, so the entries are
    // copied by value. An id outside the table gets zeroed properties.
    load_texture_properties();
    for (i32 slot = 0; slot < LEVEL_TEXTURES; slot++)
    {
        const i32 t = level_texture_list[slot];
        level_texture_props[slot] =
            texture_props && t >= 0 && t < NUM_TEXTURE_PROPS ? texture_props[t] : TextureProps{};
    }
    free_texture_properties();
    tarvo::Render().SetTextureHook(level_textures_large);
}

// A negative slot becomes 0 and a high one wraps round, while size is clamped to the range. The
// result is one shared bitmap per size, so the next call for that size overwrites it.
GfxBitmap* texture_bitmap(i32 slot, i32 size)
{
    slot = slot < 0 ? 0 : slot % LEVEL_TEXTURES;
    size = size < 0 ? 0 : size >= TEXTURE_SIZES ? TEXTURE_SIZES - 1 : size;
    if (size == 0 && !level_textures_large)
        size = 1;
    GfxBitmap& b = s_sizes[size];
    std::memset(&b, 0, sizeof b);
    b.type = GFX_BMT_FLAT8;
    b.w = b.h = (i16)kSide[size];
    b.row = (u16)kSide[size];
    // The side's power of two: size 1 gives 6, for 64 pixels.
    b.wlog = b.hlog = (u8)(7 - size);
    b.bits = Place(slot, size);
    return &b;
}
