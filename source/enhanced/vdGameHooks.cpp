#include "source/enhanced/vdGameHooks.h"

namespace vd
{
vdGameHooks& GameHooks()
{
    static vdGameHooks hooks{};
    return hooks;
}
} // namespace vd
