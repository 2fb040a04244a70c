// The "tarvo" statistics group and its stats.
#include "source/host/vdStats.h"

zulStatGroup& vd::TarvoStatGroup()
{
    static zulStatGroup group("Vantor Deep", "tarvo");
    return group;
}

zulStatPerformanceTimer& vd::TarvoDrawTime()
{
    static zulStatPerformanceTimer timer("Tarvo Draw Time", &TarvoStatGroup());
    return timer;
}

zulStatPerformanceTimer& vd::TarvoTickTime()
{
    static zulStatPerformanceTimer timer("Tarvo Tick Time", &TarvoStatGroup());
    return timer;
}

zulStatSimpleCounter& vd::TarvoClusterDraws()
{
    static zulStatSimpleCounter counter("Tarvo Cluster Draws", &TarvoStatGroup());
    return counter;
}

// The group and its stats exist from the start, so that "stat" lists them.
void vd::RegisterTarvoStats()
{
    vd::TarvoDrawTime();
    vd::TarvoTickTime();
    vd::TarvoClusterDraws();
}
