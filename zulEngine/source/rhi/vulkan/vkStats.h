// The statistics group "Vulkan RHI" ("rhi.vulkan") and its counters. The
// group is registered under its short name when first used, as every other
// group is, so `stat rhi.vulkan` finds it; each counter is made on first use
// and listed in the group, in the order first used.
//
// Usage: zulVK::Counter("Commands In Flight").m_value = 0;
#pragma once
#include "zulEngine/source/core/stats.h"

namespace zulVK
{
using StatCounter = zulStatSimpleCounter;

zulStatGroup& GetStatGroup();
// The counter with that title (a program constant), made on first use.
StatCounter& Counter(const char* title);
} // namespace zulVK
