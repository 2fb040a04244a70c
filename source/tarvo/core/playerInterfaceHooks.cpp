#include "source/tarvo/core/playerInterfaceHooks.h"

#include <utility>

namespace
{
PaletteBrightnessFn s_paletteBrightness;
} // namespace

PaletteBrightnessFn set_palette_brightness_callback(PaletteBrightnessFn apply)
{
    return std::exchange(s_paletteBrightness, apply);
}

void apply_palette_brightness(i32 level)
{
    if (s_paletteBrightness)
        s_paletteBrightness(level);
}
