// The game renderer's option cvars, declared in one place; other modules
// reach them with `extern zulCvar name;`.
#include "zulEngine/source/framework/cvar.h"

// Sound options (read by the classic sound, music and movie code).
zulCvar music_vol("music_vol", "100", "(0-100) Music Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar digi_vol("digi_vol", "100", "(0-100) Digital FX Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar audiolog_vol("audiolog_vol", "100", "Audio Message Volume", CVF_INT | CVF_ARCHIVE, 0.f, 100.f, true);
zulCvar stereo_reverse("stereo_reverse", "0", "Audio: (0) Normal, (1) Reverse", CVF_BOOL | CVF_ARCHIVE);
zulCvar audiolog_setting("audiolog_setting", "2", "Audiolog: (0) Text, (1) Speech, (2) Both",
                         CVF_INT | CVF_ARCHIVE, 0.f, 2.f, true);
// End of the sound options.
