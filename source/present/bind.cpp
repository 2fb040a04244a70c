#include "source/present/bind.h"

#include "source/present/vdPalette.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"

void bind_lib_present()
{
    // The renderer's slots include the model, star and voxel managers'.
    vd::InstallRendererHooks();
    vd::InstallPaletteHooks();
    vd::InstallSliceHooks();
    vd::InstallUICoordsHooks();
    vd::RegisterUICoords();
}
