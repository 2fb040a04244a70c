/*
 * Turns a format and its arguments into text in a buffer of fixed size. The parser collects flags,
 * width, precision and a conversion letter, builds the body in a small local array or points at a
 * string, then pads it and sends it through Output, which goes on counting after the buffer is
 * full. The number helpers write without a size check, so whoever calls them must provide the
 * room. "%S" depends on the shared lookup pointer being installed first.
 */
#include "source/libraries/tw/twformat.h"

#include <cstring>

TwStringLookup tw_format_string_lookup = nullptr;

// Ends the text with a NUL even when it is cut: with size 8 and position 5, "abcd" stores "ab",
// puts the NUL at 7 and returns 2.
int tw_format_append(char* buffer, int size, int position, const char* text)
{
    if (position >= size || position < 0)
        return 0;
    int n = 0;
    while (text[n] && position + n < size - 1)
    {
        buffer[position + n] = text[n];
        n++;
    }
    buffer[position + n] = 0;
    return n;
}

// Takes digits off the low end and then reverses them: 255 in base 16 yields 15 and 15, written
// "ff". A base below 2 counts as 10. In base 2 the caller's text may need 33 bytes with the NUL.
int tw_format_uint(char* text, u32 value, int base, char letter_base)
{
    if (base < 2)
        base = 10;
    char digits[33];
    int n = 0;
    // The loop runs at least once, so zero comes out as "0" and not as an empty text.
    do
    {
        u32 d = value % (u32)base;
        digits[n++] = (char)(d < 10 ? '0' + d : letter_base + (d - 10));
        value /= (u32)base;
    } while (value);
    for (int i = 0; i < n; i++)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    return n;
}

int tw_format_int(char* text, i32 value)
{
    if (value < 0)
    {
        text[0] = '-';
        // The negation is done unsigned because -2147483648 has no positive i32; 0u minus its bits
        // gives 2147483648.
        return 1 + tw_format_uint(text + 1, 0u - (u32)value, 10, 'a');
    }
    return tw_format_uint(text, (u32)value, 10, 'a');
}

namespace
{

// Position counts all output, stored or not, which is how the formatter can return the full length
// of a cut text.
struct Output
{
    char* buffer;
    int size;
    int position;

    void Put(char c)
    {
        // Stops one short of size to keep the last byte for the NUL.
        if (position < size - 1)
            buffer[position] = c;
        position++;
    }
    void Put(const char* text, int length)
    {
        for (int i = 0; i < length; i++)
            Put(text[i]);
    }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; i++)
            Put(c);
    }
};

// 16.16 ("f", 8 fraction bits 16) or 24.8 ("F") as a decimal. Returns the
// length; negative_zero is set when a "-" must go ahead of the field.
int format_fixed(char* text, i32 value, int fraction_bits, int precision, bool alternate, bool* negative_zero)
{
    // A missing precision arrives as -1 and, like one above 4, gives four decimals.
    if (precision < 0 || precision > 4)
        precision = 4;
    static const i32 scales[] = {1, 10, 100, 1000, 10000};
    i32 scale = scales[precision];
    u32 mask = (1u << fraction_bits) - 1;
    // The shift rounds down, so a negative value splits into a lower whole and a positive
    // fraction: -1.5 becomes -2 and one half.
    i32 whole = value >> fraction_bits;
    // Adds half a unit before the shift to round to nearest: 1.5 in 16.16 at precision 2 leaves
    // (32768 * 100 + 32768) >> 16 = 50.
    i32 fraction = (i32)((((i64)((u32)value & mask)) * scale + (1 << (fraction_bits - 1))) >> fraction_bits);
    // Rounding can fill the fraction up: 131071 in 16.16 at precision 2 gives 100 hundredths,
    // which must carry and print as "2.00".
    if (fraction == scale)
    {
        fraction = 0;
        whole++;
    }
    *negative_zero = false;
    // Turns the rounded-down split back into sign and size: -2 and 50 become -1 and 50, "-1.50".
    // For -0.5 the whole becomes 0, which cannot carry a sign, so the caller is told to print it.
    if (whole < 0 && fraction != 0)
    {
        whole++;
        fraction = scale - fraction;
        *negative_zero = whole == 0;
    }
    int n = tw_format_int(text, whole);
    if (precision > 0)
    {
        text[n++] = '.';
        // Fills from the right so leading zeros survive: 5 at precision 2 becomes "05".
        for (int i = precision - 1; i >= 0; i--)
        {
            text[n + i] = (char)('0' + fraction % 10);
            fraction /= 10;
        }
        n += precision;
    }
    else if (alternate)
    {
        text[n++] = '.';
    }
    text[n] = 0;
    return n;
}

// Compares plain ASCII ranges, so the locale has no say in where a conversion ends.
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

int tw_snprintf(char* buffer, int size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = tw_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// A conversion must take its argument from args even if it prints nothing, or the ones after it
// would read the wrong values. A letter that is no conversion takes none.
int tw_vsnprintf(char* buffer, int size, const char* format, va_list args)
{
    if (!buffer)
        return 0;
    if (size <= 0)
        return 0;
    Output out = {buffer, size, 0};
    const char* f = format;
    while (*f)
    {
        if (*f != '%')
        {
            out.Put(*f++);
            continue;
        }
        f++;
        bool left = false, alternate = false, zero = false, short_int = false;
        bool in_flags = true, in_precision = false;
        int width = 0, precision = -1;
        char conversion = 0;
        for (; *f; f++)
        {
            char c = *f;
            // A "0" is a flag just until the first other digit or the dot: "%05d" is zero padding
            // with width 5, while in "%10d" the 0 belongs to the width.
            if (in_flags && (c == '-' || c == '#' || c == '0'))
            {
                left |= c == '-';
                alternate |= c == '#';
                zero |= c == '0';
                continue;
            }
            if (c >= '0' && c <= '9')
            {
                in_flags = false;
                // Capped so an absurd width cannot overflow.
                if (in_precision)
                    precision = precision < 100000 ? precision * 10 + (c - '0') : precision;
                else
                    width = width < 100000 ? width * 10 + (c - '0') : width;
                continue;
            }
            // The dot alone sets precision 0, so "%.f" prints no decimals while "%f" prints four.
            if (c == '.')
            {
                in_flags = false;
                in_precision = true;
                precision = 0;
                continue;
            }
            // Cuts "u", "x", "X", "p" and "o" to their low 16 bits; "d" and "i" take no notice of
            // it.
            if (c == 'h')
            {
                short_int = true;
                continue;
            }
            // Does no more than cancel an earlier "h"; integers are still read at 32 bits.
            if (c == 'l' || c == 'L')
            {
                short_int = false;
                continue;
            }
            if (!is_letter(c) && c != '%')
                continue; // "-" and "#" after the flags, and other marks
            conversion = c;
            f++;
            break;
        }
        if (!conversion)
            break; // the format ended inside a conversion

        // The longest number built here is "%B" with "0b", 32 digits and the NUL, 35 bytes in all.
        char text[80];
        const char* body = text;
        int length = 0;
        int prefix = 0; // leading characters that stay ahead of zero padding
        // Set for text-like conversions, which are padded with spaces even when the "0" flag is
        // given.
        bool space_only = false;
        bool negative_zero = false;
        switch (conversion)
        {
            case 'd':
            case 'i':
            {
                i32 v = va_arg(args, int);
                length = tw_format_int(text, v);
                prefix = v < 0 ? 1 : 0;
                break;
            }
            case 'u':
            {
                u32 v = va_arg(args, unsigned int);
                length = tw_format_uint(text, short_int ? v & 0xFFFF : v, 10, 'a');
                break;
            }
            case 'x':
            case 'X':
            case 'p':
            {
                // A pointer is cut to its low 32 bits and printed like "X", in upper case.
                u32 v = conversion == 'p' ? (u32)(uintptr_t)va_arg(args, void*) : va_arg(args, unsigned int);
                if (short_int)
                    v &= 0xFFFF;
                bool upper = conversion != 'x';
                if (alternate && v != 0)
                {
                    text[0] = '0';
                    text[1] = upper ? 'X' : 'x';
                    prefix = 2;
                }
                length = prefix + tw_format_uint(text + prefix, v, 16, upper ? 'A' : 'a');
                break;
            }
            case 'o':
            {
                u32 v = va_arg(args, unsigned int);
                if (short_int)
                    v &= 0xFFFF;
                if (alternate)
                {
                    text[0] = '0';
                    prefix = 1;
                }
                length = prefix + tw_format_uint(text + prefix, v, 8, 'a');
                break;
            }
            case 'B':
            {
                u32 v = va_arg(args, unsigned int);
                text[0] = '0';
                text[1] = 'b';
                length = 2 + tw_format_uint(text + 2, v, 2, 'a');
                break;
            }
            case 'c':
                text[0] = (char)(va_arg(args, int) & 0xFF);
                length = 1;
                space_only = true;
                break;
            case 's':
            case 'S':
            {
                const char* s;
                if (conversion == 'S')
                {
                    u32 ref = va_arg(args, u32);
                    if (!tw_format_string_lookup)
                    {
                        // Closes the text written so far before giving up, so the buffer is a
                        // valid string even with the -1 result.
                        out.buffer[out.position < out.size ? out.position : out.size - 1] = 0;
                        return -1;
                    }
                    s = tw_format_string_lookup(ref);
                }
                else
                {
                    s = va_arg(args, const char*);
                }
                // A null string prints as empty; precision caps the rest, so "%.3s" of "abcdef"
                // gives "abc".
                body = s ? s : "";
                length = 0;
                while (body[length] && (precision < 0 || length < precision))
                    length++;
                space_only = true;
                break;
            }
            case 'b':
            {
                int v = va_arg(args, int);
                body = alternate ? (v ? "T" : "F") : (v ? "TRUE" : "FALSE");
                length = (int)std::strlen(body);
                space_only = true;
                break;
            }
            case 'f':
            case 'F':
            {
                i32 v = va_arg(args, int);
                length =
                    format_fixed(text, v, conversion == 'f' ? 16 : 8, precision, alternate, &negative_zero);
                prefix = text[0] == '-' ? 1 : 0;
                if (negative_zero)
                    out.Put('-'); // ahead of the field, outside its width
                break;
            }
            case 'n':
                // Never stores: a format from data must not write memory.
                (void)va_arg(args, int*);
                continue;
            case '%':
                out.Put('%');
                continue;
            default:
                continue; // a letter that is no conversion produces nothing
        }

        // Width is a minimum: a body longer than it is written whole.
        int pad = width > length ? width - length : 0;
        if (left)
        {
            out.Put(body, length);
            out.Repeat(' ', pad);
        }
        else if (zero && !space_only)
        {
            // The sign or "0x" goes ahead of the zeros: "%06d" of -42 gives "-00042".
            out.Put(body, prefix);
            out.Repeat('0', pad);
            out.Put(body + prefix, length - prefix);
        }
        else
        {
            out.Repeat(' ', pad);
            out.Put(body, length);
        }
    }
    // When the output was cut, position has run past the buffer and the NUL goes in the last byte.
    // A result of size or more tells the caller so.
    out.buffer[out.position < out.size ? out.position : out.size - 1] = 0;
    return out.position;
}
