// The engine's reach up from the libraries below it: the engine object's own
// steps (for the platform, the renderer and the parser), an interface the
// framework implements, and two callbacks: the movie player's stop and the
// game's work after input. Each is installed by its library's bind; until
// then the defaults do nothing. The start-up wiring's test fails on any of
// them no bind installs.
//
// Usage:
//   zul::EngineSteps().EngineQuit();
//
// Each function is called on the thread its step runs on (noted per group);
// none is called concurrently with itself.
#pragma once
#include "zulEngine/source/common/provider.h"

// The engine object's own steps, for the code below the engine (the
// platform's start-up, quit and shutdown, the renderer, the parser).
class zulEngineSteps
{
public:
    virtual ~zulEngineSteps() {}

    virtual void EngineInit() = 0;
    virtual void EngineRun() = 0;
    virtual void EngineQuit() = 0;
    virtual void EngineShutdown() = 0;
    virtual bool IsGameThread() = 0;
    // Raises the engine's error on the game thread, whose caller catches it.
    virtual void GameThreadError(const char* message) = 0;
    // The last frame's duration in seconds.
    virtual double FrameSeconds() = 0;
};

// Without an engine: the steps are skipped, no thread is the game's, no frame
// has run.
class zulEngineStepsNone : public zulEngineSteps
{
public:
    void EngineInit() override {}
    void EngineRun() override {}
    void EngineQuit() override {}
    void EngineShutdown() override {}
    bool IsGameThread() override { return false; }
    void GameThreadError(const char*) override {}
    double FrameSeconds() override { return 0.0; }
};
template <> zulEngineSteps* zulInstalled<zulEngineSteps>();

namespace zul
{
// Installs the framework's engine steps (null puts the default back).
void Install(zulEngineSteps* steps);
zulEngineSteps& EngineSteps();

// True on the engine's game thread; false while no engine is installed.
inline bool InGameThread()
{
    return EngineSteps().IsGameThread();
}

// The movie player's stop (engine shutdown, main thread), which the movie
// library hands over. Each setter returns the previous callback.
using MovieStopFn = void (*)();
MovieStopFn SetMovieStop(MovieStopFn stop);
void MovieStop();

// The game's work after each pass's input events (main thread): work the
// game posted for the main thread, which must run even when no further input
// comes. The game shell hands it over.
using AfterInputEventsFn = void (*)();
AfterInputEventsFn SetAfterInputEvents(AfterInputEventsFn work);
void AfterInputEvents();
} // namespace zul
