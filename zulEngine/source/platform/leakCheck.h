// The leak check of sanitizer builds at a normal quit. The process ends
// through std::_Exit, which skips the sanitizer's own check at exit, so the
// platform application runs it just before. Both calls do nothing in other
// builds (and when the sanitizer's detect_leaks is off).
#pragma once

namespace zulPlatform
{
// Keeps every shared library loaded now mapped until the process ends. The
// shutdown unloads the graphics and sound drivers: the check then still sees
// the blocks their data holds, and names the library of any block they lost.
// Called when a quit begins.
void KeepLoadedLibraries();
// Reports the leaks on stderr and ends the process with the sanitizer's exit
// code when there are any; returns otherwise. ZUL_LEAK_CHECK_AT_QUIT=0 in the
// environment skips it.
void CheckLeaks();
} // namespace zulPlatform
