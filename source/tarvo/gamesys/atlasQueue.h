// The classic art's way into the game renderer's texture atlas: a bitmap
// queued for the next pack, with its doubled (mip 1) copy when asked.
//
// Usage: atlas_queue_bitmap(RES_REF(475, 0), 1); vd::cAtlas->Pack();
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Queues one bitmap (flag 1: its mipmaps too). The atlas's first pack after
// a clear holds the fixed art (sort group 1, placed first); later packs
// continue on the last page in group 0. A bitmap queued with its mipmaps
// also gets a mip 1 entry when larger than 1 x 1.
void atlas_queue_bitmap(u32 ref, i32 flag);
