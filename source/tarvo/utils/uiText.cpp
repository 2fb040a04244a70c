#include "source/tarvo/utils/uiText.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "source/libraries/2d/gfxfont.h"
#include "zulEngine/source/common/zstring.h"

void format_time_hms(u32 seconds, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    char text[32];
    if (seconds < 3600)
        std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
    else
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    if (text[0] == '0')
        text[0] = ' ';
    std::strncpy(buffer, text, size);
    buffer[size - 1] = 0;
}

namespace
{
// The bytes the character at p takes: its lead's length up to four, one
// for a byte that starts no such sequence.
i32 Utf8Length(const char* p)
{
    const i32 n = zulDecodeUTF8(p).length;
    return n >= 2 && n <= 4 ? n : 1;
}

i32 CharWidth(const GfxFont* font, const char* p)
{
    const char* q = p;
    return font ? font_char_width(font, gfx_utf8_get(&q)) : 0;
}

class Output
{
public:
    Output(char* out, size_t capacity) : m_out(out), m_capacity(capacity) {}
    void Put(char c)
    {
        if (m_out && m_used + 1 < m_capacity)
            m_out[m_used++] = c;
    }
    void Put(const char* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            Put(p[i]);
    }
    void End()
    {
        if (m_out && m_capacity)
            m_out[m_used < m_capacity ? m_used : m_capacity - 1] = 0;
    }

private:
    char* m_out;
    size_t m_capacity;
    size_t m_used = 0;
};
} // namespace

i32 wrap_text_lines(const char* text, char* out, size_t capacity, i32 width)
{
    const GfxFont* font = gfx_cur_canvas ? gfx_cur_canvas->font : nullptr;
    Output o(out, capacity);
    i32 lines = 0;
    const char* p = text ? text : "";
    while (*p)
    {
        // One line: take words while they fit.
        const char* line = p;
        const char* cut = nullptr; // last break point (blank or code 2)
        i32 w = 0;
        const char* q = p;
        bool hyphen = false;
        while (*q && *q != '\n')
        {
            const i32 n = Utf8Length(q);
            i32 cw = (*q == 2) ? 0 : CharWidth(font, q);
            if (*q == ' ' || *q == 2)
                cut = q;
            if (w + cw > width && q > line)
            {
                if (cut && cut > line)
                {
                    hyphen = *cut == 2;
                    q = cut;
                }
                break;
            }
            w += cw;
            for (i32 k = 0; k < n && *q; ++k)
                ++q;
        }
        // Copy [line, q) without the break codes.
        for (const char* c = line; c < q; ++c)
            if (*c != 2)
                o.Put(*c);
        if (hyphen)
            o.Put('-');
        o.Put((char)1);
        ++lines;
        p = q;
        if (*p == '\n' || *p == ' ' || *p == 2)
            ++p;
    }
    o.End();
    return lines;
}

namespace
{
// One conversion of `letters` in format is filled by `fill` (given the
// conversion's own text); every other '%' but "%%" stands as it is.
template <typename Fill>
void FormatOne(char* out, size_t size, const char* format, const char* letters, Fill fill)
{
    if (!out || size == 0)
        return;
    std::string result;
    bool filled = false;
    const char* p = format ? format : "";
    while (*p)
    {
        if (*p != '%')
        {
            result += *p++;
            continue;
        }
        if (p[1] == '%')
        {
            result += '%';
            p += 2;
            continue;
        }
        // A conversion: flags, width, precision, then the letter.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q))
            ++q;
        for (int n = 0; n < 3 && *q >= '0' && *q <= '9'; ++n)
            ++q;
        if (*q == '.')
        {
            ++q;
            for (int n = 0; n < 3 && *q >= '0' && *q <= '9'; ++n)
                ++q;
        }
        char conversion[24];
        const size_t len = (size_t)(q - p) + 1;
        // Flags repeat without end in a text from a data file: a conversion
        // longer than any printf needs is left as it stands.
        if (!filled && *q && std::strchr(letters, *q) && len < sizeof conversion)
        {
            std::memcpy(conversion, p, len);
            conversion[len] = 0;
            result += fill(conversion);
            filled = true;
            p = q + 1;
            continue;
        }
        result += *p++;
    }
    std::strncpy(out, result.c_str(), size);
    out[size - 1] = 0;
}
} // namespace

void ui_format_value(char* out, size_t size, const char* format, i32 value)
{
    FormatOne(out, size, format, "diuxX",
              [value](const char* conversion)
              {
                  char number[64];
                  std::snprintf(number, sizeof number, conversion, value);
                  return std::string(number);
              });
}

void ui_format_text(char* out, size_t size, const char* format, const char* text)
{
    FormatOne(out, size, format, "s",
              [text](const char* conversion)
              {
                  const int n = std::snprintf(nullptr, 0, conversion, text ? text : "");
                  std::string s(n > 0 ? (size_t)n : 0, '\0');
                  if (n > 0)
                      std::snprintf(&s[0], (size_t)n + 1, conversion, text ? text : "");
                  return s;
              });
}
