// The engine interface: start-up (Init), the main loop (Run), the quit path
// (Quit) and shutdown (Shutdown). One implementation exists, reached through
// zul::cEngine; the platform application's Main calls Init and Run, and its
// Shutdown calls the engine's Shutdown. Error throws the engine's exception
// (core/exception.h).
//
// Usage: zul::cEngine->Quit();
#pragma once
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/core/exception.h"

class zulArchive;
class zulGameThread;
class zulRHITexture;
class zulStr;

class zulEngine
{
public:
    virtual ~zulEngine() {}
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    // The main loop; returns at once when the application is shutting down,
    // otherwise never.
    virtual void Run() = 0;
    // Stops the game and ends the process through the application's Shutdown.
    virtual void Quit() = 0;
    // The operations below have plain bodies here so that small test engines
    // need only the four above; the engine overrides every one.
    // Quit without leaving the process.
    virtual void StopGame() {}
    virtual void Screenshot() {}
    virtual void WriteBugReport(const zulStr& title) {}
    // Holds a reference to the cursor texture and its hot spot (image pixels).
    virtual void SetCursor(zulRHITexture* texture, int hotX, int hotY) {}
    // The default cursor image, hot spot (0, 0).
    virtual void ResetCursor() {}
    // Whether the engine draws its cursor over the frame (a game that draws
    // its own turns it off).
    virtual void SetCursorVisible(bool visible) {}
    // Appends the engine counters as one block (an inner archive).
    virtual void WriteState(zulArchive& archive) {}
    // Reads the counters back from the inner archive.
    virtual void ReadState(zulArchive& archive) {}
    // One tic and one frame on the calling thread.
    virtual void RunTicInline() {}
    virtual bool InGameThread() { return false; }
    virtual zulGameThread* GetGameThread() { return nullptr; }
    // Throws zulException with the formatted text (at most 1023 characters).
    [[noreturn]] virtual void Error(const char* format, ...) { throw zulException(format); }
    // 1000 / cl_engineHZ, in milliseconds.
    virtual double GetTicLength() { return 0.0; }
    // 1 / cl_engineFPS, in seconds.
    virtual double GetFrameLength() { return 0.0; }
    // The number of tics run so far: key events are stamped with it.
    virtual i32 GetGameTic() const { return 0; }
};

namespace zul
{
extern zulEngine* cEngine;
}

namespace zul
{
// The running engine's last frame duration in seconds; 0 for a test engine
// without a frame clock.
double LiveFrameSeconds();
} // namespace zul
