// The engine's reach into subsystems that plug in around it: input, the job
// system, audio and music, the RHI and renderer, the console and statistics,
// vibration, key actions, movies and the social services. Each subsystem
// installs its own functions here when it starts existing (usually from a
// static initialiser); a step whose function is not installed is skipped.
// Tests install recording doubles the same way. The slots the program needs
// are declared beside the table (engineLocal.cpp) and reported when empty
// (core/hookSlots.h).
//
// Usage:
//   zul::EngineHooks().inputInit = &zulPlatformInput_Init;
//
// The engine calls every function on the thread its step runs on (noted per
// group); none is called concurrently with itself.
#pragma once

struct zulInputEvent;
class zulRHITexture;

// What the software cursor needs to know each frame.
struct zulCursorInputs
{
    int mouseX;
    int mouseY;
    int windowHeight;
    int textureWidth;
    int textureHeight;
};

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
    void (*inputInit)();
    // Unset: the engine's job system (zul::cJobSystem).
    void (*jobsInit)();
    // Unset: the engine installs the null audio and music drivers, the audio
    // driver's mutex and the "ZulAudioThread" (zul::cAudio, zul::cMusic).
    void (*audioInit)();
    void (*rhiInit)();
    // Command frames, "OnInit", render resources. Unset: the engine sets up
    // the command lists and broadcasts "OnInit" itself.
    void (*rendererInit)();
    void (*consoleInit)();

    // Shutdown, in the engine's Shutdown order (main thread).
    void (*movieStop)();
    void (*consoleSaveHistory)();
    // Unset: the engine's job system.
    void (*jobsShutdown)();
    // Unset: the music driver (unless null), then the audio driver stops.
    void (*audioShutdown)();
    // Releases every render resource's RHI objects and broadcasts
    // "OnRHIRelease". Unset: the engine only broadcasts.
    void (*renderResourcesRelease)();
    void (*globalTexturesDestroy)();
    void (*inputShutdown)();
    // Unset: the primary social manager's Shutdown.
    void (*socialShutdown)();
    void (*rhiShadersShutdown)();
    void (*rhiContextShutdown)();

    // Main loop (main thread).
    // Unset: the primary social manager's Update.
    void (*socialUpdate)();
    void (*pumpEvents)();
    // The oldest queued input event, or null when the queue is empty; the
    // event stays valid until the next call.
    const zulInputEvent* (*nextInputEvent)();
    // True when the console took the event.
    bool (*consoleInputEvent)(const zulInputEvent& event);
    // After each pass's input events: work the game posted for the main
    // thread, which must run even when no further input comes.
    void (*afterInputEvents)();
    void (*rhiSwapBuffers)();
    void (*evictTextures)();
    void (*evictRenderTargets)();
    zulRHITexture* (*defaultCursorTexture)();

    // Frame work (game thread, or main thread when not deferred); the RHI
    // calls among them run where render commands run.
    void (*consoleTick)();
    void (*vibrationUpdateAll)();
    void (*rhiBeginFrame)();
    void (*rhiEndFrame)();
    void (*consoleDraw)();
    void (*statsDraw)();
    // False when the input layer draws its own cursor.
    bool (*useEngineCursor)();
    void (*cursorInputs)(zulRHITexture* texture, zulCursorInputs* out);
    void (*drawCursorQuad)(zulRHITexture* texture, float x, float y, float width, float height);
    // Unset: zul::cMusic. 0 for the null music driver.
    float (*musicGetVolume)();
    void (*musicSetVolume)(float volume);
};

namespace zul
{
zulEngineHooks& EngineHooks();

// True on the engine's game thread; false while no engine is installed.
inline bool InGameThread()
{
    bool (*inGameThread)() = EngineHooks().inGameThread;
    return inGameThread && inGameThread();
}
} // namespace zul
