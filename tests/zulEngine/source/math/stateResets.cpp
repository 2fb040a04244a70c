// Before each test: both random generators at their start-up state, so a
// test that checks a sequence from the start sees it in any order.
#include "tests/support/stateReset.h"
#include "zulEngine/source/math/zrand.h"

namespace
{
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&zulRand::Restart);
} // namespace
