// Bodies of the engine test doubles.
#include "engine_testEnv.h"

#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/threads.h"

namespace enginetest
{
// A function-local static, built on the first call, with an initialisation that C++ makes safe
// between threads. The doubles and both test files share this one trace.
Trace& GetTrace()
{
    static Trace s_trace;
    return s_trace;
}

void CountingGameLoop::Tick()
{
    // fetch_add returns the old value, so n counts from 1, as throwOnTic does.
    const int n = tics.fetch_add(1) + 1;
    // The engine raises its game tic after this call: it must equal the
    // number of tics run before this one.
    if (engine && engine->GetGameTic() != n - 1)
        ticOrderErrors.fetch_add(1);
    // volatile keeps the compiler from removing the loop, which has no other effect.
    volatile int sink = 0;
    for (int i = 0; i < spinPerTic; ++i)
        sink = sink + i;
    // Thrown after the tic is counted but before onTick, which therefore does not run on this tic.
    if (throwOnTic && n == throwOnTic)
        throw zulException("boom");
    if (onTick)
        onTick();
}

bool CountingGameLoop::OnInputEvent(const zulInputEvent& event)
{
    if (event.type != ZUL_INPUT_KEY_DOWN && event.type != ZUL_INPUT_KEY_UP)
        return false;
    zulActions::ProcessKey(event.data1, event.type == ZUL_INPUT_KEY_UP, 0, event.type, 0);
    return true;
}

// The id is taken when the command is recorded and compared with the count of commands run before
// it. If command 2 ran straight after command 0, it would find 1 and count an error. The command
// holds `this`, so the loop must outlive the queued commands.
void CountingGameLoop::RecordOne()
{
    const int id = recorded.fetch_add(1);
    zul::cRenderCommands->Enqueue(
        [this, id]
        {
            if (!zulPlatform::cThread->IsInMainThread())
                executedOffMainThread.fetch_add(1);
            if (executed.fetch_add(1) != id)
                executeOrderErrors.fetch_add(1);
            // executedIds is a plain vector, unlike the atomic counters, so access to it needs the
            // lock.
            std::lock_guard<std::mutex> lock(executedMutex);
            executedIds.push_back(id);
        });
}

void CountingGameLoop::Draw()
{
    draws.fetch_add(1);
    const int now = tics.load();
    // No tic since the last draw, so the frame stays empty and is flagged as not updated.
    // m_ticsAtLastDraw starts at 0, which makes a draw before the first tic empty too.
    if (now == m_ticsAtLastDraw)
    {
        zul::bFrameUpdated = false;
        return;
    }
    m_ticsAtLastDraw = now;
    drawsWithContent.fetch_add(1);
    RecordOne();
    if (flushInDraw)
    {
        zul::cRenderCommands->FlushCommands();
        RecordOne();
    }
}

namespace
{
void Rec(const char* what)
{
    GetTrace().Add(what);
}
} // namespace

// The old hooks and pointers are saved in the initialiser list, where the two Set calls already
// swap in the new hooks. The doubles are declared before them and so already exist.
ScopedEngineDoubles::ScopedEngineDoubles()
    : m_oldTimer(zulPlatform::cTimer), m_oldInput(zulPlatform::cInput), m_oldJobs(zul::cJobSystem),
      m_oldSocial(zulSocial::cManager), m_oldApp(zulPlatform::cApp), m_oldGame(zul::cGameLoop),
      m_oldEngine(zul::cEngine), m_oldMovieStop(zul::SetMovieStop([] { Rec("movieStop"); })),
      m_oldAfterInputEvents(zul::SetAfterInputEvents(nullptr))
{
    GetTrace().Clear();
    zulPlatform::cTimer = &timer;
    zulPlatform::cApp = &app;
    zulPlatform::cInput = &input;
    zul::cJobSystem = &jobs;
    zulSocial::cManager = &social;
    app.SetCommandLine({"vantor"});
    zul::cGameLoop = &game;
    zul::bFrameUpdated = true;

    RenderSteps() = RenderStepsDouble{};
    RenderSteps().backEnd = true;
}

// Runs before the members are destroyed, so the globals no longer point at the doubles when those
// go.
ScopedEngineDoubles::~ScopedEngineDoubles()
{
    zul::SetMovieStop(m_oldMovieStop);
    zul::SetAfterInputEvents(m_oldAfterInputEvents);
    zul::cGameLoop = m_oldGame;
    zul::cEngine = m_oldEngine;
    zulPlatform::cApp = m_oldApp;
    zulPlatform::cInput = m_oldInput;
    zul::cJobSystem = m_oldJobs;
    zulSocial::cManager = m_oldSocial;
    RenderSteps() = RenderStepsDouble{};
    zulPlatform::cTimer = m_oldTimer;
    zul::bFrameUpdated = true;
}

// The clock moves before each pass. The small tolerance absorbs rounding: ten steps of 0.1 add up
// to slightly less than 1.0, and without it an eleventh pass would run.
void RunFor(zulEngineLocal& engine, FakeTimer& timer, double totalMs, double stepMs)
{
    for (double t = 0.0; t < totalMs - 1e-9; t += stepMs)
    {
        timer.AdvanceMS(stepMs);
        engine.RunPass();
    }
}
} // namespace enginetest
