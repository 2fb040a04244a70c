/*
 * Loads five HUD frame bitmaps into a shared array and releases them again, with a flag that makes
 * freeing before any load harmless.
 */
#include "source/tarvo/neural/hud/hudFrames.h"

#include "source/tarvo/utils/korres.h"

GfxBitmap hud_frame_bitmaps[HUD_FRAMES];

namespace
{
const u32 kFrameRefs[HUD_FRAMES] = {0x5520000, 0x5530000, 0x5530002, 0x552000B, 0x552000A};
bool s_loaded = false;
} // namespace

void hud_free_frames()
{
    if (!s_loaded)
        return;
    for (GfxBitmap& b : hud_frame_bitmaps)
    {
        free_res_bitmap_pixels(&b);
        b = GfxBitmap{};
    }
    s_loaded = false;
}

void hud_load_frames()
{
    hud_free_frames();
    // A bitmap that fails to load is left blank, and the rest still load.
    for (i32 i = 0; i < HUD_FRAMES; i++)
        if (load_res_bitmap(nullptr, &hud_frame_bitmaps[i], kFrameRefs[i], true, 0) != KORRES_OK)
            hud_frame_bitmaps[i] = GfxBitmap{};
    s_loaded = true;
}

bool hud_frames_loaded()
{
    return s_loaded;
}
