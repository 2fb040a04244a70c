// The engine pointer, and the engine's steps for the code below the engine
// (the engine steps interface); the engine object itself points zul::cEngine
// at its static instance, and a test may point it at a stand-in.
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/framework/bind.h"

namespace zul
{
zulEngine* cEngine = nullptr;
}

namespace
{
// The engine's steps for the code below the engine: each does nothing, or
// answers false or 0, while no engine is installed.
class zulEngineStepsLocal : public zulEngineSteps
{
public:
    void EngineInit() override
    {
        if (zul::cEngine)
            zul::cEngine->Init();
    }
    void EngineRun() override
    {
        if (zul::cEngine)
            zul::cEngine->Run();
    }
    void EngineQuit() override
    {
        if (zul::cEngine)
            zul::cEngine->Quit();
    }
    void EngineShutdown() override
    {
        if (zul::cEngine)
            zul::cEngine->Shutdown();
    }
    bool IsGameThread() override { return zul::cEngine && zul::cEngine->InGameThread(); }
    void GameThreadError(const char* message) override
    {
        if (zul::cEngine)
            zul::cEngine->Error("%s", message);
    }
    double FrameSeconds() override { return zul::LiveFrameSeconds(); }
};

zulEngineStepsLocal s_steps;
} // namespace

void zulBind::EngineSteps()
{
    zul::Install(&s_steps);
}
