// Runs a piece of a test in a child process, for code that ends the process
// (fatal errors, the start-up sequence) or changes process-wide state such as
// the standard streams. The child's standard output is captured.
//
// Usage: std::string out;
//        EXPECT_EQ(zultest::RunInChild([&] { app.Error("x"); }, &out), 3);
//
// On Linux the child is a fork. On Windows the test executable is started
// again with a filter naming the running test, which re-runs that test from
// its start: every earlier RunInChild call of the test returns -1 at once
// there, and the call with the same index runs the function. The test must
// therefore reach its calls in the same order every time (which it does when
// they do not depend on the children's results); the re-run test's TempDir
// objects take the parent's folders (tempDir.h).
#pragma once
#include <functional>
#include <string>

namespace zultest
{
// Runs fn in a child whose standard output goes to a pipe; returns the exit
// code (fn returning gives 0; a signal gives 128 + its number), with the
// child's output in *output when asked. The text is as the child wrote it.
int RunInChild(const std::function<void()>& fn, std::string* output = nullptr);

// Sets an environment variable for this process and the children it starts.
void SetEnv(const char* name, const char* value);

int ProcessId();
} // namespace zultest
