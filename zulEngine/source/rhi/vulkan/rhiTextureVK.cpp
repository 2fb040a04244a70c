// Surfaces, textures, uploads and read-backs, the sampler cache and the
// state's texture units.
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <unordered_map>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiImagePipelineBarrier.h"
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
// The range check runs before the table is indexed, so a format outside 0 to RPF_COUNT - 1 gets
// the RPF_RGBA8 entry instead of reading past the table.
const zulRHIPixelFormatInfo& InfoOf(zulRHIPixelFormat f)
{
    return zulRHI::g_pixelFormatInfo[(f >= 0 && f < RPF_COUNT) ? f : RPF_RGBA8];
}

// Counts the blocks that cover a length, rounding up. With block 4, a size of 5 gives (5 + 3) / 4
// = 2, and a size of 1 is first raised to 4 and gives 1. A block of 0 or less counts as 1, so
// uncompressed formats give one block per texel; a size of 0 still gives one block.
u32 BlocksOf(u32 size, i32 block)
{
    const u32 b = (u32)std::max(block, 1);
    return (std::max(size, b) + b - 1) / b;
}

// Halves the size once per level, rounding down, and stops at 1: a size of 5 gives 5, 2, 1, and
// level 3 would give 0 but is held at 1.
u32 MipSize(u32 size, u32 mip)
{
    return std::max(1u, size >> mip);
}

// The frame's command buffer, when one is being recorded.
zulVKCommandBuffer* FrameCommandBuffer(zulVKDevice* device)
{
    return device->CommandBuffers()->RecordingCommandBuffer();
}

// Pending frame work goes first, so copies see what was drawn.
void FlushFrame()
{
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->Flush();
}

// Vulkan does not accept UNDEFINED as the new layout of a barrier, so code that wants to put an
// image back as it was needs a real layout for one that had none yet. Every other layout passes
// through unchanged.
VkImageLayout Settled(VkImageLayout layout)
{
    return layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : layout;
}

// Copies rows of 3-byte texels into 4-byte ones with an opaque alpha.
void Widen(const u8* src, u8* dst, size_t texels)
{
    // Texel i is read at i * 3 and written at i * 4, so the destination needs a third more bytes
    // than the source and the two buffers must not overlap.
    for (size_t i = 0; i < texels; ++i)
    {
        dst[i * 4 + 0] = src[i * 3 + 0];
        dst[i * 4 + 1] = src[i * 3 + 1];
        dst[i * 4 + 2] = src[i * 3 + 2];
        dst[i * 4 + 3] = 0xFF;
    }
}
// RGBA bytes going into a BGRA image (the device has no RGBA format): red
// and blue change places, so sampling and the read-back's swap see RGBA.
void SwapRedBlue(const zulVKSurface& s, u8* texels, size_t count)
{
    // Both tests matter: the surface must have been asked for as RGBA8 and yet be stored as BGRA.
    // The swap is done in place, so callers pass the staging copy and leave the caller's data
    // untouched.
    if (s.format != VK_FORMAT_B8G8R8A8_UNORM || s.pixelFormat != RPF_RGBA8)
        return;
    for (size_t i = 0; i < count; ++i)
        std::swap(texels[i * 4], texels[i * 4 + 2]);
}
} // namespace

// Finds a sample count the device allows by halving the request until its bit is in the mask. With
// a mask of 5 (counts 1 and 4), 8 & 5 is 0, so 8 becomes 4, and 4 & 5 is set, so the result is 4.
// The loop ends at 1 even if the mask is 0.
u32 zulVKReduceSamples(u32 samples, u32 mask)
{
    // A count above 64 drops straight to 1; it is not clamped to 64 and then halved.
    if (samples > 64)
        samples = 1;
    if (samples == 0)
        samples = 1;
    while (samples > 1 && !(samples & mask))
        samples >>= 1;
    return samples;
}

// Gives the size of one block as it lies in the image, which can differ from the size in the
// caller's data. Staging buffers are sized by this value, while block dimensions come from the
// format table.
u32 zulVK::StoredBlockBytes(zulRHIPixelFormat format, VkFormat vkFormat)
{
    // RGB8 without a native three-byte format is stored with a fourth byte, so 3 bytes from the
    // caller take 4 in the image. Widened() tests the same condition and the two must stay in
    // step.
    if (format == RPF_RGB8 && vkFormat != VK_FORMAT_R8G8B8_UNORM)
        return 4;
    switch (vkFormat)
    {
        case VK_FORMAT_D16_UNORM:
            return 2;
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT:
            return 4;
        // 4 bytes of depth and 1 of stencil are counted as 8 with padding.
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return 8;
        default:
            return (u32)InfoOf(format).bytesPerBlock;
    }
}

// ---------------------------------------------------------------------------
// Surfaces

VkImageAspectFlags zulVKSurface::VkAspect() const
{
    // Translates the engine's aspect bits to Vulkan's. A surface with neither depth nor stencil
    // counts as colour, so the result is not 0, which Vulkan would reject in a subresource range.
    VkImageAspectFlags f = 0;
    if (aspect & ZUL_VK_ASPECT_DEPTH)
        f |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (aspect & ZUL_VK_ASPECT_STENCIL)
        f |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return f ? f : (VkImageAspectFlags)VK_IMAGE_ASPECT_COLOR_BIT;
}

// Fills in the surface's description, then builds the image from it. The fields are corrected
// along the way where the type, the format or the device demands it, so callers must read samples,
// mipLevels, arrayLayers and format back from the surface and not rely on what they passed. On an
// unknown type or format it returns with no image made, which Init tests for.
void zulVKSurface::Create(zulVKDevice* dev, u32 w, u32 h, u32 d, u32 surfaceType, zulRHIPixelFormat pf,
                          u32 requestedSamples, u32 mips, u32 layers, u32 aspectBits, u32 flags)
{
    device = dev;
    width = std::max(w, 1u);
    height = std::max(h, 1u);
    depth = std::max(d, 1u);
    type = surfaceType;
    pixelFormat = pf;
    mipLevels = std::max(mips, 1u);
    arrayLayers = std::max(layers, 1u);
    creationFlags = flags;
    // Depth or stencil bits win over colour: if either is present, a colour bit passed along with
    // them is dropped.
    const u32 depthBits = aspectBits & (u32)(ZUL_VK_ASPECT_DEPTH | ZUL_VK_ASPECT_STENCIL);
    aspect = depthBits ? depthBits : (u32)ZUL_VK_ASPECT_COLOR;
    // A new image has no defined contents or layout. The field follows the image from here on, and
    // the barriers take their old layout from it.
    layout = VK_IMAGE_LAYOUT_UNDEFINED;

    const VkPhysicalDeviceLimits& limits = device->Properties().limits;
    VkImageCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.format = device->ToVkFormat(pf);
    zulAssert(info.format != VK_FORMAT_UNDEFINED && "cImageCI.format != VK_FORMAT_UNDEFINED");
    info.extent = {width, height, depth};
    info.mipLevels = mipLevels;
    info.arrayLayers = arrayLayers;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Transfer in both directions is asked for on each image because uploads, read-backs and
    // CopyFrom all go through copy commands.
    info.usage =
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    switch (type)
    {
        case ZUL_VK_SURFACE_1D:
            info.imageType = VK_IMAGE_TYPE_1D;
            // A 1D image must have height and depth 1 in Vulkan, whatever the surface's own fields
            // hold.
            info.extent = {width, 1, 1};
            zulAssert(width <= limits.maxImageDimension1D);
            break;
        case ZUL_VK_SURFACE_2D:
        case ZUL_VK_SURFACE_2D_ARRAY:
            info.imageType = VK_IMAGE_TYPE_2D;
            info.extent.depth = 1;
            zulAssert(width <= limits.maxImageDimension2D && height <= limits.maxImageDimension2D);
            break;
        case ZUL_VK_SURFACE_3D:
            info.imageType = VK_IMAGE_TYPE_3D;
            zulAssert(width <= limits.maxImageDimension3D && height <= limits.maxImageDimension3D &&
                      depth <= limits.maxImageDimension3D);
            break;
        case ZUL_VK_SURFACE_CUBE:
            info.imageType = VK_IMAGE_TYPE_2D;
            info.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
            // A cube has six layers whatever the caller asked for. Both the create info and the
            // field are set, since later barriers and views use the field.
            info.arrayLayers = arrayLayers = 6;
            info.extent.depth = 1;
            zulAssert(width == height && width <= limits.maxImageDimensionCube);
            break;
        default:
            zulPlatform::cApp->Error("zulVKSurface::zulVKSurface: Unknown image type: %d\n", (int)type);
            return;
    }
    zulAssert(info.arrayLayers <= limits.maxImageArrayLayers &&
              "cImageCI.arrayLayers <= cDeviceProps.limits.maxImageArrayLayers");
    if (info.format == VK_FORMAT_UNDEFINED)
        return;

    const bool depthFormat = IsDepth();
    // Colour targets also ask for storage use, while depth targets ask for the depth-stencil
    // attachment use. These are requests: the checks that follow take back what the format cannot
    // do.
    if (flags & RTA_RENDERTARGET)
        info.usage |= depthFormat ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                  : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    // Image creation is invalid with a usage the format lacks, so each optional usage is removed
    // when its feature bit is missing. The transfer bits are not tested.
    const VkFormatFeatureFlags features = device->FormatProperties(info.format).optimalTilingFeatures;
    if (!(features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        info.usage &= ~VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!(features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        info.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
    if (!(features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
        info.usage &= ~VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (!(features & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        info.usage &= ~VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

    // The device reports its allowed sample counts separately for depth and colour attachments;
    // the result is a bit mask in which the bit's value is the count itself.
    const u32 mask = (flags & RTA_RENDERTARGET) && depthFormat ? limits.framebufferDepthSampleCounts
                                                               : limits.framebufferColorSampleCounts;
    samples = zulVKReduceSamples(requestedSamples, mask);
    if (samples > 1)
    {
        // Multisampled images are single-level 2D images; storage on them
        // needs a feature the back end never asks for.
        info.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT;
        // The field is cut to 1 together with the create info, so a request for 5 levels with 4
        // samples ends as one level and the barriers and views built later cover just that one.
        info.mipLevels = mipLevels = 1;
    }
    info.samples = (VkSampleCountFlagBits)samples;
    // A back-buffer target takes the swap chain's format in place of the one derived from pf.
    // pixelFormat keeps the requested value, so the two can disagree, for instance RGBA8 asked for
    // and BGRA stored; SwapRedBlue and ReadBack make up for that difference.
    if (flags & RTA_BACKBUFFERTARGET)
    {
        zulRHIContextVK* ctx = zulRHIContextVK::Get();
        if (ctx && ctx->SwapChain())
            info.format = ctx->SwapChain()->Format();
    }
    // Must come after the swap-chain override, because views, block sizes and channel swaps are
    // all based on this stored format.
    format = info.format;

    // Render targets and back-buffer targets ask for an allocation of their own; other images pass
    // no allocation flags.
    const VkResult r = device->Allocator()->CreateImage(
        info, ZUL_VK_USAGE_GPU_ONLY,
        (flags & (RTA_RENDERTARGET | RTA_BACKBUFFERTARGET)) ? (u32)ZUL_VK_ALLOC_DEDICATED : 0u, image,
        allocation);
    if (r != VK_SUCCESS)
        ZUL_VK_FATAL("Error", r);
    ++zulVK::Counter("Images").m_value;
}

// Hands the image to the deletion queue instead of destroying it on the spot, as recorded commands
// may still refer to it. The handle is cleared afterwards, so a second call returns at once and
// the counter drops once per image.
void zulVKSurface::DestroyImage()
{
    if (!image)
        return;
    // An image with an allocation is queued together with it, so memory and image go as a pair;
    // one without is queued by its handle alone.
    if (allocation)
        device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_IMAGE_ALLOCATION, (u64)image, allocation);
    else
        device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_IMAGE, (u64)image);
    image = VK_NULL_HANDLE;
    allocation = nullptr;
    --zulVK::Counter("Images").m_value;
}

// Records a complete upload: barrier to TRANSFER_DST, copy, barrier to the final layout, then
// submit. The caller fills the block first and must set the surface's layout field itself
// afterwards, since this method does not touch it. range must cover every region copied.
void zulVKSurface::Upload(stagingBlock_s*& block, const VkImageSubresourceRange& range, u32 regionCount,
                          const VkBufferImageCopy* regions, VkImageLayout from, VkImageLayout to)
{
    zulVKCommandBufferManager* cbm = device->CommandBuffers();
    zulVKCommandBuffer* cb = cbm->GetCopyCommandBuffer(true);
    // Passing UNDEFINED as the old layout allows Vulkan to discard what the image held, which
    // suits a first fill. A partial update must pass the real layout to keep the texels around the
    // region.
    zulVK::ImagePipelineBarrier(cb->Handle(), image, from, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range);
    vkCmdCopyBufferToImage(cb->Handle(), block->buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           regionCount, regions);
    zulVK::ImagePipelineBarrier(cb->Handle(), image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, to, range);
    // The block is handed back along with the command buffer that reads from it, after the copy is
    // recorded, so the caller must not use the block once Upload returns.
    device->Staging()->Release(cb, block);
    cbm->SubmitCopyCommands(true);
}

// ---------------------------------------------------------------------------
// Views

void zulVK::CreateImageView(viewInfo_s& record, zulVKDevice* device, VkImage image, u32 type,
                            VkImageAspectFlags aspect, zulRHIPixelFormat pixelFormat, VkFormat format,
                            u32 baseMip, u32 levelCount, u32 layerCount, u32 baseLayer)
{
    // The info starts zeroed, so the view flags and pNext stay empty and only the fields set below
    // matter.
    VkImageViewCreateInfo info = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = image;
    // The plain cast works only while the engine's surface types carry the same numbers as
    // VkImageViewType; changing one of them would quietly select another kind of view.
    info.viewType = (VkImageViewType)type;
    info.format = format;
    info.components = device->Swizzle(pixelFormat);
    // A view of depth and stencil together can only be an attachment; the
    // sampled view reads depth.
    info.subresourceRange = {aspect, baseMip, levelCount, baseLayer,
                             type == (u32)ZUL_VK_SURFACE_CUBE ? 6u : layerCount};
    ZUL_VK_CHECK(vkCreateImageView(device->Handle(), &info, nullptr, &record.view));
    // The record gets its view and image here but not its layout; Init sets that for the main view
    // once the upload has settled it.
    record.image = image;
    ++zulVK::Counter("Image Views").m_value;
}

void zulVK::ReleaseImageView(zulVKDevice* device, VkImageView& view)
{
    if (!view)
        return;
    // Framebuffers are keyed by view handles, which Vulkan reuses: none may
    // outlive its views.
    zulVK::EvictFramebuffersOf(view);
    device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_IMAGE_VIEW, (u64)view);
    view = VK_NULL_HANDLE;
    --zulVK::Counter("Image Views").m_value;
}

// ---------------------------------------------------------------------------
// Textures

zulVKTexture::~zulVKTexture()
{
    // Release clears each handle it queues, so a texture that was released earlier has nothing
    // left to give back here.
    Release();
}

// Gets from the engine's texture to the Vulkan part of the same object. The casts go down to the
// concrete class first and the return converts to the zulVKTexture base, which adjusts the pointer
// where the bases lie at different addresses. A class derived from one of the three fails the
// exact type test and takes the dynamic_cast. A null or foreign texture asserts and yields null,
// so callers still test the result.
zulVKTexture* zulVKTexture::From(zulRHITexture* texture)
{
    // A draw binds textures often: the back end's own classes are told by
    // their type alone, without the cross-cast's walk of the hierarchy.
    if (texture)
    {
        const std::type_info& type = typeid(*texture);
        if (type == typeid(zulRHI2DTextureVK))
            return static_cast<zulRHI2DTextureVK*>(texture);
        if (type == typeid(zulRHI3DTextureVK))
            return static_cast<zulRHI3DTextureVK*>(texture);
        if (type == typeid(zulRHI1DTextureVK))
            return static_cast<zulRHI1DTextureVK*>(texture);
    }
    zulVKTexture* t = dynamic_cast<zulVKTexture*>(texture);
    zulAssert(t && "pVKTexture");
    return t;
}

bool zulVKTexture::Widened() const
{
    // Tells whether RGB8 data is kept in four bytes per texel. Uploads then expand the caller's
    // rows and ReadBack drops the fourth byte again, so callers deal in three bytes both ways.
    return m_surface.pixelFormat == RPF_RGB8 && m_surface.format != VK_FORMAT_R8G8B8_UNORM;
}

// Builds everything a texture owns in a fixed order: the image, a single-sample companion if
// multisampled, the first contents, the view used for sampling and then the views used as
// attachments. The upload comes before the main view's layout is recorded, because it changes the
// surface's layout. If no image could be made, nothing else is.
void zulVKTexture::Init(zulVKDevice* device, u32 width, u32 height, u32 depth, u32 type,
                        zulRHIPixelFormat format, u32 samples, u32 mips, u32 layers, u32 aspectBits,
                        u32 flags, const void* data)
{
    m_surface.Create(device, width, height, depth, type, format, samples, mips, layers, aspectBits, flags);
    if (!m_surface.image)
        return;
    const u32 viewType = type;
    // Tests the count the device granted, not the one requested: if 4 was reduced to 1, no second
    // surface is needed. The member's name aside, the surface made here has one sample per texel,
    // while m_surface is the multisampled one.
    if (m_surface.samples > 1 && (flags & RTA_RENDERTARGET))
    {
        m_pMSAASurface = new zulVKSurface;
        m_pMSAASurface->Create(device, width, height, depth, type, format, 1, mips, layers, aspectBits,
                               flags);
        zulVK::CreateImageView(m_msaaView, device, m_pMSAASurface->image, viewType,
                               m_pMSAASurface->VkAspect(), format, m_pMSAASurface->format, 0,
                               m_pMSAASurface->mipLevels, m_pMSAASurface->arrayLayers, 0);
    }
    m_bBackBuffer = (flags & RTA_BACKBUFFERTARGET) != 0;

    // Buffer copies need a single-sample image, and depth images get no initial data here. Those
    // left out stay in UNDEFINED until their first transition. A texture asked for with several
    // samples but granted one is left out too, as the request itself is tested.
    if (!m_surface.IsDepth() && samples <= 1 && m_surface.samples == 1)
    {
        const zulRHIPixelFormatInfo& info = InfoOf(format);
        const u32 stored = zulVK::StoredBlockBytes(format, m_surface.format);
        const u32 d = m_surface.depth < 2 ? 1 : m_surface.depth;
        // Everything is counted in blocks, not texels. A 5 x 5 image with 4 x 4 blocks of 8 bytes
        // has 2 x 2 = 4 blocks, so layerSize is 32 bytes. The product is taken in size_t so that
        // large images do not wrap at 32 bits.
        const size_t blocks = (size_t)BlocksOf(m_surface.width, info.blockWidth) *
                              BlocksOf(m_surface.height, info.blockHeight) * d;
        const size_t layerSize = blocks * stored;
        const u32 layerCount = m_surface.arrayLayers;
        stagingBlock_s* block = device->Staging()->Allocate(
            layerSize * layerCount, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
        u8* dst = (u8*)block->Mapped();
        // Without data the staging memory is zeroed and still uploaded, so the first level of each
        // layer reads as zeros and the image leaves UNDEFINED like any other.
        if (!data)
            std::memset(dst, 0, layerSize * layerCount);
        else if (Widened())
            Widen((const u8*)data, dst, blocks * layerCount);
        else
        {
            std::memcpy(dst, data, layerSize * layerCount);
            SwapRedBlue(m_surface, dst, blocks * layerCount);
        }

        // The barriers cover all levels, though the regions below fill level 0 alone. The further
        // levels thus share the one tracked layout and can be written later through UpdateRegion.
        const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, m_surface.mipLevels, 0,
                                               layerCount};
        std::vector<VkBufferImageCopy> regions(layerCount);
        for (u32 i = 0; i < layerCount; ++i)
        {
            VkBufferImageCopy& r = regions[i];
            // Zeroed row length and image height tell Vulkan that the rows are tightly packed,
            // which is how the staging data was laid out.
            r = {};
            // The caller's layers lie one after another: with a layerSize of 32, layer 2 starts at
            // byte 64.
            r.bufferOffset = i * layerSize;
            r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, i, 1};
            r.imageExtent = {m_surface.width, type == ZUL_VK_SURFACE_1D ? 1 : m_surface.height, d};
        }
        m_surface.Upload(block, range, layerCount, regions.data(), VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        m_surface.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    }

    VkImageAspectFlags viewAspect = m_surface.VkAspect();
    // A sampled view may name just one of depth and stencil, so depth is taken when present. A
    // stencil-only format keeps its stencil aspect.
    if (viewAspect & VK_IMAGE_ASPECT_DEPTH_BIT)
        viewAspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    zulVK::CreateImageView(m_view, device, m_surface.image, viewType, viewAspect, format, m_surface.format, 0,
                           m_surface.mipLevels, m_surface.arrayLayers, 0);
    m_view.layout = m_surface.layout;

    // Sampling sees the depth only; as an attachment a depth-stencil image
    // needs a view of both aspects.
    if ((flags & RTA_RENDERTARGET) && viewAspect != m_surface.VkAspect() && m_surface.mipLevels == 1 &&
        m_surface.arrayLayers == 1)
    {
        viewInfo_s v;
        zulVK::CreateImageView(v, device, m_surface.image, viewType, m_surface.VkAspect(), format,
                               m_surface.format, 0, 1, 1, 0);
        attachmentView_s a;
        a.view = v.view;
        a.image = v.image;
        m_attachmentViews.Add(a);
    }

    if ((flags & RTA_RENDERTARGET) && (m_surface.mipLevels > 1 || m_surface.arrayLayers > 1))
    {
        // Makes one 2D view per level of each layer, levels running fastest. With 3 levels, layer
        // 1 level 2 becomes entry 1 * 3 + 2 = 5 of the list. Each view covers a single level, as
        // Vulkan requires of a framebuffer attachment.
        for (u32 layer = 0; layer < m_surface.arrayLayers; ++layer)
            for (u32 mip = 0; mip < m_surface.mipLevels; ++mip)
            {
                viewInfo_s v;
                zulVK::CreateImageView(v, device, m_surface.image, ZUL_VK_SURFACE_2D, m_surface.VkAspect(),
                                       format, m_surface.format, mip, 1, 1, layer);
                attachmentView_s a;
                a.view = v.view;
                a.image = v.image;
                a.mip = mip;
                a.layer = layer;
                m_attachmentViews.Add(a);
            }
    }
}

// Records the change into the frame's command buffer and then notes it in the surface and its
// view. A which of 0 means m_surface; any other value means the companion surface, which must
// exist.
void zulVKTexture::TransitionToAttachment(int which)
{
    zulAssert(which == 0 || (m_pMSAASurface && "m_pMSAASurface"));
    zulVKSurface& s = which ? *m_pMSAASurface : m_surface;
    // With no frame being recorded the tracked layout is left as it was, so it keeps matching what
    // the recorded commands do.
    zulVKCommandBuffer* cb = FrameCommandBuffer(s.device);
    if (!cb)
        return;
    const VkImageSubresourceRange range = {s.VkAspect(), 0, s.mipLevels, 0, s.arrayLayers};
    VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = s.image;
    b.subresourceRange = range;
    b.oldLayout = s.layout;
    VkPipelineStageFlags src = zulVK::LayoutStageMask(s.layout);
    VkPipelineStageFlags dst;
    if (!s.IsDepth())
    {
        // A colour image already in the attachment layout needs no second barrier.
        if (s.layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
            return;
        b.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        b.dstAccessMask = s.layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT : 0;
        dst = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    else
    {
        if (s.layout != VK_IMAGE_LAYOUT_UNDEFINED &&
            s.layout != VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL)
            return;
        b.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        dst = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    }
    // A source stage mask of 0 is not valid here, so when the old layout maps to no stage the
    // barrier waits on the top of the pipe, which means on nothing.
    vkCmdPipelineBarrier(cb->Handle(), src ? src : (VkPipelineStageFlags)VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         dst, 0, 0, nullptr, 0, nullptr, 1, &b);
    // Surface and view each carry a copy of the layout, and CommitTextures reads the view's. Both
    // must change together, or a descriptor would name a layout the image is not in.
    s.layout = b.newLayout;
    (which ? m_msaaView : m_view).layout = s.layout;
}

void zulVKTexture::TransitionToShaderRead(int which)
{
    zulAssert(which == 0 || (m_pMSAASurface && "m_pMSAASurface"));
    zulVKSurface& s = which ? *m_pMSAASurface : m_surface;
    // Depth images get the read-only depth-stencil layout, which allows sampling while the image
    // is still bound for depth tests without writes.
    const VkImageLayout target = s.IsDepth() ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                             : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Tested before the command buffer is fetched, so repeated calls for the same texture record
    // nothing.
    if (s.layout == target)
        return;
    zulVKCommandBuffer* cb = FrameCommandBuffer(s.device);
    if (!cb)
        return;
    // The range covers all levels and layers because one layout field stands for the whole image.
    zulVK::ImagePipelineBarrier(cb->Handle(), s.image, s.layout, target,
                                {s.VkAspect(), 0, s.mipLevels, 0, s.arrayLayers});
    s.layout = target;
    (which ? m_msaaView : m_view).layout = target;
}

void zulVKTexture::Release()
{
    // The device is set at the start of Create, so a null one means the texture was never
    // initialised and owns nothing.
    zulVKDevice* device = m_surface.device;
    if (!device)
        return;
    m_surface.DestroyImage();
    zulVK::ReleaseImageView(device, m_view.view);
    m_view.image = VK_NULL_HANDLE;
    if (m_pMSAASurface)
    {
        m_pMSAASurface->DestroyImage();
        delete m_pMSAASurface;
        m_pMSAASurface = nullptr;
        // The view is released through the local device pointer, as the companion surface has
        // already been deleted at this point.
        zulVK::ReleaseImageView(device, m_msaaView.view);
    }
    // The loop takes the entries by reference, so each stored handle is cleared as it is queued;
    // the list itself is emptied afterwards.
    for (attachmentView_s& a : m_attachmentViews)
        zulVK::ReleaseImageView(device, a.view);
    m_attachmentViews.Clear();
}

// Overwrites part of one level of one layer through a staging block. The data must be tightly
// packed and hold just the region, not the full level. Missing images, null data, multisampled and
// depth surfaces are skipped silently, while a region out of bounds asserts and is then skipped.
void zulVKTexture::UpdateRegion(const void* data, i32 x, i32 y, i32 z, i32 width, i32 height, i32 depth,
                                i32 mip, i32 layer)
{
    zulVKSurface& s = m_surface;
    if (!s.image || !data || s.samples > 1 || s.IsDepth())
        return;
    const zulRHIPixelFormatInfo& info = InfoOf(s.pixelFormat);
    const u32 mw = MipSize(s.width, (u32)std::max(mip, 0)), mh = MipSize(s.height, (u32)std::max(mip, 0)),
              md = s.type == ZUL_VK_SURFACE_3D ? MipSize(s.depth, (u32)std::max(mip, 0)) : 1;
    // The region must lie in the mip and layer; a compressed region starts
    // on a block.
    const bool inside = mip >= 0 && (u32)mip < s.mipLevels && layer >= 0 && (u32)layer < s.arrayLayers &&
                        x >= 0 && y >= 0 && z >= 0 && width > 0 && height > 0 && depth > 0 &&
                        (u32)(x + width) <= mw && (u32)(y + height) <= mh && (u32)(z + depth) <= md &&
                        x % info.blockWidth == 0 && y % info.blockHeight == 0;
    zulAssert(inside);
    if (!inside)
        return;
    // stored sizes the staging block by what the image holds: for widened RGB8 it is 4, although
    // data supplies 3 bytes per texel.
    const u32 stored = zulVK::StoredBlockBytes(s.pixelFormat, s.format);
    // Rows by blocks: a DXT region of w x h texels is ceil(w/4) x ceil(h/4)
    // blocks of the caller's data.
    const size_t blocks = (size_t)BlocksOf((u32)width, info.blockWidth) *
                          BlocksOf((u32)height, info.blockHeight) * (size_t)depth;
    stagingBlock_s* block = s.device->Staging()->Allocate(blocks * stored, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                          ZUL_VK_USAGE_CPU_ONLY);
    if (Widened())
        Widen((const u8*)data, (u8*)block->Mapped(), blocks);
    else
    {
        std::memcpy(block->Mapped(), data, blocks * stored);
        SwapRedBlue(s, (u8*)block->Mapped(), blocks);
    }

    // The zeroed buffer offset, row length and image height mean one tightly packed block of data
    // starting at byte 0.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, (u32)mip, (u32)layer, 1};
    region.imageOffset = {x, y, z};
    region.imageExtent = {(u32)width, (u32)height, (u32)depth};
    const VkImageSubresourceRange range = {s.VkAspect(), (u32)mip, 1, (u32)layer, 1};
    // Taken before the upload, because it serves as the barrier's old layout and also decides the
    // layout the image returns to. An image being used as a colour attachment goes back to that
    // layout.
    const VkImageLayout tracked = s.layout;
    s.Upload(block, range, 1, &region, tracked, Settled(tracked));
    s.layout = Settled(tracked);
    m_view.layout = s.layout;
}

// Copies level 0 of all layers to host memory and converts it to the caller's layout. The steps
// depend on their order: flush, record, submit, invalidate, read the mapped bytes, release the
// block. Returns null with out emptied for missing, depth or multisampled surfaces. Otherwise the
// pointer is into out and holds until out next changes.
const void* zulVKTexture::ReadBack(std::vector<u8>& out)
{
    zulVKSurface& s = ReadSurface();
    viewInfo_s& v = ReadView();
    out.clear();
    if (!s.image || s.IsDepth() || s.samples > 1)
        return nullptr;
    const zulRHIPixelFormatInfo& info = InfoOf(s.pixelFormat);
    const u32 stored = zulVK::StoredBlockBytes(s.pixelFormat, s.format);
    // All layers are read in one copy and end up one after another in the result, in the same
    // arrangement Init takes its data.
    const size_t blocks = (size_t)BlocksOf(s.width, info.blockWidth) * BlocksOf(s.height, info.blockHeight) *
                          (s.type == ZUL_VK_SURFACE_3D ? s.depth : 1) * s.arrayLayers;
    zulVKDevice* device = s.device;
    // The block is a copy destination that the host reads, so it asks for GPU_TO_CPU memory,
    // unlike the uploads' CPU_ONLY.
    stagingBlock_s* block = device->Staging()->Allocate(blocks * stored, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                        ZUL_VK_USAGE_GPU_TO_CPU);
    FlushFrame();
    zulVKCommandBufferManager* cbm = device->CommandBuffers();
    zulVKCommandBuffer* cb = cbm->GetCopyCommandBuffer(true);
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, s.arrayLayers};
    // Read after FlushFrame, so that if the flushed work moved the image to another layout, the
    // barrier starts from the new one.
    const VkImageLayout tracked = s.layout;
    zulVK::ImagePipelineBarrier(cb->Handle(), s.image, tracked, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, range);
    VkBufferImageCopy region = {};
    region.imageSubresource = {s.VkAspect(), 0, 0, s.arrayLayers};
    region.imageExtent = {s.width, s.type == ZUL_VK_SURFACE_1D ? 1 : s.height,
                          s.type == ZUL_VK_SURFACE_3D ? s.depth : 1};
    zulVK::CopyImageToHostBuffer(cb->Handle(), s.image, block->buffer, region);
    zulVK::ImagePipelineBarrier(cb->Handle(), s.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, Settled(tracked),
                                range);
    s.layout = Settled(tracked);
    v.layout = s.layout;
    cbm->SubmitCopyCommands(true);
    // Cached host memory may still hold stale bytes after the GPU has written, so the block is
    // invalidated before the first read through the mapped pointer.
    device->Staging()->InvalidateBlock(block);

    const u8* src = (const u8*)block->Mapped();
    if (Widened())
    {
        // Keeps the first three of every four bytes: 10 stored texels are 40 bytes in the block
        // and 30 in out.
        out.resize(blocks * 3);
        for (size_t i = 0; i < blocks; ++i)
            std::memcpy(&out[i * 3], src + i * 4, 3);
    }
    else
        out.assign(src, src + blocks * stored);
    if (s.format == VK_FORMAT_B8G8R8A8_UNORM || s.format == VK_FORMAT_B8G8R8_UNORM)
    {
        // The swap runs over out, after the fourth byte was dropped, so widened texels are 3 bytes
        // apart there and not 4.
        const u32 step = Widened() ? 3 : stored;
        // Comparing i + 2 with the size avoids subtracting from an unsigned size, which would wrap
        // for an empty vector.
        for (size_t i = 0; i + 2 < out.size(); i += step)
            std::swap(out[i], out[i + 2]);
    }
    // Has to wait until the bytes are in out, since src points into the block's memory.
    device->Staging()->Release(cb, block);
    return out.data();
}

// ---------------------------------------------------------------------------
// The RHI texture classes

zulRHI1DTextureVK::zulRHI1DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                                     zulRHIPixelFormat format, u32 attributes, i32 width)
    : zulRHI1DTexture(owner)
{
    Describe(wrap, filter, format, attributes);
    m_width = std::max(width, 1);
    Init(zulRHIContextVK::Get()->ChosenDevice(), (u32)m_width, 1, 1, ZUL_VK_SURFACE_1D, format, 1, 1, 1,
         ZUL_VK_ASPECT_COLOR, attributes, data);
}

void zulRHI1DTextureVK::Update(const void* data, i32 x, i32, i32 width, i32, i32, i32)
{
    // A 1D texture has one row, one level and one layer here, so the unnamed arguments for the
    // others are ignored and fixed values are passed.
    UpdateRegion(data, x, 0, 0, width, 1, 1, 0, 0);
}

zulRHI2DTextureVK::zulRHI2DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                                     zulRHIPixelFormat format, u32 attributes, i32 width, i32 height,
                                     i32 samples, i32 mips, i32 layers)
    : zulRHI2DTexture(owner)
{
    Describe(wrap, filter, format, attributes);
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_mips = std::max(mips, 1);
    m_layers = std::max(layers, 1);
    const zulRHIPixelFormatInfo& info = InfoOf(format);
    // The aspects come from the format table and not from the attributes, so a depth format is
    // treated as depth even when the texture is not a render target.
    const u32 aspect =
        (info.depth ? (u32)ZUL_VK_ASPECT_DEPTH : 0u) | (info.stencil ? (u32)ZUL_VK_ASPECT_STENCIL : 0u);
    Init(zulRHIContextVK::Get()->ChosenDevice(), (u32)m_width, (u32)m_height, 1,
         m_layers > 1 ? ZUL_VK_SURFACE_2D_ARRAY : ZUL_VK_SURFACE_2D, format, (u32)std::max(samples, 1),
         (u32)m_mips, (u32)m_layers, aspect ? aspect : (u32)ZUL_VK_ASPECT_COLOR, attributes, data);
    // Create may have lowered these. A request for 8 samples and 5 levels on a device that allows
    // up to 4 ends with m_samples 4 and m_mips 1, and users of the texture must see those numbers.
    m_samples = (i32)m_surface.samples;
    m_mips = (i32)m_surface.mipLevels;
}

const void* zulRHI2DTextureVK::ReadPixels()
{
    // The result lives in the texture's own m_readBack, so the next ReadPixels on this texture
    // replaces it.
    return ReadBack(m_readBack);
}

void zulRHI2DTextureVK::Update(const void* data, i32 x, i32 y, i32 width, i32 height, i32 mip, i32 layer)
{
    UpdateRegion(data, x, y, 0, width, height, 1, mip, layer);
}

// Copies level 0 of layer 0 from the source's read surface into this texture, scaling or
// converting if the two differ. It does nothing when either image is missing or multisampled, or
// when one is depth and the other is not, as neither command can copy between those.
void zulRHI2DTextureVK::CopyFrom(zulRHITexture* source)
{
    if (!source)
        return;
    zulVKTexture* from = zulVKTexture::From(source);
    if (!from)
        return;
    zulVKSurface& src = from->ReadSurface();
    zulVKSurface& dst = m_surface;
    if (!src.image || !dst.image || src.samples > 1 || dst.samples > 1 || src.IsDepth() != dst.IsDepth())
        return;
    FlushFrame();
    zulVKCommandBufferManager* cbm = dst.device->CommandBuffers();
    zulVKCommandBuffer* cb = cbm->GetCopyCommandBuffer(true);
    const VkImageSubresourceRange srcRange = {src.VkAspect(), 0, 1, 0, 1};
    const VkImageSubresourceRange dstRange = {dst.VkAspect(), 0, 1, 0, 1};
    // Both layouts are saved first, because the old one is needed for the barrier before the copy
    // and again to choose the layout after it.
    const VkImageLayout srcLayout = src.layout, dstLayout = dst.layout;
    zulVK::ImagePipelineBarrier(cb->Handle(), src.image, srcLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                srcRange);
    zulVK::ImagePipelineBarrier(cb->Handle(), dst.image, dstLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                dstRange);
    // A plain image copy neither scales nor converts, so it needs the same size and stored format
    // on both sides. Anything else takes the blit, which does both.
    if (src.width == dst.width && src.height == dst.height && src.format == dst.format)
    {
        VkImageCopy c = {};
        c.srcSubresource = {src.VkAspect(), 0, 0, 1};
        c.dstSubresource = {dst.VkAspect(), 0, 0, 1};
        c.extent = {dst.width, dst.height, 1};
        vkCmdCopyImage(cb->Handle(), src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    }
    else
    {
        VkImageBlit b = {};
        b.srcSubresource = {src.VkAspect(), 0, 0, 1};
        b.dstSubresource = {dst.VkAspect(), 0, 0, 1};
        // The first corner stays at zero from the initialisation, so these second corners make the
        // blit span the full image. A 256 x 256 source and a 128 x 128 target halve the picture.
        b.srcOffsets[1] = {(i32)src.width, (i32)src.height, 1};
        b.dstOffsets[1] = {(i32)dst.width, (i32)dst.height, 1};
        // Nearest filtering is the one choice Vulkan allows when a blit touches depth or stencil,
        // and it also keeps texels unblended for colour.
        vkCmdBlitImage(cb->Handle(), src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst.image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, VK_FILTER_NEAREST);
    }
    zulVK::ImagePipelineBarrier(cb->Handle(), dst.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                Settled(dstLayout), dstRange);
    zulVK::ImagePipelineBarrier(cb->Handle(), src.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                Settled(srcLayout), srcRange);
    dst.layout = Settled(dstLayout);
    m_view.layout = dst.layout;
    src.layout = Settled(srcLayout);
    // The source was moved as well, so its view must record the layout too, or a later bind of the
    // source would describe it wrongly.
    from->ReadView().layout = src.layout;
    cbm->SubmitCopyCommands(true);
}

zulRHI3DTextureVK::zulRHI3DTextureVK(zulRHIResourceList* owner, const void* data, i32 wrap, i32 filter,
                                     zulRHIPixelFormat format, u32 attributes, i32 width, i32 height,
                                     i32 depth)
    : zulRHI3DTexture(owner)
{
    Describe(wrap, filter, format, attributes);
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_depth = std::max(depth, 1);
    Init(zulRHIContextVK::Get()->ChosenDevice(), (u32)m_width, (u32)m_height, (u32)m_depth, ZUL_VK_SURFACE_3D,
         format, 1, 1, 1, ZUL_VK_ASPECT_COLOR, attributes, data);
}

void zulRHI3DTextureVK::Update(const void* data, i32 x, i32 y, i32 z, i32 width, i32 height, i32 depth)
{
    // Writes go to level 0, the one level the constructor asks for; a 3D image has no array
    // layers, so the layer is 0.
    UpdateRegion(data, x, y, z, width, height, depth, 0, 0);
}

const void* zulRHI3DTextureVK::ReadPixels()
{
    return ReadBack(m_readBack);
}

// ---------------------------------------------------------------------------
// Samplers

namespace
{
// Keeps the full create info beside the sampler, since the map's key is just a checksum and two
// different infos may share it.
struct SamplerEntry
{
    VkSamplerCreateInfo info;
    VkSampler sampler;
};
std::unordered_map<u32, std::vector<SamplerEntry>>& SamplerCache()
{
    // A function-local static is built on the first call, so the cache does not depend on the
    // order in which globals are initialised.
    static std::unordered_map<u32, std::vector<SamplerEntry>> s_cache;
    return s_cache;
}
// Counts the entries over all buckets. It goes up with each sampler created and back to 0 when the
// cache is cleared, and the statistics counter is set from it.
u32 s_samplerCount = 0;
} // namespace

// Turns the engine's wrap and filter numbers into a sampler description without creating anything.
// Equal arguments give an equal description, which lets FindOrCreateSampler share samplers between
// textures. A wrap or filter outside the cases asserts.
VkSamplerCreateInfo zulVK::SamplerInfoFor(i32 wrap, i32 filter, f32 maxAnisotropy)
{
    VkSamplerCreateInfo info;
    // Zeroed in full: the padding between fields hashes and compares too.
    std::memset(&info, 0, sizeof(info));
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    VkFilter f = (VkFilter)0x7FFFFFFF;
    switch (filter)
    {
        case 1:
        case 4:
            f = VK_FILTER_LINEAR;
            break;
        case 2:
        case 3:
            f = VK_FILTER_NEAREST;
            break;
        default:
            zulAssert(0);
    }
    info.magFilter = info.minFilter = f;
    // Filters 2 and 3 both pick the nearest texel within a level but differ between levels: 3
    // takes the nearest level and 2 blends two of them.
    info.mipmapMode = filter == 3 ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
    VkSamplerAddressMode a = (VkSamplerAddressMode)0x7FFFFFFF;
    switch (wrap)
    {
        case 1:
            a = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
            break;
        case 2:
            a = VK_SAMPLER_ADDRESS_MODE_REPEAT;
            break;
        case 3:
            a = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
            break;
        default:
            zulAssert(0);
    }
    info.addressModeU = info.addressModeV = info.addressModeW = a;
    info.maxAnisotropy = maxAnisotropy;
    // Anisotropy is used for filter 4 alone, and a limit of 0 turns it off there as well.
    // maxAnisotropy is stored in any case, so two descriptions that differ just in that number are
    // separate cache entries.
    info.anisotropyEnable = (filter == 4 && maxAnisotropy != 0.0f) ? VK_TRUE : VK_FALSE;
    info.compareOp = VK_COMPARE_OP_NEVER;
    // The largest finite float, so the level of detail is not capped here and the levels in the
    // view set the limit. minLod stays 0 from the memset.
    info.maxLod = 3.40282347e+38f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    return info;
}

// Looks up by checksum, then compares the full info byte by byte, so a checksum collision costs
// one more comparison and does not return the wrong sampler. The cache owns the result: callers
// keep the handle but must not destroy it.
VkSampler zulVK::FindOrCreateSampler(zulVKDevice* device, const VkSamplerCreateInfo& info)
{
    const u32 key = zulCRC32::Update(&info, (u32)sizeof(info), 0);
    // Indexing creates an empty bucket when the key is new, and the reference is used again for
    // the insertion below.
    std::vector<SamplerEntry>& bucket = SamplerCache()[key];
    for (const SamplerEntry& e : bucket)
        if (std::memcmp(&e.info, &info, sizeof(info)) == 0)
            return e.sampler;
    VkSampler sampler = VK_NULL_HANDLE;
    ZUL_VK_CHECK(vkCreateSampler(device->Handle(), &info, nullptr, &sampler));
    bucket.push_back({info, sampler});
    ++s_samplerCount;
    zulVK::Counter("Samplers").m_value = s_samplerCount;
    return sampler;
}

// Queues every cached sampler for deletion and empties the cache. Handles held elsewhere become
// stale with this call, which is why the state's own DestroySamplers also clears its units.
void zulVK::DestroySamplers(zulVKDevice* device)
{
    for (auto& kv : SamplerCache())
        for (const SamplerEntry& e : kv.second)
            if (device)
                device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_SAMPLER, (u64)e.sampler);
    SamplerCache().clear();
    s_samplerCount = 0;
    zulVK::Counter("Samplers").m_value = 0;
}

u32 zulVK::SamplerCount()
{
    return s_samplerCount;
}

// ---------------------------------------------------------------------------
// The state's texture operations

zulRHI1DTexture* zulRHIStateVK::Create1DTexture(const void* data, i32 wrap, i32 filter,
                                                zulRHIPixelFormat format, u32 attributes, i32 width)
{
    // The state's texture list is passed as the owner, which ties the new texture to that list
    // from its construction.
    return new zulRHI1DTextureVK(GetResourceList(RK_TEXTURE), data, wrap, filter, format, attributes, width);
}

zulRHI2DTexture* zulRHIStateVK::Create2DTexture(const void* data, i32 wrap, i32 filter,
                                                zulRHIPixelFormat format, u32 attributes, i32 width,
                                                i32 height, i32 samples, i32 mips, i32 layers)
{
    return new zulRHI2DTextureVK(GetResourceList(RK_TEXTURE), data, wrap, filter, format, attributes, width,
                                 height, samples, mips, layers);
}

zulRHI3DTexture* zulRHIStateVK::Create3DTexture(const void* data, i32 wrap, i32 filter,
                                                zulRHIPixelFormat format, u32 attributes, i32 width,
                                                i32 height, i32 depth)
{
    return new zulRHI3DTextureVK(GetResourceList(RK_TEXTURE), data, wrap, filter, format, attributes, width,
                                 height, depth);
}

// Chooses which unit the next BindTexture or UnbindTexture acts on. A number out of range is
// ignored and the earlier unit stays current.
void zulRHIStateVK::SetTextureUnit(i32 unit)
{
    if (unit < 0 || unit >= MAX_TEXTURE_UNITS || unit == m_shadow.textureUnit)
        return;
    m_dirty |= DIRTY_TEXTURES;
    m_shadow.textureUnit = unit;
}

void zulRHIStateVK::BindTexture(zulRHITexture* texture)
{
    zulAssert(m_shadow.textureUnit >= 0 && m_shadow.textureUnit < MAX_TEXTURE_UNITS &&
              "m_currentUnit >= 0 && m_currentUnit < MAX_TEXTURE_UNITS");
    zulAssert(texture && "pTexture");
    if (!texture)
        return;
    zulVKTexture* vk = zulVKTexture::From(texture);
    if (!vk)
        return;
    textureUnit_s& u = m_units[m_shadow.textureUnit];
    // The view is compared along with the texture, because the same texture object may come to
    // have another view, and the unit must then be written again.
    const VkImageView view = vk->ReadView().view;
    if (u.texture.Get() == texture && u.view == view)
        return;
    u.texture = texture;
    // The sampler is left alone here; CommitTextures compares the wrap and filter it was made for
    // with the new texture's and replaces it if they differ.
    u.view = view;
    m_dirty |= DIRTY_TEXTURES;
}

// Clears the current unit whatever texture is passed, as the argument is not looked at. The
// sampler goes too, so the next commit looks it up afresh.
void zulRHIStateVK::UnbindTexture(zulRHITexture*)
{
    zulAssert(m_shadow.textureUnit >= 0 && m_shadow.textureUnit < MAX_TEXTURE_UNITS);
    textureUnit_s& u = m_units[m_shadow.textureUnit];
    u.texture.Release();
    u.view = VK_NULL_HANDLE;
    u.sampler = VK_NULL_HANDLE;
    u.info = {};
    m_dirty |= DIRTY_TEXTURES;
}

void zulRHIStateVK::UnbindAllTextures()
{
    for (textureUnit_s& u : m_units)
    {
        u.texture.Release();
        u.view = VK_NULL_HANDLE;
        u.sampler = VK_NULL_HANDLE;
        u.info = {};
    }
    m_dirty |= DIRTY_TEXTURES;
    // Unit 0 becomes current again, so a bind that follows without SetTextureUnit lands there.
    m_shadow.textureUnit = 0;
}

// Brings the descriptor info of each bound unit up to date from its texture: sampler, view and
// layout. It runs when DIRTY_TEXTURES is set and does not clear that bit itself. Units without a
// texture keep the info they had.
void zulRHIStateVK::CommitTextures()
{
    if (!(m_dirty & DIRTY_TEXTURES) || !m_pDevice)
        return;
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    // The setting's text is replaced, never rewritten, when it changes: the
    // same text needs no reading under the settings' lock at every draw.
    const char* anisotropyText = r_rhimaxanisotropic.GetString();
    if (anisotropyText != m_anisotropyText)
    {
        m_anisotropyText = anisotropyText;
        m_anisotropySetting = r_rhimaxanisotropic.GetInt();
    }
    // Takes the lower of the setting and the device's limit: a setting of 16 on a device that
    // allows 8 gives 8. Without a context the limit is taken as 1.
    const f32 maxAniso = std::min((f32)m_anisotropySetting, ctx ? ctx->MaxAnisotropy() : 1.0f);
    for (textureUnit_s& u : m_units)
    {
        if (!u.texture)
            continue;
        zulVKTexture* vk = zulVKTexture::From(u.texture.Get());
        if (!vk)
            continue;
        // The unit remembers the settings its sampler was made for, so the cache's checksum and
        // lookup run just when one of them changed.
        if (!u.sampler || u.samplerWrap != u.texture->m_wrap || u.samplerFilter != u.texture->m_filter ||
            u.samplerAniso != maxAniso)
        {
            const VkSamplerCreateInfo info =
                zulVK::SamplerInfoFor(u.texture->m_wrap, u.texture->m_filter, maxAniso);
            u.sampler = zulVK::FindOrCreateSampler(m_pDevice, info);
            u.samplerWrap = u.texture->m_wrap;
            u.samplerFilter = u.texture->m_filter;
            u.samplerAniso = maxAniso;
        }
        u.info.sampler = u.sampler;
        u.info.imageView = u.view;
        // The layout is read from the view at commit time. An image still in UNDEFINED is
        // described as shader-readable, since UNDEFINED is not valid in a descriptor.
        u.info.imageLayout = Settled(vk->ReadView().layout);
    }
}

const VkDescriptorImageInfo* zulRHIStateVK::EmptyUnitInfo()
{
    if (!m_pDevice)
        return nullptr;
    if (!m_emptyUnitTexture)
    {
        const u8 black[4] = {0, 0, 0, 255};
        m_emptyUnitTexture =
            Create2DTexture(black, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1);
        m_emptyUnitInfo = {};
    }
    zulVKTexture* vk = m_emptyUnitTexture ? zulVKTexture::From(m_emptyUnitTexture.Get()) : nullptr;
    if (!vk || !vk->ReadView().view)
        return nullptr;
    // Looked up again when the handle is empty, which is the case on first use and after
    // DestroySamplers.
    if (!m_emptyUnitInfo.sampler)
        m_emptyUnitInfo.sampler = zulVK::FindOrCreateSampler(
            m_pDevice, zulVK::SamplerInfoFor(RHIWRAP_CLAMP, RHIFILTER_NEAREST, 1.0f));
    m_emptyUnitInfo.imageView = vk->ReadView().view;
    m_emptyUnitInfo.imageLayout = Settled(vk->ReadView().layout);
    return &m_emptyUnitInfo;
}

void zulRHIStateVK::DestroySamplers()
{
    // The handles copied into the units and the empty unit's info refer to samplers that are now
    // queued for deletion. Clearing them makes the next commit, or the next EmptyUnitInfo, fetch
    // new ones.
    zulVK::DestroySamplers(m_pDevice);
    m_emptyUnitInfo.sampler = VK_NULL_HANDLE;
    for (textureUnit_s& u : m_units)
    {
        u.sampler = VK_NULL_HANDLE;
        u.info.sampler = VK_NULL_HANDLE;
    }
}
