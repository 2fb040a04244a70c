#include "source/tarvo/sound/bind.h"

#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"

void bind_tarvo_sound()
{
    sound_install_effect_hooks();
    sound_install_music_hooks();
}
