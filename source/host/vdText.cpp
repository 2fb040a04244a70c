// Code page 437 <-> UTF-8 and the bounded UTF-8 helpers.
#include "source/host/vdText.h"

#include <cstring>
#include <mutex>

#include "zulEngine/source/common/zstring.h"

i32 vd_text_is_cp1252 = 0;

const u16 vd_cp_table[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007, 0x0008, 0x0009, 0x000A, 0x000B, 0x000C,
    0x000D, 0x000E, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017, 0x0018, 0x0019,
    0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F, 0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x0040,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x005B, 0x005C, 0x005D, 0x005E, 0x005F, 0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

namespace
{
// Code points at or above this have no 8-bit form.
const u32 REVERSE_SIZE = 10000;
// The inverse of vd_cp_table, indexed by code point. The table's largest entry is 0x25A0 (9632),
// so each write of the build stays below REVERSE_SIZE; a larger entry would need a larger array.
u8 s_reverse[REVERSE_SIZE];
std::once_flag s_reverseOnce;

// The UTF-8 form of every 8-bit character, so the hot loop only copies.
struct Encoded
{
    // 1 to 3, since no entry of vd_cp_table is above 0xFFFF; the unused bytes are zero.
    u8 length;
    u8 bytes[3];
};

struct EncodedTable
{
    Encoded e[256];
    EncodedTable()
    {
        for (int b = 0; b < 256; b++)
        {
            i32 pos = 0;
            char tmp[4] = {0, 0, 0, 0};
            // The position restarts at 0 for each character, so the return value is its length.
            // Byte 0x80 maps to 0x00C7 and is stored as C3 87 with length 2; byte 0 is stored as
            // one zero byte of length 1, so the copy loops write the terminator like a character.
            e[b].length = (u8)vd_utf8_put(tmp, &pos, vd_cp_table[b], 4);
            std::memcpy(e[b].bytes, tmp, 3);
        }
    }
};

const EncodedTable& Encodings()
{
    static const EncodedTable table;
    return table;
}

inline u8 ToCp(u32 codePoint)
{
    return codePoint < REVERSE_SIZE ? s_reverse[codePoint] : (u8)'?';
}
} // namespace

void vd_build_cp_reverse_table()
{
    std::call_once(s_reverseOnce,
                   []
                   {
                       std::memset(s_reverse, '?', sizeof s_reverse);
                       // Runs after the fill, so code points without an entry keep '?'. 0x7F is
                       // one of them, as byte 0x7F maps to 0x2302, while 0 maps to 0 and lets the
                       // terminator convert.
                       for (int b = 0; b < 256; b++)
                           s_reverse[vd_cp_table[b]] = (u8)b;
                   });
}

// Writes no more than destSize bytes, terminator included, and cuts between characters, never
// inside one. A destSize of 0 or less leaves dest untouched.
char* vd_cp_to_utf8(char* dest, const char* source, i32 destSize)
{
    if (destSize <= 0)
        return dest;
    const Encoded* enc = Encodings().e;
    const u8* s = (const u8*)source;
    u8* out = (u8*)dest;
    i32 pos = 0;
    i32 last = 0;
    // Room for any sequence: copy three bytes and step by the real length.
    while (pos + 3 <= destSize)
    {
        const u8 b = *s++;
        const Encoded& e = enc[b];
        std::memcpy(out + pos, e.bytes, 3);
        last = pos;
        pos += e.length;
        if (b == 0)
            return dest;
    }
    // Fewer than three bytes are left, so this copy is exact. With destSize 4 and a source of
    // three bytes 0x80, the first loop leaves pos 2, this one stores the second character and
    // stops at pos 4 with last 2, and clearing bytes 2 and 3 leaves one character and its
    // terminator.
    for (;;)
    {
        const u8 b = *s++;
        const Encoded& e = enc[b];
        if (pos + e.length > destSize)
            break;
        std::memcpy(out + pos, e.bytes, e.length);
        last = pos;
        pos += e.length;
        if (b == 0)
            return dest;
    }
    // The terminator did not fit: the last character makes room for it (and
    // an empty result when not even the first character fitted).
    if (pos == 0)
        out[0] = 0;
    else
        std::memset(out + last, 0, (size_t)(pos - last));
    return dest;
}

// Returns the code point at the cursor and steps past it. At the terminator it returns 0 and stays
// there, so further calls keep returning 0.
u32 vd_utf8_get(const char** cursor)
{
    const u8* p = (const u8*)*cursor;
    u32 c = *p;
    if (c < 0x80)
    {
        if (c != 0)
            *cursor = (const char*)(p + 1);
        return c;
    }
    const zulUTF8Sequence s = zulDecodeUTF8(*cursor);
    // A byte that starts no sequence of up to four bytes is one bad
    // character on its own, so the characters after it survive.
    if (s.length == 0 || s.length > 4)
    {
        *cursor = (const char*)(p + 1);
        return 0xFFFD;
    }
    // Cut short: the terminator stays for the caller to find.
    *cursor = (const char*)(p + s.read);
    return s.read < s.length ? 0xFFFD : s.code;
}

// Stores one byte per code point. With destSize 3 and "abcd" the loop stores a, b and c, and the
// final write of 0 over dest[2] leaves "ab".
char* vd_utf8_to_cp(char* dest, const char* source, i32 destSize)
{
    if (destSize <= 0)
        return dest;
    vd_build_cp_reverse_table();
    const char* s = source;
    for (i32 pos = 0; pos < destSize; pos++)
    {
        const u8 b = (u8)*s;
        u32 c;
        if (b < 0x80)
        {
            c = b;
            if (b)
                s++;
        }
        else
        {
            c = vd_utf8_get(&s);
        }
        dest[pos] = (char)ToCp(c);
        // Tested after the store, so the terminator itself is written, ToCp(0) being 0.
        if (c == 0)
            break;
    }
    dest[destSize - 1] = 0;
    return dest;
}

// Has no length limit: bytes gather in buffer and go to result 256 at a time, the remainder after
// the loop.
zulStr vd_utf8_to_cp_str(const zulStr& text)
{
    vd_build_cp_reverse_table();
    zulStr result;
    const char* s = text.CStr();
    char buffer[256];
    i32 used = 0;
    for (u32 c; (c = vd_utf8_get(&s)) != 0;)
    {
        buffer[used++] = (char)ToCp(c);
        if (used == (i32)sizeof buffer)
        {
            result.Append(buffer, (u64)used);
            used = 0;
        }
    }
    if (used)
        result.Append(buffer, (u64)used);
    return result;
}

// Writes the whole sequence or nothing: when it does not fit, it returns 0 and leaves buffer and
// position alone. It adds no terminator. 0x20A7 takes three bytes, E2 82 A7.
i32 vd_utf8_put(char* buffer, i32* position, u32 codePoint, i32 bufferSize)
{
    const i32 pos = *position;
    i32 n = codePoint <= 0x7F ? 1 : codePoint <= 0x7FF ? 2 : codePoint <= 0xFFFF ? 3 : 4;
    if (pos < 0 || pos + n > bufferSize)
        return 0;
    u8* out = (u8*)buffer + pos;
    switch (n)
    {
        case 1:
            out[0] = (u8)codePoint;
            break;
        case 2:
            out[0] = (u8)(0xC0 | (codePoint >> 6));
            out[1] = (u8)(0x80 | (codePoint & 0x3F));
            break;
        case 3:
            out[0] = (u8)(0xE0 | (codePoint >> 12));
            out[1] = (u8)(0x80 | ((codePoint >> 6) & 0x3F));
            out[2] = (u8)(0x80 | (codePoint & 0x3F));
            break;
        default:
            out[0] = (u8)(0xF0 | ((codePoint >> 18) & 0x07));
            out[1] = (u8)(0x80 | ((codePoint >> 12) & 0x3F));
            out[2] = (u8)(0x80 | ((codePoint >> 6) & 0x3F));
            out[3] = (u8)(0x80 | (codePoint & 0x3F));
            break;
    }
    *position = pos + n;
    return n;
}

// Gives size when no terminator lies within it; size must not be negative, as it is cast to
// size_t.
static i32 BoundedLength(const char* text, i32 size)
{
    const void* end = std::memchr(text, 0, (size_t)size);
    return end ? (i32)((const char*)end - text) : size;
}

// Appends the whole character or nothing: with bufferSize 4 and "ab" in buffer, a two-byte code
// point would end at 4, past the limit of 3, and buffer stays "ab".
void vd_utf8_append(char* buffer, u32 codePoint, i32 bufferSize)
{
    if (bufferSize <= 0)
        return;
    i32 pos = BoundedLength(buffer, bufferSize);
    // One byte is kept back so the terminator always fits behind the code point.
    if (vd_utf8_put(buffer, &pos, codePoint, bufferSize - 1) > 0)
        buffer[pos] = 0;
}

// Cuts source to the room left. With bufferSize 8, "abcde" in buffer and "xyz" as source, room is
// 3 and want 4, so x, y and z are copied and the last write turns z into the terminator.
void vd_strlcat(char* buffer, const char* source, i32 bufferSize)
{
    if (bufferSize <= 0)
        return;
    const i32 length = BoundedLength(buffer, bufferSize);
    const i32 room = bufferSize - length;
    if (room > 0)
    {
        const size_t want = std::strlen(source) + 1;
        std::memcpy(buffer + length, source, want < (size_t)room ? want : (size_t)room);
    }
    buffer[bufferSize - 1] = 0;
}
