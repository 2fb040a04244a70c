#include "source/tarvo/core/playerInterfaceHooks.h"

#include <utility>

#include "source/tarvo/core/installed.h"

namespace
{
tarvo::Provider<PlayerInterface, PlayerInterfaceNone> s_interface;
tarvo::Provider<PlayerMfds, PlayerMfdsNone> s_mfds;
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
PlayerInterface& Interface()
{
    return s_interface.Get();
}

void Install(PlayerInterface* interface)
{
    s_interface.installed = interface;
}

template <> PlayerInterface* Installed<PlayerInterface>()
{
    return s_interface.installed;
}

PlayerMfds& Mfds()
{
    return s_mfds.Get();
}

void Install(PlayerMfds* mfds)
{
    s_mfds.installed = mfds;
}

template <> PlayerMfds* Installed<PlayerMfds>()
{
    return s_mfds.installed;
}
} // namespace tarvo
