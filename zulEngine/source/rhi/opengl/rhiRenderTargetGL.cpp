// OpenGL render targets (framebuffer objects), framebuffer bindings, blits
// to the window and read-backs.
#include <cstring>
#include <vector>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
// Turns an engine buffer code into the GL enum. Codes 3 to 6 are the colour attachments in order,
// so 5 gives GL_COLOR_ATTACHMENT2; an unlisted code gives GL_NONE, which selects no buffer.
GLenum DrawBufferValue(i32 code)
{
    switch (code)
    {
        case RDB_FRONT:
            return GL_FRONT;
        case RDB_BACK:
            return GL_BACK;
        case 3:
        case 4:
        case 5:
        case 6:
            return GL_COLOR_ATTACHMENT0 + (code - 3);
        case RDB_DEPTH:
            return GL_DEPTH_ATTACHMENT;
        case RDB_STENCIL:
            return GL_STENCIL_ATTACHMENT;
        case RDB_DEPTH_STENCIL:
            return GL_DEPTH_STENCIL_ATTACHMENT;
        default:
            return GL_NONE;
    }
}

// Bit 1 stands for colour, 2 for depth and 4 for stencil: flags 6 give depth and stencil. Other
// bits are ignored, and flags without these three give an empty mask.
GLbitfield BlitMask(i32 flags)
{
    GLbitfield mask = 0;
    if (flags & 1)
        mask |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        mask |= GL_STENCIL_BUFFER_BIT;
    return mask;
}

// Colour wins over the other bits, and the index matters only then: flags 7 with index 2 give
// RDB_COLOR0 + 2. Flags 6 give the combined code, 4 stencil, and anything else depth.
i32 AttachmentCode(i32 flags, i32 index)
{
    if (flags & 1)
        return index + RDB_COLOR0;
    if ((flags & 6) == 6)
        return RDB_DEPTH_STENCIL;
    return (flags & 4) ? RDB_STENCIL : RDB_DEPTH;
}

// Gives 0 for a null texture or one that is not 2D; GL takes 0 as "no texture".
u32 Name(zulRHITexture* texture)
{
    zulRHI2DTexture* t = texture ? texture->As2D() : nullptr;
    return t ? static_cast<zulRHI2DTextureGL*>(t)->m_texid : 0;
}

// Reads width x height texels of the bound read buffer and stores them top
// row first.
void ReadRows(i32 width, i32 height, GLenum format, GLenum type, u32 rowBytes, u8* out)
{
    // The flip needs a second buffer, because GL delivers the bottom row first. It starts zeroed,
    // so a read that GL refuses yields zeros rather than random bytes.
    std::vector<u8> rows((size_t)rowBytes * height, 0);
    GLint saved = 4;
    zulGL::GetIntegerv(GL_PACK_ALIGNMENT, &saved);
    // Rows must be packed without padding to match rowBytes. With an alignment of 4, a 9-byte row
    // would take 12 bytes and the read would run past the end of rows.
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, 1);
    zulGL::Flush();
    zulGL::ReadPixels(0, 0, width, height, format, type, rows.data());
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, saved);
    // For height 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from row 0.
    for (i32 y = 0; y < height; ++y)
        std::memcpy(out + (size_t)y * rowBytes, rows.data() + (size_t)(height - 1 - y) * rowBytes, rowBytes);
}
} // namespace

// Creates the framebuffer and, if depth or stencil is asked for, one renderbuffer for them. Colour
// comes later through SetAttachment, which also runs the first completeness check. The state
// object must outlive the target, since the destructor still uses it.
zulRHIRenderTargetGL::zulRHIRenderTargetGL(zulRHIStateGL* state, i32 width, i32 height, u8 flags, i32 samples)
    : zulRHIRenderTarget(state->GetResourceList(zulRHIState::RK_RENDERTARGET)), m_state(state)
{
    m_bufferFlags = flags;
    m_width = width;
    m_height = height;
    // A count of 1 means no multisampling, so 0 and negative values end up there too. Larger
    // counts are cut to what the driver allows, and m_samples holds the count really used.
    m_samples = samples < 2 ? 1 : samples;
    zulGL::GenFramebuffers(1, &m_frameBufferID);
    if (m_samples != 1)
    {
        GLint maxSamples = 1;
        zulGL::GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (m_samples > maxSamples)
            m_samples = maxSamples;
    }
    if (flags & 6)
    {
        zulRHIStateGL* s = m_state;
        s->SetDrawState(s->GetDrawState().SetDepthWrite(true));
        zulGL::GenRenderbuffers(1, &m_depthBuffer);
        zulGL::BindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer);
        // Flags 2 give a 32-bit float depth buffer. Flags 4 and 6 both give the packed depth and
        // stencil format, but with 4 only its stencil part is attached below.
        const GLenum format = (flags & 4) ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT32F;
        if (m_samples == 1)
            zulGL::RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
        else
            zulGL::RenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, format, width, height);
        zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
        const GLenum attachment = (flags & 6) == 6
                                      ? GL_DEPTH_STENCIL_ATTACHMENT
                                      : ((flags & 4) ? GL_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
        zulGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_depthBuffer);
        zulGL::BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    // The setup above bound the new framebuffer directly; this brings GL and the cached binding
    // back to the window. A render target bound before the constructor ran is therefore no longer
    // bound.
    m_state->BindDefaultFramebuffer();
}

// A bound target is unbound first, so m_boundFramebuffer does not keep a deleted name. GL may hand
// that name out again, and BindRenderTarget could then take a new target for the one already
// bound.
zulRHIRenderTargetGL::~zulRHIRenderTargetGL()
{
    // Every name goes, complete or not: an incomplete target still owns them.
    if (m_state->BoundFramebuffer() == m_frameBufferID)
        m_state->UnbindRenderTarget();
    if (m_frameBufferID)
        zulGL::DeleteFramebuffers(1, &m_frameBufferID);
    if (m_depthBuffer)
        zulGL::DeleteRenderbuffers(1, &m_depthBuffer);
    for (u32& name : m_colorBuffers)
        if (name)
            zulGL::DeleteRenderbuffers(1, &name);
    m_frameBufferID = m_depthBuffer = 0;
    m_bComplete = false;
}

// Tests whatever is bound to GL_FRAMEBUFFER, so the caller must have bound this target's
// framebuffer first. A failure is only logged and remembered in m_bComplete.
void zulRHIRenderTargetGL::CheckStatus()
{
    const GLenum status = zulGL::CheckFramebufferStatus(GL_FRAMEBUFFER);
    m_bComplete = status == GL_FRAMEBUFFER_COMPLETE;
    if (m_bComplete)
        return;
    const char* text;
    switch (status)
    {
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
            text = "zulRHIRenderTargetGL::CheckStatus: bad attachment\n";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
            text = "zulRHIRenderTargetGL::CheckStatus: attachment is missing\n";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
            text = "zulRHIRenderTargetGL::CheckStatus: error with draw buffer\n";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
            text = "zulRHIRenderTargetGL::CheckStatus: error with read buffer\n";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE:
            text =
                "zulRHIRenderTargetGL::CheckStatus: GL_RENDERBUFFER_SAMPLES is not the same for all attached "
                "renderbuffers\n";
            break;
        default:
            text = "zulRHIRenderTargetGL::CheckStatus: frame buffer creation didn't complete\n";
            break;
    }
    zulPlatform::cApp->Warning("%s", text);
}

// Attaches a texture, or for a null texture an RGBA8 renderbuffer that the target creates and
// owns. The framebuffer is bound only for the change, and the earlier binding is put back at the
// end.
void zulRHIRenderTargetGL::SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer)
{
    zulAssert(m_frameBufferID != 0);
    if (!CheckAttachmentIndex(index) || !m_frameBufferID)
        return;
    bool madeBuffer = false;
    // The renderbuffer takes the target's size and m_samples, like the depth buffer, because GL
    // wants equal sample counts across attached renderbuffers.
    if (!texture && !m_colorBuffers[index])
    {
        zulGL::GenRenderbuffers(1, &m_colorBuffers[index]);
        zulGL::BindRenderbuffer(GL_RENDERBUFFER, m_colorBuffers[index]);
        if (m_samples == 1)
            zulGL::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_width, m_height);
        else
            zulGL::RenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, GL_RGBA8, m_width, m_height);
        zulGL::BindRenderbuffer(GL_RENDERBUFFER, 0);
        madeBuffer = true;
    }
    const u32 previous = m_state->BoundFramebuffer();
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + index;
    // The draw buffer is stored in the framebuffer object, so this slot stays its only one after
    // the call. BindRenderTarget or ApplyDrawBuffers sets the full list again.
    zulGL::DrawBuffer(attachment);
    if (texture)
    {
        zulRHI2DTexture* t = texture->As2D();
        zulAssert(t && mip < t->m_mips);
        if (t && mip < t->m_mips)
        {
            // A texture with several layers must be attached one layer at a time; the plain 2D
            // call has no layer argument.
            if (t->m_layers > 1)
            {
                zulAssert(layer < t->m_layers);
                zulGL::FramebufferTextureLayer(GL_FRAMEBUFFER, attachment, Name(texture), mip, layer);
            }
            else
                zulGL::FramebufferTexture2D(GL_FRAMEBUFFER, attachment,
                                            zulRHIStateGL::GetTextureTarget(texture), Name(texture), mip);
            // The counted reference keeps the texture alive for as long as it is attached.
            m_attachments[index] = zulRefCountPtr<zulRHITexture>(texture);
        }
    }
    else if (madeBuffer)
        zulGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, m_colorBuffers[index]);
    CheckStatus();
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, previous ? previous : 0);
    // A previous name of 0 stands for the window, whose real framebuffer name is in
    // m_defaultFramebuffer, so plain 0 may not be the right one to bind.
    if (!previous)
        m_state->BindDefaultFramebuffer();
}

// Empties one colour slot: a texture is detached and its reference dropped, while an own
// renderbuffer is detached and deleted. An empty slot is left as it is.
void zulRHIRenderTargetGL::DetachAttachment(i32 index)
{
    zulAssert(m_frameBufferID != 0);
    if (!CheckAttachmentIndex(index) || !m_frameBufferID)
        return;
    const u32 previous = m_state->BoundFramebuffer();
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    const GLenum attachment = GL_COLOR_ATTACHMENT0 + index;
    if (zulRHITexture* texture = m_attachments[index].Get())
    {
        zulGL::FramebufferTexture2D(GL_FRAMEBUFFER, attachment, zulRHIStateGL::GetTextureTarget(texture), 0,
                                    0);
        m_attachments[index].Release();
    }
    else if (m_colorBuffers[index])
    {
        zulGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
        zulGL::DeleteRenderbuffers(1, &m_colorBuffers[index]);
        // A zero here lets a later SetAttachment without a texture create a new renderbuffer.
        m_colorBuffers[index] = 0;
    }
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, previous);
    if (!previous)
        m_state->BindDefaultFramebuffer();
}

// Reads a colour attachment into a GL buffer instead of client memory. The rows stay in GL order,
// bottom first, unlike those of ReadAttachment. The window's framebuffer is bound afterwards.
void zulRHIRenderTargetGL::ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer)
{
    zulRHITexture* texture = GetAttachment(index);
    if (!texture)
        return;
    zulAssert(pixelBuffer);
    if (!pixelBuffer)
        return;
    zulOpenGLBufferBase* buffer = static_cast<zulOpenGLBufferBase*>(pixelBuffer);
    zulAssert(buffer->m_bMapped == false);
    zulAssert(buffer->IsAllocated());
    const zulGLPixelFormat& gl = zulGLFormatOf(texture->m_format);
    // A buffer too small for the whole image is left untouched; GL would refuse to write past its
    // end.
    if (zulGLRegionBytes(texture->m_format, texture->m_width, texture->m_height, 1) > buffer->m_size)
        return;
    // While a pack buffer is bound, the last argument of ReadPixels is a byte offset into it, so
    // the nullptr below means its start.
    zulGL::BindBuffer(GL_PIXEL_PACK_BUFFER, buffer->m_name);
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    m_state->SetReadBuffer(index + RDB_COLOR0);
    GLint saved = 4;
    zulGL::GetIntegerv(GL_PACK_ALIGNMENT, &saved);
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, 1);
    zulGL::Flush();
    zulGL::ReadPixels(0, 0, texture->m_width, texture->m_height, gl.format ? gl.format : GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, saved);
    m_state->BindDefaultFramebuffer();
    // If this stayed bound, ReadRows would have its memory pointer taken as an offset into the
    // buffer.
    zulGL::BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Copies the attachment to client memory, top row first. The caller must provide room for rowBytes
// times the texture height. A slot without a texture leaves the memory unchanged.
void zulRHIRenderTargetGL::ReadAttachment(i32 index, void* out)
{
    zulRHITexture* texture = GetAttachment(index);
    if (!texture)
        return;
    zulAssert(out);
    if (!out)
        return;
    const zulGLPixelFormat& gl = zulGLFormatOf(texture->m_format);
    const u32 rowBytes = (u32)zulGLRegionBytes(texture->m_format, texture->m_width, 1, 1);
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_frameBufferID);
    m_state->SetReadBuffer(index + RDB_COLOR0);
    ReadRows(texture->m_width, texture->m_height, gl.format ? gl.format : GL_RGBA,
             gl.type ? gl.type : GL_UNSIGNED_BYTE, rowBytes, static_cast<u8*>(out));
    m_state->BindDefaultFramebuffer();
}

// Blits the whole source over the whole destination; a null target sends the image to the window
// system's framebuffer at the source's size. The window's framebuffer is bound on return.
void zulRHIRenderTargetGL::CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex,
                                          i32 flags)
{
    zulRHIRenderTargetGL* to = static_cast<zulRHIRenderTargetGL*>(target);
    if (sourceIndex < 0 || sourceIndex >= RHI_MAX_COLORATTACHMENTS)
        return;
    if (to && (targetIndex < 0 || targetIndex >= RHI_MAX_COLORATTACHMENTS || !to->m_attachments[targetIndex]))
        return;
    const GLbitfield mask = BlitMask(flags);
    if (!mask)
        return;
    // The read and draw buffers name colour buffers only (GL refuses a depth
    // or stencil attachment there): a copy without colour leaves them, and
    // the blit takes the framebuffers' depth and stencil buffers.
    const bool colour = (flags & RHIATTACH_COLOR) != 0;
    zulGL::BindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBufferID);
    if (colour)
        m_state->SetReadBuffer(AttachmentCode(flags, sourceIndex));
    GLint saved = 4;
    zulGL::GetIntegerv(GL_PACK_ALIGNMENT, &saved);
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (to)
    {
        zulGL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, to->m_frameBufferID);
        if (colour)
            zulGL::DrawBuffer(DrawBufferValue(AttachmentCode(flags, targetIndex)));
        zulGL::BlitFramebuffer(0, 0, m_width, m_height, 0, 0, to->m_width, to->m_height, mask, GL_NEAREST);
    }
    else
    {
        zulGL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        zulGL::BlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, mask, GL_NEAREST);
    }
    zulGL::PixelStorei(GL_PACK_ALIGNMENT, saved);
    m_state->BindDefaultFramebuffer();
}

// ---------------------------------------------------------------------------

zulRHIRenderTarget* zulRHIStateGL::CreateRenderTarget(i32 width, i32 height, u8 bufferFlags, i32 samples)
{
    return new zulRHIRenderTargetGL(this, width, height, bufferFlags, samples);
}

// Makes the target current for drawing, with the colour slots picked by the bits of mask. A null
// target changes nothing; going back to the window is the job of UnbindRenderTarget.
void zulRHIStateGL::BindRenderTarget(zulRHIRenderTarget* target, u32 mask)
{
    zulRHIRenderTargetGL* rt = static_cast<zulRHIRenderTargetGL*>(target);
    // Binding the same target with the same mask is skipped, so an attachment changed in between
    // needs ApplyDrawBuffers to reach the draw buffer list.
    if (!rt || (rt->m_frameBufferID == m_boundFramebuffer && mask == m_boundMask))
        return;
    GLenum buffers[RHI_MAX_COLORATTACHMENTS];
    GLsizei count = 0;
    // The list is packed: mask 2 with textures in slots 0 and 1 leaves only attachment 1, which
    // then receives fragment output 0.
    for (int i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
        if ((mask & (1u << i)) && rt->m_attachments[i])
            buffers[count++] = GL_COLOR_ATTACHMENT0 + i;
    // With no slot to draw to, the earlier binding and all cached values stay as they are.
    if (count == 0)
        return;
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, rt->m_frameBufferID);
    zulGL::DrawBuffers(count, buffers);
    if (rt->m_samples == 1)
        zulGL::Disable(GL_MULTISAMPLE);
    else
        zulGL::Enable(GL_MULTISAMPLE);
    m_boundFramebuffer = rt->m_frameBufferID;
    m_renderWidth = rt->m_width;
    m_renderHeight = rt->m_height;
    m_boundMask = mask;
    // The draw and read buffers named by codes are the window's.
    m_drawBuffer = m_readBuffer = -1;
}

// A bound name of 0 already means the window, so repeated calls cost no GL work.
void zulRHIStateGL::UnbindRenderTarget()
{
    if (m_boundFramebuffer == 0)
        return;
    zulGL::BindRenderbuffer(GL_RENDERBUFFER, 0);
    zulGL::Disable(GL_MULTISAMPLE);
    BindDefaultFramebuffer();
}

// The common way back to the window. The other methods here bind framebuffers behind the cached
// values, then call this to make GL and those values agree again.
void zulRHIStateGL::BindDefaultFramebuffer()
{
    // GL_FRAMEBUFFER sets the read and the draw binding together, which also ends the separate
    // bindings made for a blit.
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    // Draw and read buffers belong to each framebuffer: after another one was
    // bound the codes no longer say what the window's are, so set them.
    zulGL::DrawBuffer(GL_BACK);
    zulGL::ReadBuffer(GL_BACK);
    m_drawBuffer = m_readBuffer = RDB_BACK;
    m_boundFramebuffer = 0;
    m_boundMask = 0;
    // Fills the render size with the window's, replacing the size that BindRenderTarget took from
    // its target.
    WindowSize(m_renderWidth, m_renderHeight);
}

// Sets the draw buffers again after attachments changed on a bound target. It takes every slot
// that holds a texture and does not look at the mask given to BindRenderTarget. A target that is
// not bound is left alone.
void zulRHIStateGL::ApplyDrawBuffers(zulRHIRenderTarget* target)
{
    zulRHIRenderTargetGL* rt = static_cast<zulRHIRenderTargetGL*>(target);
    if (!rt || rt->m_frameBufferID != m_boundFramebuffer)
        return;
    GLenum buffers[RHI_MAX_COLORATTACHMENTS];
    GLsizei count = 0;
    for (int i = 0; i < RHI_MAX_COLORATTACHMENTS; ++i)
        if (rt->m_attachments[i])
            buffers[count++] = GL_COLOR_ATTACHMENT0 + i;
    if (count)
        zulGL::DrawBuffers(count, buffers);
}

// Skips the GL call if the code is already set. BindRenderTarget stores -1 in m_drawBuffer, so the
// window's last code is not mistaken for the target's.
void zulRHIStateGL::SetDrawBuffer(i32 code)
{
    if (code == m_drawBuffer)
        return;
    zulGL::DrawBuffer(DrawBufferValue(code));
    m_drawBuffer = code;
}

// Does not compare with the cached code as SetDrawBuffer does, because callers use it right after
// binding a framebuffer directly.
void zulRHIStateGL::SetReadBuffer(i32 code)
{
    // A framebuffer other than the window's keeps its own read buffer.
    zulGL::ReadBuffer(DrawBufferValue(code));
    m_readBuffer = code;
}

// Copies from one attachment of the target to the window's back buffer; bufferFlags choose both
// the read buffer and the planes to copy. A null target does nothing.
void zulRHIStateGL::BlitRenderTarget(zulRHIRenderTarget* target, i32 attachment, i32 bufferFlags, i32 sx0,
                                     i32 sy0, i32 sx1, i32 sy1, i32 dx0, i32 dy0, i32 dx1, i32 dy1)
{
    zulRHIRenderTargetGL* rt = static_cast<zulRHIRenderTargetGL*>(target);
    if (!rt)
        return;
    i32 windowWidth, windowHeight;
    WindowSize(windowWidth, windowHeight);
    zulGL::BindFramebuffer(GL_READ_FRAMEBUFFER, rt->m_frameBufferID);
    zulGL::ReadBuffer(DrawBufferValue(AttachmentCode(bufferFlags, attachment)));
    zulGL::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_defaultFramebuffer);
    zulGL::DrawBuffer(GL_BACK);
    if (sx1 <= 0)
        sx1 = windowWidth;
    if (sy1 <= 0)
        sy1 = windowHeight;
    if (dx1 <= 0)
        dx1 = rt->m_width;
    if (dy1 <= 0)
        dy1 = rt->m_height;
    // GL accepts only GL_NEAREST once depth or stencil is part of the mask.
    zulGL::BlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, BlitMask(bufferFlags), GL_NEAREST);
    // The read and draw buffers were set above without updating m_readBuffer and m_drawBuffer;
    // this makes them match again.
    BindDefaultFramebuffer();
}

// Returns the image as four bytes per pixel, top row first. It binds nothing itself, so it reads
// the framebuffer and read buffer current at the call; the window's must be bound to get the
// window's image.
void zulRHIStateGL::ReadBackBuffer(zulArray<u8>& out)
{
    i32 width, height;
    WindowSize(width, height);
    out.Clear();
    // An empty window gives an empty array. Without this return, a size of 0 minus 1 would wrap to
    // the largest u32 as the index.
    if (width <= 0 || height <= 0)
        return;
    // Insert past the end grows the length, zero-filling every element.
    out.Insert((u32)(width * height * 4) - 1);
    // The array now has exactly the size ReadRows fills: a 2 x 2 window inserts at index 15, which
    // makes 16 bytes, two rows of 8.
    ReadRows(width, height, GL_RGBA, GL_UNSIGNED_BYTE, (u32)width * 4, out.Data());
}
