/*
 * Defines two separate providers, so the player interface and the MFDs install independently.
 */
#include "source/tarvo/core/playerInterfaceHooks.h"

#include "zulEngine/source/common/provider.h"

namespace tarvo
{
ZUL_PROVIDER(PlayerInterface, PlayerInterfaceNone, Interface, Install, Installed)
ZUL_PROVIDER(PlayerMfds, PlayerMfdsNone, Mfds, Install, Installed)
} // namespace tarvo
