// The engine's reach up from the libraries below it: the engine object's own
// steps (for the platform, the renderer and the parser), the movie player's
// stop and the game's work after input: one table for each library that
// fills it, from its bind; a step whose function is not installed is
// skipped. The start-up wiring's test fails on a slot no bind fills.
//
// Usage:
//   if (zul::EngineHooks().engineQuit) zul::EngineHooks().engineQuit();
//
// Each function is called on the thread its step runs on (noted per group);
// none is called concurrently with itself.
#pragma once

// The engine object's own steps, which the framework fills.
struct zulEngineHooks
{
    // The engine object's own steps, for the code below the engine (the
    // platform's start-up, quit and shutdown, the renderer, the parser).
    // Unset: skipped (no engine), or false and 0.
    void (*engineInit)();
    void (*engineRun)();
    void (*engineQuit)();
    void (*engineShutdown)();
    bool (*inGameThread)();
    // Raises the engine's error on the game thread, whose caller catches it.
    void (*gameThreadError)(const char* message);
    // The last frame's duration in seconds.
    double (*frameSeconds)();
};

// The movie player, which the movie library fills (shutdown, main thread).
struct zulEngineMovieHooks
{
    void (*movieStop)();
};

// The game's side, which the game shell fills.
struct zulEngineGameHooks
{
    // After each pass's input events (main thread): work the game posted for
    // the main thread, which must run even when no further input comes.
    void (*afterInputEvents)();
};

namespace zul
{
zulEngineHooks& EngineHooks();
zulEngineMovieHooks& EngineMovieHooks();
zulEngineGameHooks& EngineGameHooks();

// True on the engine's game thread; false while no engine is installed.
inline bool InGameThread()
{
    bool (*inGameThread)() = EngineHooks().inGameThread;
    return inGameThread && inGameThread();
}
} // namespace zul
