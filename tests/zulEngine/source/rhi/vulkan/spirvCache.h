// The SPIR-V compiler's results kept for the test binary's life: each shader
// text is compiled by the real compiler once per run, and a later compile of
// the same text and stage gets the same SPIR-V without starting the compiler
// again. The engine's compile path (translation, the temporary folder, the
// child process call, reading the result back) still runs every time; a
// failed compile is never kept, so error cases always reach the compiler.
//
// Usage: a fixture's SetUp calls vktest::UseSpirvCache() and its TearDown
// vktest::StopSpirvCache(), which puts back the process interface before.
#pragma once

namespace vktest
{
void UseSpirvCache();
void StopSpirvCache();
} // namespace vktest
