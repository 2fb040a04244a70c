// The engine pointer, and the engine's steps for the code below the engine
// (the engine hook table); the engine object itself points zul::cEngine at
// its static instance, and a test may point it at a stand-in.
#include "zulEngine/source/framework/engine.h"

namespace zul
{
zulEngine* cEngine = nullptr;
}

void zulEngineSteps::Init()
{
    if (zul::cEngine)
        zul::cEngine->Init();
}

void zulEngineSteps::Run()
{
    if (zul::cEngine)
        zul::cEngine->Run();
}

void zulEngineSteps::Quit()
{
    if (zul::cEngine)
        zul::cEngine->Quit();
}

void zulEngineSteps::Shutdown()
{
    if (zul::cEngine)
        zul::cEngine->Shutdown();
}

bool zulEngineSteps::InGameThread()
{
    return zul::cEngine && zul::cEngine->InGameThread();
}

void zulEngineSteps::GameThreadError(const char* message)
{
    if (zul::cEngine)
        zul::cEngine->Error("%s", message);
}
