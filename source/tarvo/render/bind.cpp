/*
 * Installs the render hooks first, then the screen-effect calls.
 */
#include "source/tarvo/render/bind.h"

#include "source/tarvo/render/renderInstall.h"
#include "source/tarvo/render/viewOverlay.h"

void bind_tarvo_render()
{
    install_render_hooks();
    install_screen_effect_calls();
}
