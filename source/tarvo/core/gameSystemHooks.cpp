#include "source/tarvo/core/gameSystemHooks.h"

#include "source/tarvo/core/hookCall.h"

#include <utility>

GameSystemHooks game_system_hooks = {};

namespace
{
FreelookSyncFn s_freelookSync;
} // namespace

FreelookSyncFn set_freelook_sync(FreelookSyncFn sync)
{
    return std::exchange(s_freelookSync, sync);
}

void freelook_sync()
{
    if (s_freelookSync)
        s_freelookSync();
}

const char* game_string(u32 ref, char* dst, size_t dst_len)
{
    if (game_system_hooks.get_string_by_ref)
        return game_system_hooks.get_string_by_ref(ref, dst, dst_len);
    hook_report_unset("game_system_hooks", "get_string_by_ref");
    if (dst && dst_len > 0)
        dst[0] = 0;
    return dst;
}
