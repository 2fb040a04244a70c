// The engine's reach into subsystems that plug in around it: input, the job
// system, audio and music, the RHI and renderer, the console and statistics,
// vibration, key actions, movies and the social services: one table for
// each library that fills it, from its bind; a step whose function is not
// installed is skipped. Tests install recording doubles the same way. The
// start-up wiring's test fails on a slot no bind fills, but for those whose
// engine default serves.
//
// Usage:
//   zul::EngineInputHooks().inputInit = &zulPlatformInput_Init;
//
// The engine calls every function on the thread its step runs on (noted per
// group); none is called concurrently with itself.
#pragma once

struct zulInputEvent;

// The engine's own steps, console and statistics, which the framework fills,
// and the steps whose engine default serves while nothing fills them.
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

    // Start-up, in the engine's Init order (main thread).
    // Unset: the engine's job system (zul::cJobSystem).
    void (*jobsInit)();
    // Unset: the engine installs the null audio and music drivers, the audio
    // driver's mutex and the "ZulAudioThread" (zul::cAudio, zul::cMusic).
    void (*audioInit)();
    void (*consoleInit)();

    // Shutdown, in the engine's Shutdown order (main thread).
    void (*consoleSaveHistory)();
    // Unset: the engine's job system.
    void (*jobsShutdown)();
    // Unset: the music driver (unless null), then the audio driver stops.
    void (*audioShutdown)();
    // Unset: the primary social manager's Shutdown.
    void (*socialShutdown)();

    // Main loop (main thread).
    // Unset: the primary social manager's Update.
    void (*socialUpdate)();
    // True when the console took the event.
    bool (*consoleInputEvent)(const zulInputEvent& event);

    // Frame work (game thread, or main thread when not deferred).
    void (*consoleTick)();
    void (*consoleDraw)();
    void (*statsDraw)();
    // Unset: zul::cMusic. 0 for the null music driver.
    float (*musicGetVolume)();
    void (*musicSetVolume)(float volume);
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
