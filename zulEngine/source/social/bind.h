// The start-up wiring of zul_social: the generic social service (its record in
// the service registry), its setting, and the network's lobby slots.
// bind_zul_social() is called, lowest layer first, by the program's start-up
// (app/bindLayers.cpp) and by the tests that need it; calling it again changes
// nothing.
#pragma once

void bind_zul_social();

// Each file's share of the bind, called only by bind_zul_social.
namespace zulBind
{
void Social();
} // namespace zulBind
