#include "source/host/vdGameHooks.h"

#include "zulEngine/source/common/provider.h"

const u8* vdClassicViewNone::ClassicTextureTable(i32* count)
{
    *count = 0;
    return nullptr;
}

const u8* vdClassicViewNone::ClassicAnimGroups(i32* count)
{
    *count = 0;
    return nullptr;
}

i32 vdClassicViewNone::ClassicStars(const i16** directions, const u8** colours)
{
    *directions = nullptr;
    *colours = nullptr;
    return 0;
}

namespace
{

vd::MusicRestartFn s_musicRestart;
vd::BusyCursorFn s_busyCursor;
vd::TestReportTickFn s_testReportTick;
vd::ObjectLocationsFn s_objectLocations;
} // namespace

namespace vd
{
ZUL_PROVIDER(vdClassicGame, vdClassicGameNone, ClassicGame, Install, Installed)
ZUL_PROVIDER(vdPresentation, vdPresentationNone, Presentation, Install, Installed)
ZUL_PROVIDER(vdClassicView, vdClassicViewNone, ClassicView, Install, Installed)
ZUL_PROVIDER(vdMenuScreen, vdMenuScreenNone, MenuScreen, Install, Installed)
ZUL_PROVIDER(vdGameShell, vdGameShellNone, GameShell, Install, Installed)
MusicRestartFn SetMusicRestart(MusicRestartFn restart)
{
    return std::exchange(s_musicRestart, restart);
}

void MusicRestart()
{
    if (s_musicRestart)
        s_musicRestart();
}

BusyCursorFn SetBusyCursor(BusyCursorFn show)
{
    return std::exchange(s_busyCursor, show);
}

void ShowBusyCursor(bool show)
{
    if (s_busyCursor)
        s_busyCursor(show);
}

TestReportTickFn SetTestReportTick(TestReportTickFn tick)
{
    return std::exchange(s_testReportTick, tick);
}

void TestReportTick()
{
    if (s_testReportTick)
        s_testReportTick();
}

ObjectLocationsFn SetObjectLocations(ObjectLocationsFn locations)
{
    return std::exchange(s_objectLocations, locations);
}

int* ObjectLocations()
{
    return s_objectLocations ? s_objectLocations() : nullptr;
}
} // namespace vd
