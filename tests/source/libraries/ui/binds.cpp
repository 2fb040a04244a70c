// The UI library's bind (its settings), run once before the first test.
#include "source/libraries/ui/bind.h"
#include "tests/support/stateReset.h"

namespace
{
[[maybe_unused]] const bool s_uiBound = zultest::AddBind(&bind_lib_ui);
} // namespace
