// Resource movies: opening from the resource's file, the ring, chunk timing
// and running the chunks.
#include "source/libraries/movie/tw_movie.h"

#include <cstring>

#include "source/host/vdFile.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/digivoice.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"

// Plays a movie out of a resource file through a ring inside the caller's buffer. tw_movie_open
// reads the header and chunk table, checks them and lays out the ring; tw_movie_fill_buffer then
// appends file blocks to it. Each tw_movie_update runs at most one chunk that is loaded and ready,
// through tw_movie_run_chunk, or reads one more block when none is. The table in the buffer
// doubles as the play state: a bit in each entry marks it as run, and the first entry without it
// decides how much of the ring may be overwritten.
MovieSettings movie_settings = {true, nullptr};
i32 movie_frame_count;

namespace
{
// Bytes in all of the movie's sound chunks, summed at open, and bytes sent so far; run_sound
// compares them to spot the last chunk. They are shared by all streams, so opening another movie
// resets them.
i64 s_soundTotal;
i64 s_soundSent;

u32 rd32(const u8* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24);
}
u16 rd16(const u8* p)
{
    return (u16)(p[0] | (p[1] << 8));
}
u32 entry_info(const MovieStream* m, i32 e)
{
    return rd32(m->table + 8 * e);
}
u32 entry_offset(const MovieStream* m, i32 e)
{
    return rd32(m->table + 8 * e + 4);
}
void set_info(MovieStream* m, i32 e, u32 info)
{
    u8* p = m->table + 8 * e;
    p[0] = (u8)info;
    p[1] = (u8)(info >> 8);
    p[2] = (u8)(info >> 16);
    p[3] = (u8)(info >> 24);
}
i64 ring_length(const MovieStream* m)
{
    return m->ring_end - m->ring_begin;
}
// Both positions are running totals that do not wrap, so their difference is the number of bytes
// still needed. One byte is held back, so the ring never fills completely.
i64 ring_free(const MovieStream* m)
{
    return ring_length(m) - (m->written - m->read_offset) - 1;
}
i32 frame_width(const MovieStream* m)
{
    return rd16(m->header + 24);
}
i32 frame_height(const MovieStream* m)
{
    return rd16(m->header + 26);
}

// Returns false so that a caller can log the reason and fail in one statement.
bool refuse(const char* why, i32 id)
{
    zulPlatform::cApp->Warning("Movie %04X: %s\n", id, why);
    return false;
}

// Checks the chunk table: offsets in order, inside the data, no chunk
// longer than the ring.
bool check_table(const MovieStream* m, i32 id, u32 dataSize)
{
    u32 previous = 0;
    for (i32 e = 0; e < m->entries; e++)
    {
        u32 off = entry_offset(m, e);
        if (off < previous || off > dataSize)
            return refuse("chunk offsets out of order or beyond the data", id);
        // The ring is filled a whole block at a time, so a chunk must leave a
        // block of room or the reader could never hold all of it.
        if (e + 1 < m->entries && entry_offset(m, e + 1) >= off &&
            (i64)(entry_offset(m, e + 1) - off) > ring_length(m) - MOVIE_READ_BLOCK)
            return refuse("a chunk longer than the ring", id);
        // Ordered offsets matter because a chunk's length is the next entry's offset minus its
        // own. With a 65536-byte ring the longest chunk allowed is 57344 bytes.
        previous = off;
    }
    return true;
}

// Subtype 15 goes through the block decoder; any other subtype is taken as the bitmap type of raw
// pixels that start 8 bytes into the chunk. The movie's canvas stays selected afterwards, so the
// frame callback can draw over the picture.
void draw_frame(MovieStream* m, u32 info, const u8* data, i32 length)
{
    movie_frame_count++;
    if (m->canvas)
        canvas_select(m->canvas);
    GfxCanvas* c = gfx_cur_canvas;
    if (!c)
        return;
    int sub = movie_info_subtype(info);
    if (sub == 15)
    {
        if (c->bm.type != GFX_BMT_FLAT8)
            return;
        movie_decode_frame(data, length, frame_width(m), frame_height(m), c->bm.bits, c->bm.row, c->bm.w,
                           c->bm.h);
    }
    else if (length > 8)
    {
        GfxBitmap bm;
        bitmap_init(&bm, const_cast<u8*>(data + 8), (u8)sub, 0, frame_width(m), frame_height(m));
        // The pixels must fit in what follows the 8 bytes: 100 rows of 320 bytes need a chunk of
        // at least 32008, or nothing is drawn.
        i64 need = (i64)bm.row * bm.h;
        if (need <= length - 8)
            GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * sub + (m->alt_drawing ? 1 : 0), GfxBitmapFn)(&bm, 0, 0);
    }
    if (m->frame_callback)
        m->frame_callback(m);
}

void run_sound(MovieStream* m, const u8* data, i32 length)
{
    if (!m->sound_active || m->voice < 0)
        return;
    snd_voice* v = snd_voice_table[m->voice];
    // The buffer picked at open serves the first chunk; after that the field is -1 and the voice
    // is asked each time.
    int buffer = m->next_sound_buffer >= 0 && m->next_sound_buffer < 2 ? m->next_sound_buffer
                                                                       : snd_stream_free_buffer(v);
    if (buffer < 0)
        return;
    s_soundSent += length;
    // With chunks of 6000 and 4000 bytes, the second brings the sum to the total of 10000, so it
    // goes out as 3999 bytes with the last argument true.
    if (s_soundSent >= s_soundTotal)
        snd_stream_put(v, buffer, data, length > 0 ? length - 1 : 0, true);
    else
        snd_stream_put(v, buffer, data, length, false);
    m->next_sound_buffer = -1;
}

void run_palette(MovieStream* m, u32 info, const u8* data, i32 length)
{
    // Bit 30 set keeps the picture; otherwise the canvas is cleared to colour 0 before the palette
    // changes.
    if (!(info & 0x40000000u))
    {
        GfxCanvas* saved = gfx_cur_canvas;
        if (m->canvas)
            canvas_select(m->canvas);
        if (gfx_cur_canvas)
            GFX_ENTRY(CANVAS_OP_CLEAR, int (*)(i32))(0);
        if (saved)
            canvas_select(saved);
    }
    // Three bits here, unlike movie_info_subtype, because bit 30 is the flag tested above. Subtype
    // 0 loads 256 three-byte colours, 1 sets all black, and others leave the palette alone but
    // still reach the callback.
    int sub = (info >> 27) & 7;
    if (sub == 0 && length >= 768)
        palette_set_entries(0, 256, data);
    else if (sub == 1)
    {
        static const u8 black[768] = {};
        palette_set_entries(0, 256, black);
    }
    if (movie_settings.palette_callback)
        movie_settings.palette_callback(m);
}
} // namespace

MovieStream* tw_movie_open(i32 id, u8* buffer, i32 size)
{
    if (id < 0 || id >= RES_MAX_IDS || id > res_highest_id || !buffer)
        return nullptr;
    const ResDesc& d = res_desc_table[id];
    if (d.file_slot < 0 || d.file_slot >= RES_MAX_FILES || !d.file_offset ||
        !res_file_slots[d.file_slot].file)
        return nullptr;
    // The least that can work is 1024 + 32768 + 8192 = 41984 bytes, before the table is counted.
    if (size < MOVIE_HEADER_SIZE + MOVIE_SPARE + MOVIE_READ_BLOCK)
        return refuse("the buffer is too small", id), nullptr;
    MovieStream* m = (MovieStream*)ZUL_MALLOC(sizeof(MovieStream), zulTag_Static);
    // Zeroing leaves the callbacks, canvas and subtitles null and playing false, so the caller
    // sets what it needs and then starts the movie.
    std::memset(m, 0, sizeof(*m));
    m->file = res_file_slots[d.file_slot].file;
    m->file_position = d.file_offset;
    m->header = buffer;
    m->voice = -1;
    m->next_sound_buffer = -1;
    bool ok = vd_fseek(m->file, m->file_position, SEEK_SET) == 0 &&
              vd_fread(buffer, 1, MOVIE_HEADER_SIZE, m->file) == (size_t)MOVIE_HEADER_SIZE;
    if (ok && std::memcmp(buffer, "MOVI", 4) != 0)
        ok = refuse("no MOVI magic", id);
    u32 tableSize = ok ? rd32(buffer + 8) : 0;
    u32 dataSize = ok ? rd32(buffer + 12) : 0;
    if (ok &&
        (tableSize < 8 || (i64)tableSize > (i64)size - MOVIE_HEADER_SIZE - MOVIE_SPARE - MOVIE_READ_BLOCK))
        ok = refuse("the chunk table does not fit the buffer", id);
    if (ok)
    {
        m->table = buffer + MOVIE_HEADER_SIZE;
        ok = vd_fread(m->table, 1, tableSize, m->file) == tableSize;
        if (!ok)
            refuse("the chunk table is cut short", id);
    }
    if (ok)
    {
        // Whole blocks only: a 200000-byte buffer with an 800-byte table leaves 165408 bytes,
        // which gives a ring of 20 blocks or 163840. The spare room follows ring_end, where
        // tw_movie_update completes wrapped chunks.
        i64 ringLen =
            ((i64)size - tableSize - MOVIE_HEADER_SIZE - MOVIE_SPARE) / MOVIE_READ_BLOCK * MOVIE_READ_BLOCK;
        if (ringLen <= 0)
            ok = refuse("no room for the ring", id);
        m->ring_begin = m->table + tableSize;
        m->ring_end = m->ring_begin + ringLen;
    }
    if (ok)
    {
        i32 count = (i32)(tableSize / 8);
        m->entries = 0;
        // Entries after the first end entry are ignored. Every entry before it has a successor, so
        // reading entry e + 1 for a chunk's length stays inside the table.
        for (i32 e = 0; e < count; e++)
            if (movie_info_type(entry_info(m, e)) == MOVIE_CHUNK_END)
            {
                m->entries = e + 1;
                break;
            }
        if (!m->entries)
            ok = refuse("the chunk table has no end entry", id);
        else
            ok = check_table(m, id, dataSize);
    }
    if (!ok)
    {
        // Only the stream is freed: the buffer belongs to the caller and the file to the resource
        // system.
        ZUL_FREE(m);
        return nullptr;
    }
    s_soundTotal = 0;
    s_soundSent = 0;
    for (i32 e = 0; e < m->entries; e++)
    {
        // A run bit already set in the file would make tw_movie_update skip the chunk.
        u32 info = entry_info(m, e) & ~MOVIE_INFO_RUN;
        set_info(m, e, info);
        if (movie_info_type(info) == MOVIE_CHUNK_SOUND && e + 1 < m->entries)
            s_soundTotal += entry_offset(m, e + 1) - entry_offset(m, e);
    }
    u16 channels = rd16(buffer + 32);
    if (channels && movie_settings.sound)
    {
        // Without a free voice the movie still plays, silently: the update then treats its sound
        // chunks as ready and run_sound drops them.
        int v = snd_play_sample(0, -1, nullptr);
        if (v >= 0)
        {
            snd_voice* voice = snd_voice_table[v];
            voice->src_channels = channels;
            voice->src_rate = rd32(buffer + 36) == 0x2B770000u ? 11025 : 22050;
            voice->src_format = 0;
            voice->reconfigure = 1;
            m->voice = v;
            m->sound_active = true;
            m->next_sound_buffer = snd_stream_free_buffer(voice);
        }
    }
    m->written = 0;
    m->read_offset = 0;
    m->first_entry = 0;
    m->bytes_left = (i32)dataSize;
    m->more = true;
    return m;
}

void tw_movie_fill_buffer(MovieStream* m, int blocks)
{
    for (int i = 0; i < blocks && m->bytes_left > 0; i++)
    {
        i32 n = m->bytes_left < MOVIE_READ_BLOCK ? m->bytes_left : MOVIE_READ_BLOCK;
        // A block is read whole or not at all. check_table keeps chunks a block shorter than the
        // ring, so there is room here while the oldest chunk is still incomplete.
        if (ring_free(m) < n)
            return;
        // The total wraps into the ring: with 16384 bytes of ring and 24576 written, the next
        // block goes 8192 bytes in.
        u8* at = m->ring_begin + m->written % ring_length(m);
        i64 room = m->ring_end - at;
        i64 dataStart =
            (i64)m->file_position + MOVIE_HEADER_SIZE + (m->table ? (m->ring_begin - m->table) : 0);
        // Seek each time, because the file handle is the resource system's own and other reads may
        // have moved it.
        vd_fseek(m->file, dataStart + m->written, SEEK_SET);
        size_t got;
        if (room >= n)
            got = vd_fread(at, 1, n, m->file);
        else
        {
            got = vd_fread(at, 1, (size_t)room, m->file);
            got += vd_fread(m->ring_begin, 1, (size_t)(n - room), m->file);
        }
        if (got != (size_t)n)
        {
            // A file cut short: what is missing reads as nothing more.
            m->bytes_left = 0;
            return;
        }
        m->written += n;
        m->bytes_left -= n;
    }
}

void tw_movie_run_chunk(MovieStream* m, i32 entry, const u8* data, i32 length)
{
    u32 info = entry_info(m, entry);
    switch (movie_info_type(info))
    {
        case MOVIE_CHUNK_FRAME:
            draw_frame(m, info, data, length);
            break;
        case MOVIE_CHUNK_SOUND:
            run_sound(m, data, length);
            break;
        case MOVIE_CHUNK_TEXT:
            if (m->text_callback)
                m->text_callback(m, data, length);
            break;
        case MOVIE_CHUNK_PALETTE:
            run_palette(m, info, data, length);
            break;
        case MOVIE_CHUNK_TABLE:
            if (movie_info_subtype(info) == 0)
            {
                // The table's memory only grows, so a shorter table reuses it; the length passed
                // on below is the chunk's, not the capacity.
                if (length > m->colour_size)
                {
                    if (m->colour_table)
                        ZUL_FREE(m->colour_table);
                    m->colour_table = (u8*)ZUL_MALLOC(length, zulTag_Static);
                    m->colour_size = length;
                }
                if (length > 0) // an empty table chunk has nothing to copy
                    std::memcpy(m->colour_table, data, length);
                movie_set_colour_table(m->colour_table, length);
            }
            else
                movie_build_decode_table(m, data, length);
            break;
        default:
            break;
    }
    // Set whatever the handler did, so a chunk that could not be drawn or played is not tried
    // again.
    set_info(m, entry, info | MOVIE_INFO_RUN);
}

void tw_movie_update(MovieStream* m)
{
    if (!m || !m->playing)
        return;
    snd_voice* voice = m->sound_active && m->voice >= 0 ? snd_voice_table[m->voice] : nullptr;
    // The end entry has run. Queue one empty buffer as soon as the voice has room, noted by the
    // value 2, then wait until the voice stops reporting status 1 before ending playback.
    if (!m->more)
    {
        if (voice)
        {
            if (m->next_sound_buffer != 2)
            {
                int b = snd_stream_free_buffer(voice);
                if (b >= 0)
                {
                    snd_stream_put(voice, b, nullptr, 0, false);
                    m->next_sound_buffer = 2;
                }
                return;
            }
            if (snd_voice_status(voice) == 1)
                return;
        }
        m->playing = false;
        return;
    }
    i32 now = game_clock_fix_seconds - m->start_time;
    bool blocked = false;
    for (i32 e = m->first_entry; e < m->entries; e++)
    {
        u32 info = entry_info(m, e);
        int type = movie_info_type(info);
        i64 off = entry_offset(m, e);
        i64 end = type == MOVIE_CHUNK_END ? off : entry_offset(m, e + 1);
        // Offsets never decrease, so if this chunk is not wholly in the ring, no later one is
        // either.
        if (type != MOVIE_CHUNK_END && end > m->written)
            break;
        if (info & MOVIE_INFO_RUN)
            continue;
        bool timeReached = now >= (i32)movie_info_time(info);
        bool ready;
        // Sound ignores its time and goes out as soon as the voice has a free buffer, which keeps
        // the stream fed ahead of the picture.
        if (type == MOVIE_CHUNK_SOUND)
            ready = !voice || snd_stream_free_buffer(voice) >= 0;
        else if (type == MOVIE_CHUNK_END)
            ready = timeReached && (!voice || snd_stream_free_buffer(voice) >= 0);
        else
            ready = timeReached;
        // A frame that is not due stops the scan. A text, palette or table chunk that is not due
        // holds back later sound and the end entry, while a sound chunk without a buffer is passed
        // over so that a due frame behind it can still run.
        if (!ready)
        {
            if (type == MOVIE_CHUNK_FRAME)
                break;
            if (type != MOVIE_CHUNK_SOUND && type != MOVIE_CHUNK_END)
                blocked = true;
            continue;
        }
        if (blocked && (type == MOVIE_CHUNK_SOUND || type == MOVIE_CHUNK_END))
            continue;
        if (type == MOVIE_CHUNK_END)
        {
            m->more = false;
            set_info(m, e, info | MOVIE_INFO_RUN);
        }
        else
        {
            i64 len = end - off;
            i64 ringLen = ring_length(m);
            u8* at = m->ring_begin + off % ringLen;
            i64 first = m->ring_end - at;
            u8* temp = nullptr;
            const u8* data = at;
            // The chunk wraps: at offset 60000 in a 65536-byte ring, 8000 bytes leave 5536 before
            // the end, and the other 2464 are copied behind it.
            if (first < len)
            {
                // Make the chunk contiguous behind the ring's end, or in a
                // temporary copy when the spare room is too small.
                if (len - first <= MOVIE_SPARE)
                    std::memcpy(m->ring_end, m->ring_begin, (size_t)(len - first));
                else
                {
                    temp = (u8*)ZUL_MALLOC(len, zulTag_Static);
                    std::memcpy(temp, at, (size_t)first);
                    std::memcpy(temp + first, m->ring_begin, (size_t)(len - first));
                    data = temp;
                }
            }
            tw_movie_run_chunk(m, e, data, (i32)len);
            if (temp)
                ZUL_FREE(temp);
        }
        // Chunks can run out of order, so skip only the unbroken run of finished entries. Ring
        // space is released up to the first unfinished one, whose bytes are still needed.
        while (m->first_entry < m->entries && (entry_info(m, m->first_entry) & MOVIE_INFO_RUN))
            m->first_entry++;
        m->read_offset = m->first_entry < m->entries ? entry_offset(m, m->first_entry) : m->written;
        return;
    }
    // Reached only when no chunk ran in this call.
    tw_movie_fill_buffer(m, 1);
}

void tw_movie_close(MovieStream* m)
{
    if (!m)
        return;
    if (m->voice >= 0)
    {
        snd_voice* v = snd_voice_table[m->voice];
        snd_voice_notify_end(v);
        snd_voice_release(v);
    }
    if (m->colour_table)
        ZUL_FREE(m->colour_table);
    if (m->decode_table)
        ZUL_FREE(m->decode_table);
    // The decoder's current tables are shared by all movies and must not outlive the memory freed
    // above.
    movie_forget_decode_table();
    movie_set_colour_table(nullptr, 0);
    ZUL_FREE(m);
}
