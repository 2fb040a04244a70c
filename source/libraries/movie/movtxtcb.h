// Movie subtitles: the text-chunk callback that keeps the subtitle area and
// colours and draws each line below the picture, and the subtitles loaded
// from a text resource in place of the movie's own texts.
//
// Usage (the cutscene code owns the state):
//   MovieSubtitleState* s = ...; s->language = tag; s->font = id;
//   movie->subtitles = s; movie->text_callback = movie_text_chunk;
//   movie_subtitle_release = &free_my_state;   // called by a TERM entry
//   movie_subtitles_load(0x0C00); movie_subtitles_from_resource = true;
// Game thread.
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/ztypes.h"

struct MovieStream;

struct MovieSubtitleState
{
    i16 x1, y1, x2, y2;
    i16 font; // resource id of the font, 0 none
    u8 foreground, background;
    u32 language; // the tag whose entries are drawn
    u8 cleared;
    u8 centre; // bit 0 horizontal, bit 1 vertical
};

// Called with the state when a TERM entry ends it; the stream forgets it.
extern void (*movie_subtitle_release)(MovieSubtitleState* state);
extern std::vector<std::string> movie_loaded_subtitles;
extern size_t movie_loaded_subtitle_next;
// Set by the cutscene code when the subtitles come from a text resource.
extern bool movie_subtitles_from_resource;

void movie_subtitles_load(i32 id);
void movie_text_chunk(MovieStream* m, const u8* chunk, i32 length);
