// Saves and restores what tests replace with doubles together: the player
// interface's seams (playerInterfaceHooks.h) and the world objects' tables
// (worldObjectHooks.h); and the object installed for one of the game's
// interfaces (InstalledSaver<GameSystems>).
#pragma once
#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/core/menuHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/core/shellHooks.h"
#include "source/tarvo/objects/critterHooks.h"
#include "source/tarvo/objects/objectStoreHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "tests/support/tableSaver.h"

// Keeps the object installed for one of the game's interfaces and installs
// it again when it goes.
template <class Interface> class InstalledSaver
{
public:
    InstalledSaver() : m_kept(tarvo::Installed<Interface>()) {}
    ~InstalledSaver() { tarvo::Install(m_kept); }
    InstalledSaver(const InstalledSaver&) = delete;
    InstalledSaver& operator=(const InstalledSaver&) = delete;

private:
    Interface* m_kept;
};

// The player interface's interfaces and callbacks (playerInterfaceHooks.h).
struct PlayerInterfaceTablesSaver
{
private:
    InstalledSaver<PlayerInterface> m_interface;
    InstalledSaver<PlayerMfds> m_mfds;
    CallbackSaver<PaletteBrightnessFn> m_paletteBrightness{set_palette_brightness_callback};
    CallbackSaver<GameCanvasesCreateFn> m_gameCanvasesCreate{set_game_canvases_create};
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

// The world objects' seams emptied, so that a test starts from the no-op
// defaults whatever ran before it.
inline void UninstallObjectSeams()
{
    tarvo::Install(static_cast<ObjectGame*>(nullptr));
    tarvo::Install(static_cast<ObjectInterface*>(nullptr));
    tarvo::SetMfdSlotFunction(nullptr);
    tarvo::Install(static_cast<ObjectShell*>(nullptr));
    tarvo::Install(static_cast<ObjectRender*>(nullptr));
    tarvo::Install(static_cast<ObjectPhysicsDriver*>(nullptr));
}

// The player interface's seams and the world objects' calls into the view,
// the game and the interface emptied (the player interface's tests).
inline void UninstallInterfaceSeams()
{
    tarvo::Install(static_cast<PlayerInterface*>(nullptr));
    tarvo::Install(static_cast<PlayerMfds*>(nullptr));
    set_game_canvases_create(nullptr);
    tarvo::Install(static_cast<ObjectRender*>(nullptr));
    tarvo::Install(static_cast<ObjectInterface*>(nullptr));
    tarvo::Install(static_cast<ObjectGame*>(nullptr));
}
