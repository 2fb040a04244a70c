// Fills the classic libraries' table of the presentation (vdPresentHooks).
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderCommandList.h"

extern zulCvar r_sprite_blend;

namespace
{
template <class F> void GpuStep(F&& work)
{
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue(std::forward<F>(work));
    else
        work();
}
} // namespace

void vd::RunOnMainThread(void (*fn)())
{
    GpuStep([fn] { fn(); });
}

namespace
{
bool PointInElement(int element, int x, int y)
{
    return vdUICoords::PointInElement(element, vdUICoords::LayoutToWindow({(i16)x, (i16)y}));
}

bool ElementScreenRect(int element, int* x, int* y, int* w, int* h)
{
    if (element < 0 || element >= vdUICoords::REGION_COUNT)
        return false;
    vdUIRect window;
    vdUICoords::GetElementRect(element, window);
    const vdUIRect r = vdUICoords::WindowToLayout(window);
    *x = r.x0;
    *y = r.y0;
    *w = r.x1 - r.x0;
    *h = r.y1 - r.y0;
    return true;
}
} // namespace

void vd::FillPresentHooks()
{
    vdPresentHooks& h = vd::PresentHooks();
    h.uiPointInElement = &PointInElement;
    h.uiElementScreenRect = &ElementScreenRect;
    h.uiUploadSliceBitmap = [](int b, const GfxBitmap* bitmap) { vd::cSlices->UploadBitmap(b, bitmap); };
    h.spriteBlendEnabled = [] { return r_sprite_blend.GetBool(); };
}
