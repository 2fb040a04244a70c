/*
 * Forwards game_string to the installed game systems, or to the no-op default while none are.
 */
#include "source/tarvo/core/gameSystemHooks.h"

#include "zulEngine/source/common/provider.h"

namespace tarvo
{
ZUL_PROVIDER(GameSystems, GameSystemsNone, Systems, Install, Installed)
} // namespace tarvo

const char* game_string(u32 ref, char* dst, size_t dst_len)
{
    return tarvo::Systems().GetStringByRef(ref, dst, dst_len);
}
