/*
 * Puts X11 input times on SDL's millisecond clock. zulEnableWindowEventTimes turns the messages
 * on, zulWindowEventTime reads the raw time from one, and zulWindowEventClock shifts it by an
 * offset kept between calls. Builds without SDL's X11 driver get no times.
 */
#include "zulEngine/source/platform/sdl/windowEventTime.h"

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <SDL_syswm.h>
#endif

u32 zulWindowEventClock::ToSdl(u32 windowMs, u32 sdlMs)
{
    const u32 offset = sdlMs - windowMs;
    // The signed difference orders offsets correctly across u32 wrap. Window times 1000 and 1100
    // stamped 1500 and 1540 lower the offset from 500 to 440; 1200 stamped 1900 then gives 1640.
    if (!m_known || (i32)(offset - m_offset) < 0)
    {
        m_offset = offset;
        m_known = true;
    }
    return windowMs + m_offset;
}

void zulEnableWindowEventTimes()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    static bool s_enabled = false;
    if (s_enabled)
        return;
    const char* driver = SDL_GetCurrentVideoDriver();
    // No video driver runs yet; s_enabled stays false so a later call can retry.
    if (!driver)
        return;
    s_enabled = true;
    if (std::strcmp(driver, "x11") == 0)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

bool zulWindowEventTime(const SDL_Event& event, u32* ms, bool* button)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return false;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    switch (x.type)
    {
        case ButtonPress:
        case ButtonRelease:
            *ms = (u32)x.xbutton.time;
            *button = true;
            return true;
        case KeyPress:
        case KeyRelease:
            *ms = (u32)x.xkey.time;
            *button = false;
            return true;
        case MotionNotify:
            *ms = (u32)x.xmotion.time;
            *button = false;
            return true;
        default:
            // ms and button are left unwritten here.
            return false;
    }
#else
    (void)event;
    (void)ms;
    (void)button;
    return false;
#endif
}
