// The start-up wiring of zul_network: its settings and commands, its runtime
// classes and the cvar system's session slots. bind_zul_network() is
// called, lowest layer first, by the program's start-up (app/bindLayers.cpp)
// and by the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_network();

// Each file's share of the bind, called only by bind_zul_network.
namespace zulBind
{
void Network();
} // namespace zulBind
