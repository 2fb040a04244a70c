#include "source/tarvo/core/gameSystemHooks.h"

#include <utility>

#include "zulEngine/source/common/provider.h"

namespace
{
FreelookSyncFn s_freelookSync;
} // namespace

namespace tarvo
{
ZUL_PROVIDER(GameSystems, GameSystemsNone, Systems, Install, Installed)
} // namespace tarvo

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
    return tarvo::Systems().GetStringByRef(ref, dst, dst_len);
}
