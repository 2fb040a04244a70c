// Saves and restores the game's groups of tables that tests fill with
// doubles together: the player interface's (playerInterfaceHooks.h) and the
// world objects' (worldObjectHooks.h).
#pragma once
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/support/tableSaver.h"

struct PlayerInterfaceTablesSaver : TableSaver<PlayerInterfaceHooks, PlayerMfdHooks, GameCanvasHooks>
{
    PlayerInterfaceTablesSaver() : TableSaver(player_interface_hooks, player_mfd_hooks, game_canvas_hooks) {}
};

// The world objects' providers of the 3D view, the game systems and the
// interface, put back after a test that installs doubles.
struct WorldTablesSaver
{
    WorldTablesSaver() = default;
    ~WorldTablesSaver()
    {
        tarvo::Install(m_render);
        tarvo::Install(m_game);
        tarvo::Install(m_interface);
    }
    WorldTablesSaver(const WorldTablesSaver&) = delete;
    WorldTablesSaver& operator=(const WorldTablesSaver&) = delete;
    ObjectRender* const m_render = tarvo::Installed<ObjectRender>();
    ObjectGame* const m_game = tarvo::Installed<ObjectGame>();
    ObjectInterface* const m_interface = tarvo::Installed<ObjectInterface>();
};

// Keeps the installed critters and puts them back after a test (which may
// install a double of its own).
struct CrittersSaver
{
    ObjectCritters* const saved = tarvo::Installed<ObjectCritters>();
    CrittersSaver() = default;
    ~CrittersSaver() { tarvo::Install(saved); }
    CrittersSaver(const CrittersSaver&) = delete;
    CrittersSaver& operator=(const CrittersSaver&) = delete;
};
