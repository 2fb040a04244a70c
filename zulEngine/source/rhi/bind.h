// The start-up wiring of zul_rhi: its shared settings (the back-end family,
// anisotropy, occlusion threshold). bind_zul_rhi() is called, lowest layer
// first, by the program's start-up (app/bindLayers.cpp) and by the tests that
// need it; calling it again changes nothing.
#pragma once

void bind_zul_rhi();

// Each file's share of the bind, called only by bind_zul_rhi.
namespace zulBind
{
void RhiAdapter();
} // namespace zulBind
