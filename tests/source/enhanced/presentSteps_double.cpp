// The presentation's steps for the game shell's tests (see
// presentSteps_double.h).
#include "tests/source/enhanced/presentSteps_double.h"

#include <cstdio>

#include "source/present/vdPresentSteps.h"

namespace presenttest
{
// The one instance lives until the program ends, so hooks set by a test stay in force until
// someone assigns a fresh struct.
PresentStepsDouble& PresentSteps()
{
    static PresentStepsDouble s_steps;
    return s_steps;
}
} // namespace presenttest

namespace
{
// Does nothing until a test sets the hook. The text may sit in a caller's local buffer, so a
// listener that keeps it has to copy it.
void Record(const char* step)
{
    if (presenttest::PresentSteps().record)
        presenttest::PresentSteps().record(step);
}
} // namespace

// This and the other steps without arguments only hand their name to the listener. Calls arrive
// one by one, so a test can check their order.
void vdPresent::RendererBeginFrame()
{
    Record("rendererBeginFrame");
}
void vdPresent::RendererFrameState()
{
    Record("rendererFrameState");
}
void vdPresent::RendererEndFrameState()
{
    Record("rendererEndFrameState");
}
void vdPresent::RendererUploadClusters()
{
    Record("rendererUploadClusters");
}
void vdPresent::RendererDrawChangedViews()
{
    Record("rendererDrawChangedViews");
}
void vdPresent::PaletteStartFrameBlock()
{
    Record("paletteStartFrameBlock");
}
void vdPresent::PaletteSwapFrameBlocks()
{
    Record("paletteSwapFrameBlocks");
}
void vdPresent::PaletteSelectRenderBlock()
{
    Record("paletteSelectRenderBlock");
}
void vdPresent::PaletteSelectShadeSet()
{
    Record("paletteSelectShadeSet");
}
void vdPresent::AtlasClear()
{
    Record("atlasClear");
}
void vdPresent::AtlasResetTemp()
{
    Record("atlasResetTemp");
}
void vdPresent::BMCacheReset()
{
    Record("bmcacheReset");
}
void vdPresent::SlicesFlipBuffers()
{
    Record("slicesFlipBuffers");
}
// One step with two texts, so a test can tell the paused hiding from the full one.
void vdPresent::SlicesHideForFrame(bool paused)
{
    Record(paused ? "hide paused" : "hide all");
}
void vdPresent::SlicesUpdateTextures()
{
    Record("slicesUpdateTextures");
}
void vdPresent::SlicesComposite()
{
    Record("slicesComposite");
}
// The slice steps of the menus go to hooks of their own with their arguments intact, and Record
// never sees them.
void vdPresent::SlicesShowResourceBitmap(i32 slice, u32 ref, bool wide)
{
    if (presenttest::PresentSteps().showResourceBitmap)
        presenttest::PresentSteps().showResourceBitmap(slice, ref, wide);
}
void vdPresent::SlicesShowSlice(i32 slice)
{
    if (presenttest::PresentSteps().showSlice)
        presenttest::PresentSteps().showSlice(slice);
}
void vdPresent::SlicesHideSlice(i32 slice)
{
    if (presenttest::PresentSteps().hideSlice)
        presenttest::PresentSteps().hideSlice(slice);
}
// The floats are written with two decimals, so anchor 2 with scales 1.5 and 1 and offsets 10 and
// -4 reads "anchor 2 1.50 1.00 10 -4". Smaller differences in scale do not show.
void vdPresent::UICoordsSetAnchor(i32 anchor, float scaleX, float scaleY, i32 offsetX, i32 offsetY)
{
    char text[128];
    std::snprintf(text, sizeof(text), "anchor %d %.2f %.2f %d %d", anchor, scaleX, scaleY, offsetX, offsetY);
    Record(text);
}
void vdPresent::UICoordsSetWindowSize(i32 width, i32 height)
{
    char text[64];
    std::snprintf(text, sizeof(text), "window %dx%d", width, height);
    Record(text);
}
void vdPresent::UICoordsRefresh()
{
    Record("uiCoordsRefresh");
}
// A question, not a step: it is not recorded, and the answer stays the same until the test changes
// the field.
bool vdPresent::UICoordsScaleChanged()
{
    return presenttest::PresentSteps().scaleChanged;
}
void vdPresent::ModelsLoadAll()
{
    Record("modelsLoadAll");
}
void vdPresent::VoxelsLoadAll()
{
    Record("voxelsLoadAll");
}
void vdPresent::StarsBuild()
{
    Record("starsBuild");
}
// The recorded text begins with "gpu", unlike the method's name; tests must compare with the text.
void vdPresent::UploadMissionResources()
{
    Record("gpuUploadMissionResources");
}
