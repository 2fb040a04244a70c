// One upper-case map for every target, so texts look alike everywhere.
#include "source/tarvo/utils/wideUpper.h"

#include <cstring>

#include "zulEngine/source/common/zstring.h"

namespace
{
// Decodes one UTF-8 character of one to three bytes (every mapped letter
// has one); 0 bytes when it is not well formed or longer.
i32 Decode(const u8* p, u32* c)
{
    const zulUTF8Sequence s = zulDecodeUTF8((const char*)p);
    if (!s.well_formed || s.length > 3)
        return 0;
    *c = s.code;
    return s.length;
}

void Encode(u8* p, u32 c, i32 n)
{
    if (n == 1)
        p[0] = (u8)c;
    else if (n == 2)
    {
        p[0] = (u8)(0xC0 | c >> 6);
        p[1] = (u8)(0x80 | (c & 0x3F));
    }
    else
    {
        p[0] = (u8)(0xE0 | c >> 12);
        p[1] = (u8)(0x80 | ((c >> 6) & 0x3F));
        p[2] = (u8)(0x80 | (c & 0x3F));
    }
}
} // namespace

u32 wide_upper(u32 c)
{
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    // Latin-1 lower-case letters, except the division sign; y with
    // diaeresis has its upper case outside Latin-1 (two bytes either way).
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    return c;
}

void wide_upper_utf8(char* text)
{
    u8* p = (u8*)text;
    while (*p)
    {
        u32 c;
        const i32 n = Decode(p, &c);
        if (!n)
        {
            p++;
            continue;
        }
        // Every mapped pair has the same encoded length.
        Encode(p, wide_upper(c), n);
        p += n;
    }
}

i32 wide_upper_first(const char* text, char* out, i32 size)
{
    if (size <= 0)
        return 0;
    out[0] = 0;
    u32 c;
    const i32 n = text && *text ? Decode((const u8*)text, &c) : 0;
    if (!n || n >= size)
        return 0;
    Encode((u8*)out, wide_upper(c), n);
    out[n] = 0;
    return n;
}

void upper_utf8(const char* in, size_t in_size, char* out, size_t out_size, i32 max_chars)
{
    if (!out || out_size == 0)
        return;
    size_t at = 0, pos = 0;
    for (i32 count = 0; in && count < max_chars && pos < in_size && in[pos]; ++count)
    {
        // A character must lie wholly inside the input.
        u8 bytes[4] = {};
        const size_t left = in_size - pos;
        for (size_t i = 0; i < 3 && i < left; ++i)
            bytes[i] = (u8)in[pos + i];
        u32 c;
        const i32 n = Decode(bytes, &c);
        if (!n || (size_t)n > left || at + n >= out_size)
            break;
        Encode((u8*)out + at, wide_upper(c), n);
        at += n;
        pos += n;
    }
    out[at] = 0;
}
