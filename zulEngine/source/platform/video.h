// Display modes and the window's ties to the RHI. The window itself is made
// by the SDL level of the platform application (InitVideo and its kin);
// this header gives the mode record, the list type the application fills,
// and the interface through which the RHI answers what the window code asks of
// it (which back ends are registered, whether a context exists, resizing).
//
// Usage:
//   zulDisplayModeList modes;
//   zulPlatform::cApp->GetDisplayModes(modes);
//   for (const zulDisplayMode& m : modes) ...
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/provider.h"
#include "zulEngine/source/common/ztypes.h"

struct zulDisplayMode
{
    i32 width = 0;
    i32 height = 0;
    i32 refreshRate = 0;
    i32 displayIndex = 0;
    f32 aspect = 0.0f;

    // Width, height, refresh rate and display decide; the aspect follows.
    bool operator==(const zulDisplayMode& o) const
    {
        return width == o.width && height == o.height && refreshRate == o.refreshRate &&
               displayIndex == o.displayIndex;
    }
};

class zulDisplayModeList : public zulArray<zulDisplayMode>
{
public:
    // Index of the same mode, -1 when absent.
    int IndexOf(const zulDisplayMode& mode) const
    {
        for (u32 i = 0; i < Length(); ++i)
            if ((*this)[i] == mode)
                return (int)i;
        return -1;
    }
    // Appends the mode unless the same one is present.
    void AddUnique(const zulDisplayMode& mode)
    {
        if (IndexOf(mode) < 0)
            Add(mode);
    }
};

// What the window code asks of the RHI, which implements it once a back
// end's adapter exists.
class zulVideoRHI
{
public:
    virtual ~zulVideoRHI() {}

    // Whether the family's adapter is still in the adapter map.
    virtual bool HasAdapter(const char* family) = 0;
    // Removes the family's adapter from the adapter map.
    virtual void RemoveAdapter(const char* family) = 0;
    // Whether the RHI context is initialised.
    virtual bool ContextInitialised() = 0;
};

// Without an RHI every family counts as registered and there is no context.
class zulVideoRHINone : public zulVideoRHI
{
public:
    bool HasAdapter(const char*) override { return true; }
    void RemoveAdapter(const char*) override {}
    bool ContextInitialised() override { return false; }
};
template <> zulVideoRHI* zulInstalled<zulVideoRHI>();

namespace zulPlatform
{
// How the full-screen mode for a wanted window size was found.
enum class ModeFit
{
    Exact,    // a mode of that size
    Larger,   // the smallest mode at least that large
    Fallback, // none is that large: the largest mode inside the wanted size,
              // or the largest mode when none fits inside it either
    None,     // the display lists no mode with a size: any size goes
};
// The mode a full-screen window of width x height gets among a display's
// modes; among modes of one size, the refresh rate nearest the wanted one,
// a higher one before a lower. A full-screen window is as large as its mode,
// so the window is made at the mode's size: a size saved on another screen
// then never leaves the window and the picture at different sizes.
ModeFit FitFullscreenMode(const zulDisplayModeList& modes, int width, int height, int refreshRate,
                          zulDisplayMode& chosen);

// The size a resize handed to the render side; set by the renderer. Returns
// the previous one.
using ResizeFn = void (*)(int width, int height);
ResizeFn SetRenderResize(ResizeFn resize);

// Installs the RHI's side (null puts the default back).
void Install(zulVideoRHI* rhi);
zulVideoRHI& VideoRHI();
} // namespace zulPlatform
