// Installs the classic game's entry points in the game shell's hook table.
#include "source/enhanced/vdGameHooks.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/gamesys/startup.h"

namespace
{
void Tick()
{
    classic_game_tick();
}

void ExitCurrentMode()
{
    if (loop_current < 0)
        return;
    loop_requested = -1;
    game_request_flags |= LOOP_CHANGE_PENDING;
    apply_loop_change();
}

bool IsPaused()
{
    return paused != 0;
}

void CriticalError(u16 code)
{
    report_critical_error(code);
}

bool Install()
{
    vdGameHooks& h = vd::GameHooks();
    h.classicInit = &classic_game_init;
    h.classicTick = &Tick;
    h.classicDraw = &classic_game_draw;
    h.classicShutdown = &classic_game_shutdown;
    h.classicExitCurrentMode = &ExitCurrentMode;
    h.classicFreeScreenBuffer = &free_classic_screen_buffer;
    h.classicRunPostedCalls = &run_posted_calls;
    h.classicIsPaused = &IsPaused;
    h.classicOpenGameResources = &open_game_resources;
    h.classicFreePaletteTables = &free_palette_tables;
    h.classicInitPaletteTables = &init_palette_tables;
    h.classicFreeObjectArtCache = &free_object_art_cache;
    h.classicPreloadAtlasBitmaps = &preload_atlas_bitmaps;
    h.classicCriticalError = &CriticalError;
    h.classicSetControllerStick = &classic_set_controller_stick;
    return true;
}

[[maybe_unused]] const bool s_installed = Install();
} // namespace
