// The start-up wiring of zul_core: its console commands and settings, the
// preprocessor's file hooks and the root runtime class. bind_zul_core() is
// called, lowest layer first, by the program's start-up (app/bindLayers.cpp)
// and by the tests that need it; calling it again changes nothing.
#pragma once

void bind_zul_core();

// Each file's share of the bind, called only by bind_zul_core.
namespace zulBind
{
void Cvars();
void CmdSystem();
void Stats();
void JobSystem();
void Zpf();
void ParserStreams();
} // namespace zulBind
