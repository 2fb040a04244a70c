// Fills the game loop's palette slots from the palette singleton.
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdPalette.h"
#include "source/tarvo/gamesys/classicRenderHooks.h"
#include "zulEngine/source/rendering/renderCommandList.h"

namespace
{
void SelectRenderBlock()
{
    // Recorded, it runs when the main thread draws this frame's commands.
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue([] { vd::cPalette->SelectRenderBlock(); });
    else
        vd::cPalette->SelectRenderBlock();
}

struct PaletteHookInstaller
{
    PaletteHookInstaller() { vd::InstallPaletteHooks(); }
} s_installer;
} // namespace

void vd::InstallPaletteHooks()
{
    vdGameHooks& h = vd::GameHooks();
    h.paletteStartFrameBlock = [] { vd::cPalette->StartFrameBlock(); };
    h.paletteSwapFrameBlocks = [] { vd::cPalette->SwapFrameBlocks(); };
    h.paletteSelectRenderBlock = &SelectRenderBlock;
    h.paletteSelectShadeSet = [] { vd::cPalette->SelectShadeSet(); };
    h.paletteLoadEntries = [](i32 first, i32 count, const u8* rgb) { vd::cPalette->Set(first, count, rgb); };
    // The classic palette tables' start-up: every tint slot back to its solid
    // colour, then the translucent entries' tints.
    classic_render_hooks.palette_identity_tables = [] { vd::cPalette->ResetRemap(); };
    classic_render_hooks.palette_set_translucent = [](i32 entry, i32 add, i32 multiply, u32 packed)
    { vd::cPalette->SetTintEntry(entry, add, multiply, packed); };
}
