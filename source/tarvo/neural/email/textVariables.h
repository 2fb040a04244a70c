// The $-variables of message texts and the end-of-game text: $C difficulty
// code, $D deaths, $K kills, $N the player's name, $S the score, $T the
// playing time. A '$' before any other character stays as it is.
//
// Usage: char out[1024]; expand_text_variables(text, out, sizeof out);
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

// Copies source into destination (size bytes, always terminated), the
// variables replaced by their values; output beyond size - 1 bytes is cut.
void expand_text_variables(const char* source, char* destination, size_t size);
// The difficulty code: the sum of the squares of the four settings, 8 bits.
u8 difficulty_code();
// The score of the statistics and the end text.
i32 player_score();
