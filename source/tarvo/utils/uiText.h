// Text helpers of the player interface: clock texts, word wrap in the
// current canvas font, and the formatter that puts one number into a text
// taken from the game data (such texts are never used as printf formats).
//
// Usage: char t[16]; format_time_hms(75, t, sizeof t);          // " 1:15"
//        char out[256]; wrap_text_lines(text, out, sizeof out, 70);
//        ui_format_value(buf, sizeof buf, data_text, percent);
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

// Below an hour "MM:SS", else "HH:MM:SS"; a leading zero becomes a blank.
void format_time_hms(u32 seconds, char* buffer, size_t size);
// Greedy word wrap of text to `width` pixels in the current canvas font;
// lines end with code 1 in `out` (capacity bytes, always terminated).
// Returns the number of lines.
i32 wrap_text_lines(const char* text, char* out, size_t capacity, i32 width);
// Copies `format` into out (size bytes, always terminated), putting `value`
// in place of its first integer conversion (%d %i %u %x %X with flags,
// width and precision). "%%" gives one '%'; every other '%' is copied as it
// stands, so a data text cannot reach arguments that do not exist.
void ui_format_value(char* out, size_t size, const char* format, i32 value);
// The same for a text: its first %s conversion (flags, width, precision).
void ui_format_text(char* out, size_t size, const char* format, const char* text);
