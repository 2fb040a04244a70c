// Named statistics in groups, shown as an overlay in the top-left corner
// when the console command "stat <group>" switches a group on. Subsystems
// own their groups and stats as function-local statics and write the value
// fields directly from their own threads; the overlay reads them on the main
// thread once a frame (nothing is locked: a value may be read mid-update).
//
// Usage:
//   zulStatGroup& Group() { static zulStatGroup g("Engine", "engine"); return g; }
//   zulStatPerformanceTimer& Tick() { static zulStatPerformanceTimer t("Tick Time", &Group()); return t; }
//   Tick().Begin(); ...; Tick().End();
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulStatBase;

class zulStatGroup
{
public:
    typedef zulTMap<zulStatGroup*, zulStr> Registry;

    zulStatGroup(const char* title, const char* shortName);
    zulStatGroup(const zulStatGroup&) = delete;
    zulStatGroup& operator=(const zulStatGroup&) = delete;

    static Registry& GetRegistry();
    static void Register(zulStatGroup* group);
    // The overlay (main thread).
    static void DrawAll();
    static void DrawStat(zulStatBase* stat, f32 x, f32& y);
    // Flips the group and sets every stat and child to the new value.
    void Toggle();

    zulStr m_title;
    zulStr m_shortName;
    zulArray<zulStatBase*> m_stats{64};
    bool m_bEnabled = false;
};

class zulStatBase
{
public:
    zulStatBase(const char* name, zulStatGroup* group);
    zulStatBase(const char* name, zulStatBase* parent);
    virtual ~zulStatBase() {}
    zulStatBase(const zulStatBase&) = delete;
    zulStatBase& operator=(const zulStatBase&) = delete;

    void Unlink();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_bEnabled; }
    // Formats into one shared buffer (main thread only; cut at 1023).
    static const char* Format(const char* format, ...);

    zulStr m_name;
    zulArray<zulStatBase*> m_children{64};
    zulStatBase* m_pParent = nullptr;
    zulStatGroup* m_pGroup = nullptr;
    bool m_bEnabled = false;
    f32 m_rowHeight = 15.0f;
};

class zulStatPerformanceTimer : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    virtual void Begin();
    virtual void End();
    virtual double Value();

    u64 m_accumulated = 0;
    u64 m_start = 0;
    double m_lastMs = 0;
    double m_sumMs = 0;
    f32 m_count = 1;
};

class zulStatSimpleCounter : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    u32 m_value = 0;
};

class zulStatSimpleFloatCounter : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    f32 m_value = 0;
};

class zulStatMemoryCounter : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    i32 m_bytes = 0;
};

class zulStatBitstreamCounter : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    i32 m_bytes = 0;
};

struct zulStatMemoryBlockEntry
{
    u64 size;
    u64 offset;
    u8 colour[4];
};

class zulStatMemoryBlock : public zulStatBase
{
public:
    using zulStatBase::zulStatBase;
    u64 m_total = 0;
    zulArray<zulStatMemoryBlockEntry> m_blocks{64};
};

namespace zulStats
{
// The value texts the overlay shows for a counter (for tests and tools).
const char* MemoryText(i32 bytes);
const char* BitstreamText(i32 bytes);
} // namespace zulStats

// The engine's group ("stat engine"): the main loop's and game thread's
// timers, the interpolation statistics and the render command list's.
// They live here so that every subsystem that writes one can reach it.
namespace zulEngineStats
{
zulStatGroup& Group();
zulStatPerformanceTimer& GameThreadTime();
zulStatPerformanceTimer& GameThreadStallTime();
zulStatPerformanceTimer& GameDrawTime();
zulStatPerformanceTimer& GameIdleTime();
zulStatPerformanceTimer& InterpolateTime();
zulStatSimpleCounter& TotalInterpolants();
zulStatPerformanceTimer& RenderCommandTime();
zulStatMemoryCounter& RenderCommandMemory();
} // namespace zulEngineStats

// Times a scope with a performance timer, also when an exception leaves it.
class zulStatScope
{
public:
    explicit zulStatScope(zulStatPerformanceTimer& timer) : m_timer(timer) { m_timer.Begin(); }
    ~zulStatScope() { m_timer.End(); }
    zulStatScope(const zulStatScope&) = delete;
    zulStatScope& operator=(const zulStatScope&) = delete;

private:
    zulStatPerformanceTimer& m_timer;
};
