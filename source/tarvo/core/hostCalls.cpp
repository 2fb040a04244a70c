/*
 * Holds the host_calls table, empty at start, and registers its slots by name.
 */
#include "source/tarvo/core/hostCalls.h"

#include "zulEngine/source/core/hookSlots.h"

HostCalls host_calls = {};

namespace
{
// A fourth pointer in the struct would stop the build here, a prompt to extend the list below.
static_assert(sizeof(HostCalls) == 3 * sizeof(void*), "every slot of HostCalls is listed here");
} // namespace

void declare_host_calls_slots()
{
    static const bool once = zul::DeclareHookSlots("host_calls", {ZUL_HOOK_SLOT(host_calls, shell_init),
                                                                  ZUL_HOOK_SLOT(host_calls, load_mission),
                                                                  ZUL_HOOK_SLOT(host_calls, level_event)});
    (void)once;
}
