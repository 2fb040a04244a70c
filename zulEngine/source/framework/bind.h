// The start-up wiring of zul_framework: the engine's steps, its console and
// statistics for the libraries below, its key actions, its settings and commands and the
// renderer events it follows. bind_zul_framework() is called, lowest layer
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
