/*
 * Connects the busy-cursor hooks and the palette brightness callback to the functions in uiMisc.
 */
#include "source/tarvo/utils/bind.h"

#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/utils/uiMisc.h"

void bind_tarvo_utils()
{
    ui_install_busy_cursor_hooks();
    set_palette_brightness_callback(&set_palette_brightness);
}
