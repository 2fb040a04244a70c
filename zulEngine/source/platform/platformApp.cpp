// The platform's steps of the application: the start-up sequence, quit and
// shutdown (through the engine's hooks) and the video restart.
#include "zulEngine/source/platform/platformAppBase.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "zulEngine/source/common/platformConsole.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/platform/leakCheck.h"
#include "zulEngine/source/platform/platformSplash.h"
#include "zulEngine/source/platform/renderBackEnds.h"
#include "zulEngine/source/platform/userData.h"

namespace
{
zulPlatform::StartupFn g_userDataStartup = nullptr;
} // namespace

void zulPlatform::SetUserDataStartup(StartupFn fn)
{
    g_userDataStartup = fn;
}

void zulPlatformAppBase::ExitNow()
{
    fflush(stdout);
    fflush(stderr);
    // Everything the program made is released by now: a leak ends the
    // process with the sanitizer's exit code instead.
    zulPlatform::CheckLeaks();
    std::_Exit(0);
}

void zulPlatformAppBase::CheckVideoRestart()
{
    if (!m_videoRestart && !m_rhiRestart)
        return;
    const zulRenderBackEnd* backEnd =
        zulPlatform::FindRenderBackEnd(zulPlatform::CvarString("r_rhirenderfamily").c_str());
    if (m_videoRestart && backEnd && backEnd->window == zulWindowKind::OpenGL)
    {
        m_videoRestart = false;
        m_rhiRestart = true;
    }
    if (m_videoRestart && m_rhiRestart)
    {
        Warning("zulPlatformApp::CheckVideoRestart: Both video and RHI has been requested. Aborting RHI "
                "restart request\n");
        m_rhiRestart = false;
    }
    const bool video = m_videoRestart;
    // Flushing the command lists and restarting the RHI and renderer belong to
    // the rendering code, which implements the restart interface.
    zulPlatform::VideoRestart().BeforeRestart(video);
    Printf(video ? "-----------RESTARTING VIDEO-----------\n" : "-----------RESTARTING RHI-----------\n");
    DestroyWindow();
    InitVideo();
    zulPlatform::VideoRestart().AfterRestart(video);
}

void zulPlatformAppBase::RequestQuit()
{
    // A save in flight must reach the disk before the process ends.
    if (zulPlatform::cUserData)
        zulPlatform::cUserData->WaitIdle();
    zul::EngineSteps().EngineQuit();
}

void zulPlatformAppBase::Shutdown()
{
    m_shuttingDown = true;
    zul::EngineSteps().EngineShutdown();
    // The log files stay open (ExitNow flushes them): the leak check at exit
    // reports on stderr.
    ExitNow();
}

int zulPlatformAppBase::Main(int argc, char** argv)
{
    m_argc = argc;
    m_argv = argv;
    m_stdoutFile = nullptr;
    m_logCopy = 0;
    try
    {
        zulPlatform::cConsole->Init();
        if (!zulPlatform::cConsole->UsesStdout())
            RedirectStdout();
        RedirectStderr();
        int i = CheckParm("-userpath");
        if (i && i + 1 < m_argc && m_argv[i + 1][0] != '-' && m_argv[i + 1][0] != 0)
            m_userPath = m_argv[i + 1];
        else if (i)
            // A script's empty variable or a forgotten name: the player should
            // know the settings and saves go elsewhere.
            Warning("-userpath is given no folder; the default user folder is used\n");
        zulPlatform::cSplash->Show();
        if (g_userDataStartup)
            g_userDataStartup();
        zul::EngineSteps().EngineInit();
        zulPlatform::cSplash->Hide();
        Printf("Running game session\n");
        zul::EngineSteps().EngineRun();
    }
    catch (const std::exception& e)
    {
        const char* what = e.what();
        Error("Standard exception caught in zulPlatformApp::Main: %s\n",
              what && *what ? what : "Unknown exception");
    }
    catch (const zulException& e)
    {
        Error("Game-specific exception caught in zulPlatformApp::Main: %s\n", e.GetMessage());
    }
    catch (...)
    {
        Error("Unknown C++ exception caught in zulPlatformApp::Main\n");
    }
    return 0;
}
