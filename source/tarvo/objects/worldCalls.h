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
    // Security: counts a new object into the level's security value;
    // stores a changed value (both belong to the player state).
    void (*count_security_object)(ObjID id);
    void (*set_level_security)(i32 level, i32 value);
    // Triggers and critter behaviour of the simulation.
    bool (*population_triggers_enabled)();
    void (*population_trigger_check)();
    void (*activate_trap)(ObjID id);
    void (*run_watch_triggers)(ObjID id);
    void (*free_path_slot)(u8 slot);
    // The panel that shows an object learns that the object is gone.
    void (*update_target_mfd)(ObjID id, bool gone);
    // Builds a physics body for an object from its type's parameters;
    // returns the handle or -1. Without the slot, placement builds plain
    // spheres, walkers and flyers from the common properties.
    i32 (*create_object_body)(ObjID id, const struct PhysState* state);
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
};

extern WorldCalls world_calls;
