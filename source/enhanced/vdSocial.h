// Achievements: the game's six achievement definitions (a JSON text handed
// to the social achievements service at start-up) and the triggers the game
// code calls: trap activations, the retinal scanner and the station's
// security level. Nothing is awarded unless a real (not the built-in
// generic) social service is available, the base mission is being played
// and no cheat was used in the game.
//
// Usage:
//   vd::cSocial->RegisterAchievements();        // the game loop's Init
//   vd::cSocial->OnLevelEvent(trapObj);         // every trap activation
//   vd::cSocial->CheckSecurityZero(0);          // after a level's security changed
#pragma once
#include "source/tarvo/objects/objects.h"

class vdSocial
{
public:
    virtual ~vdSocial() {}
    // flag 0: award "ACH_SECZERO" when every level 0..13 but 10 was entered
    // and has no security left.
    virtual void CheckSecurityZero(int flag) = 0;
    // Asks the social manager whether it is available.
    virtual void Poll() = 0;
    virtual void OnRetinaScan() = 0;
    virtual void OnLevelEvent(ObjID obj) = 0;
    virtual void RegisterAchievements() = 0;
};

class vdSocialLocal : public vdSocial
{
public:
    void CheckSecurityZero(int flag) override;
    void Poll() override;
    void OnRetinaScan() override;
    void OnLevelEvent(ObjID obj) override;
    void RegisterAchievements() override;

    // The definitions text (Windows-1252).
    static const char* Definitions();

private:
    bool Allowed();
    void Unlock(const char* id);
};

namespace vd
{
extern vdSocialLocal* cSocial;
}
