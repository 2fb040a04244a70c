// Upper-casing of game texts the way the interface shows names and level
// labels: full-width Latin small letters (U+FF41..U+FF5A) move to their
// capitals, every other character goes through the platform's wide
// upper-case mapping.
//
// Usage: char name[40]; upper_utf8(player->name, sizeof player->name, name, sizeof name, 8);
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

i32 wide_upper(i32 c);
// Upper-cases UTF-8 text read from at most `in_size` bytes (it ends at a
// NUL or there), keeping at most `max_chars` characters; out is always
// terminated and never cut inside a character.
void upper_utf8(const char* in, size_t in_size, char* out, size_t out_size, i32 max_chars);
