#include "zulEngine/source/framework/bind.h"

#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/framework/engine.h"

namespace
{
// The engine's own steps, for the code below it.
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
