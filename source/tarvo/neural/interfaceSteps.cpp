/*
 * Forwards each step straight to one interface function, adding no checks or state, so the
 * callee's own preconditions fall on the caller.
 */
#include "source/tarvo/neural/interfaceSteps.h"

#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/neural/hud/hudFrames.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/vitals.h"

namespace vdInterface
{
void PopupsLoadBitmaps()
{
    popups_load_bitmaps();
}

void LoadHudFrames()
{
    hud_load_frames();
}

void ReloadLanguageArt()
{
    interface_reload_language_art();
}

void ReloadVitals()
{
    vitals_load();
}
} // namespace vdInterface
