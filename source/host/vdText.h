// Classic text encoding: the classic data keeps its texts as 8-bit
// characters of code page 437, the rest of the program works in UTF-8. These
// functions convert between the two and hold the small bounded UTF-8
// operations the fonts, HUD texts and save code use.
//
// Usage:
//   char utf8[64];
//   vd_cp_to_utf8(utf8, classicText, sizeof utf8);      // always terminated
//   char cp[20];
//   vd_utf8_to_cp(cp, player.name, sizeof cp);           // '?' where 437 lacks it
//   for (const char* p = text; u32 c = vd_utf8_get(&p);) draw(c);
//
// Every destination size is the whole buffer in bytes; a size of 0 (or less)
// writes nothing.
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulStr;

// 0 (the default): text resources are code page 437 and become UTF-8 when
// they load; 1: they are Windows-1252 and pass through unchanged.
extern i32 vd_text_is_cp1252;

// Code point of each 8-bit character: code page 437 with the control codes
// 0x00..0x1F as themselves and 0x7F as U+2302.
extern const u16 vd_cp_table[256];

// A NUL-terminated 8-bit text to UTF-8. Stops before the first character
// whose sequence does not fit and drops the last one written to make room
// for the terminator. Returns dest.
char* vd_cp_to_utf8(char* dest, const char* source, i32 destSize);

// UTF-8 to 8-bit text: '?' for every code point code page 437 lacks. The
// last byte of dest is always 0. Returns dest.
char* vd_utf8_to_cp(char* dest, const char* source, i32 destSize);

// The whole UTF-8 text in 8-bit form, in a new string.
zulStr vd_utf8_to_cp_str(const zulStr& text);

// The code point to 8-bit table used by the two conversions above; built on
// first use, once, whatever thread asks first.
void vd_build_cp_reverse_table();

// The next code point at *cursor; advances the cursor past it. At the
// terminator it returns 0 and leaves the cursor there; a sequence cut short
// by the terminator gives U+FFFD and leaves the cursor on the terminator; a
// byte that starts no sequence of one to four bytes gives U+FFFD and is
// passed alone.
u32 vd_utf8_get(const char** cursor);

// Writes one code point at buffer[*position] when the whole sequence fits
// below bufferSize; returns the bytes written (1 to 4) and advances
// *position, or 0 when it does not fit.
i32 vd_utf8_put(char* buffer, i32* position, u32 codePoint, i32 bufferSize);

// Appends one code point to a NUL-terminated text when the code point and
// the terminator both fit.
void vd_utf8_append(char* buffer, u32 codePoint, i32 bufferSize);

// Bounded append of a NUL-terminated text; the result is always terminated.
void vd_strlcat(char* buffer, const char* source, i32 bufferSize);
