// Before each test: every cvar at its default. The video tests set the
// renderer family, which decides whether a video restart becomes a restart
// of the RHI in another test.
#include "tests/support/cvarDefaults.h"
#include "tests/support/stateReset.h"

namespace
{
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&zultest::ResetCvarsToDefaults);
} // namespace
