// The installed provider of one of the game's interfaces, or its no-op
// default while none is installed (tests, or a program that leaves that
// part out).
//
// Usage (in the lower library's source):
//   tarvo::Provider<GameSystems, GameSystemsNone> s_systems;
//   GameSystems& tarvo::Systems() { return s_systems.Get(); }
#pragma once
#include "zulEngine/source/common/provider.h"


namespace tarvo
{
template <class Interface, class None> using Provider = zulProvider<Interface, None>;
} // namespace tarvo
