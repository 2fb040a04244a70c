// The classic mode loop's steps for the menu input tests, linked in place of
// the game's: a tick is the menus' mode tick alone (with the game thread's
// queue, which the menus post to), the other steps do nothing. The input
// steps are the game's own.
#include "source/enhanced/menu/menuPages.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"

void vdClassic::Init() {}
void vdClassic::Tick()
{
    menu_loop_tick();
}
void vdClassic::Draw() {}
void vdClassic::Shutdown() {}
void vdClassic::ExitCurrentMode() {}
void vdClassic::FreeScreenBuffer() {}
void vdClassic::RunPostedCalls()
{
    run_posted_calls();
}
bool vdClassic::IsPaused()
{
    return false;
}
void vdClassic::UpdateOverlaySlices() {}
void vdClassic::OpenGameResources() {}
void vdClassic::FreePaletteTables() {}
void vdClassic::InitPaletteTables() {}
void vdClassic::FreeObjectArtCache() {}
void vdClassic::PreloadAtlasBitmaps() {}
void vdClassic::CriticalError(u16) {}
