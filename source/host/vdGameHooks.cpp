#include "source/host/vdGameHooks.h"

namespace vd
{
vdGameHooks& GameHooks()
{
    static vdGameHooks hooks{};
    return hooks;
}

vdPresentHooks& PresentHooks()
{
    static vdPresentHooks hooks{};
    return hooks;
}

vdClassicRenderHooks& ClassicRenderHooks()
{
    static vdClassicRenderHooks hooks{};
    return hooks;
}

vdSoundHooks& SoundHooks()
{
    static vdSoundHooks hooks{};
    return hooks;
}

vdBusyCursorHooks& BusyCursorHooks()
{
    static vdBusyCursorHooks hooks{};
    return hooks;
}

vdGameShellHooks& GameShellHooks()
{
    static vdGameShellHooks hooks{};
    return hooks;
}

vdMenuScreenHooks& MenuScreenHooks()
{
    static vdMenuScreenHooks hooks{};
    return hooks;
}

vdTestReportHooks& TestReportHooks()
{
    static vdTestReportHooks hooks{};
    return hooks;
}
} // namespace vd
