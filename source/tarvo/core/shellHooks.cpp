/*
 * Ties the shell interface to its no-op default behind Shell().
 */
#include "source/tarvo/core/shellHooks.h"

#include "zulEngine/source/common/provider.h"

namespace
{
} // namespace

namespace tarvo
{
ZUL_PROVIDER(ClassicShell, ClassicShellNone, Shell, Install, Installed)
} // namespace tarvo
