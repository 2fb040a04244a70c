// Per-test resets of process-wide state. The classic code keeps its state in
// globals (the current canvas, its stack...); a test binary registers a
// function that puts such globals back to their start-up values, and the
// shared entry runs every registered function before each test, so no test
// reads what another left behind, in any order.
//
// The libraries' binds a test binary needs run once, in the shared entry
// before the first test (never from a static initialiser: the objects a
// bind registers may not be constructed yet).
//
// Usage, at namespace scope in one file of the test binary:
//   const bool s_reset = zultest::AddStateReset(&ResetCanvasState);
//   const bool s_bind = zultest::AddBind(&bind_zul_framework);
#pragma once

namespace zultest
{
bool AddStateReset(void (*reset)());
// Runs every registered reset (the shared entry calls it before each test).
void RunStateResets();
// Adds a bind to run before the first test, after those added before it.
bool AddBind(void (*bind)());
// Runs every added bind (the shared entry calls it once).
void RunBinds();
} // namespace zultest
