// Per-test resets of process-wide state. The classic code keeps its state in
// globals (the current canvas, its stack...); a test binary registers a
// function that puts such globals back to their start-up values, and the
// shared entry runs every registered function before each test, so no test
// reads what another left behind, in any order.
//
// Usage, at namespace scope in one file of the test binary:
//   const bool s_reset = zultest::AddStateReset(&ResetCanvasState);
#pragma once

namespace zultest
{
bool AddStateReset(void (*reset)());
// Runs every registered reset (the shared entry calls it before each test).
void RunStateResets();
} // namespace zultest
