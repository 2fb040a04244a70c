/*
 * Keeps two lists of plain functions, resets and binds, and runs each in the order added.
 */
#include "tests/support/stateReset.h"

#include <vector>

namespace zultest
{
namespace
{
std::vector<void (*)()>& Resets()
{
    // Built on first call, so static initialisers in other files can register whatever their
    // order.
    static std::vector<void (*)()> s_resets;
    return s_resets;
}

std::vector<void (*)()>& Binds()
{
    static std::vector<void (*)()> s_binds;
    return s_binds;
}
} // namespace

bool AddStateReset(void (*reset)())
{
    Resets().push_back(reset);
    return true;
}

void RunStateResets()
{
    for (void (*reset)() : Resets())
        reset();
}

bool AddBind(void (*bind)())
{
    Binds().push_back(bind);
    return true;
}

void RunBinds()
{
    for (void (*bind)() : Binds())
        bind();
}
} // namespace zultest
