// The binds of the engine libraries this test binary's code needs, in layer
// order, run once before its first test.
#include "tests/support/stateReset.h"
#include "zulEngine/source/audio/bind.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/network/bind.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rhi/bind.h"
#include "zulEngine/source/script/bind.h"
#include "zulEngine/source/social/bind.h"

namespace
{
void BindEngine()
{
    bind_zul_core();
    bind_zul_platform();
    bind_zul_rhi();
    bind_zul_audio();
    bind_zul_network();
    bind_zul_social();
    bind_zul_rendering();
    bind_zul_framework();
    bind_zul_script();
}
[[maybe_unused]] const bool s_engineBound = zultest::AddBind(&BindEngine);
} // namespace
