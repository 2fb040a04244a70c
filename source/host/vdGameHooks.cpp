/*
 * Gives bodies to the view defaults that answer through pointers, zeroing the count or nulling the
 * tables so a caller's loop over them runs no times, and defines each interface's install and
 * lookup functions through one provider macro line.
 */
#include "source/host/vdGameHooks.h"

#include "zulEngine/source/common/provider.h"

const u8* vdClassicViewNone::ClassicTextureTable(i32* count)
{
    *count = 0;
    return nullptr;
}

const u8* vdClassicViewNone::ClassicAnimGroups(i32* count)
{
    *count = 0;
    return nullptr;
}

i32 vdClassicViewNone::ClassicStars(const i16** directions, const u8** colours)
{
    *directions = nullptr;
    *colours = nullptr;
    return 0;
}

namespace vd
{
ZUL_PROVIDER(vdClassicGame, vdClassicGameNone, ClassicGame, Install, Installed)
ZUL_PROVIDER(vdPresentation, vdPresentationNone, Presentation, Install, Installed)
ZUL_PROVIDER(vdClassicView, vdClassicViewNone, ClassicView, Install, Installed)
ZUL_PROVIDER(vdMenuScreen, vdMenuScreenNone, MenuScreen, Install, Installed)
ZUL_PROVIDER(vdGameShell, vdGameShellNone, GameShell, Install, Installed)
} // namespace vd
