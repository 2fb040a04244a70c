// The classic game as the game shell drives it: its start, tick, draw and
// end, the steps of a mission load or a language change, and the input the
// shell's event queue hands to the classic UI library.
//
// The mode loop's and the mission's steps live in classicSteps.cpp, the
// input's in classicInputSteps.cpp, and nothing else in either: the shell's
// tests link their own definitions in their place.
//
// Usage: vdClassic::Tick();  vdClassic::DispatchKeyEvent(event);
#pragma once
#include "zulEngine/source/common/ztypes.h"

struct zulInputEvent;

namespace vdClassic
{
// The mode loop (the thread that runs the classic game: the game thread, or
// the main thread for Init and Shutdown).
void Init();
void Tick();
void Draw();
void Shutdown();
// When a mode is current: request mode -1 and apply it, so its exit runs.
void ExitCurrentMode();
// Frees the classic 640 by 480 screen buffer.
void FreeScreenBuffer();
// Runs the calls posted to the game thread whose context matches the mode.
void RunPostedCalls();
bool IsPaused();
// Cursor slice 27, pickup slice 28 and scan slice 29 for this frame.
void UpdateOverlaySlices();

// A mission load and a language change (game thread).
// Reopens the game's text resources.
void OpenGameResources();
void FreePaletteTables();
void InitPaletteTables();
void FreeObjectArtCache();
void PreloadAtlasBitmaps();
// Ends the program with a classic critical error code.
void CriticalError(u16 code);

// Input into the region tree (game thread), except ReadModifierKeys, which
// the shell calls on the main thread.
void DispatchKeyEvent(const zulInputEvent& event);
void MoveMousePointer(float dx, float dy);
// A classic gamepad-button event (0x10) at the pointer.
void DispatchGamepadButton(i32 button, bool down);
// A classic character event (0x20) at the pointer.
void DispatchCharacter(i32 codePoint, i32 modifiers);
// One pointer-move event (8) at the pointer when the classic code asks for
// one per tic.
void DispatchPointerTick();
// A classic mouse-button event; the time (milliseconds of the input clock,
// zulPlatformInput::GetTimeMS) is when the button changed.
void PostMouseButton(i32 button, bool down, u32 timeMs);
void SetCursorForPointer(u32 packedPosition);
i32 ReadModifierKeys();
bool MouseLookOn();
void SetPointer(float x, float y);
void GetPointer(float* x, float* y);
// The controller stick (strafe, forward) read by the movement controls.
void SetControllerStick(i32 strafe, i32 forward);
// The quick pick-up at the pointer, at its key's place among the input
// events; the time is when the key went down (input clock).
void QuickPickup(u32 timeMs);
} // namespace vdClassic
