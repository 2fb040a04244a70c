#include "source/tarvo/utils/wideUpper.h"

#include <cwctype>

namespace
{
// Decodes one character of at most `left` bytes; 0 at the end or on a
// broken sequence (the text ends there).
i32 Decode(const unsigned char* p, size_t left, size_t* used)
{
    if (left == 0 || p[0] == 0)
        return 0;
    const unsigned char b = p[0];
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > left)
        return 0;
    i32 c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t i = 1; i < n; ++i)
    {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (p[i] & 0x3F);
    }
    *used = n;
    return c;
}

size_t Encode(i32 c, char* out)
{
    if (c < 0x80)
    {
        out[0] = (char)c;
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = (char)(0xC0 | c >> 6);
        out[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000)
    {
        out[0] = (char)(0xE0 | c >> 12);
        out[1] = (char)(0x80 | ((c >> 6) & 0x3F));
        out[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | c >> 18);
    out[1] = (char)(0x80 | ((c >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((c >> 6) & 0x3F));
    out[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}
} // namespace

i32 wide_upper(i32 c)
{
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    if (c < 0 || c > 0x10FFFF)
        return c;
    const i32 u = (i32)std::towupper((wint_t)c);
    return u > 0 && u <= 0x10FFFF ? u : c;
}

void upper_utf8(const char* in, size_t in_size, char* out, size_t out_size, i32 max_chars)
{
    if (!out || out_size == 0)
        return;
    size_t at = 0, pos = 0;
    for (i32 count = 0; in && count < max_chars; ++count)
    {
        size_t used = 0;
        const i32 c = Decode((const unsigned char*)in + pos, in_size - pos, &used);
        if (c == 0)
            break;
        pos += used;
        char bytes[4];
        const size_t n = Encode(wide_upper(c), bytes);
        if (at + n >= out_size)
            break;
        for (size_t i = 0; i < n; ++i)
            out[at++] = bytes[i];
    }
    out[at] = 0;
}
