// The level's 54 textures in their four sizes (128, 64, 32 and 16 pixels
// square): copied out of their resources into two packed buffers so the
// face drawers index them by slot, registered with the renderer's texture
// atlas, and given their texture properties.
//
// Usage:
//   load_level_textures();                       // on each level load
//   GfxBitmap* b = texture_bitmap(slot, 1);      // the 64 x 64 copy
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/tarvo/objects/objPropsFile.h"

#define LEVEL_TEXTURES 54
#define TEXTURE_SIZES 4
#define LARGE_TEXTURE_BYTES 16384
#define SMALL_TEXTURE_BYTES 5376

// Resource-id bases per size: sizes 0 and 1 are resources base + id (item
// 0), sizes 2 and 3 items id of the resource base.
extern const u16 texture_resource_bases[TEXTURE_SIZES];
// The texture id of each slot (from the level archive).
extern i16 level_texture_list[LEVEL_TEXTURES];
// Whether the 128 x 128 set is kept (the start-up memory probe decides).
extern bool level_textures_large;
extern u8 large_texture_pixels[LEVEL_TEXTURES * LARGE_TEXTURE_BYTES];
extern u8 small_texture_pixels[LEVEL_TEXTURES * SMALL_TEXTURE_BYTES];

void load_level_textures();
// The atlas entries of the level's textures (the atlas calls are the
// renderer's, through the world calls).
void register_level_textures();
// The level's bitmap record of one size pointed at a slot; size 0 without
// the large set gives size 1.
GfxBitmap* texture_bitmap(i32 slot, i32 size);
