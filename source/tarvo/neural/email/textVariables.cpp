/*
 * Replaces $ variables in a text with the player's name, play time, counters, difficulty code and
 * score. expand_text_variables scans the source once, has each value formatted into a small buffer
 * and copies it to the destination, cutting whatever does not fit. The score builds on the
 * difficulty code, and both are computed afresh from player_state on each call, so nothing is
 * cached.
 */
#include "source/tarvo/neural/email/textVariables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/libraries/2d/gfxfont.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/utils/uiText.h"
#include "source/tarvo/utils/wideUpper.h"

// Sums the squares of the difficulty settings, so 1, 2 and 3 add 1, 4 and 9. player_score relies
// on 36 as the top of its scale.
u8 difficulty_code()
{
    u32 d = 0;
    for (u8 v : player_state.difficulty)
        d += (u32)v * v;
    return (u8)d;
}

i32 player_score()
{
    const PlayerRecord& p = player_state;
    // Signed 32-bit arithmetic with truncating division throughout; the
    // products are formed in 64 bits and wrapped, as the counters may be
    // large enough to overflow.
    auto wrap = [](i64 v) { return (i32)(u32)(u64)v; };
    const i32 k = (i32)p.stat_counters[0], deaths = (i32)p.stat_counters[4];
    // Deaths cost ten each off k, but at most two thirds of k: k = 30 with one death gives min(20,
    // 10) = 10.
    const i32 a = std::min(wrap((i64)2 * k) / 3, wrap((i64)10 * deaths));
    const i32 t = (i32)(p.game_time / 10080) * 100;
    // Time costs 100 per full 10080 units, capped at two thirds of the (k - a) * 10000 it is taken
    // from. With k - a = 20 and game_time 100800, b is min(1000, 133333) = 1000.
    const i32 b = std::min(t, wrap((i64)(k - a) * 20000) / 3);
    const i32 d = difficulty_code();
    // Difficulty scales the result from 1/37 at code 0 to 37/37 at 36. The example above at code 0
    // gives 199000 / 37 = 5378.
    i32 score = wrap((i64)wrap((i64)(k - a) * 10000 - b) * (d + 1)) / 37;
    if (d == 36)
        score += 2222222;
    return score;
}

namespace
{
// Appends one to four bytes at *n and moves *n on, without a bounds check, so the caller must
// leave room. 0xE9 becomes C3 A9.
void PutUtf8(u32 cp, char* out, size_t* n)
{
    if (cp < 0x80)
        out[(*n)++] = (char)cp;
    else if (cp < 0x800)
    {
        out[(*n)++] = (char)(0xC0 | (cp >> 6));
        out[(*n)++] = (char)(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out[(*n)++] = (char)(0xE0 | (cp >> 12));
        out[(*n)++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[(*n)++] = (char)(0x80 | (cp & 0x3F));
    }
    else
    {
        out[(*n)++] = (char)(0xF0 | (cp >> 18));
        out[(*n)++] = (char)(0x80 | ((cp >> 12) & 0x3F));
        out[(*n)++] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[(*n)++] = (char)(0x80 | (cp & 0x3F));
    }
}

// The name with its first letter upper-cased; the name field is read
// within its bytes even when no terminator is stored.
void NameText(char* out, size_t size)
{
    char name[PLAYER_NAME_SIZE + 1];
    std::memcpy(name, player_state.name, PLAYER_NAME_SIZE);
    name[PLAYER_NAME_SIZE] = 0;
    const char* q = name;
    size_t n = 0;
    // The spare bytes cover a first letter whose upper case takes more bytes than the original,
    // plus the terminator.
    char buf[PLAYER_NAME_SIZE + 8];
    if (*q)
    {
        const u32 cp = gfx_utf8_get(&q);
        PutUtf8(wide_upper(cp), buf, &n);
    }
    // q now stands behind the first letter, so the rest of the name follows unchanged; an empty
    // name yields an empty text.
    std::snprintf(buf + n, sizeof buf - n, "%s", q);
    std::snprintf(out, size, "%s", buf);
}

void ValueText(char letter, char* out, size_t size)
{
    const PlayerRecord& p = player_state;
    switch (letter)
    {
        case 'C':
            std::snprintf(out, size, "%d", (i32)difficulty_code());
            break;
        case 'D':
            std::snprintf(out, size, "%d", (i32)p.stat_counters[4]);
            break;
        case 'K':
            std::snprintf(out, size, "%d", (i32)p.stat_counters[0]);
            break;
        case 'N':
            NameText(out, size);
            break;
        case 'S':
            std::snprintf(out, size, "%d", player_score());
            break;
        case 'T':
            format_time_hms(p.game_time / 280, out, size);
            break;
        default:
            out[0] = 0;
    }
}
} // namespace

void expand_text_variables(const char* source, char* destination, size_t size)
{
    if (!destination || size == 0)
        return;
    size_t n = 0;
    auto put = [&](char c)
    {
        // One byte stays reserved for the terminator: size 4 takes three characters, and the rest
        // is dropped.
        if (n + 1 < size)
            destination[n++] = c;
    };
    for (const char* s = source ? source : ""; *s; ++s)
    {
        const char c = *s;
        // Lower-case letters count too, so $k equals $K. At the end of the text s[1] is the
        // terminator, and a final '$' is copied as it is.
        const char letter = (char)(s[1] >= 'a' && s[1] <= 'z' ? s[1] - 0x20 : s[1]);
        if (c == '$' && letter)
        {
            // A '$' before any other character: both stay as they are.
            if (std::strchr("CDKNST", letter))
            {
                char value[64];
                ValueText(letter, value, sizeof value);
                // The value is copied without another scan, so a '$' inside the player's name is
                // not expanded.
                for (const char* v = value; *v; ++v)
                    put(*v);
            }
            else
            {
                put(c);
                put(s[1]);
            }
            // Skips the character after the '$' in both cases; in "$$K" the first pair is used up
            // and K stays a plain letter.
            ++s;
            continue;
        }
        put(c);
    }
    destination[n] = 0;
}
