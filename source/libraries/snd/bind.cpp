/*
 * Gathers the sound library's settings registrations into one start-up call.
 */
#include "source/libraries/snd/bind.h"

void bind_lib_snd()
{
    snd_register_settings();
    audio_interface_register_settings();
    digivoice_register_settings();
}
