// The binds of the engine libraries this test binary links, in layer order,
// run once before its first test.
#include "tests/support/stateReset.h"
#include "zulEngine/source/audio/bind.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/platform/bind.h"

namespace
{
void BindLibraries()
{
    bind_zul_core();
    bind_zul_platform();
    bind_zul_audio();
}
[[maybe_unused]] const bool s_bound = zultest::AddBind(&BindLibraries);
} // namespace
