// The main loop and the game thread: frame pacing by cl_engineFPS, fixed tics
// of 1000 / cl_engineHZ ms, the hand-over of each frame's tics to the game
// thread, the execution of the render commands it recorded, and the frame's
// drawing with the engine overlay.
#include <cmath>
#include <cstdio>
#include <mutex>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/framework/gameLoop.h"
#include "zulEngine/source/framework/interpolants.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/network/network.h"
#include "zulEngine/source/platform/crashReport.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/inputVibration.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rendering/engineSteps.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/social/social.h"

extern zulCvar cl_engineFPS;
extern zulCvar cl_engineHZ;
extern zulCvar cl_maxlatetics;
extern zulCvar cl_engineNoSleep;
extern zulCvar cl_testFrameDelay;

namespace
{
constexpr u32 kGameThreadStack = 0x40000;

int ClampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void MusicVolumeStep()
{
    zulCvar* volume = Cvar_Find("snd_musicvolume");
    if (!volume)
        return;
    const float wanted = volume->GetFloat();
    if (zul::cMusic && zul::cMusic->GetVolume() != wanted)
        zul::cMusic->SetVolume(wanted);
}
} // namespace

// ---------------------------------------------------------------------------
// Game thread

zulGameThread::zulGameThread() {}

int zulGameThread::Run()
{
    if (zulPlatform::RunWithCrashReport(&zulGameThread::GuardedRun, this))
        m_bFailed = true;
    return 0;
}

void zulGameThread::GuardedRun(void* self)
{
    zulGameThread* thread = static_cast<zulGameThread*>(self);
    try
    {
        thread->RunFrame();
    }
    catch (const zulException& e)
    {
        thread->m_crashText = e.GetMessage();
        thread->m_bException = true;
    }
}

void zulGameThread::RunFrame()
{
    zulEngineLocal* engine = m_pEngine;
    const i32 n = m_nTicCount;
    zulEngineStats::GameThreadTime().Begin();
    const double ticSeconds = (double)n / (double)cl_engineHZ.GetInt();

    if (n >= 1)
        zul::cNetwork->UpdateReceive(ticSeconds);
    while (m_nTicCount >= 1)
    {
        zul::cInterpolantManager->BeginTic();
        zul::cConsole->Tick();
        zul::cGameLoop->Tick();
        zulVibration::UpdateAll();
        engine->IncrementGameTic();
        --m_nTicCount;
    }
    if (n >= 1)
        zul::cNetwork->UpdateSend(ticSeconds);

    zulEngineStats::GameThreadTime().End();
    zulEngineStats::GameDrawTime().Begin();
    zul::cInterpolantManager->MarkFrameStart();
    engine->Draw();
    zul::cInterpolantManager->MarkFrameEnd();
    zulEngineStats::GameDrawTime().End();

    MusicVolumeStep();
    zulVibration::UpdateAll();
}

// ---------------------------------------------------------------------------
// Main loop

void zulEngineLocal::Run()
{
    if (!RunBegin())
        return;
    for (;;)
        RunPass();
}

bool zulEngineLocal::RunBegin()
{
    zulPlatformApp* app = zulPlatform::cApp;

    zulPlatform::cInput->PumpEvents();
    if (app->IsShuttingDown())
        return false;

    m_pCursorTexture = zulRenderSteps::HasBackEnd() ? zulRenderSteps::DefaultCursorTexture() : nullptr;
    m_bCursorVisible = true;

    // First run: pace frames by the display's refresh rate.
    if (!app->ConfigFileExists("zulengine.cfg", 0))
    {
        if (zulCvar* refresh = Cvar_Find("v_refresh"))
        {
            char text[16];
            snprintf(text, sizeof(text), "%i",
                     ClampInt(refresh->GetInt(), (int)cl_engineFPS.GetMin(), (int)cl_engineFPS.GetMax()));
            cl_engineFPS.Set(text);
        }
    }

    zul::cGameLoop->Start();
    m_previousTime = zulPlatform::cTimer->GetSeconds();

    if (!m_gameThread.IsRunning())
    {
        m_gameThread.Start("game_thread", kGameThreadStack);
        zulPlatform::cThread->SetAffinity(m_gameThread.GetThreadHandle(),
                                          zulPlatform::cThread->GetAffinity()->GetGameThreadMask());
    }
    return true;
}

void zulEngineLocal::RunPass()
{
    zulPlatformApp* app = zulPlatform::cApp;
    zulRenderCommandList* commands = zul::cRenderCommands;

    if (zulSocial::cManager)
        zulSocial::cManager->Update();
    app->CheckVideoRestart();

    const double now = zulPlatform::cTimer->GetSeconds();
    m_frameAccumulator += now - m_previousTime;
    if (m_frameAccumulator < 1.0 / (double)cl_engineFPS.GetInt())
    {
        if (!cl_engineNoSleep.GetBool())
            zulPlatform::cTimer->Sleep(0);
        m_previousTime = now;
        return;
    }

    // A long stall counts as one second; a step backwards as none.
    double frameTime = m_frameAccumulator;
    if (frameTime < 0.0)
        frameTime = 0.0;
    if (frameTime > 1.0)
        frameTime = 1.0;
    m_frameTime.store(frameTime);
    m_nFPS.store((i32)std::ceil(1000.0 / (frameTime * 1000.0)));
    m_nElapsedMS.fetch_add((i32)(m_frameAccumulator * 1000.0));
    m_frameAccumulator = 0.0;

    const double ticLength = 1000.0 / (double)cl_engineHZ.GetInt();
    m_ticAccumulator += frameTime * 1000.0;
    i32 tics = 0;
    while (m_ticAccumulator >= ticLength)
    {
        m_ticAccumulator -= ticLength;
        ++tics;
    }
    // Tics beyond the limit are lost; the remainder stays.
    if (tics > cl_maxlatetics.GetInt())
        tics = cl_maxlatetics.GetInt();

    zul::cInterpolantManager->SetTicRate((float)cl_engineHZ.GetInt());

    // Only a frame that drew something is shown; a frame without a tic keeps
    // the last picture on the screen.
    const bool backEnd = zulRenderSteps::HasBackEnd();
    if (backEnd && m_bFrameToPresent.exchange(false))
    {
        TakePendingScreenshots();
        zulRenderSteps::SwapBuffers();
    }
    commands->Swap();
    if (backEnd)
        zulRenderSteps::PurgeUnused();
    zulRenderer::Events().Broadcast("OnPostFrame");

    if (cl_testFrameDelay.GetInt() > 0)
        zulPlatform::cTimer->Sleep((u32)cl_testFrameDelay.GetInt());
    zulPlatform::cInput->PumpEvents();
    DispatchInputEvents();
    zulActions::CommitDeferred(m_nGameTic.load());

    // The enabled flag as it stands when the game work is handed over decides
    // this frame's list, also after the cvar changes below.
    const bool deferred = commands->IsEnabled();
    const bool threaded = m_gameThread.IsRunning();
    if (!m_gameThread.IsQuitting())
    {
        if (threaded)
        {
            zulStatScope idle(zulEngineStats::GameIdleTime());
            zulPlatform::cThread->WaitEvent(m_gameThread.GetIdleEvent(), ZUL_WAIT_INFINITE);
        }
        m_gameThread.m_nTicCount = tics;
        if (deferred && threaded)
        {
            m_gameThread.Signal();
        }
        else
        {
            // Right after game-thread recording is switched off, the last list
            // it recorded has not run yet; it goes before this frame's work.
            commands->Execute(commands->GetFrameIndex() ^ 1);
            m_gameThread.Run();
        }
    }

    commands->RefreshEnabled();
    // Deferred: one frame of latency, the list the game thread finished last
    // frame. Inline: the list just recorded.
    const int current = commands->GetFrameIndex();
    {
        zulStatScope timed(zulEngineStats::RenderCommandTime());
        commands->Execute(deferred ? current ^ 1 : current);
    }

    if (threaded && !m_gameThread.IsQuitting())
    {
        zulStatScope stall(zulEngineStats::GameThreadStallTime());
        // Blocked a millisecond at a time, not spinning on yields: on a busy
        // machine a spin takes a core from the game thread and the
        // renderer's threads this frame waits for. A flush the game thread
        // asks for is served between the waits (it looks again once a
        // millisecond itself).
        while (!zulPlatform::cThread->WaitEvent(m_gameThread.GetIdleEvent(), 0) && !m_gameThread.IsQuitting())
        {
            if (deferred)
                commands->ServeFlush();
            if (zulPlatform::cThread->WaitEvent(m_gameThread.GetIdleEvent(), 1))
                break;
        }
    }

    if (m_gameThread.HasFailed())
        app->Error("Game thread crashed, exiting. See CRASHLOG.TXT/ulmaren.dmp for information.\n");
    if (m_gameThread.m_bException)
    {
        m_gameThread.Stop();
        app->Error("Game thread exception - %s\n", m_gameThread.m_crashText.CStr());
    }

    {
        std::lock_guard<std::recursive_mutex> lock(zulTaggedMemory::GetMutex());
        zulTaggedMemory::Purge(zulTag_Auto, __FILE__, __LINE__);
    }
    m_lastPassSeconds.store(zulPlatform::cTimer->GetSeconds() - now);
    m_previousTime = now;
}

void zulEngineLocal::DispatchInputEvents()
{
    zulInputEvent event;
    while (zulPlatform::cInput->GetEventQueue().TryPop(event))
    {
        if (zul::cConsole->HandleEvent(event))
            continue;
        zul::cGameLoop->OnInputEvent(event);
    }
    zul::AfterInputEvents();
}

// ---------------------------------------------------------------------------
// Drawing

void zulEngineLocal::Draw()
{
    zulRenderCommandList* commands = zul::cRenderCommands;
    commands->Enqueue(
        []
        {
            if (zulRenderSteps::HasBackEnd())
                zulRenderSteps::BeginFrame();
        });

    zul::cGameLoop->Draw();

    if (!zul::bFrameUpdated)
    {
        zul::bFrameUpdated = true;
        commands->Enqueue(
            []
            {
                if (zulRenderSteps::HasBackEnd())
                    zulRenderSteps::EndFrame();
            });
        return;
    }
    commands->Enqueue([this] { DrawOverlay(); });
    m_nFramesDrawn.fetch_add(1);
}

void zulEngineLocal::DrawOverlay()
{
    zul::cConsole->Draw();
    zulStatGroup::DrawAll();

    if (!zulRenderSteps::HasBackEnd())
    {
        m_bFrameToPresent = true;
        return;
    }
    zulRHITexture* cursor = m_pCursorTexture.Get();
    if (cursor && m_bCursorVisible && zulPlatform::cInput->UseEngineCursor())
    {
        zulCursorInputs in = {};
        zulRenderSteps::CursorInputs(cursor, &in);
        // The cursor image is made for 1080 lines and grows with taller windows.
        const float scale = in.windowHeight <= 1080 ? 1.0f : (float)in.windowHeight / 1080.0f;
        zulRenderSteps::DrawCursorQuad(cursor, (float)in.mouseX - (float)m_cursorHotX * scale,
                                       (float)in.mouseY - (float)m_cursorHotY * scale,
                                       (float)in.textureWidth * scale, (float)in.textureHeight * scale);
    }
    zulRenderSteps::EndFrame();
    m_bFrameToPresent = true;
}

void zulEngineLocal::RunTicInline()
{
    zulPlatform::cInput->PumpEvents();
    DispatchInputEvents();
    zul::cConsole->Tick();
    zul::cGameLoop->Tick();
    zulVibration::UpdateAll();
    IncrementGameTic();
    Draw();
    MusicVolumeStep();
}
