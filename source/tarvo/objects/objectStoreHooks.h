// The world objects' calls into the parts of the classic game above them:
// triggers, the player interface panels, the MFDs, the physics driver, the
// renderer's texture atlas, the level's security count and the data files.
// The physics driver implements its interface with one class and installs
// its one object from its bind, the MFDs hand over their one call as a
// callback; the other parts fill one table each from their bind, and an
// empty slot is skipped (tests leave the slots they do not watch empty).
// Every call is on the game thread only.
//
// Usage:
//   tarvo::Install(&s_driver);                  // in the driver's bind
//   tarvo::PhysicsDriver().SetObjectGravity(id, 4 << 16);
//   if (object_game_hooks.activate_trap) object_game_hooks.activate_trap(id);
#pragma once
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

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

struct PhysState;

// The physics driver's side, which the driver implements (its one object is
// installed from its bind; tests install small classes of their own).
class ObjectPhysicsDriver
{
public:
    virtual ~ObjectPhysicsDriver() {}

    // The object collision handler: a body's object a touched the solid
    // object b during a terrain query (the player's body touching an object
    // reaches the touch path through it).
    virtual i32 ObjectCollision(ObjID a, ObjID b) = 0;

    // Builds a physics body for an object from its type's parameters;
    // returns the handle or -1.
    virtual i32 CreateObjectBody(ObjID id, const PhysState* state) = 0;

    // An object's gravity, and a push along its heading (a stunned critter,
    // a knocked-back object).
    virtual void SetObjectGravity(ObjID id, fix gravity) = 0;
    virtual void PushObject(ObjID id) = 0;
};

// The no-op default, installed while no driver is: no collision handling,
// no gravity or push, and placement's plain bodies (spheres, walkers and
// flyers from the common properties). Test doubles derive from it.
class ObjectPhysicsDriverNone : public ObjectPhysicsDriver
{
public:
    i32 ObjectCollision(ObjID, ObjID) override { return 0; }
    i32 CreateObjectBody(ObjID id, const PhysState* state) override;
    void SetObjectGravity(ObjID, fix) override {}
    void PushObject(ObjID) override {}
};

namespace tarvo
{
// The installed driver, or the no-op default while none is.
ObjectPhysicsDriver& PhysicsDriver();

// Installs the driver (its bind does, once); null puts the default back.
void Install(ObjectPhysicsDriver* driver);

// The installed driver, null while none is.
template <class Interface> Interface* Installed();
template <> ObjectPhysicsDriver* Installed<ObjectPhysicsDriver>();

// The MFDs' side: an MFD slot given a function with a status, a callback
// the MFDs hand over from their bind. Null takes it away; the call does
// nothing while none is set. The setter gives back the one it replaced.
using MfdSlotFunctionFn = void (*)(i32 function, i32 slot, i32 status);
MfdSlotFunctionFn SetMfdSlotFunction(MfdSlotFunctionFn set);
void MfdSetSlotFunction(i32 function, i32 slot, i32 status);
} // namespace tarvo
