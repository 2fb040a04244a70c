// LZW compression and expansion of resource data.
#include "source/libraries/res/lzw.h"

#include <cstring>

#include "source/host/vdFile.h"
#include "source/libraries/tw/twalloc.h"

// Compresses bytes into 14-bit codes and expands them again, from a file or from memory. The
// compressor finds known strings through a hash table, while the decoder stores no strings at all
// and copies them from its own earlier output. Both directions use the one work area held here,
// which they allocate on demand, so two runs must not overlap. They also have to add dictionary
// entries in the same order, because the stream carries no dictionary.
static LzwWorkArea* lzw_area = nullptr;
static bool lzw_area_owned = false;

// The caller keeps ownership of an area passed in; only one allocated here is freed when replaced.
// Passing null makes the next run allocate its own.
void lzw_set_work_area(LzwWorkArea* area)
{
    if (lzw_area_owned)
        TW_FREE(lzw_area);
    lzw_area = area;
    lzw_area_owned = false;
}

int lzw_alloc_work_area()
{
    if (lzw_area)
        return 0;
    lzw_area = (LzwWorkArea*)TW_MALLOC(sizeof(LzwWorkArea));
    if (!lzw_area)
        return -1;
    lzw_area_owned = true;
    return 0;
}

namespace
{
struct BitWriter
{
    u8* dest;
    i32 limit;
    i32 pos;
    u32 acc;
    i32 count;
    bool overflow;

    // At most 6 bits wait between calls, so up to 20 are pending here and bits already written
    // simply shift out of the top. A first code of 65 writes the byte 1 (65 >> 6) and keeps 6
    // bits. Once overflow is set the output is incomplete, and lzw_compress reports -1.
    void put(u32 code)
    {
        acc = (acc << 14) | code;
        count += 14;
        while (count >= 8)
        {
            count -= 8;
            if (pos >= limit)
            {
                overflow = true;
                return;
            }
            dest[pos++] = (u8)(acc >> count);
        }
    }
};
} // namespace

i32 lzw_compress(const u8* source, i32 length, u8* dest, i32 limit)
{
    if (lzw_alloc_work_area() != 0)
        return 0;
    LzwWorkArea* a = lzw_area;
    BitWriter w = {dest, limit, 0, 0, 0, false};
    if (length > 0)
    {
        std::memset(a->code, 0xFF, sizeof(a->code));
        i32 next = 256;
        u32 prefix = source[0];
        for (i32 k = 1; k < length && !w.overflow; k++)
        {
            u32 c = source[k];
            // Both operands are below 16384, so the slot always lies inside the table. For prefix
            // 65 and byte 66 it is 4289 with step 13752, and a collision moves on to 4289 - 13752
            // + 18041 = 8578.
            i32 h = (i32)((c << 6) ^ prefix);
            i32 step = h == 0 ? 1 : LZW_TABLE_SIZE - h;
            // The table size is prime, so the probe can reach every slot, and at most 16126 of the
            // 18041 are ever filled. A free slot therefore always ends the search.
            while (a->code[h] != -1 && !(a->prefix[h] == prefix && a->chars[h] == c))
            {
                h -= step;
                if (h < 0)
                    h += LZW_TABLE_SIZE;
            }
            if (a->code[h] != -1)
            {
                prefix = (u32)a->code[h];
                continue;
            }
            w.put(prefix);
            // Once the codes run out, the dictionary stays frozen while next counts 1000 further
            // codes. The code after those is followed by a reset, and numbering restarts at 256.
            if (next <= LZW_MAX_CODE)
            {
                a->code[h] = (i16)next;
                a->prefix[h] = (u16)prefix;
                a->chars[h] = (u8)c;
                next++;
            }
            else if (next < 17382)
                next++;
            else
            {
                w.put(LZW_CODE_RESET);
                std::memset(a->code, 0xFF, sizeof(a->code));
                next = 256;
            }
            // The unmatched byte starts the next string. After a reset the table is empty, so the
            // next data code is a plain byte, as the decoder requires.
            prefix = c;
        }
        w.put(prefix);
    }
    w.put(LZW_CODE_END);
    // Pushes out the last bits of the end code. One input byte makes three codes, 42 bits, of
    // which 5 whole bytes are written.
    w.put(0);
    return w.overflow ? -1 : w.pos;
}

i32 lzw_next_byte(LzwReader* r)
{
    // A reader starting with both pointers null, as lzw_expand sets it up, fetches its first block
    // here.
    if (r->p == r->end)
    {
        if (!r->file)
            return -1;
        size_t got = vd_fread(r->buffer, 1, sizeof(r->buffer), r->file);
        if (got == 0)
            return -1;
        r->p = r->buffer;
        r->end = r->buffer + got;
    }
    return *r->p++;
}

i32 lzw_read_code(LzwReader* r)
{
    while (r->count <= 24)
    {
        i32 b = lzw_next_byte(r);
        // Past the end of the stream zeros fill the window, but real_bits does not count them, so
        // a code cut short is detected below instead of being completed with zeros.
        r->bits |= (u32)(b < 0 ? 0 : b) << (24 - r->count);
        r->count += 8;
        if (b >= 0)
            r->real_bits += 8;
    }
    if (r->real_bits < 14)
        return -1;
    i32 code = (i32)(r->bits >> 18);
    r->bits <<= 14;
    r->count -= 14;
    r->real_bits -= 14;
    r->codes++;
    return code;
}

static i32 lzw_decode(LzwReader* r, u8* dest, i32 capacity)
{
    if (lzw_alloc_work_area() != 0)
        return 0;
    LzwWorkArea* a = lzw_area;
    i32 out = 0;
    i32 code = lzw_read_code(r);
    if (code < 0)
        return -1;
    if (code == LZW_CODE_END)
        return 0;
    // The first code, like the one after a reset, names a single byte.
    if (code > 255 || capacity < 1)
        return -1;
    // Each code's string already lies in the output: the dictionary keeps
    // where it was first written and how long it is.
    dest[out] = (u8)code;
    i32 old_off = out, old_len = 1;
    out++;
    i32 next = 256;
    for (;;)
    {
        code = lzw_read_code(r);
        if (code < 0)
            return -1;
        if (code == LZW_CODE_END)
            return out;
        if (code == LZW_CODE_RESET)
        {
            next = 256;
            code = lzw_read_code(r);
            if (code < 0 || code > 255)
                return -1;
            if (out >= capacity)
                return -1;
            dest[out] = (u8)code;
            old_off = out;
            old_len = 1;
            out++;
            continue;
        }
        // The decoder adds each entry one code later than the compressor, so the code equal to
        // next is legal and handled below. Input AAA becomes 65, 256, and 256 arrives before the
        // decoder has it.
        if (code > next)
            return -1;
        i32 off, len;
        if (code < 256)
        {
            if (out >= capacity)
                return -1;
            dest[out] = (u8)code;
            off = out;
            len = 1;
        }
        else if (code < next)
        {
            len = a->length[code];
            if (len > capacity - out)
                return -1;
            const u8* s = dest + a->offset[code];
            u8* d = dest + out;
            if (len <= 16)
                for (i32 k = 0; k < len; k++)
                    d[k] = s[k];
            else
                std::memcpy(d, s, (size_t)len); // earlier output never overlaps
            off = out;
        }
        else
        {
            // The old string followed by its own first byte.
            len = old_len + 1;
            if (len > capacity - out)
                return -1;
            u8* d = dest + out;
            const u8* s = dest + old_off;
            for (i32 k = 0; k < old_len; k++)
                d[k] = s[k];
            d[old_len] = s[0];
            off = out;
        }
        // For the codes 65, 66 entry 256 becomes offset 0, length 2, the bytes AB already in the
        // output. When the codes are used up no more entries are added until a reset, which
        // matches the compressor.
        if (next <= LZW_MAX_CODE)
        {
            // The new entry is the old string plus this string's first byte,
            // which in the output is the old string's bytes and the next one.
            a->offset[next] = old_off;
            a->length[next] = old_len + 1;
            next++;
        }
        out += len;
        old_off = off;
        old_len = len;
    }
}

i32 lzw_expand(vdGameFile* file, u8* dest, i32 capacity)
{
    LzwReader* r = (LzwReader*)TW_MALLOC(sizeof(LzwReader));
    if (!r)
        return 0;
    std::memset(r, 0, sizeof(*r));
    r->file = file;
    i64 start = vd_ftell(file);
    // vd_fgetc reads the decompressor's current input.
    vdGameFile* previous_source = vd_fgetc_source;
    vd_fgetc_source = file;
    i32 result = lzw_decode(r, dest, capacity);
    vd_fgetc_source = previous_source;
    // The reader fetches ahead; leave the file just after the stream (its
    // codes and the 14 completing zero bits, whole bytes).
    if (start >= 0 && result >= 0)
        vd_fseek(file, start + (r->codes * 14 + 14) / 8, SEEK_SET);
    TW_FREE(r);
    return result;
}

i32 lzw_expand_buffer(const u8* source, i32 source_length, u8* dest, i32 capacity)
{
    LzwReader r;
    r.file = nullptr;
    r.p = source;
    r.end = source + (source_length > 0 ? source_length : 0);
    r.bits = 0;
    r.count = 0;
    r.real_bits = 0;
    r.codes = 0;
    return lzw_decode(&r, dest, capacity);
}
