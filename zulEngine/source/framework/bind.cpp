#include "zulEngine/source/framework/bind.h"

#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/framework/engine.h"

namespace
{
// The engine's own steps, console and statistics, for the code below it.
void FillEngineHooks()
{
    zulEngineHooks& h = zul::EngineHooks();
    h.engineInit = &zulEngineSteps::Init;
    h.engineRun = &zulEngineSteps::Run;
    h.engineQuit = &zulEngineSteps::Quit;
    h.engineShutdown = &zulEngineSteps::Shutdown;
    h.inGameThread = &zulEngineSteps::InGameThread;
    h.gameThreadError = &zulEngineSteps::GameThreadError;
    h.frameSeconds = &zulEngineSteps::FrameSeconds;
    h.consoleInit = [] { zul::cConsole->Init(); };
    h.consoleSaveHistory = [] { zul::cConsole->SaveHistoryBufferToFile(); };
    h.consoleInputEvent = [](const zulInputEvent& e) { return zul::cConsole->HandleEvent(e); };
    h.consoleTick = [] { zul::cConsole->Tick(); };
    h.consoleDraw = [] { zul::cConsole->Draw(); };
    h.statsDraw = &zulStatGroup::DrawAll;
}
} // namespace

void bind_zul_framework()
{
    FillEngineHooks();
    zulBind::EngineLocal();
    zulBind::Console();
    zulBind::Actions();
    zulBind::Screenshot();
    zulBind::Interpolants();
}
