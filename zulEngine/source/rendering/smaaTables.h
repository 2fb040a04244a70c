// The lookup tables of the morphological anti-aliasing passes, made by
// tools/smaatables at build time and compiled into the program as constant
// data; the anti-aliasing post process uploads them as the "_areaTex" and
// "_searchTex" textures.
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulSMAATables
{
constexpr i32 kAreaWidth = 160;
constexpr i32 kAreaHeight = 560; // two bytes a texel (RG8)
constexpr i32 kSearchWidth = 64;
constexpr i32 kSearchHeight = 16; // one byte a texel (R8)
extern const u8 kArea[kAreaWidth * kAreaHeight * 2];
extern const u8 kSearch[kSearchWidth * kSearchHeight];
} // namespace zulSMAATables
