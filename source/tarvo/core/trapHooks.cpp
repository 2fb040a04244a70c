/*
 * Holds one replaceable callback in a file-level pointer; the setter swaps it and the call skips
 * an empty one.
 */
#include "source/tarvo/core/trapHooks.h"

#include <utility>

namespace
{
ScreenEffectPicturesFn s_loadScreenEffectPictures;
} // namespace

ScreenEffectPicturesFn set_screen_effect_pictures_loader(ScreenEffectPicturesFn load)
{
    return std::exchange(s_loadScreenEffectPictures, load);
}

void load_screen_effect_pictures_now()
{
    if (s_loadScreenEffectPictures)
        s_loadScreenEffectPictures();
}
