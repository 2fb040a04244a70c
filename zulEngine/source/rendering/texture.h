// Texture render resources: a counted render resource that holds one RHI
// texture with its size, sampling and name, the global textures every
// renderer has ("_default", "_white", "_black", "_wireframeMesh",
// "_wireframeMeshSelected") and the decoded-image record textures are made
// from. Textures are named and shared through the texture manager
// (textureManager.h); owners hold them with zulTextureRef.
//
// Usage:
//   zulTextureRef tex(zul::cTextureManager->CreateTexture("rt", 256, 256, RPF_RGBA8, 1, 2, 1));
//   tex->Bind();                          // main thread; "_default" while it has no RHI texture
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rhi/rhiResources.h"

// Decoded pixels as the texture code needs them: rows top-down, tightly
// packed in the format. The image code turns its images into this.
struct zulTextureImage
{
    zulSharedPtr<u8> pixels;
    i32 width = 0;
    i32 height = 0;
    zulRHIPixelFormat format = RPF_RGBA8;

    bool HasPixels() const { return pixels.Get() != nullptr && width > 0 && height > 0; }
    // Bytes of the pixels by the format table.
    u64 ByteSize() const;
};

class zulTextureRenderResource : public zulRenderResourceRefCounted<zulRenderResource>
{
public:
    zulTextureRenderResource() = default;
    // Removes the name from the texture manager, then drops the RHI texture.
    ~zulTextureRenderResource() override;

    void ReleaseRHI() override { m_texture.Release(); }

    // Main thread. An image without pixels makes this a stand-in for the
    // default texture (its size, format and RHI texture).
    void InitFromImage(const zulTextureImage& image, i32 wrap, i32 filter);
    // Layers from images of one size and format; none gives the stand-in.
    void InitFromImages(const zulTextureImage* images, i32 count, i32 wrap, i32 filter);
    void InitFromData(const void* pixels, i32 width, i32 height, zulRHIPixelFormat format, i32 wrap,
                      i32 filter, i32 layers);
    void InitEmpty(i32 width, i32 height, zulRHIPixelFormat format, i32 wrap, i32 filter, i32 layers);
    // Binds on the current unit; without an RHI texture the default one.
    void Bind();

    zulRHITexture* GetRHITexture() const { return m_texture.Get(); }
    const zulStr& GetName() const { return m_name; }
    void SetName(const char* name);

    zulRefCountPtr<zulRHITexture> m_texture;
    i32 m_width = 0;
    i32 m_height = 0;
    i32 m_wrap = 0;
    i32 m_filter = 0;
    zulRHIPixelFormat m_format = RPF_RGBA8;
    i32 m_layers = 1;

protected:
    void SetTexture(zulRHITexture* texture);
    zulStr m_name;
};

typedef zulRefCountPtr<zulTextureRenderResource, zulRenderResourceRefAdaptor<zulTextureRenderResource>>
    zulTextureRef;

// The 64 x 64 checker that stands in for missing textures; names itself
// "_default".
class zulDefaultTexture : public zulTextureRenderResource
{
public:
    // The name of its pointer is unused: the texture names itself.
    explicit zulDefaultTexture(const char* = nullptr) {}
    void InitRHI() override;
};

// A 4 x 4 texture of one colour under the name its pointer gives.
class zulColorTextureBase : public zulGlobalRenderResource<zulTextureRenderResource>
{
public:
    zulColorTextureBase(const char* name, u8 r, u8 g, u8 b);
    void InitRHI() override;

private:
    zulStr m_colorName;
    u8 m_rgb[3];
};

template <u8 R, u8 G, u8 B> class zulColorTexture : public zulColorTextureBase
{
public:
    explicit zulColorTexture(const char* name) : zulColorTextureBase(name, R, G, B) {}
};

// Static nodes that make and free the global textures at renderer start and
// shutdown, in one list (newest first).
class zulGlobalTexturePtrBase
{
public:
    explicit zulGlobalTexturePtrBase(const char* name);
    virtual ~zulGlobalTexturePtrBase() {}
    virtual void Create() = 0;
    virtual void Destroy() = 0;
    virtual zulTextureRenderResource* GetTexture() const = 0;

    zulGlobalTexturePtrBase* m_pNext = nullptr;
    const char* m_name;

    static zulGlobalTexturePtrBase*& ListHead();
    static void CreateAll();
    static void DestroyAll();
};

template <class T> class zulGlobalTexturePtr : public zulGlobalTexturePtrBase
{
public:
    using zulGlobalTexturePtrBase::zulGlobalTexturePtrBase;
    void Create() override { m_pObject = MakeObject(); }
    void Destroy() override
    {
        delete m_pObject;
        m_pObject = nullptr;
    }
    zulTextureRenderResource* GetTexture() const override { return m_pObject; }
    T* m_pObject = nullptr;

private:
    T* MakeObject() { return new T(m_name); }
};

namespace zulTextures
{
// The "_default" texture object, null outside renderer start and shutdown.
zulTextureRenderResource* Default();
// The "_white" texture object, null outside renderer start and shutdown.
zulTextureRenderResource* White();
// Fills a 64 x 64 RGBA8 white image whose top-left and bottom-right 32 x 32
// squares are (0, 255, 255, 255).
zulTextureImage MakeDefaultImage();
// The key of a texture name: a-z upper-cased, other bytes unchanged.
zulStr UpperName(const char* name);
} // namespace zulTextures
