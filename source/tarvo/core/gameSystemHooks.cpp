#include "source/tarvo/core/gameSystemHooks.h"

#include <utility>

#include "source/tarvo/core/installed.h"

namespace
{
tarvo::Provider<GameSystems, GameSystemsNone> s_systems;
FreelookSyncFn s_freelookSync;
} // namespace

namespace tarvo
{
GameSystems& Systems()
{
    return s_systems.Get();
}

void Install(GameSystems* systems)
{
    s_systems.installed = systems;
}

template <> GameSystems* Installed<GameSystems>()
{
    return s_systems.installed;
}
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
