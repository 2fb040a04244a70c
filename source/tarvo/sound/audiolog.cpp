// Audio logs, the per-frame ambience and the log's stream.
#include "source/tarvo/sound/audiolog.h"

#include <cstdlib>

#include "source/host/vdGameHooks.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/soundSettings.h"
#include "zulEngine/source/core/cvar.h"

// Keeps at most one log stream open in s_stream and feeds it once per frame. audiolog_play opens
// and primes the stream, then sound_frame_update must keep running to refill it and notice its
// end. Both a natural end and an explicit stop go through audiolog_stop, which resets the duck,
// the index and the held screen together.
i32 audiolog_index = -1;
i32 audiolog_duck = 100;
bool audiolog_screen_hold;

namespace
{
MovieStream* s_stream;
u8 s_buffer[AUDIOLOG_BUFFER_SIZE];

void busy_cursor(bool show)
{
    vd::ShowBusyCursor(show);
}
} // namespace

bool audiolog_running()
{
    return s_stream != nullptr;
}

// The checks come before audiolog_stop, so a refused index leaves a running log alone, while a
// failed open has already ended it. Index 3 gives resource 0xAB5 + 3 = 0xAB8.
int audiolog_play(int index)
{
    if (!sound_effects_on || !sound_digital_available || audiolog_setting.GetInt() == 0 || index == 68)
        return 6;
    busy_cursor(true);
    i32 id = AUDIOLOG_FIRST_RESOURCE + index;
    if (index < 0 || id >= RES_MAX_IDS || id > res_highest_id || !res_desc_table[id].file_offset ||
        res_desc_table[id].raw_size < AUDIOLOG_MIN_SIZE)
    {
        busy_cursor(false);
        return 10;
    }
    // The old stream must close first, because both streams would use the one s_buffer.
    audiolog_stop();
    s_stream = tw_movie_open(id, s_buffer, sizeof(s_buffer));
    if (!s_stream)
    {
        busy_cursor(false);
        return 7;
    }
    if (s_stream->voice >= 0)
    {
        snd_voice_params* p = &snd_params[s_stream->voice];
        p->pan = 64;
        p->volume = (u8)audiolog_vol.GetInt();
        p->sound_number = 0;
        sound_set_pan_volume(p);
    }
    tw_movie_fill_buffer(s_stream, 2);
    s_stream->playing = true;
    s_stream->more = true;
    s_stream->canvas = nullptr;
    if (s_stream->header[30] | s_stream->header[31])
        palette_set_entries(0, 256, s_stream->header + 256);
    s_stream->start_time = game_clock_fix_seconds;
    busy_cursor(false);
    audiolog_index = index;
    return 0;
}

void audiolog_stop()
{
    if (s_stream)
    {
        tw_movie_close(s_stream);
        audiolog_duck = 100;
    }
    s_stream = nullptr;
    audiolog_index = -1;
    if (audiolog_screen_hold)
    {
        audiolog_screen_hold = false;
        vd::ClassicGame().SoundRestoreHeldScreen();
    }
}

bool audiolog_stop_posted()
{
    audiolog_stop();
    return true;
}

void sound_frame_update()
{
    // 16 of the 256 masked values pass, so an effect starts in about one frame in 16.
    if (vd::ClassicGame().SoundLevelAmbience() && (std::rand() & 0xFF) < 16)
        play_sound_effect(std::rand() % 100, 1, 0, 0, 0);
    if (s_stream)
    {
        tw_movie_update(s_stream);
        // Tested after the update, so a log that has just ended restores the music in the same
        // frame.
        if (s_stream->playing)
            audiolog_duck = 65;
        else
            audiolog_stop();
    }
}
