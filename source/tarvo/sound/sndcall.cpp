// The classic game's sound start-up, per-tic step and shutdown.
#include <SDL_mixer.h>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "zulEngine/source/platform/timer.h"

void sound_classic_startup(void (*clockHook)())
{
    int rate = 0, channels = 0;
    Uint16 format = 0;
    snd_system_up = Mix_QuerySpec(&rate, &format, &channels) != 0;
    snd_timers_game_startup(clockHook);
    if (!snd_system_up || snd_digital_initialised)
        return;
    sound_digital_available = true;
    snd_voices_setup();
    sound_effects_on = true;
}

void sound_classic_tick()
{
    zulPlatformTimer* t = zulPlatform::cTimer;
    snd_timers_tick((i64)t->TicksToMS(t->GetPerformanceCounter()));
    sound_frame_update();
    sound_update_voices();
}

void sound_classic_shutdown()
{
    audiolog_stop();
    snd_voices_shutdown();
    for (int slot = 0; slot < XMIDI_MAX_DRIVERS; slot++)
        xmidi_driver_shutdown(slot);
    snd_timers_release_all();
    sound_digital_available = false;
    sound_effects_on = false;
    snd_system_up = false;
}
