// The table of graphics back ends (see the header).
#include "zulEngine/source/platform/renderBackEnds.h"

#include <cstring>

namespace
{
// Writable because every factory starts null and is filled in at run time.
zulRenderBackEnd s_backEnds[] = {
    {"opengl", "OpenGL", zulWindowKind::OpenGL, 0, nullptr, nullptr},
    {"d3d11", "Direct3D", zulWindowKind::Plain, 1, nullptr, nullptr},
    {"vulkan", "Vulkan", zulWindowKind::Vulkan, 1, "opengl", nullptr},
};
} // namespace

zulPlatform::RenderBackEndList zulPlatform::RenderBackEnds()
{
    return {s_backEnds, (int)(sizeof(s_backEnds) / sizeof(s_backEnds[0]))};
}

// Exact, case-sensitive match; a null name finds nothing. The result points into the table itself,
// so a write through it changes the shared row.
zulRenderBackEnd* zulPlatform::FindRenderBackEnd(const char* name)
{
    for (zulRenderBackEnd& b : RenderBackEnds())
    {
        if (name && strcmp(b.name, name) == 0)
            return &b;
    }
    return nullptr;
}
