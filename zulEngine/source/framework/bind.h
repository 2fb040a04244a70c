// The start-up wiring of zul_framework: the engine's steps, its console and
// key actions in the engine hook table, its settings and commands, the
// renderer events it follows, and the engine slots the program needs filled
// (for the start-up report). bind_zul_framework() is called, lowest layer
// first, by the program's start-up (app/bindLayers.cpp) and by the tests that
// need it; calling it again changes nothing.
#pragma once

void bind_zul_framework();

// Each file's share of the bind, called only by bind_zul_framework.
namespace zulBind
{
void EngineSteps();
void EngineLocal();
void Console();
void Actions();
void Screenshot();
void Interpolants();
} // namespace zulBind
