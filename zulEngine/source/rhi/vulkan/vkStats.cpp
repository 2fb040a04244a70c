// The "Vulkan RHI" counters.
#include "zulEngine/source/rhi/vulkan/vkStats.h"

#include <cstring>
#include <deque>

namespace
{
std::deque<zulVK::StatCounter>& List()
{
    static std::deque<zulVK::StatCounter> s_list;
    return s_list;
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

const char* zulVK::StatGroupTitle()
{
    return "Vulkan RHI";
}

const char* zulVK::StatGroupShortName()
{
    return "rhi.vulkan";
}

zulVK::StatCounter& zulVK::Counter(const char* title)
{
    for (StatCounter& c : List())
        if (std::strcmp(c.title, title) == 0)
            return c;
    List().push_back({title, 0});
    return List().back();
}

int zulVK::CounterCount()
{
    return (int)List().size();
}

zulVK::StatCounter& zulVK::CounterAt(int index)
{
    return List()[(size_t)index];
}
