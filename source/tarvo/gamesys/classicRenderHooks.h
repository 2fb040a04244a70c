// The classic game's reach into the game renderer's palette manager and
// texture atlas. The renderer installs its functions here when it exists;
// tests install doubles. An empty slot that is called is named once in the
// log (hookCall.h).
//
// Usage: HOOK_CALL(classic_render_hooks, atlas_queue_bitmap, RES_REF(475, 0), 1);
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct ClassicRenderHooks
{
    // Palette manager: identity tables, and a translucent palette entry as
    // its tint table was built (additive and multiplicative weights in 16.16,
    // the packed colour).
    void (*palette_identity_tables)();
    void (*palette_set_translucent)(i32 entry, i32 add, i32 multiply, u32 packed);
    // Texture atlas: the pending queue, one bitmap (flag 1: its mipmaps), a
    // generated key (texture slot, size 0-3), and packing what is queued.
    void (*atlas_clear_queue)();
    void (*atlas_queue_bitmap)(u32 ref, i32 flag);
    void (*atlas_queue_key)(i32 slot, i32 size);
    void (*atlas_pack)();
};

inline ClassicRenderHooks classic_render_hooks = {};

// Fills the slots with the game renderer's palette and atlas (atlasQueue.cpp);
// it runs at start-up, tests run it again after clearing the table.
void install_classic_render_hooks();
