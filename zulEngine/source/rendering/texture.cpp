// Texture render resources and the global textures.
#include "zulEngine/source/rendering/texture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
zulGlobalTexturePtr<zulGlobalRenderResource<zulDefaultTexture>> s_defaultTexture(nullptr);
zulGlobalTexturePtr<zulColorTexture<255, 255, 255>> s_white("_white");
zulGlobalTexturePtr<zulColorTexture<0, 0, 0>> s_black("_black");
zulGlobalTexturePtr<zulColorTexture<0, 128, 128>> s_wireframeMesh("_wireframeMesh");
zulGlobalTexturePtr<zulColorTexture<0, 255, 255>> s_wireframeMeshSelected("_wireframeMeshSelected");

} // namespace

zulStr zulTextures::UpperName(const char* name)
{
    zulStr key(name ? name : "");
    // Only a-z changes, whatever the locale: "_areaTex" becomes "_AREATEX". A null name gives the
    // empty key.
    for (u64 i = 0; i < key.Length(); ++i)
    {
        char& c = key[i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    }
    return key;
}

u64 zulTextureImage::ByteSize() const
{
    return zulRHI::GetMipSize(width, height, 1, format, 0);
}

zulTextureRenderResource* zulTextures::Default()
{
    return s_defaultTexture.m_pObject;
}

zulTextureRenderResource* zulTextures::White()
{
    return s_white.GetTexture();
}

zulTextureImage zulTextures::MakeDefaultImage()
{
    zulTextureImage image;
    image.width = image.height = 64;
    image.format = RPF_RGBA8;
    u8* pixels = static_cast<u8*>(std::malloc(64 * 64 * 4));
    if (!pixels)
        return zulTextureImage();
    for (int y = 0; y < 64; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            u8* p = pixels + (y * 64 + x) * 4;
            // True in two diagonal quarters: x = 40, y = 40 gives (0, 255, 255, 255), while x =
            // 40, y = 10 meets neither half and stays white.
            const bool square = (x < 32 && y < 32) || (x >= 32 && y >= 32);
            p[0] = square ? 0 : 255;
            p[1] = p[2] = p[3] = 255;
        }
    }
    image.pixels = zulSharedPtr<u8>(pixels, zulFreeDeleter());
    return image;
}

// ---------------------------------------------------------------------------

zulTextureRenderResource::~zulTextureRenderResource()
{
    // The name goes first, so that a lookup cannot return a texture whose RHI object is already
    // gone. An empty name means there is nothing to remove.
    if (!m_name.IsEmpty() && zul::cTextureManager)
        zul::cTextureManager->RemoveTexture(m_name.CStr());
    m_texture.Release();
}

void zulTextureRenderResource::SetName(const char* name)
{
    m_name = zulTextures::UpperName(name);
}

void zulTextureRenderResource::SetTexture(zulRHITexture* texture)
{
    if (texture != m_texture.Get())
        m_texture = zulRefCountPtr<zulRHITexture>(texture);
}

void zulTextureRenderResource::InitFromImage(const zulTextureImage& image, i32 wrap, i32 filter)
{
    InitFromImages(image.HasPixels() ? &image : nullptr, image.HasPixels() ? 1 : 0, wrap, filter);
}

void zulTextureRenderResource::InitFromImages(const zulTextureImage* images, i32 count, i32 wrap, i32 filter)
{
    if (!images || count <= 0 || !images[0].HasPixels())
    {
        // Stand in for the default texture.
        zulTextureRenderResource* fallback = zulTextures::Default();
        m_layers = 1;
        // With no default texture, or when this is the default texture, there is nothing to share:
        // the requested sampling is kept and size, format and RHI texture stay as they were.
        if (!fallback || fallback == this)
        {
            m_wrap = wrap;
            m_filter = filter;
            return;
        }
        // The sampling is copied too and the caller's is ignored, because wrap and filter are
        // given to the RHI texture when it is created and this one is shared.
        m_wrap = fallback->m_wrap;
        m_filter = fallback->m_filter;
        m_width = fallback->m_width;
        m_height = fallback->m_height;
        m_format = fallback->m_format;
        SetTexture(fallback->m_texture.Get());
        return;
    }
    const zulTextureImage& first = images[0];
    if (count == 1)
    {
        InitFromData(first.pixels.Get(), first.width, first.height, first.format, wrap, filter, 1);
        return;
    }
    // Layers of another size or format than the first cannot share the
    // upload; they are left black rather than read past their pixels.
    const u64 layerBytes = first.ByteSize();
    // Layers lie back to back, each layerBytes long: three 4 x 4 RGBA8 images take 3 * 64 = 192
    // bytes and the last starts at 128. The buffer dies when this method returns, so the upload
    // must have finished with it by then.
    std::vector<u8> joined((size_t)(layerBytes * (u64)count), 0);
    for (i32 i = 0; i < count; ++i)
    {
        const zulTextureImage& layer = images[i];
        if (layer.HasPixels() && layer.width == first.width && layer.height == first.height &&
            layer.format == first.format)
            std::memcpy(joined.data() + layerBytes * (u64)i, layer.pixels.Get(), (size_t)layerBytes);
    }
    InitFromData(joined.data(), first.width, first.height, first.format, wrap, filter, count);
}

void zulTextureRenderResource::InitFromData(const void* pixels, i32 width, i32 height,
                                            zulRHIPixelFormat format, i32 wrap, i32 filter, i32 layers)
{
    // The description is stored before the renderer check, so size and format can be read even
    // when no RHI texture could be made.
    m_width = width;
    m_height = height;
    m_format = format;
    m_wrap = wrap;
    m_filter = filter;
    m_layers = layers < 1 ? 1 : layers;
    if (!zulRHI::cState)
        return;
    SetTexture(
        zulRHI::cState->Create2DTexture(pixels, wrap, filter, format, 0, width, height, 1, 1, m_layers));
}

void zulTextureRenderResource::InitEmpty(i32 width, i32 height, zulRHIPixelFormat format, i32 wrap,
                                         i32 filter, i32 layers)
{
    InitFromData(nullptr, width, height, format, wrap, filter, layers);
}

void zulTextureRenderResource::Bind()
{
    if (!zulRHI::cState)
        return;
    if (m_texture)
    {
        zulRHI::cState->BindTexture(m_texture.Get());
        return;
    }
    // Reached while this texture has no RHI object. If the default has none either, the unit keeps
    // whatever was bound before.
    zulTextureRenderResource* fallback = zulTextures::Default();
    if (fallback && fallback != this && fallback->m_texture)
        zulRHI::cState->BindTexture(fallback->m_texture.Get());
}

// ---------------------------------------------------------------------------

void zulDefaultTexture::InitRHI()
{
    // SetName comes before AddTexture because the map key is read from m_name.
    SetName("_default");
    zul::cTextureManager->AddTexture(m_name.CStr(), this);
    const zulTextureImage image = zulTextures::MakeDefaultImage();
    InitFromData(image.pixels.Get(), image.width, image.height, image.format, 2, 2, 1);
}

zulColorTextureBase::zulColorTextureBase(const char* name, u8 r, u8 g, u8 b) : m_colorName(name ? name : "")
{
    m_rgb[0] = r;
    m_rgb[1] = g;
    m_rgb[2] = b;
}

void zulColorTextureBase::InitRHI()
{
    SetName(m_colorName.CStr());
    zul::cTextureManager->AddTexture(m_name.CStr(), this);
    // 16 texels of 4 bytes, all alike and opaque; "_wireframeMesh" repeats 0, 128, 128, 255.
    u8 texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i)
    {
        texels[i * 4 + 0] = m_rgb[0];
        texels[i * 4 + 1] = m_rgb[1];
        texels[i * 4 + 2] = m_rgb[2];
        texels[i * 4 + 3] = 255;
    }
    InitFromData(texels, 4, 4, RPF_RGBA8, 1, 2, 1);
}

// ---------------------------------------------------------------------------

zulGlobalTexturePtrBase::zulGlobalTexturePtrBase(const char* name) : m_name(name)
{
    // Each node puts itself in front, so of the five above "_wireframeMeshSelected" is created
    // first and "_default" last.
    m_pNext = ListHead();
    ListHead() = this;
}

zulGlobalTexturePtrBase*& zulGlobalTexturePtrBase::ListHead()
{
    // A function-local static is ready at its first use, so nodes in other source files can
    // register in whatever order static construction runs.
    static zulGlobalTexturePtrBase* s_head = nullptr;
    return s_head;
}

void zulGlobalTexturePtrBase::CreateAll()
{
    for (zulGlobalTexturePtrBase* p = ListHead(); p; p = p->m_pNext)
        p->Create();
}

void zulGlobalTexturePtrBase::DestroyAll()
{
    // Only the objects are deleted. The nodes stay linked, so a later CreateAll can make the
    // textures again.
    for (zulGlobalTexturePtrBase* p = ListHead(); p; p = p->m_pNext)
        p->Destroy();
}
