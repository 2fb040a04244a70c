// The program's main, shared by every target: the per-OS entry file (chosen
// by CMake) receives the UTF-8 arguments and calls it inside the crash-report
// guard.
//
// Usage: return zulPlatform::RunMainWithCrashReport(&VantorMain, argc, argv);
#pragma once

// Starts the social services and runs the platform application's Main; in
// normal operation the process ends inside it. Returns 0.
int VantorMain(int argc, char** argv);
