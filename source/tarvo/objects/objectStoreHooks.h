// The world objects' calls into the parts of the classic game above them:
// the game systems' triggers, the player interface panels, the MFDs, the
// physics driver, and the shell's achievements and data files (the
// renderer's side is in worldObjectHooks.h). The game systems, the player
// interface, the physics driver and the shell implement one interface each
// with one class and install its one object from their bind; the MFDs hand
// over their one call as a callback. Tests install small classes of their
// own. Every call is on the game thread only.
//
// Usage:
//   tarvo::Install(&s_driver);                  // in the driver's bind
//   tarvo::PhysicsDriver().SetObjectGravity(id, 4 << 16);
//   tarvo::Game().ActivateTrap(id);
#pragma once
#include "source/host/vdCallback.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

// The game systems' side (triggers, view effects, statistics, the
// game-thread queue and the critical-error reporter), which the game systems
// implement.
class ObjectGame
{
public:
    virtual ~ObjectGame() {}

    // Triggers of the simulation.
    virtual bool PopulationTriggersEnabled() = 0;
    virtual void PopulationTriggerCheck() = 0;
    virtual void ActivateTrap(ObjID id) = 0;
    virtual void RunWatchTriggers(ObjID id) = 0;
    // The tile triggers for a move from one tile to another.
    virtual void CheckTileTriggers(i32 old_x, i32 old_y, i32 new_x, i32 new_y) = 0;
    // Runs the level's security traps (0x0C000C) whose conditions hold.
    virtual void RunSecurityTraps() = 0;
    // Evaluates a trigger's condition word.
    virtual bool EvaluateCondition(u32 condition) = 0;

    // Clears the view-effect bits of clear, sets those of set; a negative
    // flash or shake keeps that value.
    virtual void SetViewEffect(u32 clear, u32 set, i32 secondary_flash, i32 shake) = 0;
    // Energy use counted for the statistics.
    virtual void CountEnergyUsed(i32 amount) = 0;
    // Queues the fixed bitmaps and the level's art for the texture atlas
    // again (after the atlas is cleared).
    virtual void AtlasPreloadBitmaps() = 0;
    // Posts a call to the game thread.
    virtual void PostToGameThread(void (*call)()) = 0;
    // The shell learns that the object art is loaded.
    virtual void ObjectArtLoaded() = 0;
    // The classic critical-error reporter (fatal).
    virtual void CriticalError(i32 code, const char* message) = 0;
};

// The no-op default, installed while no game systems are: no triggers or
// effects, a posted call runs at once, every condition holds, and a
// critical error goes to the platform's fatal error box. Test doubles
// derive from it.
class ObjectGameNone : public ObjectGame
{
public:
    bool PopulationTriggersEnabled() override { return false; }
    void PopulationTriggerCheck() override {}
    void ActivateTrap(ObjID) override {}
    void RunWatchTriggers(ObjID) override {}
    void CheckTileTriggers(i32, i32, i32, i32) override {}
    void RunSecurityTraps() override {}
    bool EvaluateCondition(u32) override { return true; }
    void SetViewEffect(u32, u32, i32, i32) override {}
    void CountEnergyUsed(i32) override {}
    void AtlasPreloadBitmaps() override {}
    void PostToGameThread(void (*call)()) override { call(); }
    void ObjectArtLoaded() override {}
    void CriticalError(i32 code, const char* message) override;
};

// The player interface's side (HUD flags, the target panel, grenades,
// puzzle panels, the automap and the view's pointer), which the interface
// implements.
class ObjectInterface
{
public:
    virtual ~ObjectInterface() {}

    // A HUD flag shown for a time (game-time units).
    virtual void HudShowFlag(u32 flag, u32 duration) = 0;
    // The panel that shows an object learns that the object is gone.
    virtual void UpdateTargetMfd(ObjID id, bool gone) = 0;
    // The player's target was removed: the next one is picked (none left:
    // no target).
    virtual void SelectNextTarget() = 0;
    // Opens the wire or block puzzle of a puzzle panel whose condition held
    // (held: the item at the cursor, 0 none); handled.
    virtual bool UsePuzzlePanel(ObjID panel, ObjID held) = 0;

    // The property flag byte of the object's type (bit 2: expires away).
    virtual u8 ObjectTypeFlags(ObjID id) = 0;
    // The stamp byte of an object's class-3 record (0: none).
    virtual u8 ObjectExpireStamp(ObjID id) = 0;
    // A blast at a location with the world objects' blast parameters.
    virtual void GrenadeExplode(const ObjLoc* loc, ObjID centre, i32 kind) = 0;
    // A grenade or explosive object sets off its blast (an effect reached
    // its set-off frame, or a queued explosive is flushed).
    virtual void GrenadeExplodeObject(ObjID id) = 0;
    // A grenade taken from the destroyed-object queue goes off (once).
    virtual void GrenadeDetonate(ObjID id) = 0;
    // The physics reports a grenade touching anything.
    virtual void GrenadeCheckImpact(ObjID id) = 0;

    // The player rides a moving floor: the posture height for the posture,
    // held for a while.
    virtual void PlayerRideFloor() = 0;
    // Marks every tile of the map as seen on the automap.
    virtual void AutomapRevealAll() = 0;
    // The view's pointer in classic screen units: describe what is under
    // it, and use it.
    virtual void LookAtViewPoint(i32 x, i32 y) = 0;
    virtual void UseAtViewPoint(i32 x, i32 y) = 0;
};

// The no-op default, installed while no interface is: nothing is shown or
// set off, and a removed target is only cleared. Test doubles derive from
// it.
class ObjectInterfaceNone : public ObjectInterface
{
public:
    void HudShowFlag(u32, u32) override {}
    void UpdateTargetMfd(ObjID, bool) override {}
    void SelectNextTarget() override;
    bool UsePuzzlePanel(ObjID, ObjID) override { return false; }
    u8 ObjectTypeFlags(ObjID) override { return 0; }
    u8 ObjectExpireStamp(ObjID) override { return 0; }
    void GrenadeExplode(const ObjLoc*, ObjID, i32) override {}
    void GrenadeExplodeObject(ObjID) override {}
    void GrenadeDetonate(ObjID) override {}
    void GrenadeCheckImpact(ObjID) override {}
    void PlayerRideFloor() override {}
    void AutomapRevealAll() override {}
    void LookAtViewPoint(i32, i32) override {}
    void UseAtViewPoint(i32, i32) override {}
};

// The game shell's side (achievements and the data files), which the shell
// implements.
class ObjectShell
{
public:
    virtual ~ObjectShell() {}

    // Tells the achievements that a level's security value changed.
    virtual void SecurityValueChanged(i32 value) = 0;
    // Tells the achievements that a retinal scanner accepted the player.
    virtual void RetinaScanAccepted() = 0;
    // Reads a whole data file found through the resource table by its item
    // name ("objprop", "shadetable"...). Returns its size (which may be
    // above capacity: only capacity bytes are stored), or -1 when the file
    // cannot be opened.
    virtual i32 ReadDataFile(const char* item, u8* buffer, i32 capacity) = 0;
};

// The no-op default: no achievements, and no data file opens.
class ObjectShellNone : public ObjectShell
{
public:
    void SecurityValueChanged(i32) override {}
    void RetinaScanAccepted() override {}
    i32 ReadDataFile(const char*, u8*, i32) override { return -1; }
};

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
// The installed providers, or the no-op defaults while none is.
ObjectPhysicsDriver& PhysicsDriver();
ObjectGame& Game();
ObjectShell& ObjectsShell();
ObjectInterface& ObjectsInterface();

// Installs a provider (its bind does, once); null puts the default back.
void Install(ObjectPhysicsDriver* driver);
void Install(ObjectGame* game);
void Install(ObjectShell* shell);
void Install(ObjectInterface* interface);

// The installed provider, null while none is.
template <class Interface> Interface* Installed();
template <> ObjectPhysicsDriver* Installed<ObjectPhysicsDriver>();
template <> ObjectGame* Installed<ObjectGame>();
template <> ObjectShell* Installed<ObjectShell>();
template <> ObjectInterface* Installed<ObjectInterface>();

// The MFDs' side: an MFD slot given a function with a status, a callback
// the MFDs hand over from their bind. Null takes it away; the call does
// nothing while none is set. The setter gives back the one it replaced.
using MfdSlotFunctionFn = void (*)(i32 function, i32 slot, i32 status);
VD_SEAM(MfdSlotFunctionFn, SetMfdSlotFunction, MfdSetSlotFunction)
} // namespace tarvo
