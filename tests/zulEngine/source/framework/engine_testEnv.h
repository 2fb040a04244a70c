// Doubles for the engine tests: a fake clock, a platform application that
// records what it prints and turns fatal errors and the process exit into
// exceptions, a game loop that counts tics and draws, and recording engine
// hooks (input, RHI, console, audio...) that append to one trace.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/core/jobSystem.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/framework/gameLoop.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/rendering/engineSteps.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/social/social.h"

namespace enginetest
{
// One ordered record of everything the doubles saw, from any thread.
class Trace
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    int Count(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& e : m_entries)
            n += e == entry;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

Trace& GetTrace();

// Time moves only when the test (or a Sleep) moves it.
class FakeTimer : public zulPlatformTimer
{
public:
    void Init() override { GetTrace().Add("timer:Init"); }
    void Sleep(u32 ms) override
    {
        m_sleeps.fetch_add(1);
        if (advanceOnSleep)
            m_ns.fetch_add((i64)ms * 1000000);
    }
    i64 GetMS() override { return m_ns.load() / 1000000; }
    f64 GetSeconds() override { return (f64)m_ns.load() / 1e9; }
    u64 GetPerformanceCounter() override { return (u64)m_ns.load(); }
    u64 GetPerformanceFrequency() override { return 1000000000ull; }
    f64 TicksToMS(u64 ticks) override { return (f64)ticks / 1e6; }

    void AdvanceMS(double ms) { m_ns.fetch_add((i64)(ms * 1e6)); }
    void SetMS(i64 ms) { m_ns.store(ms * 1000000); }
    std::atomic<bool> advanceOnSleep{false};

private:
    std::atomic<i64> m_ns{0};
    std::atomic<int> m_sleeps{0};
};

// The input layer: records its start-up and shutdown; events are pushed into
// its queue by the test.
class RecordingInput : public zulPlatformInput
{
public:
    void Init() override { GetTrace().Add("inputInit"); }
    void Shutdown() override { GetTrace().Add("inputShutdown"); }
    void PumpEvents() override
    {
        if (onPump)
            onPump();
    }
    bool UseEngineCursor() override { return engineCursor; }

    void (*onPump)() = nullptr;
    bool engineCursor = false;
};

// The job system: records its start-up and shutdown, runs nothing.
class RecordingJobSystem : public zulJobSystem
{
public:
    void Init() override { GetTrace().Add("jobsInit"); }
    void Shutdown() override { GetTrace().Add("jobsShutdown"); }
    zulJobBatch* CreateBatch(const char*, u32, u32, bool) override { return nullptr; }
    void DestroyBatch(zulJobBatch*) override {}
    void WaitAll() override {}
    u32 GetWorkerCount() const override { return 0; }
    bool IsInitialized() const override { return false; }
};

// The social services: record their shutdown.
class RecordingSocial : public zulSocialManager
{
public:
    void Shutdown() override { GetTrace().Add("socialShutdown"); }
    void Update() override {}
};

// The renderer's engine steps in this program (renderSteps_double.cpp, linked
// in place of the renderer's): without a back end, as the real ones are in a
// program without one, unless a test says there is one; then each step is
// recorded in the trace.
struct RenderStepsDouble
{
    bool backEnd = false;
    zulRHITexture* defaultCursor = nullptr;
    zulCursorInputs cursorInputs = {};
    // The last cursor quad drawn: x, y, width, height.
    std::vector<float> cursorQuad;
    // Cursor quads drawn (one per frame overlay while a cursor shows).
    int cursorQuads = 0;
    // Called on each purge of unused textures, when set.
    void (*onPurge)() = nullptr;
};
RenderStepsDouble& RenderSteps();

using zultest::FatalError;
struct ProcessExit
{
};

// Records messages to the trace rather than keeping them.
class TestApp : public zultest::RecordingApp
{
public:
    bool InitVideo() override
    {
        GetTrace().Add("app:InitVideo");
        return true;
    }
    void ApplyDisplayRestart() override { GetTrace().Add("app:ApplyDisplayRestart"); }
    bool ConfigFileExists(const char*, int) override { return true; }
    [[noreturn]] void ExitNow() override
    {
        GetTrace().Add("app:ExitNow");
        if (onExit)
            onExit();
        throw ProcessExit();
    }
    void (*onExit)() = nullptr;

protected:
    void Record(Kind kind, const std::string& text) override
    {
        GetTrace().Add((kind == Kind::Print ? "print:" : "warning:") + text);
    }
    [[noreturn]] void Fatal(const std::string& text) override
    {
        GetTrace().Add("error:" + text);
        throw FatalError(text);
    }
};

// Counts tics and draws; records one render command per frame in which a tic
// ran and leaves the frame empty otherwise.
class CountingGameLoop : public zulGameLoop
{
public:
    void Init() override { GetTrace().Add("game:Init"); }
    void Start() override { GetTrace().Add("game:Start"); }
    void Shutdown() override
    {
        GetTrace().Add("game:Shutdown");
        fprintf(stderr, "game loop shut down\n");
    }
    void Tick() override;
    void Draw() override;
    // Keys go to the action bindings, as the game's input handler does.
    bool OnInputEvent(const zulInputEvent& event) override;

    zulEngineLocal* engine = nullptr;
    std::atomic<int> tics{0};
    std::atomic<int> draws{0};
    std::atomic<int> drawsWithContent{0};
    // Tics whose game tic was not the one expected (lost or doubled).
    std::atomic<int> ticOrderErrors{0};
    // Commands recorded, and executed in order on the main thread.
    std::atomic<int> recorded{0};
    std::atomic<int> executed{0};
    std::atomic<int> executeOrderErrors{0};
    std::atomic<int> executedOffMainThread{0};
    // Work per tic and per draw, to keep both threads busy.
    int spinPerTic = 0;
    // Flush from inside Draw between two commands.
    bool flushInDraw = false;
    // Throws zulException("boom") on this tic (1-based), 0 never.
    int throwOnTic = 0;
    // Called at the end of every tic when set.
    void (*onTick)() = nullptr;
    // Command ids in execution order.
    std::vector<int> executedIds;
    std::mutex executedMutex;

private:
    void RecordOne();
    int m_ticsAtLastDraw = 0;
};

// Installs recording doubles for the engine's callbacks and the subsystems the
// engine drives (the clock, the app, the input layer, the job system, the
// social services, the renderer's steps and the game loop) for a scope. The
// console is the real one: it reads and writes its history in the app's
// user folder, which a test that starts or stops the engine sets.
class ScopedEngineDoubles
{
public:
    ScopedEngineDoubles();
    ~ScopedEngineDoubles();
    ScopedEngineDoubles(const ScopedEngineDoubles&) = delete;
    ScopedEngineDoubles& operator=(const ScopedEngineDoubles&) = delete;

    FakeTimer timer;
    TestApp app;
    CountingGameLoop game;
    RecordingInput input;
    RecordingJobSystem jobs;
    RecordingSocial social;

private:
    zulPlatformTimer* m_oldTimer;
    zulPlatformInput* m_oldInput;
    zulJobSystem* m_oldJobs;
    zulSocialManager* m_oldSocial;
    zulPlatformApp* m_oldApp;
    zulGameLoop* m_oldGame;
    zulEngine* m_oldEngine;
    zul::MovieStopFn m_oldMovieStop;
    zul::AfterInputEventsFn m_oldAfterInputEvents;
};

// A fresh engine reached through zul::cEngine, with every double installed
// and the render command lists started.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zul::cRenderCommands->Init();
        engine.reset(new zulEngineLocal);
        zul::cEngine = engine.get();
        doubles.game.engine = engine.get();
    }
    void TearDown() override
    {
        engine.reset();
        zul::cRenderCommands->DiscardAll();
    }
    ScopedEngineDoubles doubles;
    std::unique_ptr<zulEngineLocal> engine;
};

// Advances the fake clock in steps of stepMs and runs a pass after each step
// until totalMs have passed.
void RunFor(zulEngineLocal& engine, FakeTimer& timer, double totalMs, double stepMs);
} // namespace enginetest
