// Every cvar back to its declared default, for the state resets of a test
// binary that links the engine's framework. Cvars are process-wide: a table
// of cases that leaves its last value, or a test stopped by a failed
// assertion before it set a value back, would hand it to whatever test runs
// next.
#pragma once
#include <cstring>

#include "zulEngine/source/core/cvar.h"

namespace zultest
{
inline void ResetCvarsToDefaults()
{
    for (zulCvar* c = Cvar_First(); c; c = c->Next())
    {
        c->SetCommandLineLock(false);
        // A virtual cvar's value lives with its owner, which resets it.
        if (c->GetFlags() & CVF_VIRTUAL)
            continue;
        // Through Set, so that change callbacks keep what they derive.
        for (int user = 0; user < ZUL_MAX_USERS; ++user)
            if (std::strcmp(c->GetString(user), c->GetDefault()) != 0)
                c->Set(c->GetDefault(), false, false, user);
    }
}
} // namespace zultest
