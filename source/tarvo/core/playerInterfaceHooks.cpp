#include "source/tarvo/core/playerInterfaceHooks.h"

#include <utility>

#include "zulEngine/source/common/provider.h"

namespace
{
PaletteBrightnessFn s_paletteBrightness;
GameCanvasesCreateFn s_gameCanvasesCreate;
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

GameCanvasesCreateFn set_game_canvases_create(GameCanvasesCreateFn create)
{
    return std::exchange(s_gameCanvasesCreate, create);
}

void create_game_canvases()
{
    if (s_gameCanvasesCreate)
        s_gameCanvasesCreate();
}

namespace tarvo
{
ZUL_PROVIDER(PlayerInterface, PlayerInterfaceNone, Interface, Install, Installed)
ZUL_PROVIDER(PlayerMfds, PlayerMfdsNone, Mfds, Install, Installed)
} // namespace tarvo
