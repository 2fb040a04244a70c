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
zulProvider<vdClassicGame, vdClassicGameNone> s_game;
zulProvider<vdPresentation, vdPresentationNone> s_presentation;
zulProvider<vdClassicView, vdClassicViewNone> s_view;
zulProvider<vdMenuScreen, vdMenuScreenNone> s_menus;
zulProvider<vdGameShell, vdGameShellNone> s_shell;

vd::MusicRestartFn s_musicRestart;
vd::BusyCursorFn s_busyCursor;
vd::TestReportTickFn s_testReportTick;
vd::ObjectLocationsFn s_objectLocations;
} // namespace

namespace vd
{
vdClassicGame& ClassicGame()
{
    return s_game.Get();
}

vdPresentation& Presentation()
{
    return s_presentation.Get();
}

vdClassicView& ClassicView()
{
    return s_view.Get();
}

vdMenuScreen& MenuScreen()
{
    return s_menus.Get();
}

vdGameShell& GameShell()
{
    return s_shell.Get();
}

void Install(vdGameShell* shell)
{
    s_shell.installed = shell;
}

template <> vdGameShell* Installed<vdGameShell>()
{
    return s_shell.installed;
}

void Install(vdClassicGame* game)
{
    s_game.installed = game;
}

void Install(vdPresentation* presentation)
{
    s_presentation.installed = presentation;
}

void Install(vdClassicView* view)
{
    s_view.installed = view;
}

void Install(vdMenuScreen* menus)
{
    s_menus.installed = menus;
}

template <> vdClassicGame* Installed<vdClassicGame>()
{
    return s_game.installed;
}

template <> vdPresentation* Installed<vdPresentation>()
{
    return s_presentation.installed;
}

template <> vdClassicView* Installed<vdClassicView>()
{
    return s_view.installed;
}

template <> vdMenuScreen* Installed<vdMenuScreen>()
{
    return s_menus.installed;
}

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
