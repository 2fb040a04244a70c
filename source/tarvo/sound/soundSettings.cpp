// The game's sound options (soundSettings.h).
#include "source/tarvo/sound/soundSettings.h"

// The default of 100 is also the top of the range given with it, 0 to 100, so each volume starts
// at full.
zulCvar music_vol("music_vol", "100", "(0-100) Music Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar digi_vol("digi_vol", "100", "(0-100) Digital FX Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar audiolog_vol("audiolog_vol", "100", "Audio Message Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
// Starts at 2, so logs give both text and speech until the player chooses otherwise.
zulCvar audiolog_setting("audiolog_setting", "2", "Audiolog: (0) Text, (1) Speech, (2) Both",
                         CVF_INT | CVF_ARCHIVE, 0.f, 2.f, true);
