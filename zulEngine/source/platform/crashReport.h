// Crash reports: a fault (bad memory access, division by zero, illegal
// instruction...) on a guarded thread writes CRASHLOG.TXT next to the
// executable. The program's entry guards main; the game thread and the job
// workers guard their bodies the same way and report the crash themselves.
//
// Usage: if (zulPlatform::RunWithCrashReport(&Body, data)) { /* crashed, report written */ }
//        return zulPlatform::RunMainWithCrashReport(&RealMain, argc, argv);
#pragma once

namespace zulPlatform
{
// Runs fn(data) on the calling thread with the crash report armed. When fn
// faults, the report is written, fn is abandoned and the result is true. A
// second fault on a thread that already reported one is not reported: the
// process then ends by the signal's default action.
bool RunWithCrashReport(void (*fn)(void* data), void* data);

// After a reported crash the process must end within seconds (a lock the
// crashed code held could hang its way out); a fatal error that shows its
// box to the player lifts that deadline first.
void CancelCrashDeadline();

// Guards the program's main; after a reported crash the fatal error
// "Exception caught in main: see CRASHLOG.TXT for info\n". Returns main's result.
int RunMainWithCrashReport(int (*mainFn)(int argc, char** argv), int argc, char** argv);
} // namespace zulPlatform
