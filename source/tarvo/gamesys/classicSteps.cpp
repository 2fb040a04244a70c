/*
 * Gives the shell named steps for running the classic game: start-up, tick, draw, shutdown and
 * resource work. Nearly all forward to one game function; only leaving the current mode does more,
 * through the mode loop's shared request state.
 */
#include "source/tarvo/gamesys/classicSteps.h"

#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/cursorSlice.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/startup.h"

namespace vdClassic
{
void Init()
{
    classic_game_init();
}

void Tick()
{
    classic_game_tick();
}

void Draw()
{
    classic_game_draw();
}

void Shutdown()
{
    classic_game_shutdown();
}

void ExitCurrentMode()
{
    // A negative loop means no mode is running, so there is nothing to leave.
    if (loop_current < 0)
        return;
    // The request and its pending flag are set before apply_loop_change, which is called at once
    // rather than left for a later tick.
    loop_requested = -1;
    game_request_flags |= LOOP_CHANGE_PENDING;
    apply_loop_change();
}

void FreeScreenBuffer()
{
    free_classic_screen_buffer();
}

void RunPostedCalls()
{
    run_posted_calls();
}

bool IsPaused()
{
    return paused != 0;
}

void UpdateOverlaySlices()
{
    update_overlay_slices();
}

void OpenGameResources()
{
    open_game_resources();
}

void FreePaletteTables()
{
    free_palette_tables();
}

void InitPaletteTables()
{
    init_palette_tables();
}

void FreeObjectArtCache()
{
    free_object_art_cache();
}

void PreloadAtlasBitmaps()
{
    preload_atlas_bitmaps();
}

void CriticalError(u16 code)
{
    report_critical_error(code);
}
} // namespace vdClassic
