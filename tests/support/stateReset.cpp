#include "tests/support/stateReset.h"

#include <vector>

namespace zultest
{
namespace
{
std::vector<void (*)()>& Resets()
{
    static std::vector<void (*)()> s_resets;
    return s_resets;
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
} // namespace zultest
