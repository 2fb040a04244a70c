// The game systems' actions that the world objects, the critters and the
// physics driver start: traps and triggers, quest values, the level change,
// the level music, the game strings, the view's centre, the static dissolve,
// tile hazards, the pointer's state and the end of a game. The game systems
// implement GameSystems and install it from their bind; until then each
// call does nothing and gives its result type's zero (or the answer its
// default says). Every call is made on the game thread only.
//
// Usage:
//   tarvo::Systems().TriggerObject(id);
//   char name[64]; game_string(ref, name, sizeof name);
#pragma once
#include "source/host/vdCallback.h"
#include <cstddef>

#include "source/tarvo/core/objectId.h"
#include "zulEngine/source/common/ztypes.h"

struct MapTile;

class GameSystems
{
public:
    virtual ~GameSystems() {}

    // Runs an object's trap; *message_shown (may be null) tells whether it
    // showed a message. True when the trap ran.
    virtual bool ActivateTrap(ObjID id, u8* message_shown) = 0;
    // Triggers an object (a trigger, a trap or a switch by its class).
    virtual i32 TriggerObject(ObjID id) = 0;
    // The watch triggers of an object that was hit (destroyed: 1).
    virtual i32 FireObjectWatchTriggers(ObjID id, u8 destroyed) = 0;
    // The end callback of an animation that fires a trigger.
    virtual i32 AnimationEndTrigger(ObjID id, u32 data) = 0;
    // Whether a trigger's condition word holds.
    virtual bool TestConditionWord(u32 condition, ObjID obj, u8* scratch) = 0;
    // A quest value by its operand (quest bits and variables).
    virtual u16 GetQuestValue(u16 operand) = 0;
    // Changes to a level; non-zero when it could not.
    virtual i32 ChangeLevel(i32 level) = 0;
    // Starts the current level's music; false when there is none.
    virtual bool StartLevelMusic() = 0;
    // A game string by its resource reference, copied into dst.
    virtual const char* GetStringByRef(u32 ref, char* dst, size_t dst_len) = 0;
    // The centre of the 3D view in classic screen units; false when there
    // is no view to have one.
    virtual bool ViewCentrePoint(i32* x, i32* y) = 0;
    // One step of the static dissolve over a rectangle of the screen.
    virtual bool DrawStaticDissolve(u8* mask, i32 x, i32 y, i32 w, i32 h, i32 count, bool fill) = 0;
    // The hazards (radiation, biohazard, fall damage...) of a tile at a height.
    virtual void ApplyTileHazards(const MapTile* tile, i32 z, i32 height_shift) = 0;
    // The pointer lets go of the object it holds (object mode ends).
    virtual void ClearObjectOnCursor() = 0;
    // Ends every confinement of the pointer and the right-button state.
    virtual void ResetMouseLimits() = 0;
    // The game ends (endgame set): the music changes and the death
    // cutscene plays, then the front end opens.
    virtual void SwitchEndgame(u8 endgame) = 0;
};

// The no-op default, installed while no game systems are; test doubles
// derive from it.
class GameSystemsNone : public GameSystems
{
public:
    bool ActivateTrap(ObjID, u8*) override { return false; }
    i32 TriggerObject(ObjID) override { return 0; }
    i32 FireObjectWatchTriggers(ObjID, u8) override { return 0; }
    i32 AnimationEndTrigger(ObjID, u32) override { return 0; }
    // Without the game systems a condition holds.
    bool TestConditionWord(u32, ObjID, u8*) override { return true; }
    u16 GetQuestValue(u16) override { return 0; }
    i32 ChangeLevel(i32) override { return 0; }
    bool StartLevelMusic() override { return false; }
    // An empty string: the caller's buffer is never left as it was.
    const char* GetStringByRef(u32, char* dst, size_t dst_len) override
    {
        if (dst && dst_len > 0)
            dst[0] = 0;
        return dst;
    }
    bool ViewCentrePoint(i32*, i32*) override { return false; }
    bool DrawStaticDissolve(u8*, i32, i32, i32, i32, i32, bool) override { return false; }
    void ApplyTileHazards(const MapTile*, i32, i32) override {}
    void ClearObjectOnCursor() override {}
    void ResetMouseLimits() override {}
    void SwitchEndgame(u8) override {}
};

namespace tarvo
{
// The installed game systems, or the default while none are.
GameSystems& Systems();
// Installs the game systems (their bind does, once); null puts the default
// back.
void Install(GameSystems* systems);
// The installed game systems, null while none are (the start-up wiring's
// test asks; tests keep and restore them).
template <class Interface> Interface* Installed();
template <> GameSystems* Installed<GameSystems>();
} // namespace tarvo

// Freelook follows the persistent setting again after a use ended: the
// physics driver, which keeps freelook, hands its sync over from its bind.
// The setter gives back the callback it replaced; without one the call does
// nothing.
using FreelookSyncFn = void (*)();
VD_SEAM(FreelookSyncFn, set_freelook_sync, freelook_sync)

// The game string the game systems give; an empty string without them.
const char* game_string(u32 ref, char* dst, size_t dst_len);
