// The game shell's statistics group "tarvo" ("Vantor Deep"): the frame's
// draw and tick timers and the count of closed draw clusters. Made on first
// use; "stat tarvo" shows it.
//
// Usage: vd::TarvoTickTime().Begin(); ...; vd::TarvoTickTime().End();
#pragma once
#include "zulEngine/source/core/stats.h"

namespace vd
{
zulStatGroup& TarvoStatGroup();
zulStatPerformanceTimer& TarvoDrawTime();
zulStatPerformanceTimer& TarvoTickTime();
zulStatSimpleCounter& TarvoClusterDraws();
// Makes the group and its stats, so that "stat" lists them from the start.
void RegisterTarvoStats();
} // namespace vd
