// Saves and restores every table the game shell declares (vdGameHooks.h),
// for tests that fill some of them with doubles.
#pragma once
#include "source/host/vdGameHooks.h"
#include "tests/support/tableSaver.h"

struct HostTablesSaver : TableSaver<vdGameHooks, vdPresentHooks, vdClassicRenderHooks, vdSoundHooks,
                                    vdBusyCursorHooks, vdGameShellHooks, vdMenuScreenHooks, vdTestReportHooks>
{
    HostTablesSaver()
        : TableSaver(vd::GameHooks(), vd::PresentHooks(), vd::ClassicRenderHooks(), vd::SoundHooks(),
                     vd::BusyCursorHooks(), vd::GameShellHooks(), vd::MenuScreenHooks(),
                     vd::TestReportHooks())
    {
    }
};
