// The classic game's reach (game systems, physics driver, critters, player
// interface) into the 3D view above the world objects. It sits with the
// world objects so every caller sees it; the renderer fills the table from
// its bind; tests install doubles the same way.
// Every slot is called on the game thread only.
//
// Usage:
//   world_render_hooks.camera_follows = &CameraFollows;
//   bool follows = HOOK_CALL_R(world_render_hooks, camera_follows, false, id);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

struct PlayerRecord;
struct LevelMap;

// The 3D view's side, which the renderer fills.
struct WorldRenderHooks
{
    // The detached camera: back to its default object.
    void (*camera_reset)();

    // The art the current level needs, for the atlas preload: its list of
    // art references.
    i32 (*level_art_refs)(u32* out, i32 max);

    // The first art resource of a critter type (critter_type_index).
    i32 (*critter_art_base)(i32 type_index);

    // The level textures of the current level (level parts bit 0).
    void (*load_level_textures)();

    // A used object holds the view (a remote view is attached).
    bool (*object_view_active)();

    // Whether the current view camera follows the object (a moved object
    // then asks for the view to be drawn again).
    bool (*camera_follows)(ObjID id);

    void (*init_render_octant_tables)();
    void (*init_star_field)();
    void (*init_renderer_views)();

    // Moves an object (or the detached camera) by one movement control
    // (0..5) without the physics.
    void (*move_object_direct)(ObjID id, i32 control, i32 value);

    // The direction (16.16, any length) of the ray from the eye through a
    // point of the view in classic screen units; false outside the view.
    bool (*screen_point_to_ray)(i32 x, i32 y, fix out[3]);

    // The main view goes onto a remote-view object (a monitor's camera):
    // the view pitch is kept and levelled until the view ends.
    void (*begin_object_view)(ObjID id);

    // Ends a remote view: the main view follows the player again with the
    // eye pitch it had before.
    void (*end_object_view)();

    // The object drawn at a point of the view in classic screen units:
    // layer 0 the nearest, 1 the one behind it (0 none).
    ObjID (*pick_at_view_point)(i32 x, i32 y, i32 layer);

    // The 3D view's brightness offset (its light record), which drugs move.
    i16* (*view_brightness_offset)();
};
inline WorldRenderHooks world_render_hooks = {};
