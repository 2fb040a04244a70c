// The start-up wiring of zul_script: its settings and the script commands
// (call, callfile). bind_zul_script() is called, lowest layer first, by the
// program's start-up (app/bindLayers.cpp) and by the tests that need it;
// calling it again changes nothing.
#pragma once

void bind_zul_script();

// Each file's share of the bind, called only by bind_zul_script.
namespace zulBind
{
void ScriptSystem();
} // namespace zulBind
