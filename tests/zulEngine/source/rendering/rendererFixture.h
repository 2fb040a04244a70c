// Fixture of the rendering tests: the recording back end (one per process,
// since render resources of static objects keep pointing into it), a
// recording application, and the renderer started on it for each test and
// released afterwards. A test engine says which thread is the game thread.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <thread>

#include "rhiRecorder.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"

namespace rendertest
{
inline zultest::RecordingRHI& SharedRHI()
{
    static zultest::RecordingRHI* rhi = new zultest::RecordingRHI;
    return *rhi;
}

// InGameThread is true on the thread given as the game thread.
class TestEngine : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override {}
    bool InGameThread() override { return std::this_thread::get_id() == gameThread; }
    std::thread::id gameThread;
};

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldEngine = zul::cEngine;
        zul::cEngine = &engine;
        SharedRHI().Install();
        // Each test starts from unset shadow state, whatever ran before.
        SharedRHI().state.Init();
        // and from the batcher's start-up size: an overflowing frame grows
        // it for the rest of the process.
        zulBatchedVertices* batcher = zul::cBatchedVertices;
        batcher->~zulBatchedVertices();
        new (batcher) zulBatchedVertices();
        zulRenderer::OnInit();
        rhi.ClearLog();
    }
    void TearDown() override
    {
        zulRenderer::OnRHIRelease();
        zulRenderer::DestroyGlobalTextures();
        zul::cBatchedVertices->OnRestart();
        zul::cRenderCommands->DiscardAll();
        zul::cEngine = m_oldEngine;
    }
    // Runs fn on a second thread that counts as the game thread.
    void OnGameThread(const std::function<void()>& fn)
    {
        std::thread t(
            [&]
            {
                engine.gameThread = std::this_thread::get_id();
                fn();
                engine.gameThread = std::thread::id();
            });
        t.join();
    }
    // Runs what was recorded in the current frame (the main thread's side).
    void RunRecorded() { zul::cRenderCommands->Execute(zul::cRenderCommands->GetFrameIndex()); }
    void NextFrame() { zulRHI::cState->SwapBuffers(); }

    zultest::ScopedRecordingApp app;
    TestEngine engine;
    zultest::RecordingRHI& rhi = SharedRHI();

private:
    zulEngine* m_oldEngine = nullptr;
};
} // namespace rendertest
