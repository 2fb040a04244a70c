/*
 * Measures elapsed time from the steady clock, which wall-clock changes don't move, and leaves
 * sleeping and raw performance ticks to SDL. GetMS and GetSeconds each start at zero on their own
 * first call, so their values share no origin.
 */
#include <SDL.h>

#include <chrono>

#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/platform/platformBodies.h"

void zulPlatformTimerSDL::Init()
{
    SDL_InitSubSystem(SDL_INIT_TIMER);
}

void zulPlatformTimerSDL::Sleep(u32 ms)
{
    SDL_Delay(ms);
}

i64 zulPlatformTimerSDL::NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

i64 zulPlatformTimerSDL::GetMS()
{
    const i64 now = NowNanoseconds();
    if (!m_msStarted)
    {
        m_msStarted = true;
        m_msStart = now;
    }
    return (now - m_msStart) / 1000000;
}

f64 zulPlatformTimerSDL::GetSeconds()
{
    const i64 now = NowNanoseconds();
    if (!m_secondsStarted)
    {
        m_secondsStarted = true;
        m_secondsStart = now;
    }
    // Whole microseconds are cut off in integers before the conversion: 1,234,567,890 ns gives
    // 1.234567.
    return static_cast<f64>((now - m_secondsStart) / 1000) / 1e6;
}

u64 zulPlatformTimerSDL::GetPerformanceCounter()
{
    return SDL_GetPerformanceCounter();
}

u64 zulPlatformTimerSDL::GetPerformanceFrequency()
{
    return SDL_GetPerformanceFrequency();
}

f64 zulPlatformTimerSDL::TicksToMS(u64 ticks)
{
    // At a frequency of 1,000,000, 500 ticks give 0.5 ms.
    return static_cast<f64>(ticks) * 1000.0 / static_cast<f64>(GetPerformanceFrequency());
}

namespace
{
zulPlatformTimerSDL s_timer;
}

zulPlatformTimer* zulPlatform::TimerBody()
{
    return &s_timer;
}
