// The engine hook table's one instance; its slots are filled by the
// subsystems above (see engineHooks.h).
#include "zulEngine/source/core/engineHooks.h"

zulEngineHooks& zul::EngineHooks()
{
    // Zero-initialised before any static initialiser runs, so installers
    // anywhere may fill it.
    static zulEngineHooks s_hooks = {};
    return s_hooks;
}
