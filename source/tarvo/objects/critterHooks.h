// The world objects' reach up into the critters, and the critters' reach
// into the blasts of the interface above them: the world objects call the
// critters' damage, attacks and corpses; the critters call combat rays,
// doors and the tile marks directly. It sits with the world objects, below
// the critters. The critters implement their interface with one class and
// install its one object from their bind; the interface's blast is a
// callback it hands over the same way. Tests install small classes of their
// own. Every call is on the game thread only.
//
// Usage:
//   tarvo::Install(&s_critters);               // in the critters' bind
//   tarvo::Critters().TakeDamage(row, 12, false, false);
//
// Until a provider is installed (tests, or a program that leaves a part
// out) the interface is a no-op default: each call does nothing and answers
// "none" (0, or the value each function names). The start-up wiring's test
// fails on any provider no bind installs.
#pragma once
#include "source/host/vdCallback.h"
#include "source/libraries/fixedpoint/fix.h"
#include "source/tarvo/objects/objects.h"

// The critters' side, which the critters implement.
class ObjectCritters
{
public:
    virtual ~ObjectCritters() {}

    // Damage to the critter of a class-14 row, the attack at the attack
    // frame of its animation (k: the first or second attack), the
    // self-destruct of an exploding critter, the roll whether a hit critter
    // turns on its attacker, the corpse at the end of the death animation,
    // and the idle sound of a critter type (0xFF: none).
    virtual i32 TakeDamage(i16 row, i16 damage, bool stun, bool stagger) = 0;
    virtual i32 Attack(i16 row, i8 k) = 0;
    virtual i32 SelfDestruct(ObjID id, i16 row) = 0;
    virtual void RollReaction(i16 row) = 0;
    virtual i32 SpawnCorpse(i16 row) = 0;
    virtual u8 IdleSound(u32 triple) = 0;

    // Generates a random-content container's contents on first access.
    virtual void FillContainerContents(ObjID container) = 0;
    // A removed critter's path slot is free again.
    virtual void FreePathSlot(u8 slot) = 0;
};

// The no-op default, installed while no provider is. Test doubles derive
// from it and override what they watch.
class ObjectCrittersNone : public ObjectCritters
{
public:
    i32 TakeDamage(i16, i16, bool, bool) override { return 0; }
    i32 Attack(i16, i8) override { return 0; }
    i32 SelfDestruct(ObjID, i16) override { return 0; }
    void RollReaction(i16) override {}
    i32 SpawnCorpse(i16) override { return 0; }
    u8 IdleSound(u32) override { return 0xFF; }
    void FillContainerContents(ObjID) override {}
    void FreePathSlot(u8) override {}
};

namespace tarvo
{
// The installed provider, or the no-op default while none is.
ObjectCritters& Critters();

// Installs the provider (its bind does, once); null puts the default back.
void Install(ObjectCritters* critters);

// The installed provider, null while none is (the start-up wiring's test
// asks; tests keep and restore it).
template <class Interface> Interface* Installed();
template <> ObjectCritters* Installed<ObjectCritters>();

// The blast of an exploding critter, which the interface's grenades hand
// over from their bind. Null takes it away; the call does nothing while
// none is set. The setter gives back the callback it replaced.
using CritterBlastFn = void (*)(const ObjLoc* loc, fix radius, fix radius2, i32 damage, i32 damage2,
                                i32 sound, i32 anim_state);
VD_SEAM(CritterBlastFn, SetCritterBlast, CritterBlast)
} // namespace tarvo

// The cyberspace guardian in play (0: none); the world passes spawn it, the
// critters' cyberspace defences read it.
extern ObjID cyberspace_guardian;
