// Saves and restores what the game shell's seams hold (vdGameHooks.h): the
// installed providers and the callbacks, for tests that install doubles.
// ResetHost leaves none installed.
//
// Usage:
//   HostTablesSaver saved;
//   StarsDouble stars;                      // : vdClassicViewNone
//   vd::Install(&stars);
#pragma once
#include "source/host/vdGameHooks.h"
#include "tests/support/tableSaver.h"

namespace vd
{
// The callback a setter holds, read by setting it back at once.
template <class F> F CurrentCallback(F (*set)(F))
{
    F current = set(nullptr);
    set(current);
    return current;
}
} // namespace vd

struct HostTablesSaver
{
    HostTablesSaver()
        : m_shell(vd::Installed<vdGameShell>()), m_game(vd::Installed<vdClassicGame>()),
          m_presentation(vd::Installed<vdPresentation>()), m_view(vd::Installed<vdClassicView>()),
          m_menus(vd::Installed<vdMenuScreen>()), m_musicRestart(vd::CurrentCallback(vd::SetMusicRestart)),
          m_busyCursor(vd::CurrentCallback(vd::SetBusyCursor)),
          m_testReportTick(vd::CurrentCallback(vd::SetTestReportTick)),
          m_objectLocations(vd::CurrentCallback(vd::SetObjectLocations))
    {
    }
    ~HostTablesSaver()
    {
        vd::Install(m_game);
        vd::Install(m_presentation);
        vd::Install(m_view);
        vd::Install(m_menus);
        vd::Install(m_shell);
        vd::SetMusicRestart(m_musicRestart);
        vd::SetBusyCursor(m_busyCursor);
        vd::SetTestReportTick(m_testReportTick);
        vd::SetObjectLocations(m_objectLocations);
    }
    HostTablesSaver(const HostTablesSaver&) = delete;
    HostTablesSaver& operator=(const HostTablesSaver&) = delete;

private:
    vdGameShell* m_shell;
    vdClassicGame* m_game;
    vdPresentation* m_presentation;
    vdClassicView* m_view;
    vdMenuScreen* m_menus;
    vd::MusicRestartFn m_musicRestart;
    vd::BusyCursorFn m_busyCursor;
    vd::TestReportTickFn m_testReportTick;
    vd::ObjectLocationsFn m_objectLocations;
};

// The classic game that was installed when it was made, for a test that
// changes a few of its answers and keeps the rest: it installs itself, and
// puts the one it passes on back when it goes.
struct ClassicGameOverlay : vdClassicGame
{
    ClassicGameOverlay() : m_kept(vd::Installed<vdClassicGame>()), m_to(vd::ClassicGame())
    {
        vd::Install(this);
    }
    ~ClassicGameOverlay() override { vd::Install(m_kept); }
    ClassicGameOverlay(const ClassicGameOverlay&) = delete;
    ClassicGameOverlay& operator=(const ClassicGameOverlay&) = delete;

    i32 ClassicCurrentLoop() override { return m_to.ClassicCurrentLoop(); }
    void SoundReportCriticalError(u16 code) override { m_to.SoundReportCriticalError(code); }
    void SoundPostToGameThread(void (*function)(void*), void* argument) override
    {
        m_to.SoundPostToGameThread(function, argument);
    }
    void SoundRestoreHeldScreen() override { m_to.SoundRestoreHeldScreen(); }
    int SoundMovingTileState(int x, int y) override { return m_to.SoundMovingTileState(x, y); }
    bool SoundLevelAmbience() override { return m_to.SoundLevelAmbience(); }
    int MusicTileByte(int x, int y) override { return m_to.MusicTileByte(x, y); }
    u32 ClassicGameTime() override { return m_to.ClassicGameTime(); }
    u8 ClassicStateFlags() override { return m_to.ClassicStateFlags(); }
    bool MenuTitleMusicPlaying() override { return m_to.MenuTitleMusicPlaying(); }
    void MenuSetTitleMusicPlaying(bool playing) override { m_to.MenuSetTitleMusicPlaying(playing); }

private:
    vdClassicGame* m_kept;
    vdClassicGame& m_to;
};

// A classic game that reports no critical errors and otherwise answers as
// the installed one.
struct QuietClassicGame : ClassicGameOverlay
{
    void SoundReportCriticalError(u16) override {}
};

// No provider installed, no callback set.
inline void ResetHost()
{
    vd::Install(static_cast<vdClassicGame*>(nullptr));
    vd::Install(static_cast<vdPresentation*>(nullptr));
    vd::Install(static_cast<vdClassicView*>(nullptr));
    vd::Install(static_cast<vdMenuScreen*>(nullptr));
    vd::SetMusicRestart(nullptr);
    vd::SetBusyCursor(nullptr);
    vd::SetTestReportTick(nullptr);
    vd::SetObjectLocations(nullptr);
    vd::Install(static_cast<vdGameShell*>(nullptr));
}
