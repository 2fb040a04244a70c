// Upper-casing of interface texts, the same on every platform: ASCII,
// Latin-1 letters and the full-width Latin letters (U+FF41-FF5A). Texts are
// UTF-8; upper-casing never changes a text's length in bytes.
//
// Usage: wide_upper_utf8(text);  char32_t u = wide_upper(U'\u00e9');
//        upper_utf8(player->name, sizeof player->name, name, sizeof name, 8);
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

u32 wide_upper(u32 c);
// In place; bytes that are not a well-formed character stay as they are.
void wide_upper_utf8(char* text);
// The first character of a text, upper-cased, into out (size bytes, always
// terminated); returns the bytes written.
i32 wide_upper_first(const char* text, char* out, i32 size);
// Upper-cases UTF-8 text read from at most `in_size` bytes (it ends at a
// NUL, a broken character or there), keeping at most `max_chars`
// characters; out is always terminated and never cut inside a character.
void upper_utf8(const char* in, size_t in_size, char* out, size_t out_size, i32 max_chars);
