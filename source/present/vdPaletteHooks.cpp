// The palette singleton as the 2D library's renderer palette, and the
// frame's render block.
#include "source/present/vdPalette.h"
#include "zulEngine/source/rendering/renderCommandList.h"

void vd::SelectPaletteRenderBlock()
{
    // Recorded, it runs when the main thread draws this frame's commands.
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue([] { vd::cPalette->SelectRenderBlock(); });
    else
        vd::cPalette->SelectRenderBlock();
}

void vd::ConnectPalette()
{
    // Palette changes made through the 2D library reach the GPU tables.
    gfx_renderer_palette = vd::cPalette;
}
