// When input happened by the window system's own clock. SDL stamps an event
// when a pump reads it, which on a slow frame is long after the event
// happened: two clicks a tenth of a second apart, read by pumps of frames
// half a second apart, would be stamped half a second apart. The X server
// times every input event itself; its messages (SDL_SYSWMEVENT, asked for
// here) come just before the SDL events made from them, and their times,
// moved onto SDL's clock, stamp those events instead.
#pragma once

#include <SDL.h>

#include "zulEngine/source/common/ztypes.h"

// The window system's times on SDL's clock: the origins differ by the
// smallest gap seen between an event's own time and SDL's stamp on it (a
// stamp is never earlier than the event). Both clocks count milliseconds
// and wrap alike.
class zulWindowEventClock
{
public:
    // An event timed windowMs by the window system that SDL stamped sdlMs:
    // its time on SDL's clock, never later than the stamp.
    u32 ToSdl(u32 windowMs, u32 sdlMs);

private:
    bool m_known = false;
    u32 m_offset = 0;
};

// Asks SDL for the window system's messages where they carry input times
// (X11); once the video driver runs, later calls do nothing.
void zulEnableWindowEventTimes();
// The window system's time of the input event an SDL_SYSWMEVENT carries;
// false for other messages. *button: a mouse button's press or release.
bool zulWindowEventTime(const SDL_Event& event, u32* ms, bool* button);
