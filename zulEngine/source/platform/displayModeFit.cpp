// The choice of a full-screen mode for a wanted window size (video.h).
#include "zulEngine/source/platform/video.h"

namespace
{
i64 Area(const zulDisplayMode& m)
{
    return (i64)m.width * (i64)m.height;
}

// Of two modes of one size, whether a refresh rate is nearer the wanted one.
bool BetterRefresh(int candidate, int best, int wanted)
{
    const int dc = candidate >= wanted ? candidate - wanted : wanted - candidate;
    const int db = best >= wanted ? best - wanted : wanted - best;
    if (dc != db)
        return dc < db;
    return candidate > best;
}
} // namespace

zulPlatform::ModeFit zulPlatform::FitFullscreenMode(const zulDisplayModeList& modes, int width, int height,
                                                    int refreshRate, zulDisplayMode& chosen)
{
    // The smallest mode at least as large; else the largest inside the
    // wanted size; else the largest of all.
    const zulDisplayMode* larger = nullptr;
    const zulDisplayMode* inside = nullptr;
    const zulDisplayMode* largest = nullptr;
    auto pick = [refreshRate](const zulDisplayMode*& best, const zulDisplayMode& m, bool smaller)
    {
        if (!best || (smaller ? Area(m) < Area(*best) : Area(m) > Area(*best)))
            best = &m;
        else if (m.width == best->width && m.height == best->height &&
                 BetterRefresh(m.refreshRate, best->refreshRate, refreshRate))
            best = &m;
    };
    for (const zulDisplayMode& m : modes)
    {
        // A mode without a size (a virtual display's) takes any window.
        if (m.width <= 0 || m.height <= 0)
            continue;
        if (m.width >= width && m.height >= height)
            pick(larger, m, true);
        if (m.width <= width && m.height <= height)
            pick(inside, m, false);
        pick(largest, m, false);
    }
    if (!largest)
        return ModeFit::None;
    if (larger)
    {
        chosen = *larger;
        return larger->width == width && larger->height == height ? ModeFit::Exact : ModeFit::Larger;
    }
    chosen = inside ? *inside : *largest;
    return ModeFit::Fallback;
}
