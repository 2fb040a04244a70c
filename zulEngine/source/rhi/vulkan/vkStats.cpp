// The "Vulkan RHI" counters.
#include "zulEngine/source/rhi/vulkan/vkStats.h"

#include <cstring>
#include <deque>

namespace
{
// The counters themselves (a deque: they never move once made).
std::deque<zulVK::StatCounter>& Store()
{
    static std::deque<zulVK::StatCounter> s_counters;
    return s_counters;
}

// Made before the program's entry, so the group lists every counter at once.
struct MakeCounters
{
    MakeCounters()
    {
        for (const char* title : {"Commands In Flight", "Queued Deleted VK Objects", "Pipelines",
                                  "Render Passes", "Frame Buffers", "Descriptor Layouts", "Descriptor Sets",
                                  "Descriptor Pools", "Draw Calls", "Descriptor Updates"})
            zulVK::Counter(title);
    }
} s_makeCounters;
} // namespace

zulStatGroup& zulVK::GetStatGroup()
{
    static zulStatGroup s_group("Vulkan RHI", "rhi.vulkan");
    return s_group;
}

zulVK::StatCounter& zulVK::Counter(const char* title)
{
    zulStatGroup& group = GetStatGroup();
    for (zulStatBase* stat : group.m_stats)
        if (std::strcmp(stat->m_name.CStr(), title) == 0)
            return *static_cast<StatCounter*>(stat);
    return Store().emplace_back(title, &group);
}
