// The sound library's bind (its settings), run once before the first test.
#include "source/libraries/snd/bind.h"
#include "tests/support/stateReset.h"

namespace
{
[[maybe_unused]] const bool s_sndBound = zultest::AddBind(&bind_lib_snd);
} // namespace
