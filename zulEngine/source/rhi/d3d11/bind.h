// The start-up wiring of zul_rhi_d3d11: the "d3d11" back end's adapter,
// settings and commands, on Windows; elsewhere it binds nothing and the back-
// end table's "d3d11" row keeps no factory. bind_zul_rhi_d3d11() is called,
// lowest layer first, by the program's start-up (app/bindLayers.cpp) and by
// the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_rhi_d3d11();

// Each file's share of the bind, called only by bind_zul_rhi_d3d11.
namespace zulBind
{
// The back end (windows/), or nothing on another target (posix/).
void BackEndD3D11();
void ShadersD3D11();
} // namespace zulBind
