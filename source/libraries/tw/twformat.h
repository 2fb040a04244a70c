// The classic code's printf-style formatter. Besides the usual integer,
// character and text conversions it knows "f" (a 16.16 fixed-point int),
// "F" (24.8), "b" (TRUE/FALSE), "B" (binary with "0b") and "S" (the text a
// 32-bit resource reference names, through tw_format_string_lookup). "%n"
// is accepted and ignored. Output is always NUL-terminated inside the
// buffer; the result is the length the whole output would have.
//
// Usage: char text[64]; tw_snprintf(text, sizeof(text), "%2.2fm", range);
#pragma once
#include <cstdarg>

#include "zulEngine/source/common/ztypes.h"

// Text of a resource reference for "%S"; installed by the classic game.
typedef const char* (*TwStringLookup)(u32 ref);
extern TwStringLookup tw_format_string_lookup;

// -1 for "%S" while no lookup is installed, 0 for a null buffer.
int tw_snprintf(char* buffer, int size, const char* format, ...);
int tw_vsnprintf(char* buffer, int size, const char* format, va_list args);

// Copies text at position, at most size - position bytes with the NUL;
// nothing when position is not below size. Returns the characters copied.
int tw_format_append(char* buffer, int size, int position, const char* text);
// Signed decimal ("-" for negatives); returns the characters written.
int tw_format_int(char* text, i32 value);
// Unsigned in any base from 2; digits above 9 start at letter_base.
int tw_format_uint(char* text, u32 value, int base, char letter_base);
