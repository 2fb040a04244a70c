// The counters of the group "Vulkan RHI" ("rhi.vulkan"). Until the engine's
// statistics exist they are plain named counters; each is made on first use
// and listed in the group, in the order first used.
//
// Usage: zulVK::Counter("Commands In Flight").value = 0;
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulVK
{
struct StatCounter
{
    const char* title;
    i64 value;
};

const char* StatGroupTitle();     // "Vulkan RHI"
const char* StatGroupShortName(); // "rhi.vulkan"
// The counter with that title (a program constant), made on first use.
StatCounter& Counter(const char* title);
// The counters made so far, in order.
int CounterCount();
StatCounter& CounterAt(int index);
} // namespace zulVK
