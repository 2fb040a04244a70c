// The OpenGL state: reset, shadowed fixed-function setters, clearing,
// presenting, viewport and scissor, and the enumeration conversions.
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/opengl/bind.h"

#include <cmath>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include <SDL.h>
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/rhiStateCodes.h"

// Off by default and read by Finish on each call, so a change takes effect at the next Finish
// without a restart.
zulCvar gl_forcePipelineSync(zulCvar::kListed, "gl_forcePipelineSync", "0",
                             "Syncs CPU by stalling until GPU has finished executing commands. Disable to "
                             "improve GPU performance, but may result in input lag.",
                             CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f, false);

namespace
{
// Filled by position: each entry belongs to the matching field of zulRHICompareValues, so moving
// one here silently remaps a compare code.
const zulRHICompareValues<GLenum> kCompare = {GL_LEQUAL,  GL_GEQUAL, GL_EQUAL,  GL_NOTEQUAL,
                                              GL_GREATER, GL_LESS,   GL_ALWAYS, GL_NEVER};
const zulRHIBlendValues<GLenum> kBlend = {GL_ZERO,      GL_ONE,
                                          GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                          GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                          GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                          GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
const zulRHIStencilValues<GLenum> kStencil = {GL_REPLACE, GL_KEEP, GL_INCR, GL_DECR, GL_ZERO};

GLenum CompareFunc(i32 code)
{
    return zulRHICompareValue(kCompare, code);
}

// SetDrawState passes source as true for the colour and alpha source factors (blendFunc 0 and 2)
// and false for the destination factors (1 and 3).
GLenum BlendFactor(i32 code, bool source)
{
    return zulRHIBlendValue(kBlend, code, source);
}

GLenum StencilOp(i32 code)
{
    return zulRHIStencilValue(kStencil, code);
}

void SetEnabled(GLenum cap, bool on)
{
    if (on)
        zulGL::Enable(cap);
    else
        zulGL::Disable(cap);
}
} // namespace

// The list holds one reference to each uniform buffer, which is dropped here. The generation rises
// with it, so that block tables built from the old list count as stale, and the binding points
// forget pointers that may now dangle.
zulRHIStateGL::~zulRHIStateGL()
{
    m_uniformBufferList.Clear();
    ++m_uniformListGeneration;
    for (const zulRHIUniformBuffer*& block : m_blockAtBinding)
        block = nullptr;
}

// Gives the size in pixels, which on a high-density display can exceed the window size in screen
// units. Without an application or a window both results are 0.
void zulRHIStateGL::WindowSize(i32& width, i32& height) const
{
    width = height = 0;
    SDL_Window* window = zulPlatform::cApp ? zulPlatform::cApp->GetWindow() : nullptr;
    if (window)
        SDL_GL_GetDrawableSize(window, &width, &height);
}

// Brings GL and m_shadow to the same known values. SetDrawState issues only what differs from the
// shadow, so a setting that GL and the shadow disagree on would stay wrong until a draw state
// changed that field.
void zulRHIStateGL::Init()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    m_shadow.SetDefaults();
    // The stencil compare mask GL starts with is all ones.
    m_shadow.stencilState[3] = -1;
    m_frameCounter = 0;
    // No unit counts as current yet, which makes UnbindAllTextures at the end issue its
    // ActiveTexture call instead of skipping it.
    m_currentUnit = -1;
    m_boundFramebuffer = 0;
    m_boundMask = 0;
    m_drawBuffer = m_readBuffer = 0;
    m_boundVertexBuffer = m_boundIndexBuffer = 0;
    WindowSize(m_renderWidth, m_renderHeight);
    for (bool& on : m_attribEnabled)
        on = false;
    for (i32& on : m_clipEnabled)
        on = 0;

    // A start comes with a new window and context, where the previous
    // start's vertex array name means nothing: one new object per start.
    if (context && context->m_bVertexArrayObjects)
    {
        m_vertexArray = 0;
        zulGL::GenVertexArrays(1, &m_vertexArray);
        if (m_vertexArray)
            zulGL::BindVertexArray(m_vertexArray);
    }
    zulGL::ClearDepth(1.0);
    zulGL::ClearStencil(0);
    zulGL::ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    zulGL::Viewport(0, 0, m_renderWidth, m_renderHeight);
    // Clear below reads the scissor rectangle and the render size, so both have to be filled in
    // before it runs.
    const i32 area[4] = {0, 0, m_renderWidth, m_renderHeight};
    for (int i = 0; i < 4; ++i)
        m_shadow.viewport[i] = m_shadow.scissorRect[i] = area[i];
    m_uniformBuffers.Clear();
    for (AttribRecord& r : m_attribs)
        r = AttribRecord{};
    m_uniformBufferList.Clear();

    Clear(RHICLEAR_ALL);
    zulGL::Disable(GL_BLEND);
    zulGL::Disable(GL_DEPTH_TEST);
    zulGL::Disable(GL_STENCIL_TEST);
    zulGL::Enable(GL_CULL_FACE);
    zulGL::Disable(GL_SCISSOR_TEST);
    zulGL::ActiveTexture(GL_TEXTURE0);
    zulGL::CullFace(GL_BACK);
    zulGL::DepthFunc(GL_LEQUAL);
    zulGL::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ZERO);
    zulGL::DepthMask(GL_TRUE);
    zulGL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    zulGL::DepthRange(0.0, 1.0);
    zulGL::Disable(GL_DITHER);
    zulGL::Disable(GL_MULTISAMPLE);
    for (int i = 0; i < ZUL_GL_MAX_CLIP_PLANES; ++i)
        zulGL::Disable(GL_CLIP_DISTANCE0 + i);
    // The framebuffer bound at start is taken as the default one instead of assuming 0, because
    // some platforms present through a framebuffer object with another name.
    GLint framebuffer = 0;
    zulGL::GetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    m_defaultFramebuffer = (u32)framebuffer;
    BindDefaultFramebuffer();
    UnbindAllTextures();
}

void zulRHIStateGL::SwapBuffers()
{
    if (zulPlatform::cApp)
        zulPlatform::cApp->SetVSync();
    ++m_frameCounter;
}

// Clears the whole render area whatever scissor box is in effect, then puts the scissor test, box
// and write masks back. The shadow's write-mask fields are never altered here, so they supply the
// values to restore.
void zulRHIStateGL::Clear(i32 flags)
{
    const bool wasOn = m_shadow.scissor == 1;
    const i32* rect = m_shadow.scissorRect;
    // A copy is needed because rect points into the shadow, which the ScissorBox call below
    // overwrites.
    const i32 saved[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (!wasOn)
    {
        // OpenGL clears obey the scissor test, so it is switched on with a box of the full area.
        // The shadow follows at once to stay in step with GL.
        zulGL::Enable(GL_SCISSOR_TEST);
        m_shadow.scissor = 1;
    }
    ScissorBox({0, 0, m_renderWidth, m_renderHeight});
    GLbitfield mask = 0;
    if (flags & RHICLEAR_COLOR)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & RHICLEAR_DEPTH)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & RHICLEAR_STENCIL)
        mask |= GL_STENCIL_BUFFER_BIT;
    // The buffers named are cleared whatever the write masks say, as the
    // other back ends' clears do: OpenGL's clear honours them, so a clear
    // after drawing with depth writes off left the depth as it was (and, on
    // a depth-stencil buffer, became a masked write of every pixel).
    const bool colourOff = (mask & GL_COLOR_BUFFER_BIT) && !m_shadow.colorWrite;
    const bool depthOff = (mask & GL_DEPTH_BUFFER_BIT) && !m_shadow.depthWrite;
    // Only the low eight bits count, the depth of the stencil formats used here. A mask of -1
    // gives 0xFF and needs no change; 0x0F would protect the upper four bits, so it is widened for
    // the clear and set again afterwards.
    const bool stencilMasked = (mask & GL_STENCIL_BUFFER_BIT) && (m_shadow.stencilWriteMask & 0xFF) != 0xFF;
    if (colourOff)
        zulGL::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (depthOff)
        zulGL::DepthMask(GL_TRUE);
    if (stencilMasked)
        zulGL::StencilMask(0xFF);
    zulGL::Clear(mask);
    if (colourOff)
        zulGL::ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (depthOff)
        zulGL::DepthMask(GL_FALSE);
    if (stencilMasked)
        zulGL::StencilMask((GLuint)m_shadow.stencilWriteMask);
    if (!wasOn)
    {
        // Keep the scissor box of the whole area while the test is off: the
        // rectangle is only remembered while the test is on.
        zulGL::Disable(GL_SCISSOR_TEST);
        m_shadow.scissor = 0;
    }
    else
        ScissorBox(saved);
}

// Stalls the CPU until the GPU has run all issued commands, but only while gl_forcePipelineSync is
// on; otherwise it returns at once.
void zulRHIStateGL::Finish()
{
    if (gl_forcePipelineSync.GetBool())
        zulGL::Finish();
}

void zulRHIStateGL::Flush()
{
    zulGL::Flush();
}

// Walks the fields and issues a GL call for each one that differs. The branches read cur after the
// comparison, so they rely on Change having stored the new value there. The scissor rectangle and
// the stencil state are left out of the macro and handled by their own helpers.
void zulRHIStateGL::SetDrawState(const zulRHIDrawState& next)
{
    zulRHIDrawState& cur = m_shadow;
    if (next == cur)
        return;
#define ZUL_CHANGED(field) zulRHIDrawState::Change(cur.field, next.field)
    if (ZUL_CHANGED(clearColor))
        zulGL::ClearColor(cur.clearColor[0], cur.clearColor[1], cur.clearColor[2], cur.clearColor[3]);
    if (ZUL_CHANGED(blend))
        SetEnabled(GL_BLEND, cur.blend);
    if (ZUL_CHANGED(depthTest))
        SetEnabled(GL_DEPTH_TEST, cur.depthTest);
    if (ZUL_CHANGED(depthFunc))
        zulGL::DepthFunc(CompareFunc(cur.depthFunc));
    // The four codes are colour source, colour destination, alpha source and alpha destination, in
    // the order BlendFuncSeparate takes them.
    if (ZUL_CHANGED(blendFunc))
        zulGL::BlendFuncSeparate(BlendFactor(cur.blendFunc[0], true), BlendFactor(cur.blendFunc[1], false),
                                 BlendFactor(cur.blendFunc[2], true), BlendFactor(cur.blendFunc[3], false));
    if (ZUL_CHANGED(cull))
        SetEnabled(GL_CULL_FACE, cur.cull);
    // Codes without a face (0) turn culling off rather than pass an invalid
    // enum; the cull switch stays as the caller set it.
    if (ZUL_CHANGED(cullMode) && cur.cullMode >= RHICULL_FRONT && cur.cullMode <= RHICULL_BOTH)
        zulGL::CullFace(cur.cullMode == RHICULL_FRONT  ? GL_FRONT
                        : cur.cullMode == RHICULL_BACK ? GL_BACK
                                                       : GL_FRONT_AND_BACK);
    if (ZUL_CHANGED(polygonMode))
        zulGL::PolygonMode(GL_FRONT_AND_BACK, cur.polygonMode == RHIPOLY_LINES    ? GL_LINE
                                              : cur.polygonMode == RHIPOLY_POINTS ? GL_POINT
                                                                                  : GL_FILL);
    if (ZUL_CHANGED(depthWrite))
        zulGL::DepthMask(cur.depthWrite ? GL_TRUE : GL_FALSE);
    if (ZUL_CHANGED(colorWrite))
    {
        const GLboolean on = cur.colorWrite ? GL_TRUE : GL_FALSE;
        zulGL::ColorMask(on, on, on, on);
    }
    if (ZUL_CHANGED(stencilWriteMask))
        zulGL::StencilMask((GLuint)cur.stencilWriteMask);
    if (ZUL_CHANGED(lineWidth))
        zulGL::LineWidth(cur.lineWidth);
    if (ZUL_CHANGED(depthRange))
        zulGL::DepthRange(cur.depthRange[0], cur.depthRange[1]);
    if (ZUL_CHANGED(clearDepth))
        zulGL::ClearDepth(cur.clearDepth);
    if (ZUL_CHANGED(viewport))
        zulGL::Viewport(cur.viewport[0], cur.viewport[1], cur.viewport[2], cur.viewport[3]);
    if (ZUL_CHANGED(scissor))
        SetEnabled(GL_SCISSOR_TEST, cur.scissor);
    // Must follow the scissor switch above, since cur.scissor has to be the new value. With the
    // test off the new rectangle is ignored; it is compared again by the first differing state
    // that has the test on.
    if (cur.scissor == 1)
        ScissorBox(next.scissorRect);
    if (ZUL_CHANGED(stencilTest))
        SetEnabled(GL_STENCIL_TEST, cur.stencilTest);
    if (ZUL_CHANGED(clearStencil))
        zulGL::ClearStencil(cur.clearStencil);
    if (ZUL_CHANGED(multisample))
        SetEnabled(GL_MULTISAMPLE, cur.multisample);
#undef ZUL_CHANGED
    ApplyStencilState(next.stencilState);
}

// Slots 0 and 1 are the back and front compare codes, 2 the reference, 3 the compare mask, 4 to 6
// the back operations and 7 to 9 the front ones. Each triple runs stencil fail, depth fail, pass.
void zulRHIStateGL::ApplyStencilState(const i32 (&next)[10])
{
    // Reference and mask are kept apart: two pairs with the same AND still
    // compare differently on the GPU.
    i32* s = m_shadow.stencilState;
    const i32 ref = next[2];
    const GLuint mask = (GLuint)next[3];
    // Reference 1 with mask 1 and reference 1 with mask 3 both AND to 1, yet a stored value of 3
    // equals the first (3 & 1 = 1) and not the second (3 & 3 = 3). A change to either therefore
    // reissues both faces, as each face's call carries the pair.
    const bool refChanged = ref != s[2] || next[3] != s[3];
    s[2] = ref;
    s[3] = next[3];
    if (s[0] != next[0] || refChanged)
    {
        s[0] = next[0];
        zulGL::StencilFuncSeparate(GL_BACK, CompareFunc(s[0]), ref, mask);
    }
    if (s[1] != next[1] || refChanged)
    {
        s[1] = next[1];
        zulGL::StencilFuncSeparate(GL_FRONT, CompareFunc(s[1]), ref, mask);
    }
    if (s[4] != next[4] || s[5] != next[5] || s[6] != next[6])
    {
        s[4] = next[4];
        s[5] = next[5];
        s[6] = next[6];
        zulGL::StencilOpSeparate(GL_BACK, StencilOp(s[4]), StencilOp(s[5]), StencilOp(s[6]));
    }
    if (s[7] != next[7] || s[8] != next[8] || s[9] != next[9])
    {
        s[7] = next[7];
        s[8] = next[8];
        s[9] = next[9];
        zulGL::StencilOpSeparate(GL_FRONT, StencilOp(s[7]), StencilOp(s[8]), StencilOp(s[9]));
    }
}

// Compares with the last box issued and updates the shadow in the same step, so equal boxes cost
// no GL call.
void zulRHIStateGL::ScissorBox(const i32 (&rect)[4])
{
    if (zulRHIDrawState::Change(m_shadow.scissorRect, rect))
        zulGL::Scissor(rect[0], rect[1], rect[2], rect[3]);
}

// Does no range check: callers pass a unit from 0 to MAX_TEXTURE_UNITS - 1. Going through here
// keeps m_currentUnit equal to GL's active unit, on which the per-unit records depend.
void zulRHIStateGL::MakeUnitCurrent(i32 unit)
{
    if (m_currentUnit == unit)
        return;
    zulGL::ActiveTexture(GL_TEXTURE0 + unit);
    m_currentUnit = unit;
}

// A unit out of range is ignored and the previous one stays current, so a following BindTexture
// acts on that previous unit.
void zulRHIStateGL::SetTextureUnit(i32 unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS)
        return;
    MakeUnitCurrent(unit);
}

// Asks the window for its present size instead of using the stored render size. The GL call is
// made unconditionally, and the shadow is updated so that the next SetDrawState compares against
// the real viewport.
void zulRHIStateGL::ResetViewport()
{
    i32 width, height;
    WindowSize(width, height);
    zulGL::Viewport(0, 0, width, height);
    const i32 area[4] = {0, 0, width, height};
    zulRHIDrawState::Change(m_shadow.viewport, area);
}

// Does nothing while the test is off, because the box has no effect then and SetDrawState sets it
// once the test is on.
void zulRHIStateGL::ResetScissorRect()
{
    if (m_shadow.scissor == 1)
        ScissorBox({0, 0, m_renderWidth, m_renderHeight});
}

// Makes this file's console variable known to the variable system.
void zulBind::StateGL()
{
    Cvar_Register({&gl_forcePipelineSync});
}
