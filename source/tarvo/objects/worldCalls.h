// The object store's reach into the parts of the classic game that sit
// around it: animations, doors and containers, placement, the player
// interface panels, triggers and the level's security count. Those parts
// install their functions here when they start; an empty slot is skipped
// (tests leave the slots they do not watch empty). Every slot is called on
// the game thread only.
//
// Usage:
//   world_calls.remove_object_animation = &anim_remove_object;
//   if (world_calls.remove_object_animation) world_calls.remove_object_animation(id);
#pragma once
#include "source/tarvo/objects/objects.h"

struct WorldCalls
{
    // Object animations: a new entry for an object animated from creation
    // (loop when the type asks for it); the object's entry goes when it is
    // removed; classes 7 and 8 restart from their state instead.
    void (*add_object_animation)(ObjID id, bool loop);
    void (*remove_object_animation)(ObjID id);
    void (*restart_object_animation)(ObjID id);
    // Containers: the objects a container holds (up to four, in slot order;
    // returns how many). Without the slot the store reads the content words
    // as they stand.
    i32 (*collect_container_contents)(ObjID container, ObjID out[4]);
    // Generates a random-content container's contents on first access.
    void (*fill_container_contents)(ObjID container);
    // Triggers and critter behaviour of the simulation.
    bool (*population_triggers_enabled)();
    void (*population_trigger_check)();
    void (*activate_trap)(ObjID id);
    void (*run_watch_triggers)(ObjID id);
    void (*free_path_slot)(u8 slot);
    // The player interface: a HUD flag shown for a time (game-time units),
    // an MFD slot given a function, the status display marked for redraw,
    // energy use counted for the statistics.
    void (*hud_show_flag)(u32 flag, u32 duration);
    void (*mfd_set_slot_function)(i32 function, i32 slot, i32 status);
    void (*redraw_status)();
    void (*count_energy_used)(i32 amount);
    // Runs the level's security traps (0x0C000C) whose conditions hold.
    void (*run_security_traps)();
    // Tells the achievements that a level's security value changed.
    void (*check_security_zero)(i32 value);
    // Posts a call to the game thread; without the slot it runs at once.
    void (*post_to_game_thread)(void (*call)());
    // The panel that shows an object learns that the object is gone.
    void (*update_target_mfd)(ObjID id, bool gone);
    // The player's target was removed: the next one is picked (none left:
    // no target). Without the slot the target is only cleared.
    void (*select_next_target)();
    // Builds a physics body for an object from its type's parameters;
    // returns the handle or -1. Without the slot, placement builds plain
    // spheres, walkers and flyers from the common properties.
    i32 (*create_object_body)(ObjID id, const struct PhysState* state);
    // The voxel manager forgets its keys / takes a global frame as a key;
    // the shell learns that the object art is loaded.
    void (*voxel_clear_keys)();
    void (*voxel_add_key)(i32 frame);
    void (*object_art_loaded)();
    // The renderer's texture atlas: cleared, the fixed bitmaps queued
    // again, one entry per level texture and size, pages composed, then
    // uploaded (at once on the thread that may create render resources,
    // else as a queued render command with the command list flushed) and
    // the composed pixels freed.
    void (*atlas_clear)();
    void (*atlas_preload_bitmaps)();
    void (*atlas_set_texture_entry)(i32 slot, i32 size, u32 ref);
    void (*atlas_compose_pages)();
    void (*atlas_upload)();
    // The view's texture hook for the large or the small set.
    void (*set_texture_hook)(bool large);
    // Evaluates a trigger's condition word (true without the slot).
    bool (*evaluate_condition)(u32 condition);
    // The classic critical-error reporter (fatal). Without it the error
    // goes to the platform's fatal error box.
    void (*critical_error)(i32 code, const char* message);
    // Reads a whole data file found through the resource table by its item
    // name ("objprop", "shadetable"...). Returns its size (which may be
    // above capacity: only capacity bytes are stored), or -1 when the file
    // cannot be opened.
    i32 (*read_data_file)(const char* item, u8* buffer, i32 capacity);
    // A grenade or explosive object sets off its blast (an effect reached
    // its set-off frame, or a queued explosive is flushed).
    void (*grenade_explode_object)(ObjID id);
    // A grenade taken from the destroyed-object queue goes off (once).
    void (*grenade_detonate)(ObjID id);
    // Opens the wire or block puzzle of a puzzle panel whose condition held
    // (held: the item at the cursor, 0 none); handled.
    bool (*use_puzzle_panel)(ObjID panel, ObjID held);
    // The physics' object collision handler: a body's object a touched the
    // solid object b during a terrain query (the player's body touching an
    // object reaches the touch path through it).
    i32 (*object_collision)(ObjID a, ObjID b);
};

extern WorldCalls world_calls;
// Names the slots the shipped program needs for the start-up report (once).
void declare_world_calls_slots();
