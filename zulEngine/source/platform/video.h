// Display modes and the window's ties to the RHI. The window itself is made
// by the SDL level of the platform application (InitVideo and its kin);
// this header gives the mode record, the list type the application fills,
// and the hooks through which the RHI answers what the window code asks of
// it (which back ends are registered, whether a context exists, resizing).
//
// Usage:
//   zulDisplayModeList modes;
//   zulPlatform::cApp->GetDisplayModes(modes);
//   for (const zulDisplayMode& m : modes) ...
#pragma once
#include "zulEngine/source/common/array.h"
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

// Set by the RHI. Without hasAdapter every family counts as registered;
// without contextInitialised there is no context; a null resize does nothing.
struct VideoRHIHooks
{
    // Whether the family's adapter is still in the adapter map.
    bool (*hasAdapter)(const char* family);
    // Removes the family's adapter from the adapter map.
    void (*removeAdapter)(const char* family);
    // Whether the RHI context is initialised.
    bool (*contextInitialised)();
    // The render side of a resize: discard both command-list frames,
    // Finish, Resize, the renderer's resize handling, viewport and scissor.
    void (*resize)(int width, int height);
};
VideoRHIHooks& VideoHooks();
} // namespace zulPlatform
