// The game-loop interface: the one way the engine reaches the game. The game
// implements it with one static object and points zul::cGameLoop at it; the
// engine calls Init once during start-up, Start before the game thread runs,
// Tick once per game tic on the game thread, Draw once per frame on the
// thread that records render work, OnInputEvent on the main thread for each
// input event the console did not take, and Shutdown after the game thread
// has stopped. The base class does nothing (and takes no input), so an empty
// game runs as is.
//
// Usage:
//   class vdGameLoop : public zulGameLoop { void Tick() override; void Draw() override; ... };
//   static vdGameLoop s_game;  zul::cGameLoop = &s_game;
//
// In a frame in which no tic ran since its previous Draw, Draw records
// nothing and clears zul::bFrameUpdated; the engine then only ends the frame.
#pragma once

struct zulInputEvent;

class zulGameLoop
{
public:
    virtual ~zulGameLoop() {}
    virtual void Init() {}
    virtual void Start() {}
    virtual void Shutdown() {}
    virtual void Draw() {}
    virtual void Tick() {}
    // Never called by the engine.
    virtual void Reserved6() {}
    virtual void Reserved7() {}
    // The result is not used.
    virtual bool OnInputEvent(const zulInputEvent& event) { return false; }
};

namespace zul
{
// The game's loop; an empty base-class loop until the game installs its own.
extern zulGameLoop* cGameLoop;
// Cleared by the game loop's Draw in a frame with nothing new to draw; the
// engine's Draw sets it back after skipping the overlay.
extern bool bFrameUpdated;
} // namespace zul
