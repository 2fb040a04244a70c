// The binds of the libraries under test, run once before the first test:
// the platform's and the engine's steps it runs. The video tests stand in for
// the RHI's family setting, so the RHI is not bound here.
#include "tests/support/stateReset.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/platform/bind.h"

namespace
{
void BindLibraries()
{
    bind_zul_core();
    bind_zul_platform();
    bind_zul_framework();
}
[[maybe_unused]] const bool s_bound = zultest::AddBind(&BindLibraries);
} // namespace
