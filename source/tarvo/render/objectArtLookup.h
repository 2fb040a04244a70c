// The art of objects drawn in the 3D view: frame records by resource
// reference, the resources of art animated through its own resource (doors,
// some fixtures), plain screen pictures and the sizes and two textures of
// textured boxes. Each answers a bitmap (or null) and, for the game
// renderer, the atlas entry of the same picture.
//
// Usage (inside the object drawing of a view pass):
//   fix x, y, z; BoxTextures t;
//   if (textured_box_params(id, &x, &y, &z, &t)) ... t.a.bitmap, t.a.entry
#pragma once
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "source/tarvo/objects/objects.h"

struct vdAtlasEntry;

// A picture for the object drawers: its bitmap, its resource reference (0
// for level textures) and its atlas entry (null without a game renderer).
struct ObjectPicture
{
    GfxBitmap bitmap;
    bool present = false;
    ResRef ref = 0;
    const vdAtlasEntry* entry = nullptr;
    i32 anchor = 0; // the frame's anchor values (x low, y high 16 bits)
};

// The frame record of a reference; null for 0, for an absent resource and
// for an item past the resource's item count.
const u8* get_res_frame(ResRef ref, i32* anchor);
bool res_frame_picture(ResRef ref, ObjectPicture* out);
// Resource presence for the art lookups: loaded or stored in an open file.
bool art_resource_exists(ResId id);
// Doors and the animated fixture types: their own resource, the current
// frame as item; 0 for anything else.
ResRef animated_art_ref(ObjID id);
u8 object_art_param(ObjID id);
// A level texture slot (texture byte with bit 7 set) as a picture.
bool level_texture_picture(i32 byte, ObjectPicture* out);
// A plain screen picture (screen word kind 0): resource 321 + n, item 0.
bool screen_picture(i32 n, ObjectPicture* out);
// The picture of a screen word (bits 0-6 n, 7-8 kind, 11 the font of its
// text) of object `id`: kind 0 a plain picture; kind 1 a camera view
// (n >= 120: camera n - 120 is requested for the frame and shown when it
// has a monitor slot, else the frame's noise picture), the noise picture
// (112..119) or resource 2180 + n; kind 2 one text line (n 127: a random
// digit), kind 3 the lines from n on. The word's drawing flags (bits 9-10)
// go to `flags`. False when there is nothing to show.
bool screen_art(ObjID id, u16 word, ObjectPicture* out, u8* flags);
// The digit shown by the random-digit screens at a classic tick count.
i32 random_screen_digit(u32 ticks);

// Text drawn into a bitmap of the frame's bitmap cache, once per frame and
// object (the object's id is the cache key). Size 0 is 128 x 32 and
// transparent, size 1 64 x 64. The font word's bits 0-3 choose the font
// (1: 609, 2: 602, 3: 605, else 606), its high 16 bits the colour (54 when
// 0). Multi-line text continues with the items after `first_line` of the
// size's text resource while they fit. Null when the cache refuses the
// bitmap; the atlas entry goes to `entry`.
#define TEXT_BITMAP_WIDE 0
#define TEXT_BITMAP_SQUARE 1
GfxBitmap* render_text_bitmap(const vdAtlasEntry** entry, ObjID id, u32 font_word, i32 size, const char* text,
                              bool multi_line, i32 first_line);
// The same with item `line` of the size's text resource (0x868 for size 0,
// 0x877 for size 1) as the text.
GfxBitmap* render_text_line_bitmap(const vdAtlasEntry** entry, ObjID id, u32 font_word, i32 line, i32 size,
                                   bool multi_line);

// Critters' art: animations 0 and 1 have one resource per view, after the
// views of the critters before them; animations 2..7 one per critter. The
// view base of critter c (its index in class 14) and the frame reference of
// an animation frame seen from a view (frames past the animation's count
// wrap for animations 0 and 1).
i32 critter_view_base(i32 critter);
ResRef critter_frame_ref(i32 triple, i32 animation, i32 frame, i32 view);

struct BoxTextures
{
    ObjectPicture a, b;
};
// Class 7, 8 and 13 boxes: half sizes (16.16) and the two textures; false
// for other classes and inactive objects.
bool textured_box_params(ObjID id, fix* x, fix* y, fix* z, BoxTextures* textures);
// The box fields of one object before the textures are resolved, with the
// type's defaults for zero fields: x, y, z sizes, texture bytes A and B.
void textured_box_fields(ObjID id, u8 out[5]);
