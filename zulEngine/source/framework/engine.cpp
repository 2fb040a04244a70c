// The engine pointer, and the engine's steps in the engine hook table for the
// code below the engine; the engine object itself points zul::cEngine at its
// static instance, and a test may point it at a stand-in.
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/framework/bind.h"

#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/hookSlots.h"

namespace zul
{
zulEngine* cEngine = nullptr;
}

void zulBind::EngineSteps()
{
    zulEngineHooks& h = zul::EngineHooks();
    h.engineInit = []
    {
        if (zul::cEngine)
            zul::cEngine->Init();
    };
    h.engineRun = []
    {
        if (zul::cEngine)
            zul::cEngine->Run();
    };
    h.engineQuit = []
    {
        if (zul::cEngine)
            zul::cEngine->Quit();
    };
    h.engineShutdown = []
    {
        if (zul::cEngine)
            zul::cEngine->Shutdown();
    };
    h.inGameThread = [] { return zul::cEngine && zul::cEngine->InGameThread(); };
    h.gameThreadError = [](const char* message)
    {
        if (zul::cEngine)
            zul::cEngine->Error("%s", message);
    };
    zul::DeclareHookSlots("zulEngineHooks", {ZUL_HOOK_SLOT(zul::EngineHooks(), engineInit),
                                             ZUL_HOOK_SLOT(zul::EngineHooks(), engineRun),
                                             ZUL_HOOK_SLOT(zul::EngineHooks(), engineQuit),
                                             ZUL_HOOK_SLOT(zul::EngineHooks(), engineShutdown),
                                             ZUL_HOOK_SLOT(zul::EngineHooks(), inGameThread),
                                             ZUL_HOOK_SLOT(zul::EngineHooks(), gameThreadError)});
}
