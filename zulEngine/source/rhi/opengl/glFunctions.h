// The OpenGL entry-point table of the "opengl" back end: one process-wide
// function pointer per entry point, filled by the context's Init through the
// window system's procedure lookup (SDL) and null until then. Every OpenGL
// call of the back end goes through it (zulGL::Clear(...)), so tests can
// swap an entry for a counting wrapper.
//
// Usage:
//   zulGL::Load(&lookup, &missing);   // context Init
//   zulGL::Enable(GL_BLEND);
#pragma once
#include "zulEngine/source/rhi/opengl/glHeaders.h"

// X(name): the entry point "gl" name. The first block is the OpenGL 1.1 set.
#define ZUL_GL_CORE_FUNCTIONS(X)                                                                             \
    X(BindTexture)                                                                                           \
    X(BlendFunc)                                                                                             \
    X(ColorMask)                                                                                             \
    X(CopyTexImage2D)                                                                                        \
    X(CopyTexSubImage2D)                                                                                     \
    X(CullFace)                                                                                              \
    X(DeleteTextures)                                                                                        \
    X(DepthFunc)                                                                                             \
    X(DepthMask)                                                                                             \
    X(DepthRange)                                                                                            \
    X(Disable)                                                                                               \
    X(DrawArrays)                                                                                            \
    X(DrawBuffer)                                                                                            \
    X(DrawElements)                                                                                          \
    X(Enable)                                                                                                \
    X(Finish)                                                                                                \
    X(Flush)                                                                                                 \
    X(GenTextures)                                                                                           \
    X(GetError)                                                                                              \
    X(GetFloatv)                                                                                             \
    X(GetIntegerv)                                                                                           \
    X(GetString)                                                                                             \
    X(GetTexImage)                                                                                           \
    X(LineWidth)                                                                                             \
    X(PixelStorei)                                                                                           \
    X(PolygonMode)                                                                                           \
    X(ReadBuffer)                                                                                            \
    X(ReadPixels)                                                                                            \
    X(Scissor)                                                                                               \
    X(ClearDepth)                                                                                            \
    X(ClearColor)                                                                                            \
    X(ClearStencil)                                                                                          \
    X(Clear)                                                                                                 \
    X(StencilMask)                                                                                           \
    X(TexImage1D)                                                                                            \
    X(TexImage2D)                                                                                            \
    X(TexParameterf)                                                                                         \
    X(TexParameteri)                                                                                         \
    X(TexSubImage1D)                                                                                         \
    X(TexSubImage2D)                                                                                         \
    X(Viewport)

// Entry points beyond the 1.1 set, looked up and reported in the same way. Adding a name here is
// enough to have it declared, defined, loaded and cleared, because both lists are expanded at each
// of those steps. The name is written without "gl", needs a prototype in the OpenGL headers, and
// may stand in one list only, or it would be defined twice. Some entries, such as the debug
// groups, belong to newer OpenGL versions and can be null on an older context, so check such a
// pointer before calling it.
#define ZUL_GL_EXT_FUNCTIONS(X)                                                                              \
    X(BlendFuncSeparate)                                                                                     \
    X(TexImage3D)                                                                                            \
    X(TexSubImage3D)                                                                                         \
    X(ActiveTexture)                                                                                         \
    X(CompressedTexImage3D)                                                                                  \
    X(CompressedTexImage2D)                                                                                  \
    X(CompressedTexImage1D)                                                                                  \
    X(CompressedTexSubImage3D)                                                                               \
    X(CompressedTexSubImage2D)                                                                               \
    X(CompressedTexSubImage1D)                                                                               \
    X(GenQueries)                                                                                            \
    X(DeleteQueries)                                                                                         \
    X(IsQuery)                                                                                               \
    X(BeginQuery)                                                                                            \
    X(EndQuery)                                                                                              \
    X(GetQueryiv)                                                                                            \
    X(GetQueryObjectiv)                                                                                      \
    X(GetQueryObjectuiv)                                                                                     \
    X(BindBuffer)                                                                                            \
    X(BindBufferBase)                                                                                        \
    X(BindBufferRange)                                                                                       \
    X(DeleteBuffers)                                                                                         \
    X(GenBuffers)                                                                                            \
    X(BufferData)                                                                                            \
    X(BufferSubData)                                                                                         \
    X(MapBuffer)                                                                                             \
    X(MapBufferRange)                                                                                        \
    X(UnmapBuffer)                                                                                           \
    X(DrawBuffers)                                                                                           \
    X(StencilOpSeparate)                                                                                     \
    X(StencilFuncSeparate)                                                                                   \
    X(AttachShader)                                                                                          \
    X(BindAttribLocation)                                                                                    \
    X(BindFragDataLocation)                                                                                  \
    X(CompileShader)                                                                                         \
    X(CreateProgram)                                                                                         \
    X(CreateShader)                                                                                          \
    X(DeleteProgram)                                                                                         \
    X(DeleteShader)                                                                                          \
    X(DetachShader)                                                                                          \
    X(DisableVertexAttribArray)                                                                              \
    X(EnableVertexAttribArray)                                                                               \
    X(GetProgramiv)                                                                                          \
    X(GetProgramInfoLog)                                                                                     \
    X(GetShaderiv)                                                                                           \
    X(GetShaderInfoLog)                                                                                      \
    X(GetUniformLocation)                                                                                    \
    X(GetUniformBlockIndex)                                                                                  \
    X(LinkProgram)                                                                                           \
    X(ShaderSource)                                                                                          \
    X(UseProgram)                                                                                            \
    X(Uniform1f)                                                                                             \
    X(Uniform1i)                                                                                             \
    X(Uniform1fv)                                                                                            \
    X(Uniform2fv)                                                                                            \
    X(Uniform3fv)                                                                                            \
    X(Uniform4fv)                                                                                            \
    X(Uniform1iv)                                                                                            \
    X(UniformBlockBinding)                                                                                   \
    X(UniformMatrix4fv)                                                                                      \
    X(VertexAttribPointer)                                                                                   \
    X(VertexAttribIPointer)                                                                                  \
    X(BindRenderbuffer)                                                                                      \
    X(DeleteRenderbuffers)                                                                                   \
    X(GenRenderbuffers)                                                                                      \
    X(RenderbufferStorage)                                                                                   \
    X(BindFramebuffer)                                                                                       \
    X(DeleteFramebuffers)                                                                                    \
    X(GenFramebuffers)                                                                                       \
    X(CheckFramebufferStatus)                                                                                \
    X(FramebufferTexture2D)                                                                                  \
    X(FramebufferRenderbuffer)                                                                               \
    X(GenerateMipmap)                                                                                        \
    X(BlitFramebuffer)                                                                                       \
    X(RenderbufferStorageMultisample)                                                                        \
    X(FramebufferTextureLayer)                                                                               \
    X(VertexAttribDivisor)                                                                                   \
    X(DrawArraysInstanced)                                                                                   \
    X(DrawElementsInstanced)                                                                                 \
    X(GetStringi)                                                                                            \
    X(GenVertexArrays)                                                                                       \
    X(DeleteVertexArrays)                                                                                    \
    X(BindVertexArray)                                                                                       \
    X(TexImage2DMultisample)                                                                                 \
    X(GetQueryObjectui64v)                                                                                   \
    X(DrawElementsInstancedBaseInstance)                                                                     \
    X(PushDebugGroup)                                                                                        \
    X(PopDebugGroup)

namespace zulGL
{
// X(Clear) becomes extern decltype(&::glClear) Clear;, so zulGL::Clear has the exact type of the
// header's function, and a wrong argument fails at compile time. The leading :: picks the global
// prototype, not a name in this namespace. The pointers are defined once, in glFunctions.cpp, so
// replacing one changes it for the whole program. The helper macro is undefined after use, while
// the two lists stay defined because glFunctions.cpp expands them again.
#define ZUL_GL_DECLARE(name) extern decltype(&::gl##name) name;
ZUL_GL_CORE_FUNCTIONS(ZUL_GL_DECLARE)
ZUL_GL_EXT_FUNCTIONS(ZUL_GL_DECLARE)
#undef ZUL_GL_DECLARE

typedef void* (*LookupFn)(const char* name);
// Receives the full name, such as "glClear", as a string literal, so the pointer stays valid after
// the call. It runs in the middle of Load, when later entries have not been filled yet, so it
// should not make OpenGL calls through the table. Both callbacks are plain function pointers
// without a user argument, so anything they need to remember has to live in static or global
// storage. Load returns nothing, which makes this callback the way to learn of a gap without
// testing the pointers one by one.
typedef void (*MissingFn)(const char* name);
// Fills every entry through lookup ("glClear" and so on); reports each null
// one through missing, in table order.
void Load(LookupFn lookup, MissingFn missing);
// Sets every entry to null.
void Unload();
} // namespace zulGL
