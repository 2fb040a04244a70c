// Block-code frames: the MSB-first bit reader, the 12-bit decode table with
// 4-bit subtables, and the six block types drawn 4x4 pixels at a time. All
// reads stay inside the chunk: past its end the reader yields zero bits.
#include <cstring>

#include "source/libraries/movie/tw_movie.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
const u8* s_byte;
const u8* s_end;
// The low s_count bits are still unread; bits already used drift out at the top. Requests of at
// most 12 bits leave no more than 19 here.
u32 s_bits;
int s_count;
// Borrowed from the stream whose table was built last. Reader, table and colours are shared by the
// whole file, so one frame must be decoded at a time.
const u8* s_decode; // 3-byte entries
i32 s_decodeEntries;
const u8* s_colours;
i32 s_colourSize;

void refill(int need)
{
    while (s_count < need)
    {
        u32 b = s_byte < s_end ? *s_byte++ : 0;
        s_bits = (s_bits << 8) | b;
        s_count += 8;
    }
}
u32 peek(int n)
{
    refill(n);
    // With 19 bits held and 12 wanted, the shift by 7 leaves the oldest 12.
    return (s_bits >> (s_count - n)) & ((1u << n) - 1);
}
void consume(int n)
{
    s_count -= n;
}
u32 entry(i32 index)
{
    // Entries are 24 bits, low byte first: code length in bits 20-23, block type in 17-19 and the
    // block's parameter in 0-16. A length of 0 makes the entry a link to a subtable.
    const u8* e = s_decode + 3 * index;
    return (u32)(e[0] | (e[1] << 8)) | ((u32)e[2] << 16);
}

// Moves the caller's pointer on, so successive blocks and rows read on from where the last one
// stopped.
u32 read_u16(const u8*& p, const u8* end)
{
    u32 v = 0;
    for (int i = 0; i < 2; i++)
        v |= (u32)(p < end ? *p++ : 0) << (8 * i);
    return v;
}
u32 read_u32(const u8*& p, const u8* end)
{
    return read_u16(p, end) | (read_u16(p, end) << 16);
}
u8 colour(i32 p, u32 index)
{
    i64 at = (i64)p + index;
    return at < s_colourSize ? s_colours[at] : 0;
}
} // namespace

void movie_set_colour_table(const u8* table, i32 size)
{
    s_colours = table;
    s_colourSize = table ? size : 0;
}

// To be called before the table's memory goes away. Until another is built, movie_decode_codes
// marks its rows as skipped.
void movie_forget_decode_table()
{
    s_decode = nullptr;
    s_decodeEntries = 0;
}

// The chunk is a byte size followed by 32-bit runs: the top byte is a repeat count, the rest the
// entry. 0x03200005 writes entry 0x200005 three times.
bool movie_build_decode_table(MovieStream* m, const u8* chunk, i32 length)
{
    if (length < 4)
        return false;
    u32 size = chunk[0] | (chunk[1] << 8) | (chunk[2] << 16) | ((u32)chunk[3] << 24);
    if (size > 16u * 1024 * 1024)
        return false;
    i32 entries = (i32)(size / 3);
    // The buffer only grows. Old entries are not copied, since the table is rebuilt in full.
    if (entries > m->decode_capacity)
    {
        u8* grown = (u8*)ZUL_MALLOC(entries * 3, zulTag_Static);
        if (m->decode_table)
            ZUL_FREE(m->decode_table);
        m->decode_table = grown;
        m->decode_capacity = entries;
    }
    if (entries > 0) // an empty table may have no block yet
        std::memset(m->decode_table, 0, (size_t)entries * 3);
    i32 at = 0;
    bool ok = true;
    for (i32 p = 4; p + 4 <= length; p += 4)
    {
        u32 w = chunk[p] | (chunk[p + 1] << 8) | (chunk[p + 2] << 16) | ((u32)chunk[p + 3] << 24);
        for (u32 i = 0; i < (w >> 24); i++)
        {
            // Surplus runs are dropped and reported by the result, but the table built so far is
            // still put to use.
            if (at >= entries)
            {
                ok = false;
                break;
            }
            u8* e = m->decode_table + 3 * at++;
            e[0] = (u8)w;
            e[1] = (u8)(w >> 8);
            e[2] = (u8)(w >> 16);
        }
    }
    m->decode_entries = entries;
    s_decode = m->decode_table;
    s_decodeEntries = entries;
    return ok;
}

void movie_decode_begin(const u8* data, const u8* end)
{
    s_byte = data;
    s_end = end;
    s_bits = 0;
    s_count = 0;
}

// Fills codes for one row of n blocks. A skip run writes just its first element and leaves the
// rest unset, so the reader must jump over them as movie_draw_block_row does.
void movie_decode_codes(u32* codes, int n)
{
    u32 previous = 0;
    int i = 0;
    while (i < n)
    {
        u32 e = 0;
        bool found = false;
        // The first lookup uses 12 bits, so it needs all 4096 entries.
        if (s_decodeEntries >= 4096)
        {
            e = entry((i32)peek(12));
            int len = (e >> 20) & 15;
            if (len)
            {
                consume(len);
                found = true;
            }
            else
            {
                consume(12);
                // Each level adds 4 bits to the base held in the link. The limit of 16 levels ends
                // a chain of links that loops.
                for (int depth = 0; depth < 16; depth++)
                {
                    i32 base = (i32)(e & 0xFFFFFF);
                    i32 index = base + (i32)peek(4);
                    if (base >= s_decodeEntries || index >= s_decodeEntries)
                        break;
                    e = entry(index);
                    len = (e >> 20) & 15;
                    if (len)
                    {
                        // Only 4 bits were looked at on this level, so no more are used up.
                        consume(len > 4 ? 4 : len);
                        found = true;
                        break;
                    }
                    consume(4);
                }
            }
        }
        if (!found)
        {
            // A broken table: the rest of the row keeps its pixels.
            codes[i] = (5u << 17) | (u32)(n - i - 1);
            return;
        }
        u32 code = e & 0xFFFFF;
        int type = (code >> 17) & 7;
        if (type == 5)
        {
            // 31 means the rest of the row. With n = 80 and i = 70, 9 blocks are left: r = 31
            // becomes 9, while r = 4 continues at block 75.
            u32 r = peek(5);
            consume(5);
            int left = n - i - 1;
            if (r == 31 || (int)r > left)
                r = (u32)left;
            code = (5u << 17) | r;
            codes[i++] = code;
            i += (int)r;
            previous = code;
            continue;
        }
        // The earlier code is stored in full, so a repeated block is drawn by its real type and
        // still reads parameters of its own.
        if (type == 6 || type == 7)
            code = previous;
        codes[i++] = code;
        previous = code;
    }
}

const u8* movie_draw_block_row(const u32* codes, int n, u8* row, i32 stride, const u8* params, const u8* end,
                               int visible)
{
    int block = 0;
    for (int c = 0; block < n && c < n; c++)
    {
        u32 code = codes[c];
        int type = (code >> 17) & 7;
        i32 p = (i32)(code & 0x1FFFF);
        if (type == 5)
        {
            block += p + 1;
            c += p;
            continue;
        }
        u8 px[16];
        bool keep[16] = {};
        bool anyKeep = false;
        switch (type)
        {
            case 0:
            {
                // Columns alternate between the two low bytes: p = 0x1234 gives 34 12 34 12 in
                // each row.
                u32 v = ((u32)p << 16) | (u32)p;
                for (int r = 0; r < 4; r++)
                    for (int b = 0; b < 4; b++)
                        px[r * 4 + b] = (u8)(v >> (8 * b));
                break;
            }
            case 1:
            {
                // One bit per pixel, bit 0 at the top left. A nonzero low byte of p selects
                // between two colours; a zero one draws the second byte where the bit is set and
                // keeps the old pixel elsewhere.
                u32 mask = read_u16(params, end);
                if (p & 0xFF)
                {
                    u8 c0 = (u8)(p & 0xFF), c1 = (u8)((p >> 8) & 0xFF);
                    for (int i = 0; i < 16; i++)
                        px[i] = (mask >> i) & 1 ? c1 : c0;
                }
                else
                {
                    u8 col = (u8)((p >> 8) & 0xFF);
                    for (int i = 0; i < 8; i++)
                    {
                        px[2 * i] = px[2 * i + 1] = col;
                        keep[2 * i] = !((mask >> (2 * i)) & 1);
                        keep[2 * i + 1] = !((mask >> (2 * i + 1)) & 1);
                    }
                    anyKeep = mask != 0xFFFF;
                }
                break;
            }
            case 2:
            case 3:
            case 4:
            {
                u32 idx[16];
                if (type == 2)
                {
                    u32 v = read_u32(params, end);
                    for (int i = 0; i < 16; i++)
                        idx[i] = (v >> (2 * i)) & 3;
                }
                else if (type == 3)
                {
                    u32 a = read_u32(params, end);
                    // Sixteen 3-bit indices take 6 bytes. The first 24 bits serve pixels 0-7; the
                    // top byte of a and the next two bytes serve pixels 8-15.
                    u32 b = (a >> 24) | (read_u16(params, end) << 8);
                    for (int i = 0; i < 8; i++)
                    {
                        idx[i] = (a >> (3 * i)) & 7;
                        idx[8 + i] = (b >> (3 * i)) & 7;
                    }
                }
                else
                {
                    for (int i = 0; i < 8; i++)
                    {
                        u8 byte = params < end ? *params++ : 0;
                        idx[2 * i] = byte & 15;
                        idx[2 * i + 1] = byte >> 4;
                    }
                }
                u32 slots = type == 2 ? 4 : type == 3 ? 8 : 16;
                u8 t[16];
                if ((i64)p + slots <= s_colourSize)
                    std::memcpy(t, s_colours + p, slots);
                else
                    for (u32 i = 0; i < slots; i++)
                        t[i] = colour(p, i);
                // A first colour of 0 makes index 0 transparent. Other indices that map to colour
                // 0 are still drawn.
                bool transparent = t[0] == 0;
                for (int i = 0; i < 16; i++)
                {
                    px[i] = t[idx[i]];
                    keep[i] = transparent && idx[i] == 0;
                    anyKeep |= keep[i];
                }
                break;
            }
            default:
                // A copy code that had no previous code: nothing to draw.
                block++;
                continue;
        }
        // Blocks right of the canvas are worked out but not drawn, because their parameters must
        // be consumed for the following blocks to read the right ones.
        if (block < visible)
        {
            u8* dst = row + block * 4;
            if (!anyKeep)
                for (int r = 0; r < 4; r++)
                    std::memcpy(dst + r * stride, px + r * 4, 4);
            else
                for (int r = 0; r < 4; r++)
                    for (int b = 0; b < 4; b++)
                        if (!keep[r * 4 + b])
                            dst[r * stride + b] = px[r * 4 + b];
        }
        block++;
    }
    return params;
}

void movie_decode_frame(const u8* chunk, i32 length, i32 width, i32 height, u8* bits, i32 stride,
                        i32 canvas_w, i32 canvas_h)
{
    if (length < 2 || width <= 0 || height <= 0)
        return;
    // The first two bytes give the offset of the block parameters from the chunk's start; the
    // codes begin right after them. An offset past the end leaves the parameters empty, and they
    // read as zeros.
    u32 paramOffset = chunk[0] | (chunk[1] << 8);
    const u8* end = chunk + length;
    const u8* params = paramOffset < (u32)length ? chunk + paramOffset : end;
    movie_decode_begin(chunk + 2, end);
    int blocks = width / 4;
    int visible = canvas_w / 4 < blocks ? canvas_w / 4 : blocks;
    u32 codes[1024];
    if (blocks > 1024)
        blocks = 1024;
    // Rows below the canvas show nothing and each frame starts its own code
    // stream, so decoding stops at the canvas: a damaged header's height
    // (up to 65535) cannot make a short frame cost millions of blocks.
    for (int y = 0; y + 4 <= (height & ~3) && y + 4 <= canvas_h; y += 4)
    {
        // Neither stream is realigned between rows: leftover code bits and params carry over to
        // the next one.
        movie_decode_codes(codes, blocks);
        params = movie_draw_block_row(codes, blocks, bits + (i64)y * stride, stride, params, end, visible);
    }
}
