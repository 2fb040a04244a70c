// Fills the game loop's palette slots and the 2D library's renderer palette
// from the palette singleton.
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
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
} // namespace

void vd::InstallPaletteHooks()
{
    // Palette changes made through the 2D library reach the GPU tables.
    gfx_renderer_palette = vd::cPalette;
    vdGameHooks& h = vd::GameHooks();
    h.paletteStartFrameBlock = [] { vd::cPalette->StartFrameBlock(); };
    h.paletteSwapFrameBlocks = [] { vd::cPalette->SwapFrameBlocks(); };
    h.paletteSelectRenderBlock = &SelectRenderBlock;
    h.paletteSelectShadeSet = [] { vd::cPalette->SelectShadeSet(); };
}
