// The start-up wiring of zul_tactile: its settings and the SDL haptic device
// and player factories of controller vibration. bind_zul_tactile() is called,
// lowest layer first, by the program's start-up (app/bindLayers.cpp) and by
// the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_tactile();

// Each file's share of the bind, called only by bind_zul_tactile.
namespace zulBind
{
void Tactile();
} // namespace zulBind
