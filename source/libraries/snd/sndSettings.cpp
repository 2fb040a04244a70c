// The sound library's own option: left and right swapped in the voices' pan
// (read by digivoice.cpp; the options pages set it by name).
#include "source/libraries/snd/bind.h"
#include "zulEngine/source/core/cvar.h"

zulCvar stereo_reverse(zulCvar::kListed, "stereo_reverse", "0", "Audio: (0) Normal, (1) Reverse",
                       CVF_BOOL | CVF_ARCHIVE);

void snd_register_settings()
{
    Cvar_Register({&stereo_reverse});
}
