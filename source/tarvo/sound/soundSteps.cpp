/*
 * Forwards each mission-load step to one call of the sound code, so callers need only this small
 * interface.
 */
#include "source/tarvo/sound/soundSteps.h"

#include "source/libraries/snd/audio_interface.h"
#include "source/tarvo/sound/sfx.h"

namespace vdSound
{
void LoadDigiparm()
{
    load_digiparm();
}

void LoadTimbreBank()
{
    load_timbre_bank();
}

void ReloadSamples()
{
    sound_load_mission_samples();
}
} // namespace vdSound
