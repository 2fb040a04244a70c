// The presentation as the classic libraries below it see it (vdPresentation).
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderCommandList.h"

extern zulCvar r_sprite_blend;

namespace
{
// Hands the work to the render command list when one exists and runs it on the spot when there is
// none, so callers must not count on it having finished at return.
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
class vdPresentationLocal : public vdPresentation
{
public:
    bool UiPointInElement(int element, int x, int y) override
    {
        // The incoming layout position is narrowed to 16 bits and converted to window pixels
        // first, because the element test works in window space.
        return vdUICoords::PointInElement(element, vdUICoords::LayoutToWindow({(i16)x, (i16)y}));
    }

    bool UiElementScreenRect(int element, int* x, int* y, int* w, int* h) override
    {
        // A refused element leaves the four outputs unwritten, so the result has to be tested
        // before they are read.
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

    void UiUploadSliceBitmap(int slice, const GfxBitmap* bitmap) override
    {
        vd::cSlices->UploadBitmap(slice, bitmap);
    }

    bool SpriteBlendEnabled() override { return r_sprite_blend.GetBool(); }
};

vdPresentationLocal s_presentation;
} // namespace

void vd::InstallPresentation()
{
    // Only the address is handed over, so the object has static lifetime.
    vd::Install(&s_presentation);
}
