// Vulkan images and the RHI textures built on them. zulVKSurface is one
// VkImage with its memory; zulVKTexture is a surface with its views, the
// tracked layout, and for a multisampled render target a single-sample
// companion that the render pass resolves into (sampling, read-back and
// copies use the companion). The 1D, 2D and 3D texture classes derive from
// their RHI interface and from zulVKTexture; the rest of the back end reaches
// the Vulkan part with zulVKTexture::From.
//
// Uploads and read-backs are synchronous (submit and wait) and go through
// the staging pool. Textures whose format Vulkan holds in a wider one (RGB8
// as RGBA8) are widened on upload and packed again on read-back, so callers
// always see the RHI format's bytes, in R, G, B order.
//
// Usage: zulRHI2DTexture* t = state->Create2DTexture(pixels, 1, 1, RPF_RGBA8, 0, 64, 64, 1, 1, 1);
//        t->Update(sub, 8, 8, 16, 16, 0, 0); const u8* back = (const u8*)t->ReadPixels();
#pragma once
#include <vector>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"

class zulVKDevice;
struct stagingBlock_s;

enum zulVKSurfaceType : u32
{
    ZUL_VK_SURFACE_1D = 0,
    ZUL_VK_SURFACE_2D = 1,
    ZUL_VK_SURFACE_3D = 2,
    ZUL_VK_SURFACE_CUBE = 3,
    ZUL_VK_SURFACE_2D_ARRAY = 5,
};

enum : u32
{
    ZUL_VK_ASPECT_COLOR = 1,
    ZUL_VK_ASPECT_DEPTH = 2,
    ZUL_VK_ASPECT_STENCIL = 4,
};

class zulVKSurface
{
public:
    zulVKSurface() = default;
    zulVKSurface(const zulVKSurface&) = delete;
    zulVKSurface& operator=(const zulVKSurface&) = delete;

    // Makes the image (fatal on failure); samples are reduced to what the
    // device takes for this kind of image.
    void Create(zulVKDevice* device, u32 width, u32 height, u32 depth, u32 type, zulRHIPixelFormat format,
                u32 samples, u32 mips, u32 layers, u32 aspectBits, u32 creationFlags);
    // Queues the image for deferred destruction.
    void DestroyImage();
    // Copies a staging block into the image: range from `from` to transfer,
    // the regions, then to `to`; submits and waits. The block goes back to
    // the staging pool.
    void Upload(stagingBlock_s*& block, const VkImageSubresourceRange& range, u32 regionCount,
                const VkBufferImageCopy* regions, VkImageLayout from, VkImageLayout to);

    VkImageAspectFlags VkAspect() const;
    bool IsDepth() const { return (aspect & (ZUL_VK_ASPECT_DEPTH | ZUL_VK_ASPECT_STENCIL)) != 0; }

    zulVKDevice* device = nullptr;
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    u32 type = 0;
    u32 aspect = ZUL_VK_ASPECT_COLOR;
    zulRHIPixelFormat pixelFormat = RPF_RGBA8;
    u32 samples = 1;
    u32 mipLevels = 1;
    u32 arrayLayers = 1;
    u32 width = 1, height = 1, depth = 1;
    zulVKAllocation* allocation = nullptr;
    u32 creationFlags = 0;
};

// Samples a device takes: above 64 gives 1, then halved until the mask
// holds it (a bitwise test).
u32 zulVKReduceSamples(u32 samples, u32 supportedMask);

struct viewInfo_s
{
    VkImageView view = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
};

struct attachmentView_s
{
    VkImageView view = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    u32 mip = 0;
    u32 layer = 0;
};

namespace zulVK
{
void CreateImageView(viewInfo_s& record, zulVKDevice* device, VkImage image, u32 type,
                     VkImageAspectFlags aspect, zulRHIPixelFormat pixelFormat, VkFormat format, u32 baseMip,
                     u32 levelCount, u32 layerCount, u32 baseLayer);
void ReleaseImageView(zulVKDevice* device, VkImageView& view);
// Bytes of one texel block as the image stores it (RGB8 held as RGBA8: 4).
u32 StoredBlockBytes(zulRHIPixelFormat format, VkFormat vkFormat);
} // namespace zulVK

class zulVKTexture
{
public:
    zulVKTexture() { m_attachmentViews.SetGranularity(16); }
    virtual ~zulVKTexture();
    zulVKTexture(const zulVKTexture&) = delete;
    zulVKTexture& operator=(const zulVKTexture&) = delete;

    // The Vulkan part of an RHI texture of this back end (asserted).
    static zulVKTexture* From(zulRHITexture* texture);

    void Init(zulVKDevice* device, u32 width, u32 height, u32 depth, u32 type, zulRHIPixelFormat format,
              u32 samples, u32 mips, u32 layers, u32 aspectBits, u32 creationFlags, const void* data);
    // which: 0 the surface, 1 the single-sample companion. Recorded on the
    // frame's command buffer.
    void TransitionToAttachment(int which);
    void TransitionToShaderRead(int which);
    // Queues every image and view for destruction; the object stays.
    void Release();

    // The surface that sampling, read-back and copies use, with its view.
    zulVKSurface& ReadSurface() { return m_pMSAASurface ? *m_pMSAASurface : m_surface; }
    viewInfo_s& ReadView() { return m_pMSAASurface ? m_msaaView : m_view; }
    // Whether texels are widened from 3 to 4 bytes on the way in.
    bool Widened() const;

    zulVKSurface m_surface;
    viewInfo_s m_view;
    zulVKSurface* m_pMSAASurface = nullptr;
    viewInfo_s m_msaaView;
    bool m_bBackBuffer = false;
    zulArray<attachmentView_s> m_attachmentViews;

protected:
    // Copies a box of caller data (RHI format) into the image's mip and layer.
    void UpdateRegion(const void* data, i32 x, i32 y, i32 z, i32 width, i32 height, i32 depth, i32 mip,
                      i32 layer);
    // Texels of mip 0 (all layers) in the RHI format's bytes; empty for depth.
    const void* ReadBack(std::vector<u8>& out);
};

class zulRHI1DTextureVK : public zulRHI1DTexture, public zulVKTexture
{
public:
    zulRHI1DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                      zulRHIPixelFormat format, u32 attributes, i32 width);
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;
};

class zulRHI2DTextureVK : public zulRHI2DTexture, public zulVKTexture
{
public:
    zulRHI2DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                      zulRHIPixelFormat format, u32 attributes, i32 width, i32 height, i32 samples, i32 mips,
                      i32 layers);
    const void* ReadPixels() override;
    void Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer) override;
    // Copies the source's mip 0 (its companion when multisampled) over this
    // texture's mip 0, scaled when the sizes differ.
    void CopyFrom(zulRHITexture* source) override;

private:
    std::vector<u8> m_readBack;
};

class zulRHI3DTextureVK : public zulRHI3DTexture, public zulVKTexture
{
public:
    zulRHI3DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                      zulRHIPixelFormat format, u32 attributes, i32 width, i32 height, i32 depth);
    // A 3D texture keeps the wrap and filter it was made with.
    void SetSamplerState(i32, i32) override {}
    // A box: corner (x, y, z), extent (width, height, depth), in the order
    // of the RHI's seven-argument Update.
    void Update(const void* data, i32 x, i32 y, i32 z, i32 width, i32 height, i32 depth) override;
    const void* ReadPixels() override;

private:
    std::vector<u8> m_readBack;
};

// Process-wide cache of samplers by their whole (zeroed, then filled)
// 80-byte create info.
namespace zulVK
{
VkSamplerCreateInfo SamplerInfoFor(i32 wrap, i32 filter, f32 maxAnisotropy);
VkSampler FindOrCreateSampler(zulVKDevice* device, const VkSamplerCreateInfo& info);
// Queues every cached sampler for destruction and empties the cache.
void DestroySamplers(zulVKDevice* device);
u32 SamplerCount();
} // namespace zulVK
