// The engine's clock: elapsed milliseconds and seconds, sleeping and the
// performance counter, reached through zulPlatform::cTimer. The pointer may be
// swapped for a fake clock (tests drive the main loop that way); the live
// object is zulPlatformTimerSDL.
//
// Usage:
//   zulPlatform::cTimer->Init();                 // once, first of all
//   i64 now = zulPlatform::cTimer->GetMS();
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulPlatformTimer
{
public:
    virtual ~zulPlatformTimer() {}
    virtual void Init() = 0;
    virtual void Sleep(u32 ms) = 0;
    // Whole milliseconds since the first call of GetMS.
    virtual i64 GetMS() = 0;
    // Seconds, to the microsecond, since the first call of GetSeconds (a zero
    // of its own, not comparable with GetMS).
    virtual f64 GetSeconds() = 0;
    virtual u64 GetPerformanceCounter() = 0;
    virtual u64 GetPerformanceFrequency() = 0;
    // ticks x 1000 / the performance frequency.
    virtual f64 TicksToMS(u64 ticks) = 0;
};

// SDL for sleeping and the counter, the standard monotonic clock for GetMS and
// GetSeconds.
class zulPlatformTimerSDL : public zulPlatformTimer
{
public:
    void Init() override;
    void Sleep(u32 ms) override;
    i64 GetMS() override;
    f64 GetSeconds() override;
    u64 GetPerformanceCounter() override;
    u64 GetPerformanceFrequency() override;
    f64 TicksToMS(u64 ticks) override;

protected:
    // Monotonic nanoseconds; the fake-able source of GetMS and GetSeconds.
    virtual i64 NowNanoseconds();

private:
    bool m_msStarted = false;
    bool m_secondsStarted = false;
    i64 m_msStart = 0;
    i64 m_secondsStart = 0;
};

namespace zulPlatform
{
extern zulPlatformTimer* cTimer;
}
