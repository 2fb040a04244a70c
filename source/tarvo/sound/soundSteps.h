// The game sound's steps in the game shell's mission load (the classic
// game's thread): the effects' parameters, the music's timbre bank and the
// effect samples.
//
// They live in soundSteps.cpp and nothing else there: the shell's tests link
// their own definitions in its place.
//
// Usage: vdSound::LoadDigiparm();
#pragma once

namespace vdSound
{
void LoadDigiparm();
void LoadTimbreBank();
// Frees the mixer's loaded chunks and loads the 114 effect samples again.
void ReloadSamples();
} // namespace vdSound
