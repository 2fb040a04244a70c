// GL frames measured in turn (pairedRuns.h) when both sides share one
// context. The engine keeps what it last bound (program, vertex array,
// buffers, texture units, framebuffer, fixed-function state) and skips
// binding it again; a minimal program's frame in between would leave it
// drawing with the wrong state. So the minimal side's block of frames runs
// inside a snapshot of that state, put back once the block is timed.
//
// Usage: zulbench::Print("x.frame", zulbench::PairGLFrames(&EngineFrame, [] { g_minimal.Frame(); }, 10));
#pragma once
#include "bench/support/pairedRuns.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"

namespace zulbench
{
class GLStateSnapshot
{
public:
    GLStateSnapshot()
    {
        Get(GL_CURRENT_PROGRAM, &m_program);
        Get(GL_VERTEX_ARRAY_BINDING, &m_vertexArray);
        Get(GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer);
        Get(GL_ACTIVE_TEXTURE, &m_activeTexture);
        for (int u = 0; u < kUnits; ++u)
        {
            zulGL::ActiveTexture(GL_TEXTURE0 + u);
            Get(GL_TEXTURE_BINDING_2D, &m_textures[u]);
        }
        zulGL::ActiveTexture((GLenum)m_activeTexture);
        Get(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
        Get(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
        Get(GL_RENDERBUFFER_BINDING, &m_renderbuffer);
        zulGL::GetIntegerv(GL_VIEWPORT, m_viewport);
        zulGL::GetIntegerv(GL_SCISSOR_BOX, m_scissor);
        for (int i = 0; i < kCaps; ++i)
            Get(kCapList[i], &m_caps[i]);
        Get(GL_BLEND_SRC_RGB, &m_blend[0]);
        Get(GL_BLEND_DST_RGB, &m_blend[1]);
        Get(GL_BLEND_SRC_ALPHA, &m_blend[2]);
        Get(GL_BLEND_DST_ALPHA, &m_blend[3]);
        Get(GL_CULL_FACE_MODE, &m_cullFace);
        Get(GL_DEPTH_WRITEMASK, &m_depthMask);
        Get(GL_DEPTH_FUNC, &m_depthFunc);
        zulGL::GetIntegerv(GL_COLOR_WRITEMASK, m_colourMask);
        zulGL::GetFloatv(GL_COLOR_CLEAR_VALUE, m_clearColour);
        Get(GL_UNPACK_ALIGNMENT, &m_unpackAlignment);
    }
    ~GLStateSnapshot()
    {
        zulGL::UseProgram((GLuint)m_program);
        zulGL::BindVertexArray((GLuint)m_vertexArray);
        zulGL::BindBuffer(GL_ARRAY_BUFFER, (GLuint)m_arrayBuffer);
        for (int u = 0; u < kUnits; ++u)
        {
            zulGL::ActiveTexture(GL_TEXTURE0 + u);
            zulGL::BindTexture(GL_TEXTURE_2D, (GLuint)m_textures[u]);
        }
        zulGL::ActiveTexture((GLenum)m_activeTexture);
        zulGL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)m_drawFramebuffer);
        zulGL::BindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)m_readFramebuffer);
        zulGL::BindRenderbuffer(GL_RENDERBUFFER, (GLuint)m_renderbuffer);
        zulGL::Viewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        zulGL::Scissor(m_scissor[0], m_scissor[1], m_scissor[2], m_scissor[3]);
        for (int i = 0; i < kCaps; ++i)
            (m_caps[i] ? zulGL::Enable : zulGL::Disable)(kCapList[i]);
        zulGL::BlendFuncSeparate((GLenum)m_blend[0], (GLenum)m_blend[1], (GLenum)m_blend[2],
                                 (GLenum)m_blend[3]);
        zulGL::CullFace((GLenum)m_cullFace);
        zulGL::DepthMask((GLboolean)m_depthMask);
        zulGL::DepthFunc((GLenum)m_depthFunc);
        zulGL::ColorMask((GLboolean)m_colourMask[0], (GLboolean)m_colourMask[1], (GLboolean)m_colourMask[2],
                         (GLboolean)m_colourMask[3]);
        zulGL::ClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], m_clearColour[3]);
        zulGL::PixelStorei(GL_UNPACK_ALIGNMENT, m_unpackAlignment);
    }
    GLStateSnapshot(const GLStateSnapshot&) = delete;
    GLStateSnapshot& operator=(const GLStateSnapshot&) = delete;

private:
    static constexpr int kUnits = 16, kCaps = 5;
    static constexpr GLenum kCapList[kCaps] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_SCISSOR_TEST,
                                               GL_STENCIL_TEST};
    static void Get(GLenum what, GLint* out) { zulGL::GetIntegerv(what, out); }

    GLint m_program = 0, m_vertexArray = 0, m_arrayBuffer = 0, m_activeTexture = 0, m_textures[kUnits] = {};
    GLint m_drawFramebuffer = 0, m_readFramebuffer = 0, m_renderbuffer = 0, m_viewport[4] = {},
          m_scissor[4] = {};
    GLint m_caps[kCaps] = {}, m_blend[4] = {}, m_cullFace = 0, m_depthMask = 0, m_depthFunc = 0;
    GLint m_colourMask[4] = {}, m_unpackAlignment = 4;
    GLfloat m_clearColour[4] = {};
};

// Blocks of `frames` frames a side per round, wall time (the driver renders
// on its own threads; call PinThreads first in main). The figure is the
// engine's frame time over the minimal program's.
template <class Engine, class Minimal>
Figure PairGLFrames(Engine engine, Minimal minimal, int frames, int rounds = kRounds)
{
    engine();
    {
        GLStateSnapshot keep;
        minimal();
    }
    return Interleave([&] { return TimeCalls(engine, frames, Clock::WallPinned); },
                      [&]
                      {
                          GLStateSnapshot keep;
                          return TimeCalls(minimal, frames, Clock::WallPinned);
                      },
                      [](double a, double b) { return a / b; }, Clock::WallPinned, rounds);
}
} // namespace zulbench
