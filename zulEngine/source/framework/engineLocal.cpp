// The engine object's life cycle: start-up in its fixed order, the quit path,
// shutdown in its fixed order, the cursor, the state record and the engine's
// own (throwing) Error.
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/framework/bind.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/framework/gameLoop.h"
#include "zulEngine/source/core/jobSystem.h"
#include "zulEngine/source/core/object.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/framework/screenshot.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/leakCheck.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rendering/engineSteps.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/social/social.h"

zulCvar cl_engineFPS(zulCvar::kListed, "cl_engineFPS", "60", "Frames per second the renderer runs at",
                     CVF_INT | CVF_ARCHIVE, 10.f, 1920.f, true);
zulCvar cl_engineHZ(zulCvar::kListed, "cl_engineHZ", "60", "Frames per second to run the game logic at",
                    CVF_INT | CVF_NETLOCKED, 10.f, 60.f, true);
zulCvar cl_maxlatetics(zulCvar::kListed, "cl_maxlatetics", "16", "Maximum number of late gametics to run",
                       CVF_INT | CVF_ARCHIVE, 1.f, 60.f, true);
// For tests of slow machines: every frame is held up this long before it
// reads its input, as if its work had taken that long.
zulCvar cl_testFrameDelay(zulCvar::kListed, "cl_testFrameDelay", "0",
                          "Milliseconds each frame is held up (tests)", CVF_INT, 0.f, 1000.f, true);
zulCvar cl_engineNoSleep(zulCvar::kListed, "cl_engineNoSleep", "0",
                         "Don't sleep if the game is running too fast", CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f,
                         false);

namespace
{
zulEngineLocal s_engine;
zulGameLoop s_emptyGameLoop;

void Cmd_Quit()
{
    zul::cEngine->Quit();
}

u64 RunningTimeQuery()
{
    return (u64)s_engine.GetElapsedMS();
}

// The engine's audio: the null drivers and the audio thread, which is never
// joined (stopping the driver ends its loop): released, it frees its own
// record when it ends.
void InitAudio()
{
    zul::cAudio = zulAudioNull::Instance();
    zul::cMusic = zulMusicNull::Instance();
    zul::cAudio->SetMutex(zulPlatform::cThread->NewMutex());
    zulThreadHandle thread =
        zulPlatform::cThread->CreateThread("ZulAudioThread", nullptr, &zulAudio::ThreadMain, 81920);
    if (thread)
    {
        zulPlatform::cThread->SetAffinity(thread, zulPlatform::cThread->GetAffinity()->GetAudioThreadMask());
        // A thread that has already ended is not released: its record is
        // freed by joining it (at once).
        if (!zulPlatform::cThread->Release(thread))
            zulPlatform::cThread->Join(thread);
    }
    if (zul::cMusic != zulMusicNull::Instance())
        zul::cMusic->Init();
}

void ShutdownAudio()
{
    if (zul::cMusic && zul::cMusic != zulMusicNull::Instance())
        zul::cMusic->Shutdown();
    if (zul::cAudio)
        zul::cAudio->Shutdown();
}

template <class T> void ReadField(zulArchive& archive, T& out)
{
    const u8* p = archive.GetNextBlock();
    if (p)
        memcpy(&out, p, sizeof(T));
}
} // namespace

zulEngine* const s_enginePointerInit = (zul::cEngine = &s_engine);
zulGameLoop* zul::cGameLoop = &s_emptyGameLoop;
bool zul::bFrameUpdated = true;

zulEngineLocal* zul::EngineLocal()
{
    return &s_engine;
}

// The engine's frame clock and statistics overlay, for the code below it.
namespace
{
zulEngineLocal* LiveEngine()
{
    return dynamic_cast<zulEngineLocal*>(zul::cEngine);
}

} // namespace

zulEngineLocal::zulEngineLocal()
{
    m_gameThread.m_pEngine = this;
}

zulEngineLocal::~zulEngineLocal()
{
    m_pCursorTexture.Release();
}

void zulEngineLocal::Init()
{
    zulPlatformApp* app = zulPlatform::cApp;

    zulPlatform::cTimer->Init();

    // "-setvar" pairs, locked until the first frame has passed.
    Cvar_SetRunningTimeQuery(&RunningTimeQuery);
    Cvar_Init();

    Cmd_AddCommand("listRuntimeClasses", Cmd_ListRuntimeClasses);
    app->Printf("Runtime Object Initialized\n");

    // zf_basepath ("-basepath" or the executable's folder) and the package
    // file system's lock and archive key.
    zul::cPakFile->Init();

    zul::cGameLoop->Init();

    zulPlatform::cInput->Init();
    zul::cJobSystem->Init();
    InitAudio();

    app->InitVideo();

    app->Printf("Initializing RHI and renderer\n");
    // Without a back end there is no RHI: only the command lists and "OnInit".
    if (zulRenderSteps::HasBackEnd())
    {
        zulRenderSteps::InitRHI();
        zulRenderSteps::InitRenderer();
    }
    else
    {
        zul::cRenderCommands->Init();
        zulRenderer::Events().Broadcast("OnInit");
    }

    zul::cConsole->Init();
}

void zulEngineLocal::Shutdown()
{
    zulPlatformApp* app = zulPlatform::cApp;

    zul::MovieStop();
    zul::cConsole->SaveHistoryBufferToFile();
    app->ApplyDisplayRestart();

    app->Printf("Shutting down job system\n");
    zul::cJobSystem->Shutdown();
    ShutdownAudio();

    app->Printf("Shutting down renderer\n");
    zulRenderer::Events().Broadcast("OnShutdown");
    const bool backEnd = zulRenderSteps::HasBackEnd();
    if (backEnd)
    {
        zulRenderSteps::ReleaseResources();
        zulRenderSteps::DestroyGlobalTextures();
    }
    else
    {
        zulRenderer::Events().Broadcast("OnRHIRelease");
    }

    // Prints "Shutting down file system" and "Shutting down cvar system".
    zul::cPakFile->Shutdown();
    Cvar_Shutdown();

    zulPlatform::cInput->Shutdown();

    zulTaggedMemory::Purge(zulTag_Static, __FILE__, __LINE__);
    zulTaggedMemory::Purge(zulTag_Object, __FILE__, __LINE__);

    if (zulSocial::cManager)
        zulSocial::cManager->Shutdown();

    if (backEnd)
    {
        zulRenderSteps::ShutdownShaders();
        zulRenderSteps::ShutdownContext();
    }
}

void zulEngineLocal::StopGame()
{
    zulAssert(!zul::cEngine->InGameThread());
    m_gameThread.Stop();
    zul::cGameLoop->Shutdown();
}

void zulEngineLocal::Quit()
{
    zulPlatform::KeepLoadedLibraries();
    StopGame();
    // Sets the shutting-down flag, runs Shutdown and ends the process.
    zulPlatform::cApp->Shutdown();
}

void zulEngineLocal::Screenshot()
{
    // The commands run between frames, where the back buffer has just been
    // presented: the picture is read from the next finished frame.
    if (zulRenderSteps::HasBackEnd())
        m_bScreenshotPending = true;
    else
        zulScreenshots::Take();
}

void zulEngineLocal::WriteBugReport(const zulStr& title)
{
    if (zulRenderSteps::HasBackEnd())
        m_pendingBugReports.push_back(title);
    else
        zulScreenshots::WriteBugReport(title.CStr());
}

void zulEngineLocal::TakePendingScreenshots()
{
    if (m_bScreenshotPending.load())
    {
        zulScreenshots::Take();
        m_bScreenshotPending = false;
    }
    std::vector<zulStr> reports;
    reports.swap(m_pendingBugReports);
    for (const zulStr& title : reports)
        zulScreenshots::WriteBugReport(title.CStr());
}

void zulEngineLocal::SetCursor(zulRHITexture* texture, int hotX, int hotY)
{
    m_pCursorTexture = texture;
    m_cursorHotX = hotX;
    m_cursorHotY = hotY;
}

void zulEngineLocal::ResetCursor()
{
    m_pCursorTexture = zulRenderSteps::HasBackEnd() ? zulRenderSteps::DefaultCursorTexture() : nullptr;
    m_cursorHotX = 0;
    m_cursorHotY = 0;
}

void zulEngineLocal::WriteState(zulArchive& archive)
{
    zulArchive inner;
    const i32 elapsed = m_nElapsedMS.load();
    const double frameTime = m_frameTime.load();
    const i32 gameTic = m_nGameTic.load();
    const i32 framesDrawn = m_nFramesDrawn.load();
    inner.AddBlock(&elapsed, 4);
    inner.AddBlock(&m_nReserved, 4);
    inner.AddBlock(&frameTime, 8);
    inner.AddBlock(&gameTic, 4);
    inner.AddBlock(&framesDrawn, 4);
    inner.AddBlock(&m_nReserved2[0], 4);
    inner.AddBlock(&m_nReserved2[1], 4);
    archive.AddBlock(inner.GetData(), (i32)inner.GetSize());
}

void zulEngineLocal::ReadState(zulArchive& archive)
{
    i32 elapsed = 0, gameTic = 0, framesDrawn = 0;
    double frameTime = 0.0;
    ReadField(archive, elapsed);
    ReadField(archive, m_nReserved);
    ReadField(archive, frameTime);
    ReadField(archive, gameTic);
    ReadField(archive, framesDrawn);
    ReadField(archive, m_nReserved2[0]);
    ReadField(archive, m_nReserved2[1]);
    m_nElapsedMS.store(elapsed);
    m_frameTime.store(frameTime);
    m_nGameTic.store(gameTic);
    m_nFramesDrawn.store(framesDrawn);
}

bool zulEngineLocal::InGameThread()
{
    zulThreadHandle handle = m_gameThread.GetThreadHandle();
    if (!handle)
        return false;
    return zulPlatform::cThread->IsCurrentThread(handle);
}

void zulEngineLocal::Error(const char* format, ...)
{
    // Per thread: the parser raises this from any thread.
    thread_local char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    char message[1024];
    strncpy(message, buffer, 1023);
    message[1023] = 0;
    throw zulException(message);
}

double zulEngineLocal::GetTicLength()
{
    return 1000.0 / (double)cl_engineHZ.GetInt();
}

double zulEngineLocal::GetFrameLength()
{
    return 1.0 / (double)cl_engineFPS.GetInt();
}

void zulBind::EngineLocal()
{
    Cvar_Register({&cl_engineFPS, &cl_engineHZ, &cl_maxlatetics, &cl_testFrameDelay, &cl_engineNoSleep});
    Cmd_Register({{"quit", Cmd_Quit}});
    // The engine's share of the renderer's events: a restart or release drops
    // the cursor texture, which comes back after the restart.
    zulDelegateMap& events = zulRenderer::Events();
    events.AddOnce("OnRHIRelease", &s_engine, &zulEngineLocal::OnReleaseCursor);
    events.AddOnce("OnRestart", &s_engine, &zulEngineLocal::OnReleaseCursor);
    events.AddOnce("OnPostRestart", &s_engine, &zulEngineLocal::OnPostRestart);
}

double zul::LiveFrameSeconds()
{
    // A test engine without a frame clock counts as 0.
    const zulEngineLocal* engine = LiveEngine();
    return engine ? engine->GetFrameTime() : 0.0;
}
