// The graphics back ends a program knows, in one table: the name the
// r_rhirenderfamily setting takes, the label the options menu shows, what
// the window must be made for, the fall-back priority and the factory. The
// window code and the options menu read it; each back end's bind fills its
// factory (zulRHI::AddBackEnd), so a row without one is not built into this
// program. A new back end is a row here, its folder and its bind.
//
// Usage:
//   const zulRenderBackEnd* b = zulPlatform::FindRenderBackEnd("vulkan");
//   if (b && b->window == zulWindowKind::Vulkan) ...
//   for (const zulRenderBackEnd& b : zulPlatform::RenderBackEnds()) menu.Add(b.label, b.name);
#pragma once
#include "zulEngine/source/common/ztypes.h"

enum class zulWindowKind
{
    Plain,  // the back end makes its own device on the window
    OpenGL, // an OpenGL context comes with the window
    Vulkan, // the window must be able to carry a Vulkan surface
};

struct zulRenderBackEnd
{
    const char* name;
    const char* label;
    zulWindowKind window;
    // Tried after the named back end fails, highest first.
    i32 priority;
    // The family tried when no window for this one can be made; null when
    // there is none.
    const char* windowFallback;
    // Builds the back end's objects; set by its bind, null when the back
    // end is not built into this program.
    void (*factory)();
};

namespace zulPlatform
{
struct RenderBackEndList
{
    zulRenderBackEnd* first;
    int count;
    zulRenderBackEnd* begin() const { return first; }
    zulRenderBackEnd* end() const { return first + count; }
};
// Every row, in the options menu's order.
RenderBackEndList RenderBackEnds();
// The row of that name (exact), or null.
zulRenderBackEnd* FindRenderBackEnd(const char* name);
} // namespace zulPlatform
