// Before each test: only the linked-in commands (none left from a test's
// Cmd_AddCommand, which would make the next add of that name warn) and every
// cvar at its default.
#include "tests/support/cvarDefaults.h"
#include "tests/support/stateReset.h"
#include "zulEngine/source/core/cmdSystem.h"

namespace
{
void ResetCommandsAndCvars()
{
    Cmd_FreeAdded();
    zultest::ResetCvarsToDefaults();
}
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&ResetCommandsAndCvars);
} // namespace
