// Direct3D 11 textures (1D, 2D, render targets, the back buffer) and render
// targets with their depth-stencil buffers.
#include <algorithm>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"

namespace
{
// Fetches the device from the current context on each call. The context is dereferenced directly,
// so it has to exist before a texture or render target is created.
ID3D11Device* Device()
{
    return zulRHID3D11::Context()->Device();
}
// The immediate context carries out the copies, resolves, updates and maps below, in the order
// they are issued.
ID3D11DeviceContext* Immediate()
{
    return zulRHID3D11::Context()->Immediate();
}

const zulRHIPixelFormatInfo& InfoOf(i32 format)
{
    // A format outside 0 to RPF_COUNT - 1 gets the RGBA8 entry, so the table is not read out of
    // bounds.
    return zulRHI::g_pixelFormatInfo[format >= 0 && format < RPF_COUNT ? format : RPF_RGBA8];
}

// Picks the highest multisample quality the device reports. Valid qualities run from 0 to levels -
// 1, so 4 reported levels give 3. One level, no levels, a failed query or a single sample all give
// 0, which means the result does not tell the caller that a sample count is unsupported.
UINT QualityFor(DXGI_FORMAT format, UINT samples)
{
    UINT levels = 0;
    if (samples > 1 && SUCCEEDED(Device()->CheckMultisampleQualityLevels(format, samples, &levels)) &&
        levels >= 2)
        return levels - 1;
    return 0;
}

// RGB8 has no three-byte Direct3D format: rows are widened to RGBA8 with an
// opaque alpha, never reading past the caller's three-byte data.
std::vector<u8> WidenRGB(const void* data, u64 pixels)
{
    // Two pixels are 6 bytes in and 8 bytes out: pixel 1 is read from bytes 3 to 5 and written to
    // bytes 4 to 6, with its alpha in byte 7.
    std::vector<u8> out(pixels * 4);
    const u8* in = static_cast<const u8*>(data);
    for (u64 i = 0; i < pixels; ++i)
    {
        out[i * 4] = in[i * 3];
        out[i * 4 + 1] = in[i * 3 + 1];
        out[i * 4 + 2] = in[i * 3 + 2];
        out[i * 4 + 3] = 255;
    }
    return out;
}

// A CPU-readable copy of level 0 of a texture.
zulComPtr<ID3D11Texture2D> StagingCopy(ID3D11Texture2D* texture, D3D11_TEXTURE2D_DESC& desc)
{
    zulComPtr<ID3D11Texture2D> copy;
    texture->GetDesc(&desc);
    // A staging texture can already be mapped, so it is returned as it is, and desc then describes
    // the texture itself.
    if (desc.Usage == D3D11_USAGE_STAGING)
    {
        copy = texture;
        return copy;
    }
    // Bind flags stay zero because Direct3D does not allow a staging texture to be bound to the
    // pipeline.
    D3D11_TEXTURE2D_DESC staging = {};
    staging.Width = desc.Width;
    staging.Height = desc.Height;
    staging.MipLevels = 1;
    staging.ArraySize = 1;
    staging.Format = desc.Format;
    staging.SampleDesc.Count = 1;
    staging.Usage = D3D11_USAGE_STAGING;
    staging.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ZUL_D3D11_CHECK("CreateTexture2D", Device()->CreateTexture2D(&staging, nullptr, zulComOut(copy)));
    // A multisampled source takes two steps, since a staging texture cannot be the target of a
    // resolve: first resolve into a default-usage texture, then copy that into the staging one.
    if (desc.SampleDesc.Count > 1)
    {
        // Copying needs the same sample count: resolve into a plain texture.
        D3D11_TEXTURE2D_DESC plain = staging;
        plain.Usage = D3D11_USAGE_DEFAULT;
        plain.CPUAccessFlags = 0;
        zulComPtr<ID3D11Texture2D> resolved;
        ZUL_D3D11_CHECK("CreateTexture2D", Device()->CreateTexture2D(&plain, nullptr, zulComOut(resolved)));
        Immediate()->ResolveSubresource(resolved.Get(), 0, texture, 0, desc.Format);
        Immediate()->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, resolved.Get(), 0, nullptr);
    }
    else
        Immediate()->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, texture, 0, nullptr);
    // The caller gets the description of the copy, not of the source: one level, one layer, one
    // sample, with the size and format unchanged.
    desc = staging;
    return copy;
}

// Rows of level 0, top row first (or bottom row first), tightly packed.
void ReadRows(ID3D11Texture2D* texture, std::vector<u8>& out, bool bottomFirst)
{
    D3D11_TEXTURE2D_DESC desc;
    zulComPtr<ID3D11Texture2D> copy = StagingCopy(texture, desc);
    // The pixel size is that of the texture's DXGI format, which can differ from the size in the
    // engine's own format table.
    const u32 rowBytes = zulRHID3D11::BytesPerPixel(desc.Format) * desc.Width;
    // The buffer is sized and zeroed before the map, so a failed map leaves a full-sized block of
    // zeros, not an empty vector.
    out.assign((size_t)rowBytes * desc.Height, 0);
    D3D11_MAPPED_SUBRESOURCE mapping = {};
    // Without the do-not-wait flag, Map blocks until the GPU has finished the copy queued by
    // StagingCopy.
    if (FAILED(Immediate()->Map(copy.Get(), 0, D3D11_MAP_READ, 0, &mapping)))
        return;
    for (u32 y = 0; y < desc.Height; ++y)
    {
        // With bottomFirst and a height of 4, source row 0 lands in output row 3 and source row 3
        // in output row 0.
        const u32 row = bottomFirst ? desc.Height - 1 - y : y;
        // The driver may pad mapped rows, so the source advances by RowPitch while the output
        // advances by rowBytes. One copy of the whole image would carry the padding along.
        std::memcpy(out.data() + (size_t)row * rowBytes,
                    static_cast<const u8*>(mapping.pData) + (size_t)y * mapping.RowPitch, rowBytes);
    }
    Immediate()->Unmap(copy.Get(), 0);
}
} // namespace

// --- 1D ----------------------------------------------------------------------------

zulRHI1DTextureD3D11::zulRHI1DTextureD3D11(zulRHIStateD3D11* state, const void* data, i32 wrap, i32 filter,
                                           zulRHIPixelFormat format, u32 attributes, i32 width)
    : zulRHI1DTexture(state->GetResourceList(zulRHIState::RK_TEXTURE)), m_state(state)
{
    // A 1D texture gets a shader view and no target views, so the render target and back buffer
    // attributes are not accepted here.
    zulAssert(!(attributes & RTA_RENDERTARGET));
    zulAssert(!(attributes & RTA_BACKBUFFERTARGET));
    Describe(wrap, filter, format, attributes);
    m_width = width;
    const zulRHIPixelFormatInfo& info = InfoOf(format);
    D3D11_TEXTURE1D_DESC desc = {};
    desc.Width = (UINT)width;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = zulRHID3D11::ToDXGIFormat(format);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    // Declared outside the if because data points into it until CreateTexture1D has read the
    // pixels.
    std::vector<u8> wide;
    if (data && format == RPF_RGB8)
    {
        wide = WidenRGB(data, (u64)width);
        data = wide.data();
    }
    // RGB8 is measured after widening, at four bytes a pixel. Other formats count whole blocks,
    // rounded up: a width of 6 with 4-wide blocks gives 2 blocks.
    const UINT pitch = format == RPF_RGB8
                           ? (UINT)width * 4
                           : (UINT)((width + info.blockWidth - 1) / info.blockWidth) * info.bytesPerBlock;
    D3D11_SUBRESOURCE_DATA initial = {data, pitch, 0};
    // Without data the null pointer creates the texture with undefined contents.
    ZUL_D3D11_CHECK("CreateTexture1D",
                    Device()->CreateTexture1D(&desc, data ? &initial : nullptr, zulComOut(m_texture)));
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = zulRHID3D11::ToSRVFormat(format);
    view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE1D;
    view.Texture1D.MipLevels = 1;
    ZUL_D3D11_CHECK("CreateShaderResourceView",
                    Device()->CreateShaderResourceView(m_texture.Get(), &view, zulComOut(m_view)));
    m_serial = state->NextTextureSerial();
}

zulRHI1DTextureD3D11::~zulRHI1DTextureD3D11()
{
    // The 1D and 2D destructors lower the same counter, so it covers both kinds of texture.
    --zulRHID3D11::Stat(D3D11STAT_TEXTURE_RESOURCES).m_value;
}

// --- 2D ----------------------------------------------------------------------------

zulRHI2DTextureD3D11::zulRHI2DTextureD3D11(zulRHIStateD3D11* state, const void* data, i32 wrap, i32 filter,
                                           zulRHIPixelFormat format, u32 attributes, i32 width, i32 height,
                                           i32 samples, i32 mips, i32 layers)
    : zulRHI2DTexture(state->GetResourceList(zulRHIState::RK_TEXTURE)), m_state(state)
{
    Describe(wrap, filter, format, attributes);
    m_width = width;
    m_height = height;
    // Zero or negative counts become 1. The loops and subresource indices below rely on at least
    // one level and one layer.
    m_samples = std::max(samples, 1);
    m_mips = std::max(mips, 1);
    m_layers = std::max(layers, 1);
    const zulRHIPixelFormatInfo& info = InfoOf(format);
    m_rowSize = (u32)info.bytesPerBlock * (u32)width;
    const bool depth = zulRHID3D11::IsDepthFormat(format);
    // Depth formats are kept out of the colour path: they get the depth-stencil bind flag further
    // down and no render target views.
    const bool renderTarget = (attributes & RTA_RENDERTARGET) && !depth;

    // The back buffer belongs to the swap chain, so nothing is created but a view of it. The data,
    // sample, mip and layer arguments do not affect the texture here, and no shader view is made.
    if (attributes & RTA_BACKBUFFERTARGET)
    {
        zulAssert((attributes & RTA_RENDERTARGET) != 0);
        IDXGISwapChain* chain = zulRHID3D11::Context()->SwapChain();
        zulAssert(chain);
        // Without a swap chain the object is left with no texture and no target views. The methods
        // below test m_texture for this reason.
        if (!chain)
            return;
        // GetBuffer takes a reference on the swap chain's buffer. DXGI refuses to resize the chain
        // while such references are held, so this texture and its view have to be released before
        // a resize.
        ZUL_D3D11_CHECK("Error", chain->GetBuffer(0, __uuidof(ID3D11Texture2D), zulComOut(m_texture)));
        // The back buffer has a single entry, at index 0, which is where SetAttachment looks for
        // mip 0 of layer 0.
        m_targetViews.emplace_back();
        ZUL_D3D11_CHECK("CreateRenderTargetView", Device()->CreateRenderTargetView(
                                                      m_texture.Get(), nullptr, zulComOut(m_targetViews[0])));
        m_serial = state->NextTextureSerial();
        return;
    }

    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = (UINT)width;
    desc.Height = (UINT)height;
    desc.MipLevels = (UINT)m_mips;
    desc.ArraySize = (UINT)m_layers;
    desc.Format = zulRHID3D11::ToDXGIFormat(format);
    // The Direct3D texture has at most 8 samples, while m_samples keeps the requested number: a
    // request for 16 leaves 16 in m_samples and 8 here.
    desc.SampleDesc.Count = (UINT)std::min(m_samples, 8);
    desc.SampleDesc.Quality = QualityFor(desc.Format, desc.SampleDesc.Count);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (renderTarget ? D3D11_BIND_RENDER_TARGET : 0);
    // Depth textures that render code draws into are depth-stencil buffers.
    if (depth && (attributes & RTA_RENDERTARGET))
        desc.BindFlags |= D3D11_BIND_DEPTH_STENCIL;

    // One entry per subresource, in the order Direct3D expects: all levels of layer 0, then all
    // levels of layer 1. With 3 levels, level 2 of layer 1 is entry 2 + 1 * 3 = 5.
    std::vector<D3D11_SUBRESOURCE_DATA> initial;
    // Owns the widened RGB8 levels until CreateTexture2D has read them. Growing the outer vector
    // moves the inner ones without moving their bytes, so pointers already stored in initial stay
    // valid.
    std::vector<std::vector<u8>> widened;
    if (data)
    {
        // Walks through the caller's data, which has to hold the levels back to back in the same
        // layer and level order, without padding between rows.
        const u8* at = static_cast<const u8*>(data);
        for (i32 layer = 0; layer < m_layers; ++layer)
            for (i32 mip = 0; mip < m_mips; ++mip)
            {
                // Block counts round up: a 6 x 6 DXT1 level is 2 x 2 blocks.
                const u32 w = (u32)std::max(width >> mip, 1), h = (u32)std::max(height >> mip, 1);
                const u32 across = (w + info.blockWidth - 1) / info.blockWidth;
                const u32 down = (h + info.blockHeight - 1) / info.blockHeight;
                // The 6 x 6 DXT1 level above, at 8 bytes a block, has a row pitch of 16 bytes and
                // takes 32 bytes in all.
                const u32 rowPitch = (u32)info.bytesPerBlock * across;
                const u32 levelBytes = rowPitch * down;
                if (format == RPF_RGB8)
                {
                    // The pitches given to Direct3D are those of the widened copy, at four bytes a
                    // pixel. The read position still advances by levelBytes, the size of the
                    // caller's unwidened level.
                    widened.push_back(WidenRGB(at, (u64)w * h));
                    initial.push_back({widened.back().data(), w * 4, w * 4 * h});
                }
                else
                    initial.push_back({at, rowPitch, levelBytes});
                at += levelBytes;
            }
    }
    ZUL_D3D11_CHECK("CreateTexture2D",
                    Device()->CreateTexture2D(&desc, data ? initial.data() : nullptr, zulComOut(m_texture)));
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    // The view's format comes from its own mapping, apart from the one used for the texture, so a
    // change to one mapping has to be checked against the other.
    view.Format = zulRHID3D11::ToSRVFormat(format);
    if (m_layers > 1)
    {
        view.ViewDimension = desc.SampleDesc.Count > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY
                                                       : D3D11_SRV_DIMENSION_TEXTURE2DARRAY;
        view.Texture2DArray.MipLevels = (UINT)m_mips;
        view.Texture2DArray.ArraySize = (UINT)m_layers;
        // The members of this description share storage in a union. In the multisampled array
        // form, ArraySize lies where MipLevels was just written, so this line has to come after
        // those above.
        if (desc.SampleDesc.Count > 1)
            view.Texture2DMSArray.ArraySize = (UINT)m_layers;
    }
    else if (desc.SampleDesc.Count > 1)
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
    else
    {
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipLevels = (UINT)m_mips;
    }
    ZUL_D3D11_CHECK("CreateShaderResourceView",
                    Device()->CreateShaderResourceView(m_texture.Get(), &view, zulComOut(m_view)));

    if (renderTarget)
    {
        // Creates one view per layer and level, with the levels of a layer next to each other.
        // SetAttachment computes its index from this order, so the two have to change together.
        for (i32 layer = 0; layer < m_layers; ++layer)
            for (i32 mip = 0; mip < m_mips; ++mip)
            {
                D3D11_RENDER_TARGET_VIEW_DESC rtv = {};
                rtv.Format = desc.Format;
                if (m_layers == 1)
                {
                    rtv.ViewDimension = desc.SampleDesc.Count > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                                                                  : D3D11_RTV_DIMENSION_TEXTURE2D;
                    // In the multisampled case this write has no effect, because the union member
                    // for a single multisampled texture has no field that is used.
                    rtv.Texture2D.MipSlice = (UINT)mip;
                }
                else if (desc.SampleDesc.Count > 1)
                {
                    // The multisampled form has no level field, since a multisampled texture has a
                    // single level.
                    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
                    rtv.Texture2DMSArray.FirstArraySlice = (UINT)layer;
                    rtv.Texture2DMSArray.ArraySize = 1;
                }
                else
                {
                    rtv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                    rtv.Texture2DArray.MipSlice = (UINT)mip;
                    rtv.Texture2DArray.FirstArraySlice = (UINT)layer;
                    // A view of one slice lets each layer be attached and drawn into separately.
                    rtv.Texture2DArray.ArraySize = 1;
                }
                m_targetViews.emplace_back();
                ZUL_D3D11_CHECK(
                    "CreateRenderTargetView",
                    Device()->CreateRenderTargetView(m_texture.Get(), &rtv, zulComOut(m_targetViews.back())));
            }
    }
    m_serial = state->NextTextureSerial();
}

zulRHI2DTextureD3D11::~zulRHI2DTextureD3D11()
{
    --zulRHID3D11::Stat(D3D11STAT_TEXTURE_RESOURCES).m_value;
}

// Reads level 0, top row first, and waits for the GPU. The pointer leads into m_readBack, so it
// holds until the next ReadPixels call or the end of this texture. Returns null when there is no
// texture, and zeros when the map fails.
const void* zulRHI2DTextureD3D11::ReadPixels()
{
    if (!m_texture)
        return nullptr;
    ReadRows(m_texture.Get(), m_readBack, false);
    return m_readBack.data();
}

// Replaces a rectangle of one level of one layer. The rows in data have to be tightly packed in
// the texture's engine format. For block-compressed formats, Direct3D needs the rectangle to lie
// on block boundaries.
void zulRHI2DTextureD3D11::Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer)
{
    if (!m_texture || !data || width <= 0 || height <= 0)
        return;
    const zulRHIPixelFormatInfo& info = InfoOf(m_format);
    // The right, bottom and back edges are exclusive: x = 8 with a width of 4 covers columns 8 to
    // 11 and gives a right edge of 12. A 2D texture has a depth range of 0 to 1.
    const D3D11_BOX box = {(UINT)x, (UINT)y, 0, (UINT)(x + width), (UINT)(y + height), 1};
    std::vector<u8> wide;
    UINT pitch = (UINT)((width + info.blockWidth - 1) / info.blockWidth) * (UINT)info.bytesPerBlock;
    if (m_format == RPF_RGB8)
    {
        wide = WidenRGB(data, (u64)width * (u64)height);
        data = wide.data();
        pitch = (UINT)width * 4;
    }
    // Levels are numbered within their layer, so with 3 levels, level 1 of layer 2 is subresource
    // 7. UpdateSubresource has taken in the data when it returns, so the widened copy may go out
    // of scope.
    Immediate()->UpdateSubresource(m_texture.Get(), (UINT)(mip + layer * m_mips), &box, data, pitch, 0);
}

// Copies level 0 of layer 0 from another texture. A multisampled source is resolved when this
// texture has one sample. Otherwise it is a plain copy, for which Direct3D needs equal sample
// counts and compatible formats.
void zulRHI2DTextureD3D11::CopyFrom(zulRHITexture* source)
{
    auto* other = dynamic_cast<zulRHI2DTextureD3D11*>(source);
    zulAssert(m_texture && other && other->m_texture);
    // Repeats the assertion's condition as a test, so that a null source, a source of another type
    // or one without a texture copies nothing.
    if (!m_texture || !other || !other->m_texture)
        return;
    if (other->m_samples > 1 && m_samples == 1)
        Immediate()->ResolveSubresource(m_texture.Get(), 0, other->m_texture.Get(), 0,
                                        zulRHID3D11::ToDXGIFormat(m_format));
    else
        Immediate()->CopySubresourceRegion(m_texture.Get(), 0, 0, 0, 0, other->m_texture.Get(), 0, nullptr);
}

// Fills level 0 of this texture from a render target, with null standing for the back buffer's
// target. This texture's own format decides what is read: a depth format takes the target's
// depth-stencil buffer and ignores index, and other formats take the colour attachment at index.
void zulRHI2DTextureD3D11::CopyFromTarget(zulRHIRenderTarget* source, i32 index)
{
    zulAssert(m_texture);
    if (!m_texture)
        return;
    auto* target = static_cast<zulRHIRenderTargetD3D11*>(source ? source : m_state->BackBufferTarget());
    if (!target)
        return;
    ID3D11Texture2D* from = nullptr;
    if (zulRHID3D11::IsDepthFormat(m_format))
        from = target->m_depthTexture.Get();
    else if (auto* colour = dynamic_cast<zulRHI2DTextureD3D11*>(target->GetAttachment(index)))
        from = colour->m_texture.Get();
    zulAssert(from);
    if (!from)
        return;
    // The sample count is read from the Direct3D texture because the source may be the target's
    // depth buffer, which has no texture object with an m_samples to ask.
    D3D11_TEXTURE2D_DESC sourceDesc;
    from->GetDesc(&sourceDesc);
    if (sourceDesc.SampleDesc.Count > 1)
        Immediate()->ResolveSubresource(m_texture.Get(), 0, from, 0, zulRHID3D11::ToDXGIFormat(m_format));
    else
        Immediate()->CopySubresourceRegion(m_texture.Get(), 0, 0, 0, 0, from, 0, nullptr);
}

// --- render targets ------------------------------------------------------------------

zulRHIRenderTargetD3D11::zulRHIRenderTargetD3D11(zulRHIStateD3D11* state, i32 width, i32 height, u8 flags,
                                                 i32 samples)
    : zulRHIRenderTarget(state->GetResourceList(zulRHIState::RK_RENDERTARGET)), m_state(state)
{
    m_width = width;
    m_height = height;
    m_bufferFlags = flags;
    m_samples = std::max(samples, 1);
    // Without a depth or stencil flag the target owns no buffer of its own, and m_depthTexture and
    // m_depthView stay empty. Colour textures come later, through SetAttachment.
    if (!(flags & (RHICLEAR_DEPTH | RHICLEAR_STENCIL)))
        return;
    // Uses the same limit of 8 as the 2D textures, because Direct3D needs the depth buffer and the
    // colour attachments drawn with it to have equal sample counts.
    m_samples = std::min(m_samples, 8);
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = (UINT)width;
    desc.Height = (UINT)height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    // The stencil flag alone decides the format: depth with stencil, or stencil by itself, gives
    // 24-bit depth with 8-bit stencil, and depth by itself gives 32-bit float.
    desc.Format = (flags & RHICLEAR_STENCIL) ? DXGI_FORMAT_D24_UNORM_S8_UINT : DXGI_FORMAT_D32_FLOAT;
    desc.SampleDesc.Count = (UINT)m_samples;
    desc.SampleDesc.Quality = QualityFor(desc.Format, desc.SampleDesc.Count);
    desc.Usage = D3D11_USAGE_DEFAULT;
    // The buffer is bound for depth-stencil use only, so shaders cannot sample it. CopyFromTarget
    // can copy it into a depth texture.
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    ZUL_D3D11_CHECK("CreateTexture2D", Device()->CreateTexture2D(&desc, nullptr, zulComOut(m_depthTexture)));
    D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
    view.Format = desc.Format;
    view.ViewDimension = m_samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    ZUL_D3D11_CHECK("CreateDepthStencilView",
                    Device()->CreateDepthStencilView(m_depthTexture.Get(), &view, zulComOut(m_depthView)));
}

zulRHIRenderTargetD3D11::~zulRHIRenderTargetD3D11()
{
    --zulRHID3D11::Stat(D3D11STAT_RENDER_TARGETS).m_value;
}

// Attaches one level of one layer by looking up the view its texture made at construction. The
// texture therefore has to be a 2D one created as a colour render target or as the back buffer.
void zulRHIRenderTargetD3D11::SetAttachment(i32 index, zulRHITexture* texture, i32 mip, i32 layer)
{
    if (!CheckAttachmentIndex(index))
        return;
    auto* t2 = dynamic_cast<zulRHI2DTextureD3D11*>(texture);
    zulAssert(t2);
    m_attachments[index] = texture;
    if (!t2 || t2->m_targetViews.empty())
    {
        zulAssert(t2 && t2->m_targetViews.size() != 0);
        return;
    }
    // Matches the order in which the texture's constructor added its views: with 3 levels, level 1
    // of layer 1 is view 1 * 3 + 1 = 4.
    size_t at = (size_t)layer * (size_t)t2->m_mips + (size_t)mip;
    if (at >= t2->m_targetViews.size())
    {
        zulAssert(0);
        // A level or layer beyond the texture's views falls back to view 0, the first level of the
        // first layer.
        at = 0;
    }
    m_views[index] = t2->m_targetViews[at];
}

void zulRHIRenderTargetD3D11::DetachAttachment(i32 index)
{
    if (CheckAttachmentIndex(index))
        m_attachments[index].Release();
}

// Queues a copy of level 0 into the pixel buffer's texture and returns without waiting for it,
// unlike ReadAttachment. The copy does not resolve, so both textures need the same sample count.
void zulRHIRenderTargetD3D11::ReadAttachmentToBuffer(i32 index, zulRHIBuffer* pixelBuffer)
{
    auto* buffer = dynamic_cast<zulD3D11PixelBuffer*>(pixelBuffer);
    zulAssert(buffer);
    if (!buffer || !CheckAttachmentIndex(index))
        return;
    auto* texture = dynamic_cast<zulRHI2DTextureD3D11*>(GetAttachment(index));
    if (!texture || !texture->m_texture)
        return;
    Immediate()->CopySubresourceRegion(buffer->m_texture.Get(), 0, 0, 0, 0, texture->m_texture.Get(), 0,
                                       nullptr);
    // Sends the queued copy to the GPU now, so that it can progress before the buffer is read.
    Immediate()->Flush();
}

// Reads level 0 of an attachment into out, top row first, and waits for the GPU. There is no size
// argument, so out needs room for the whole level: 64 x 32 at 4 bytes a pixel is 8192 bytes. A bad
// index or an empty slot leaves out untouched.
void zulRHIRenderTargetD3D11::ReadAttachment(i32 index, void* out)
{
    if (!out || !CheckAttachmentIndex(index))
        return;
    auto* texture = dynamic_cast<zulRHI2DTextureD3D11*>(GetAttachment(index));
    if (!texture || !texture->m_texture)
        return;
    std::vector<u8> rows;
    ReadRows(texture->m_texture.Get(), rows, false);
    std::memcpy(out, rows.data(), rows.size());
}

void zulRHIRenderTargetD3D11::CopyAttachment(i32 sourceIndex, zulRHIRenderTarget* target, i32 targetIndex,
                                             i32 flags)
{
    // This target's attachment sourceIndex into target's targetIndex (null:
    // the window), as the other back ends do. Only colour is copied here:
    // a target's depth-stencil buffer is its own and is never copied.
    if (!(flags & RHIATTACH_COLOR) || !CheckAttachmentIndex(sourceIndex) ||
        !CheckAttachmentIndex(targetIndex))
        return;
    zulRHIRenderTarget* destination = target ? target : m_state->BackBufferTarget();
    auto* to =
        destination ? dynamic_cast<zulRHI2DTextureD3D11*>(destination->GetAttachment(targetIndex)) : nullptr;
    // Checking the source slot here keeps an empty one from reaching the assertion in
    // CopyFromTarget.
    if (!to || !GetAttachment(sourceIndex))
        return;
    // The destination texture does the work, so a multisampled attachment is resolved on the way.
    to->CopyFromTarget(this, sourceIndex);
}
