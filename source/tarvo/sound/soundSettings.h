// The game's sound options: music, effect and audio-log volumes and how audio logs
// are given (text, speech or both). The options pages set them by name.
#pragma once
#include "zulEngine/source/core/cvar.h"

extern zulCvar music_vol;
extern zulCvar digi_vol;
extern zulCvar audiolog_vol;
extern zulCvar audiolog_setting;
