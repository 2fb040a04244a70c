// The start-up wiring of zul_rhi_opengl: the "opengl" back end's adapter,
// settings and command. bind_zul_rhi_opengl() is called, lowest layer first,
// by the program's start-up (app/bindLayers.cpp) and by the tests that need
// it; calling it again changes nothing.
#pragma once

void bind_zul_rhi_opengl();

// Each file's share of the bind, called only by bind_zul_rhi_opengl.
namespace zulBind
{
void ContextGL();
void StateGL();
} // namespace zulBind
