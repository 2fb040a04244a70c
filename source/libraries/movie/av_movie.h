// The classic Ogg movie player: a Theora picture with a Vorbis sound track,
// decoded on a thread of its own ("zthread_av_movie") into two queues. The
// game thread feeds the sound to a stream voice and, timed by the sound the
// mixer has played, copies the due frame into a 32-bit bitmap as Y, Cb and
// Cr bytes. A movie without sound is timed by the movie clock.
//
// Usage (the cutscene loop):
//   AvMovieRecord* m = avMoviePrepare("movies/Zul.ogv");
//   ... once m->frame_width is known: m->target = &bitmap32; m->playing = true;
//   while (m->playing) { if (m->ready) { av_movie_pump_audio(m); av_movie_sync_frame(m); } }
//   av_movie_close(m);
#pragma once
#include <atomic>

#include "zulEngine/source/common/ztypes.h"

struct GfxBitmap;
struct vdGameFile;
struct AvMovieRecord;

// Milliseconds on one process-wide monotonic clock, counted from its first use.
u64 movie_clock_ms();

AvMovieRecord* avMoviePrepare(const char* name);
// The same over an open file (package or disk); the movie owns it from now on.
AvMovieRecord* av_movie_open_file(vdGameFile* file);
void av_movie_close(AvMovieRecord* movie);
void av_movie_pump_audio(AvMovieRecord* movie);
void av_movie_sync_frame(AvMovieRecord* movie);
// Applies the movie's pan and volume (the caller gives audiolog_vol) to its voice.
void av_movie_set_audio_volume(AvMovieRecord* movie);

// What the caller reads and sets.
struct AvMovieView
{
    GfxBitmap* target;
    i32 pan, volume;
    i32 smp_id;
    std::atomic<i32> frame_width, frame_height;
    std::atomic<bool> ready, has_sound, input_ended, failed;
    bool playing;
    void (*frame_callback)(AvMovieRecord*);
};
AvMovieView* av_movie_view(AvMovieRecord* movie);
