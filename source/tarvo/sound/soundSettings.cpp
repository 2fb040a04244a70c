// The game's sound options (soundSettings.h).
#include "source/tarvo/sound/bind.h"
#include "source/tarvo/sound/soundSettings.h"

zulCvar music_vol(zulCvar::kListed, "music_vol", "100", "(0-100) Music Volume", CVF_INT | CVF_ARCHIVE, 0.f,
                  100.f, true);
zulCvar digi_vol(zulCvar::kListed, "digi_vol", "100", "(0-100) Digital FX Volume", CVF_INT | CVF_ARCHIVE, 0.f,
                 100.f, true);
zulCvar audiolog_vol(zulCvar::kListed, "audiolog_vol", "100", "Audio Message Volume", CVF_INT | CVF_ARCHIVE,
                     0.f, 100.f, true);
zulCvar audiolog_setting(zulCvar::kListed, "audiolog_setting", "2",
                         "Audiolog: (0) Text, (1) Speech, (2) Both", CVF_INT | CVF_ARCHIVE, 0.f, 2.f, true);

void sound_register_settings()
{
    Cvar_Register({&music_vol, &digi_vol, &audiolog_vol, &audiolog_setting});
}
