/*
 * Forwards the 3D view draw to a test's hook, if set.
 */
#include "tests/source/tarvo/mfd/renderGameViewDouble.h"

#include "source/tarvo/render/gameView.h"

void (*render_game_view_double)() = nullptr;

void render_game_view()
{
    if (render_game_view_double)
        render_game_view_double();
}
