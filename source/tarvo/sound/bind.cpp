#include "source/tarvo/sound/bind.h"

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"

namespace
{
// The game shell's mission loads and menus reach the game sound here.
void FillSoundHooks()
{
    vdSoundHooks& h = vd::SoundHooks();
    h.audioLoadDigiparm = [] { load_digiparm(); };
    h.audioLoadTimbreBank = &load_timbre_bank;
    h.audioReloadSamples = &sound_load_mission_samples;
    h.musicRestart = &sound_post_music_restart;
}
} // namespace

void bind_tarvo_sound()
{
    sound_register_settings();
    sound_register_commands();
    FillSoundHooks();
}
