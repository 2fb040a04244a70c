// The gauges', side icons', vitals' and message line's entries in the
// neighbour tables (the game shell's in one place: vdInterfaceHooks).
#include "source/host/vdGameHooks.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/neural/hud/gameScreen.h"
#include "source/tarvo/neural/hud/gauges.h"
#include "source/tarvo/neural/hud/hudFrames.h"
#include "source/tarvo/neural/hud/messageLine.h"
#include "source/tarvo/neural/hud/popups.h"
#include "source/tarvo/neural/hud/sideIcons.h"
#include "source/tarvo/neural/hud/vitals.h"

void hud_parts_install_hooks()
{
    // The game shell's mission load and language change, and the menus
    // (which report a refused save or load on the message line).
    vdInterfaceHooks& vh = vd::InterfaceHooks();
    vh.interfaceReloadVitals = &vitals_load;
    vh.interfacePopupsLoadBitmaps = &popups_load_bitmaps;
    vh.interfaceLoadHudFrames = &hud_load_frames;
    vh.interfaceReloadLanguageArt = &interface_reload_language_art;
    vh.messageLineShow = [](u32 ref) { show_resource_message(ref); };
    vh.messageLineText = [](const char* text) { show_message_line(text); };
}
