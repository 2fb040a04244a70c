// Before each test: the interpolation of objects and the view not started.
// Starting the game loop starts it, and a test of the start leaves it
// running; the next start would then add nothing, and the interpolants of
// the one before would be counted with the next test's.
#include "source/tarvo/core/vdInterpolation.h"
#include "tests/support/stateReset.h"

namespace
{
void StopInterpolation()
{
    if (vd::cInterpolation)
        vd::cInterpolation->Shutdown();
}
[[maybe_unused]] const bool s_reset = zultest::AddStateReset(&StopInterpolation);
} // namespace
