// Saves and restores the game's groups of tables that tests fill with
// doubles together: the player interface's (playerInterfaceHooks.h) and the
// world objects' (worldObjectHooks.h).
#pragma once
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/support/tableSaver.h"

struct PlayerInterfaceTablesSaver : TableSaver<PlayerInterfaceHooks, PlayerMfdHooks, GameCanvasHooks>
{
    PlayerInterfaceTablesSaver()
        : TableSaver(player_interface_hooks, player_mfd_hooks, game_canvas_hooks),
          m_paletteBrightness(set_palette_brightness_callback(nullptr))
    {
        set_palette_brightness_callback(m_paletteBrightness);
    }
    ~PlayerInterfaceTablesSaver() { set_palette_brightness_callback(m_paletteBrightness); }

private:
    PaletteBrightnessFn m_paletteBrightness;
};

struct WorldTablesSaver : TableSaver<WorldRenderHooks, WorldInterfaceHooks, WorldGameHooks>
{
    WorldTablesSaver() : TableSaver(world_render_hooks, world_interface_hooks, world_game_hooks) {}
};
