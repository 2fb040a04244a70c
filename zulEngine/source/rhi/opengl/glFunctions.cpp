// The OpenGL entry-point table.
#include "zulEngine/source/rhi/opengl/glFunctions.h"

namespace zulGL
{
// Takes each pointer's type from the OpenGL prototype, so signature and calling convention match.
#define ZUL_GL_DEFINE(name) decltype(&::gl##name) name = nullptr;
ZUL_GL_CORE_FUNCTIONS(ZUL_GL_DEFINE)
ZUL_GL_EXT_FUNCTIONS(ZUL_GL_DEFINE)
#undef ZUL_GL_DEFINE
} // namespace zulGL

void zulGL::Load(LookupFn lookup, MissingFn missing)
{
// A null lookup result is stored and loading continues. The missing callback may be null, in which
// case gaps go unreported.
#define ZUL_GL_LOAD(name)                                                                                    \
    name = reinterpret_cast<decltype(name)>(lookup("gl" #name));                                             \
    if (!name && missing)                                                                                    \
        missing("gl" #name);
    ZUL_GL_CORE_FUNCTIONS(ZUL_GL_LOAD)
    ZUL_GL_EXT_FUNCTIONS(ZUL_GL_LOAD)
#undef ZUL_GL_LOAD
}

void zulGL::Unload()
{
// Stale pointers must not outlive the context they were looked up for.
#define ZUL_GL_CLEAR(name) name = nullptr;
    ZUL_GL_CORE_FUNCTIONS(ZUL_GL_CLEAR)
    ZUL_GL_EXT_FUNCTIONS(ZUL_GL_CLEAR)
#undef ZUL_GL_CLEAR
}
