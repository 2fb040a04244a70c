#include "source/tarvo/sound/bind.h"

#include "source/host/vdGameHooks.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"

void bind_tarvo_sound()
{
    sound_register_settings();
    sound_register_commands();
    // The music output restarts the game music after a change of its driver.
    vd::SetMusicRestart(&sound_post_music_restart);
}
