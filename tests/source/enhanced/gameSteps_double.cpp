// The game's steps for the game shell's tests (see gameSteps_double.h).
#include "tests/source/enhanced/gameSteps_double.h"

#include <cstdio>

#include "source/enhanced/vdWorldSteps.h"
#include "source/tarvo/gamesys/classicSteps.h"
#include "source/tarvo/neural/interfaceSteps.h"
#include "source/tarvo/sound/soundSteps.h"
#include "zulEngine/source/platform/input.h"

namespace gametest
{
// One instance, built on the first call, serves the steps below and the test that sets them. What
// a test leaves in it, such as a record function or a critical code, stays there until something
// overwrites it.
GameStepsDouble& GameSteps()
{
    static GameStepsDouble s_steps;
    return s_steps;
}
} // namespace gametest

namespace
{
// With no record function set, the step passes in silence. The text goes out as a bare pointer,
// and TellStepF's lies in a local buffer, so a listener that wants to keep it must copy it before
// returning.
void TellStep(const char* step)
{
    if (gametest::GameSteps().record)
        gametest::GameSteps().record(step);
}

template <typename... Args> void TellStepF(const char* format, Args... args)
{
    char text[96];
    // A longer text is cut to 95 characters and a terminating zero instead of running past the
    // array.
    std::snprintf(text, sizeof(text), format, args...);
    TellStep(text);
}
} // namespace

void vdClassic::Init()
{
    TellStep("classicInit");
}
void vdClassic::Tick()
{
    TellStep("classicTick");
}
void vdClassic::Draw()
{
    TellStep("classicDraw");
}
void vdClassic::Shutdown()
{
    TellStep("classicShutdown");
}
void vdClassic::ExitCurrentMode()
{
    TellStep("classicExitCurrentMode");
}
void vdClassic::FreeScreenBuffer()
{
    TellStep("classicFreeScreenBuffer");
}
void vdClassic::RunPostedCalls()
{
    TellStep("classicRunPostedCalls");
}
bool vdClassic::IsPaused()
{
    return gametest::GameSteps().paused;
}
void vdClassic::UpdateOverlaySlices()
{
    TellStep("slicesUpdateOverlays");
}
void vdClassic::OpenGameResources()
{
    TellStep("classicOpenGameResources");
}
void vdClassic::FreePaletteTables()
{
    TellStep("classicFreePaletteTables");
}
void vdClassic::InitPaletteTables()
{
    TellStep("classicInitPaletteTables");
}
void vdClassic::FreeObjectArtCache()
{
    TellStep("classicFreeObjectArtCache");
}
void vdClassic::PreloadAtlasBitmaps()
{
    TellStep("classicPreloadAtlasBitmaps");
}
// Stored even when nobody listens, and not told as a step; a second code replaces the first.
void vdClassic::CriticalError(u16 code)
{
    gametest::GameSteps().criticalCode = code;
}

// Only data0 reaches the text; events that differ in their other fields alone are told alike.
void vdClassic::DispatchKeyEvent(const zulInputEvent& event)
{
    TellStepF("key %d", event.data0);
}
void vdClassic::MoveMousePointer(float dx, float dy)
{
    // Three fixed decimals keep the text predictable for string comparison: 10 is told as
    // "10.000".
    TellStepF("move %.3f %.3f", dx, dy);
}
void vdClassic::DispatchGamepadButton(i32 button, bool down)
{
    TellStepF("pad %d %s", button, down ? "down" : "up");
}
// The second argument is dropped, so calls that differ in it alone tell the same text.
void vdClassic::DispatchCharacter(i32 codePoint, i32)
{
    TellStepF("char %d", codePoint);
}
void vdClassic::DispatchPointerTick()
{
    TellStep("uiDispatchPointerTick");
}
void vdClassic::PostMouseButton(i32 button, bool down, u32 timeMs)
{
    TellStepF("button %d %s %u", button, down ? "down" : "up", timeMs);
}
void vdClassic::SetCursorForPointer(u32) {}
i32 vdClassic::ReadModifierKeys()
{
    return 0;
}
bool vdClassic::MouseLookOn()
{
    return gametest::GameSteps().mouseLook;
}
// Stored rather than told, so that GetPointer gives back the last position set, or 0, 0 before the
// first.
void vdClassic::SetPointer(float x, float y)
{
    gametest::GameSteps().pointer[0] = x;
    gametest::GameSteps().pointer[1] = y;
}
void vdClassic::GetPointer(float* x, float* y)
{
    *x = gametest::GameSteps().pointer[0];
    *y = gametest::GameSteps().pointer[1];
}
void vdClassic::SetControllerStick(i32 strafe, i32 forward)
{
    TellStepF("stick %d %d", strafe, forward);
}
void vdClassic::QuickPickup(u32) {}

void vdInterface::PopupsLoadBitmaps()
{
    TellStep("interfacePopupsLoadBitmaps");
}
void vdInterface::LoadHudFrames()
{
    TellStep("interfaceLoadHudFrames");
}
void vdInterface::ReloadLanguageArt()
{
    TellStep("interfaceReloadLanguageArt");
}
void vdInterface::ReloadVitals()
{
    TellStep("interfaceReloadVitals");
}

void vdSound::LoadDigiparm()
{
    TellStep("audioLoadDigiparm");
}
void vdSound::LoadTimbreBank()
{
    TellStep("audioLoadTimbreBank");
}
void vdSound::ReloadSamples()
{
    TellStep("audioReloadSamples");
}

// Tells the step before answering, so a test that sets shadeTablesLoaded to false still sees that
// the load was tried.
bool vdWorld::LoadShadeTables()
{
    TellStep("worldLoadShadeTables");
    return gametest::GameSteps().shadeTablesLoaded;
}
void vdWorld::LoadObjectProperties()
{
    TellStep("worldLoadObjectProperties");
}
void vdWorld::LoadObjectArt()
{
    TellStep("worldLoadObjectArt");
}
