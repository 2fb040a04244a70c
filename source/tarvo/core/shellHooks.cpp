#include "source/tarvo/core/shellHooks.h"

#include "zulEngine/source/core/hookSlots.h"

ShellHooks shell_hooks = {};

namespace
{
static_assert(sizeof(ShellHooks) == 3 * sizeof(void*), "every slot of ShellHooks is listed here");
} // namespace

void declare_shell_hooks_slots()
{
    static const bool once = zul::DeclareHookSlots("shell_hooks", {ZUL_HOOK_SLOT(shell_hooks, shell_init),
                                                                   ZUL_HOOK_SLOT(shell_hooks, load_mission),
                                                                   ZUL_HOOK_SLOT(shell_hooks, level_event)});
    (void)once;
}
