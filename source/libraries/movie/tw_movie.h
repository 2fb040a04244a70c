// Resource movies: cutscenes and audio logs stored as single resources with
// the magic "MOVI". A movie streams from its resource file through a ring in
// the caller's buffer, runs its chunks at their times on the game clock,
// decodes frames of 4x4-pixel blocks into an 8-bit canvas, sends its sound
// through a stream voice and hands text chunks to a callback (subtitles).
//
// Usage:
//   MovieStream* m = tw_movie_open(id, buffer, size);   // null: missing or broken
//   tw_movie_fill_buffer(m, 2);
//   m->start_time = game_clock_fix_seconds; m->playing = true;
//   while (m->playing) tw_movie_update(m);             // once per frame
//   tw_movie_close(m);
// Game thread; only one movie decodes frames at a time (shared reader state).
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct GfxCanvas;
struct vdGameFile;
struct MovieStream;
struct MovieSubtitleState;

constexpr i32 MOVIE_HEADER_SIZE = 1024;
constexpr i32 MOVIE_READ_BLOCK = 8192;
constexpr i32 MOVIE_SPARE = 32768;
constexpr u32 MOVIE_INFO_RUN = 0x80000000u;

enum MovieChunkType
{
    MOVIE_CHUNK_END = 0,
    MOVIE_CHUNK_FRAME = 1,
    MOVIE_CHUNK_SOUND = 2,
    MOVIE_CHUNK_TEXT = 3,
    MOVIE_CHUNK_PALETTE = 4,
    MOVIE_CHUNK_TABLE = 5,
};

inline u32 movie_info_time(u32 info)
{
    return info & 0xFFFFFF;
}
inline int movie_info_type(u32 info)
{
    return (info >> 24) & 7;
}
inline int movie_info_subtype(u32 info)
{
    return (info >> 27) & 15;
}

struct MovieStream
{
    u8* header;
    u8* table;   // 8-byte entries {u32 info, u32 offset}
    i32 entries; // up to and including the end entry
    vdGameFile* file;
    i32 file_position;
    GfxCanvas* canvas; // null: the current canvas
    i32 start_time;    // game_clock_fix_seconds at the start
    u8* ring_begin;
    u8* ring_end;
    i64 written;     // chunk data bytes read into the ring
    i64 read_offset; // data offset of the first entry not yet run
    i32 first_entry;
    i32 bytes_left;
    bool sound_active;
    i32 next_sound_buffer; // -1 not chosen, 2 finished
    i32 voice;             // -1 none
    u8* colour_table;
    i32 colour_size;
    u8* decode_table; // 3-byte entries
    i32 decode_entries;
    i32 decode_capacity;
    void (*frame_callback)(MovieStream*);
    void (*text_callback)(MovieStream*, const u8* chunk, i32 length);
    MovieSubtitleState* subtitles;
    bool playing;
    bool more;
    bool alt_drawing;
};

// The cutscene code's movie settings: sound on or off, and the palette
// callback run after a palette chunk.
struct MovieSettings
{
    bool sound;
    void (*palette_callback)(MovieStream*);
};
extern MovieSettings movie_settings;
// Frames decoded since start (all movies).
extern i32 movie_frame_count;

MovieStream* tw_movie_open(i32 id, u8* buffer, i32 size);
void tw_movie_fill_buffer(MovieStream* m, int blocks);
void tw_movie_update(MovieStream* m);
void tw_movie_close(MovieStream* m);
void tw_movie_run_chunk(MovieStream* m, i32 entry, const u8* data, i32 length);

// Block codes: (type << 17) | parameter.
void movie_decode_begin(const u8* data, const u8* end);
void movie_decode_codes(u32* codes, int n);
// Draws one row of blocks (4 pixel rows) at `row`; returns the parameter
// position after the row. `width` limits the blocks drawn to the canvas.
const u8* movie_draw_block_row(const u32* codes, int n, u8* row, i32 stride, const u8* params, const u8* end,
                               int visible);
// Decodes a whole frame chunk (subtype 15) into an 8-bit bitmap.
void movie_decode_frame(const u8* chunk, i32 length, i32 width, i32 height, u8* bits, i32 stride,
                        i32 canvas_w, i32 canvas_h);
// The current tables, set by table chunks.
void movie_set_colour_table(const u8* table, i32 size);
// Builds the decode table from run words; false when they overrun its size.
bool movie_build_decode_table(MovieStream* m, const u8* chunk, i32 length);
// Drops the current decode table (its movie is closing): a later movie's
// frames decode nothing until a table chunk of its own arrives.
void movie_forget_decode_table();
