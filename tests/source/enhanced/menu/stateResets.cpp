// Before each test: every cvar at its default and the menus as before their
// first run. The option pages write the cvars they show (the renderer
// family, the window's mode...), and a page built by the next test shows
// what they hold; the menus keep the binding group shown last, the count of
// starts without a name and whether the platform's name was taken.
#include "source/enhanced/menu/menuPages.h"
#include "tests/support/cvarDefaults.h"
#include "tests/support/stateReset.h"

namespace
{
[[maybe_unused]] const bool s_cvarReset = zultest::AddStateReset(&zultest::ResetCvarsToDefaults);
[[maybe_unused]] const bool s_menuReset = zultest::AddStateReset(&menu_reset);
} // namespace
