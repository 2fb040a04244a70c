// The world objects' calls into the parts of the classic game above them:
// triggers and critter behaviour, the player interface panels, physics
// bodies, voxel keys, the renderer's texture atlas, the level's security
// count and the data files: one table for each part, which fills it from its
// bind; an empty slot is skipped (tests leave the slots they do not watch
// empty). Every slot is called on the game thread only.
//
// Usage:
//   object_critter_hooks.fill_container_contents = &fill_random_container;
//   if (object_critter_hooks.fill_container_contents) object_critter_hooks.fill_container_contents(id);
#pragma once
#include "source/tarvo/objects/objects.h"

// The critters' side.
struct ObjectCritterHooks
{
    // Generates a random-content container's contents on first access.
    void (*fill_container_contents)(ObjID container);
    void (*free_path_slot)(u8 slot);
};
extern ObjectCritterHooks object_critter_hooks;

// The game systems' side: triggers, the status display, statistics, the
// game-thread queue and the critical-error reporter.
struct ObjectGameHooks
{
    // Triggers of the simulation.
    bool (*population_triggers_enabled)();
    void (*population_trigger_check)();
    void (*activate_trap)(ObjID id);
    void (*run_watch_triggers)(ObjID id);
    // Energy use counted for the statistics.
    void (*count_energy_used)(i32 amount);
    // Queues the fixed bitmaps and the level's art for the texture atlas
    // again (after the atlas is cleared).
    void (*atlas_preload_bitmaps)();
    // Runs the level's security traps (0x0C000C) whose conditions hold.
    void (*run_security_traps)();
    // Posts a call to the game thread; without the slot it runs at once.
    void (*post_to_game_thread)(void (*call)());
    // The shell learns that the object art is loaded.
    void (*object_art_loaded)();
    // Evaluates a trigger's condition word (true without the slot).
    bool (*evaluate_condition)(u32 condition);
    // The classic critical-error reporter (fatal). Without it the error
    // goes to the platform's fatal error box.
    void (*critical_error)(i32 code, const char* message);
};
extern ObjectGameHooks object_game_hooks;

// The player interface's side.
struct ObjectInterfaceHooks
{
    // A HUD flag shown for a time (game-time units).
    void (*hud_show_flag)(u32 flag, u32 duration);
    // The panel that shows an object learns that the object is gone.
    void (*update_target_mfd)(ObjID id, bool gone);
    // The player's target was removed: the next one is picked (none left:
    // no target). Without the slot the target is only cleared.
    void (*select_next_target)();
    // A grenade or explosive object sets off its blast (an effect reached
    // its set-off frame, or a queued explosive is flushed).
    void (*grenade_explode_object)(ObjID id);
    // A grenade taken from the destroyed-object queue goes off (once).
    void (*grenade_detonate)(ObjID id);
    // Opens the wire or block puzzle of a puzzle panel whose condition held
    // (held: the item at the cursor, 0 none); handled.
    bool (*use_puzzle_panel)(ObjID panel, ObjID held);
};
extern ObjectInterfaceHooks object_interface_hooks;

// The MFDs' side: an MFD slot given a function.
struct ObjectMfdHooks
{
    void (*mfd_set_slot_function)(i32 function, i32 slot, i32 status);
};
extern ObjectMfdHooks object_mfd_hooks;

// The game shell's side: achievements and the data files.
struct ObjectShellHooks
{
    // Tells the achievements that a level's security value changed.
    void (*check_security_zero)(i32 value);
    // Tells the achievements that a retinal scanner accepted the player.
    void (*retina_scan_accepted)();
    // Reads a whole data file found through the resource table by its item
    // name ("objprop", "shadetable"...). Returns its size (which may be
    // above capacity: only capacity bytes are stored), or -1 when the file
    // cannot be opened.
    i32 (*read_data_file)(const char* item, u8* buffer, i32 capacity);
};
extern ObjectShellHooks object_shell_hooks;

// The renderer's side.
struct ObjectRenderHooks
{
    // The renderer's texture atlas: one entry per level texture and size,
    // and the composed pages uploaded (at once on the thread that may
    // create render resources, else as a queued render command with the
    // command list flushed) and the composed pixels freed.
    void (*atlas_set_texture_entry)(i32 slot, i32 size, u32 ref);
    void (*atlas_upload)();
    // The view's texture hook for the large or the small set.
    void (*set_texture_hook)(bool large);
};
extern ObjectRenderHooks object_render_hooks;

// The physics driver's side: the object collision handler: a body's object
// a touched the solid object b during a terrain query (the player's body
// touching an object reaches the touch path through it); and the body of an
// object built from its type's parameters (the handle or -1; without the
// slot, placement builds plain spheres, walkers and flyers from the common
// properties).
struct ObjectDriverHooks
{
    i32 (*object_collision)(ObjID a, ObjID b);
    i32 (*create_object_body)(ObjID id, const struct PhysState* state);
};
extern ObjectDriverHooks object_driver_hooks;
