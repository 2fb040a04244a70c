// The engine hook tables' one instance each; their slots are filled by the
// libraries above (see engineHooks.h). Each is zero-initialised before any
// static initialiser runs.
#include "zulEngine/source/core/engineHooks.h"

zulEngineHooks& zul::EngineHooks()
{
    static zulEngineHooks s_hooks = {};
    return s_hooks;
}

zulEngineMovieHooks& zul::EngineMovieHooks()
{
    static zulEngineMovieHooks s_hooks = {};
    return s_hooks;
}

zulEngineGameHooks& zul::EngineGameHooks()
{
    static zulEngineGameHooks s_hooks = {};
    return s_hooks;
}
