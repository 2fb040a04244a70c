// The player interface's steps in the game shell's mission load and language
// change (the classic game's thread): the popups' and HUD frames' bitmaps,
// the art that holds text, and the vitals bars.
//
// They live in interfaceSteps.cpp and nothing else there: the shell's tests
// link their own definitions in its place.
//
// Usage: vdInterface::LoadHudFrames();
#pragma once

namespace vdInterface
{
void PopupsLoadBitmaps();
void LoadHudFrames();
// Inventory text bitmap, popups, MFD buffers, side icons after a language
// change.
void ReloadLanguageArt();
// Reloads the four vitals bar bitmaps (resource 601, items 7 to 10).
void ReloadVitals();
} // namespace vdInterface
