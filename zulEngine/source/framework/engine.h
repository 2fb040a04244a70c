// The engine interface: start-up (Init), the main loop (Run), the quit path
// (Quit) and shutdown (Shutdown). One implementation exists, reached through
// zul::cEngine; the platform application's Main calls Init and Run, and its
// Shutdown calls the engine's Shutdown. zulException is the engine's
// exception, carrying a message; it is caught at the top of main, of the
// platform Main, of the game thread and around a back end's start-up.
//
// Usage: zul::cEngine->Quit();
//        throw zulException("zulFoo::Bar - failed");
#pragma once

class zulException
{
public:
    // The message keeps at most 1023 characters.
    explicit zulException(const char* message);
    const char* GetMessage() const { return m_message; }

private:
    char m_message[1024];
};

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
};

namespace zul
{
extern zulEngine* cEngine;
}
