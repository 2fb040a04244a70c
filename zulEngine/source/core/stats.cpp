// Stat groups, the stat classes' values and the "stat" command; the overlay's
// drawing (zulStatGroup::DrawAll, which the engine calls each frame) is in
// statsDraw.cpp.
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/core/bind.h"

#include <cstdarg>
#include <cstdio>

#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// Without a platform timer the tick reads 0, so a Begin and End pair then adds nothing instead of
// going through a null pointer.
u64 Counter()
{
    return zulPlatform::cTimer ? zulPlatform::cTimer->GetPerformanceCounter() : 0;
}
// Ticks per second, at least 1, because Value divides by it.
u64 Frequency()
{
    const u64 f = zulPlatform::cTimer ? zulPlatform::cTimer->GetPerformanceFrequency() : 0;
    return f ? f : 1;
}

void Cmd_Stat()
{
    // Cmd_Argc counts the command word itself, so "stat" alone gives 1 and lists the registry
    // keys.
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->CPrintf(zulColors::Green, "List of stats:\n");
        for (auto& node : zulStatGroup::GetRegistry())
            zulPlatform::cApp->CPrintf(zulColors::Cyan, "%s\n", node.key.CStr());
        zulPlatform::cApp->Printf("\n");
        return;
    }
    zulStatGroup* group = nullptr;
    // The lookup goes by a group's short name, such as "engine", and not by the title.
    if (!zulStatGroup::GetRegistry().Find(Cmd_Argv(1), group))
    {
        zulPlatform::cApp->Warning("%s is not a registered stat group\n", Cmd_Argv(1));
        return;
    }
    group->Toggle();
}
} // namespace

zulStatGroup::zulStatGroup(const char* title, const char* shortName)
    : m_title(title ? title : ""), m_shortName(shortName ? shortName : "")
{
    Register(this);
}

// Built on first call, so a group constructed by a static initialiser in another source file finds
// the registry ready.
zulStatGroup::Registry& zulStatGroup::GetRegistry()
{
    static Registry registry;
    return registry;
}

void zulStatGroup::Register(zulStatGroup* group)
{
    GetRegistry().Add(group->m_shortName, group);
}

// Only top-level stats are in m_stats; children are reached through the recursion in SetEnabled.
void zulStatGroup::Toggle()
{
    m_bEnabled = !m_bEnabled;
    for (zulStatBase* stat : m_stats)
        stat->SetEnabled(m_bEnabled);
}

// A stat made this way starts disabled even when its group is on; code that adds one later must
// copy the group's flag, as zulTaggedMemory::AttachStat does.
zulStatBase::zulStatBase(const char* name, zulStatGroup* group) : m_name(name ? name : ""), m_pGroup(group)
{
    if (group)
        group->m_stats.Add(this);
}

zulStatBase::zulStatBase(const char* name, zulStatBase* parent) : m_name(name ? name : ""), m_pParent(parent)
{
    if (parent)
        parent->m_children.Add(this);
}

// Takes the stat out of the list that points at it, which must happen before the stat is deleted
// because Toggle walks those pointers. Clearing both links makes a second call harmless.
void zulStatBase::Unlink()
{
    if (m_pParent)
        m_pParent->m_children.RemoveValue(this);
    if (m_pGroup)
        m_pGroup->m_stats.RemoveValue(this);
    m_pParent = nullptr;
    m_pGroup = nullptr;
}

void zulStatBase::SetEnabled(bool enabled)
{
    m_bEnabled = enabled;
    for (zulStatBase* child : m_children)
        child->SetEnabled(enabled);
}

// The result is valid until the next call, so two results cannot be used in one expression; both
// would show the later text.
const char* zulStatBase::Format(const char* format, ...)
{
    static char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

void zulStatPerformanceTimer::Begin()
{
    if (m_bEnabled)
        m_start = Counter();
    else
    {
        m_sumMs = 0;
        m_count = 1;
    }
}

// Adds to the running sum, so several Begin and End pairs between two reads of Value are reported
// as one total.
void zulStatPerformanceTimer::End()
{
    if (m_bEnabled)
        m_accumulated += Counter() - m_start;
    else
    {
        m_sumMs = 0;
        m_count = 1;
    }
}

// Turns the ticks gathered since the last read into milliseconds and starts a new sum: 50,000
// ticks at 10,000,000 per second give 5.0. If nothing was gathered, the previous result is
// returned again.
double zulStatPerformanceTimer::Value()
{
    if (!m_bEnabled)
    {
        m_sumMs = 0;
        m_count = 1;
        return m_lastMs;
    }
    if (m_accumulated)
    {
        m_lastMs = (double)m_accumulated * 1000.0 / (double)Frequency();
        m_accumulated = 0;
    }
    return m_lastMs;
}

// Works in steps of 1024: 1536 bytes give "1.50KB" and 1048576 bytes give "1.00MB". The text lies
// in Format's shared buffer.
const char* zulStats::MemoryText(i32 bytes)
{
    const f64 k = (f64)bytes / 1024.0;
    return k < 1024.0 ? zulStatBase::Format("%.2fKB", k) : zulStatBase::Format("%.2fMB", k / 1024.0);
}

// Counts bits in decimal units: 1000 bytes are 8000 bits, "8.00kb", and 250,000 bytes give
// "2.00Mb".
const char* zulStats::BitstreamText(i32 bytes)
{
    const f64 k = (f64)bytes * 8.0 / 1000.0;
    return k < 1024.0 ? zulStatBase::Format("%.2fkb", k) : zulStatBase::Format("%.2fMb", k / 1000.0);
}

zulStatGroup& zulEngineStats::Group()
{
    static zulStatGroup group("Engine", "engine");
    return group;
}
// Each accessor owns its stat as a function-local static. Evaluating Group() for the constructor
// finishes the group first, so it is also destroyed after the stat.
#define ZUL_ENGINE_STAT(Type, Accessor, Name)                                                                \
    Type& zulEngineStats::Accessor()                                                                         \
    {                                                                                                        \
        static Type stat(Name, &Group());                                                                    \
        return stat;                                                                                         \
    }
ZUL_ENGINE_STAT(zulStatPerformanceTimer, GameThreadTime, "Game Thread Time")
ZUL_ENGINE_STAT(zulStatPerformanceTimer, GameThreadStallTime, "Game Thread Stall Time")
ZUL_ENGINE_STAT(zulStatPerformanceTimer, GameDrawTime, "Game Draw Time")
ZUL_ENGINE_STAT(zulStatPerformanceTimer, GameIdleTime, "Game Idle Time")
ZUL_ENGINE_STAT(zulStatPerformanceTimer, InterpolateTime, "Interpolate Time")
ZUL_ENGINE_STAT(zulStatSimpleCounter, TotalInterpolants, "Total Interpolants")
ZUL_ENGINE_STAT(zulStatPerformanceTimer, RenderCommandTime, "Render Command Time")
ZUL_ENGINE_STAT(zulStatMemoryCounter, RenderCommandMemory, "Render Command Memory")
#undef ZUL_ENGINE_STAT

namespace
{
// The engine group and its stats exist at start-up, in this order.
struct EngineStatsInit
{
    // The calls are made for their side effect: each first call constructs a stat, which appends
    // itself to the group. Without them a stat would be missing from the group until some
    // subsystem first used it.
    EngineStatsInit()
    {
        zulEngineStats::GameThreadTime();
        zulEngineStats::GameThreadStallTime();
        zulEngineStats::GameDrawTime();
        zulEngineStats::GameIdleTime();
        zulEngineStats::InterpolateTime();
        zulEngineStats::TotalInterpolants();
        zulEngineStats::RenderCommandTime();
        zulEngineStats::RenderCommandMemory();
    }
} s_engineStatsInit;
} // namespace

void zulBind::Stats()
{
    Cmd_Register({{"stat", Cmd_Stat}});
}
