// This binary also links the OpenGL back end (the fall-back tests start it
// after Direct3D 11), so its adapter is bound after the engine's binds.
#include "tests/support/stateReset.h"
#include "zulEngine/source/rhi/opengl/bind.h"

namespace
{
[[maybe_unused]] const bool s_openglBound = zultest::AddBind(&bind_zul_rhi_opengl);
} // namespace
