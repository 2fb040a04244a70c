// The engine object: zulEngineLocal implements zulEngine (start-up, the main
// loop, quit and shutdown) and owns the game thread, which runs the frame's
// tics and records the frame's drawing while the main thread presents,
// pumps input and executes the previous frame's render commands.
//
// Usage: only through zul::cEngine; tests drive the loop a pass at a time:
//   engine.RunBegin(); for (...) engine.RunPass();
#pragma once
#include <atomic>
#include <vector>

#include "zulEngine/source/common/async.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulEngineLocal;

class zulGameThread : public zulWorkThread
{
public:
    zulGameThread();
    // One frame: the tics handed over, then one Draw. A zulException is kept
    // for the main loop to report; a crash sets the failed flag.
    int Run() override;

    // Written by the main thread only while this thread is idle.
    i32 m_nTicCount = 1;
    std::atomic<bool> m_bException{false};
    zulStr m_crashText;
    // The engine whose tics and frames this thread runs.
    zulEngineLocal* m_pEngine = nullptr;

    zulThreadHandle GetThreadHandle() const { return m_hThread; }
    bool IsQuitting() const { return m_bQuit; }

private:
    static void GuardedRun(void* self);
    void RunFrame();
};

class zulEngineLocal : public zulEngine
{
public:
    zulEngineLocal();
    ~zulEngineLocal() override;

    void Init() override;
    void Shutdown() override;
    void Run() override;
    void Quit() override;
    void StopGame() override;
    void Screenshot() override;
    void WriteBugReport(const zulStr& title) override;
    void SetCursor(zulRHITexture* texture, int hotX, int hotY) override;
    void ResetCursor() override;
    void WriteState(zulArchive& archive) override;
    void ReadState(zulArchive& archive) override;
    void RunTicInline() override;
    bool InGameThread() override;
    zulGameThread* GetGameThread() override { return &m_gameThread; }
    [[noreturn]] void Error(const char* format, ...) override;
    double GetTicLength() override;
    double GetFrameLength() override;

    // The main loop in pieces: RunBegin is everything before the loop (false
    // when the application is already shutting down), RunPass one pass.
    bool RunBegin();
    void RunPass();
    // One frame's drawing: the game loop's Draw, then the overlay.
    void Draw();
    void DispatchInputEvents();

    // Renderer events.
    void OnReleaseCursor() { m_pCursorTexture.Release(); }
    void OnPostRestart() { ResetCursor(); }

    i32 GetFPS() const { return m_nFPS.load(); }
    i32 GetElapsedMS() const { return m_nElapsedMS.load(); }
    double GetFrameTime() const { return m_frameTime.load(); }
    i32 GetGameTic() const override { return m_nGameTic.load(); }
    void IncrementGameTic() { m_nGameTic.fetch_add(1); }
    i32 GetFramesDrawn() const { return m_nFramesDrawn.load(); }
    // How long the last finished pass worked, in seconds: from the moment its
    // frame was due to its end, without the wait for the frame rate.
    double GetLastPassSeconds() const { return m_lastPassSeconds.load(); }
    bool IsCursorVisible() const { return m_bCursorVisible; }
    void SetCursorVisible(bool visible) override { m_bCursorVisible = visible; }
    zulRHITexture* GetCursorTexture() const { return m_pCursorTexture.Get(); }
    // A screenshot asked for waits for the next finished frame.
    bool IsScreenshotPending() const { return m_bScreenshotPending.load(); }

private:
    void DrawOverlay();
    // Just before the swap: the read-backs asked for since the last frame,
    // while the back buffer holds the finished frame.
    void TakePendingScreenshots();

    std::atomic<i32> m_nFPS{0};
    std::atomic<i32> m_nElapsedMS{0};
    i32 m_nReserved = 0;
    std::atomic<double> m_frameTime{0.0};
    std::atomic<double> m_lastPassSeconds{0.0};
    std::atomic<i32> m_nGameTic{0};
    bool m_bCursorVisible = false;
    i32 m_cursorHotX = 0;
    i32 m_cursorHotY = 0;
    i32 m_nReserved2[2] = {0, 0};
    std::atomic<i32> m_nFramesDrawn{0};
    // A frame with content waits to be presented: a frame in which no tic ran
    // draws nothing, and swapping it would show an undefined back buffer.
    std::atomic<bool> m_bFrameToPresent{false};
    // Screenshot and bug report requests wait for a finished frame (after a
    // swap the back buffer's contents are undefined). A screenshot may be
    // asked for by the game thread.
    std::atomic<bool> m_bScreenshotPending{false};
    std::vector<zulStr> m_pendingBugReports;
    // Reference counting of RHI textures arrives with the RHI resources; the
    // textures held here are render resources that outlive the engine.
    // Counted: the texture stays alive while it is the cursor.
    zulRefCountPtr<zulRHITexture> m_pCursorTexture;
    zulGameThread m_gameThread;

    // Frame pacing (seconds) and the tic accumulator (milliseconds).
    double m_previousTime = 0.0;
    double m_frameAccumulator = 0.0;
    double m_ticAccumulator = 0.0;
};

namespace zul
{
// The engine object behind zul::cEngine.
zulEngineLocal* EngineLocal();
} // namespace zul
