// The Vulkan back end's uploads against a minimal Vulkan program on the same
// device (lavapipe under the X server): Update of a 256 x 256 RGBA8 texture
// (staging copy, submit, wait) and Lock/Unlock of a 64 KiB dynamic vertex
// buffer (write into mapped memory). Prints both ratios (goal: within 1.2x),
// once both updates gave the texture the same pixels (RequireSameTexture).
// Run under an X server: the back end needs a window for its swap chain.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "bench/support/vkMinimalCommands.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"

namespace
{
// Width and height of the test texture. At four bytes a pixel, one upload moves 256 * 256 * 4 =
// 262144 bytes, which is also the size of s_pixels and of the minimal program's staging buffer.
constexpr int kSize = 256;
// Must stay a multiple of 16: the engine's vertex buffers are created as kBufferBytes / 16
// elements of 16 bytes, 4096 * 16 = 65536, and are then locked for the full kBufferBytes.
constexpr u32 kBufferBytes = 64 * 1024;

// Supplies the window for the back end by filling in the inherited window fields directly.
// SDL_WINDOW_VULKAN is needed for SDL to be able to make a Vulkan surface for it.
class BenchApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    bool Open()
    {
        m_window = SDL_CreateWindow("zul_bench_vkresources", 0, 0, 64, 64, SDL_WINDOW_VULKAN);
        // Kept equal to the size passed to SDL_CreateWindow above.
        m_windowWidth = m_windowHeight = 64;
        return m_window != nullptr;
    }
};

BenchApp* s_app = nullptr;
// Set once by Start and shared by the checks and the benchmarks. The minimal side takes its device
// from here too, so both sides run on the same hardware and queue family setup.
zulRHIContextVK* s_ctx = nullptr;
zulRHIStateVK* s_state = nullptr;
// Source of every texture upload on both sides. RequireSameTexture may change its first byte for a
// moment and then restores it, so the timed runs see the uniform fill.
std::vector<u8> s_pixels((size_t)kSize* kSize * 4, 0x5A);
std::vector<u8> s_vertices(kBufferBytes, 0x33);

// Brings up window, context and state in that order. False means SDL video, the window or one of
// the Init calls failed, and main then exits with code 1.
bool Start()
{
    s_app = new BenchApp;
    zulPlatform::cApp = s_app;
    // SDL_InitSubSystem returns 0 on success. The short circuit keeps Open from creating a window
    // when the video subsystem did not start.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || !s_app->Open())
        return false;
    s_ctx = new zulRHIContextVK;
    s_state = new zulRHIStateVK;
    try
    {
        s_ctx->Init();
        s_state->Init();
    }
    catch (...)
    {
        // An exception from either Init becomes a plain false, so main reports it the same way as
        // a missing window.
        return false;
    }
    return true;
}

// The texture is created before the loop, so its allocation is not part of the measured time; each
// iteration is one full-size Update of mip and offset zero arguments.
void BM_EngineTextureUpdate(benchmark::State& st)
{
    zulRefCountPtr<zulRHI2DTexture> t(
        s_state->Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, kSize, kSize, 1, 1, 1));
    for (auto _ : st)
        t->Update(s_pixels.data(), 0, 0, kSize, kSize, 0, 0);
}

// The same upload by hand: a mapped host buffer, one command buffer with the
// two barriers and the copy, one submit and a fence wait.
struct MinimalUpload
{
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory imageMemory = VK_NULL_HANDLE, bufferMemory = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cb = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    // Returns the first memory type that the resource allows and that has all wanted properties.
    // With bits = 0b0110, type 0 is skipped, and type 1 is taken only if its flags contain every
    // bit of want; otherwise type 2 is tried.
    u32 MemoryType(zulVKDevice* d, u32 bits, VkMemoryPropertyFlags want)
    {
        for (u32 i = 0; i < d->m_memoryProperties.memoryTypeCount; ++i)
            if ((bits & (1u << i)) && (d->m_memoryProperties.memoryTypes[i].propertyFlags & want) == want)
                return i;
        return 0;
    }

    // readable: the check's copy, whose image can be copied back into the
    // staging buffer.
    void Create(zulVKDevice* d, VkDeviceSize bufferBytes, bool withImage, bool readable = false)
    {
        device = d->Handle();
        queue = d->GraphicsQueue()->m_cQueue;
        VkBufferCreateInfo bi = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bi.size = bufferBytes;
        bi.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT |
                   (readable ? VK_BUFFER_USAGE_TRANSFER_DST_BIT : 0);
        vkCreateBuffer(device, &bi, nullptr, &buffer);
        VkMemoryRequirements req;
        vkGetBufferMemoryRequirements(device, buffer, &req);
        VkMemoryAllocateInfo ai = {VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        ai.allocationSize = req.size;
        // Host visible lets the memory be mapped; host coherent means the plain memcpy calls need
        // no vkFlushMappedMemoryRanges before the device reads the bytes.
        ai.memoryTypeIndex =
            MemoryType(d, req.memoryTypeBits,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        vkAllocateMemory(device, &ai, nullptr, &bufferMemory);
        vkBindBufferMemory(device, buffer, bufferMemory, 0);
        // Mapped once and left mapped until the memory is freed, so no upload pays for a map call.
        vkMapMemory(device, bufferMemory, 0, VK_WHOLE_SIZE, 0, &mapped);
        if (!withImage)
            return;
        VkImageCreateInfo ii = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        ii.imageType = VK_IMAGE_TYPE_2D;
        ii.format = VK_FORMAT_R8G8B8A8_UNORM;
        ii.extent = {kSize, kSize, 1};
        ii.mipLevels = ii.arrayLayers = 1;
        ii.samples = VK_SAMPLE_COUNT_1_BIT;
        ii.tiling = VK_IMAGE_TILING_OPTIMAL;
        ii.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                   (readable ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
        vkCreateImage(device, &ii, nullptr, &image);
        // req and ai are reused for the image; the buffer's allocation has already been made from
        // them.
        vkGetImageMemoryRequirements(device, image, &req);
        ai.allocationSize = req.size;
        ai.memoryTypeIndex = MemoryType(d, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        vkAllocateMemory(device, &ai, nullptr, &imageMemory);
        vkBindImageMemory(device, image, imageMemory, 0);
        zulbench::MakeMinimalCommands(d, pool, cb, fence);
    }

    // Records a layout change of the single mip and layer into cb, so it must be called between
    // vkBeginCommandBuffer and vkEndCommandBuffer. The access masks src and dst have to be ones
    // that the stages s0 and s1 support.
    void Barrier(VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst,
                 VkPipelineStageFlags s0, VkPipelineStageFlags s1)
    {
        VkImageMemoryBarrier b = {VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        b.oldLayout = from;
        b.newLayout = to;
        b.srcAccessMask = src;
        b.dstAccessMask = dst;
        // No queue family ownership transfer: the image is used on one queue only.
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(cb, s0, s1, 0, 0, nullptr, 0, nullptr, 1, &b);
    }

    // from must be the image's current layout, or UNDEFINED, which lets the driver discard the old
    // contents. That is fine here because the copy overwrites the whole image. The buffer must
    // hold at least s_pixels.size() bytes.
    void Upload(VkImageLayout from)
    {
        std::memcpy(mapped, s_pixels.data(), s_pixels.size());
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cb, &begin);
        Barrier(from, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
        // bufferRowLength and bufferImageHeight stay zero, which tells Vulkan the rows are tightly
        // packed: 256 * 4 = 1024 bytes each, as in s_pixels.
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        vkCmdCopyBufferToImage(cb, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Leaves the image in SHADER_READ_ONLY_OPTIMAL, the layout that the next Upload in the
        // timed loop and ReadBack name as their starting point.
        Barrier(VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
        vkEndCommandBuffer(cb);
        // Waiting here makes it valid for the next call to overwrite the staging memory and record
        // cb again.
        zulbench::SubmitAndWait(device, queue, cb, fence);
    }

    // The image's pixels after an upload, through the staging buffer.
    std::vector<u8> ReadBack()
    {
        VkCommandBufferBeginInfo begin = {VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(cb, &begin);
        Barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(cb, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        vkEndCommandBuffer(cb);
        zulbench::SubmitAndWait(device, queue, cb, fence);
        const u8* bytes = static_cast<const u8*>(mapped);
        // Returns a copy, because mapped is no longer valid once Destroy frees the memory.
        return std::vector<u8>(bytes, bytes + (size_t)kSize * kSize * 4);
    }

    // The null checks cover a buffer-only Create. Destroying the pool also frees cb, and freeing
    // bufferMemory ends its mapping.
    void Destroy()
    {
        vkDeviceWaitIdle(device);
        if (fence)
            vkDestroyFence(device, fence, nullptr);
        if (pool)
            vkDestroyCommandPool(device, pool, nullptr);
        if (image)
            vkDestroyImage(device, image, nullptr);
        if (imageMemory)
            vkFreeMemory(device, imageMemory, nullptr);
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, bufferMemory, nullptr);
    }
};

void BM_MinimalTextureUpdate(benchmark::State& st)
{
    MinimalUpload m;
    m.Create(s_ctx->ChosenDevice(), s_pixels.size(), true);
    // The first upload runs untimed and takes the image out of UNDEFINED, so every timed upload
    // starts from the same layout.
    m.Upload(VK_IMAGE_LAYOUT_UNDEFINED);
    for (auto _ : st)
        m.Upload(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m.Destroy();
}

void BM_EngineBufferLock(benchmark::State& st)
{
    zulRefCountPtr<zulRHIBuffer> vb(
        s_state->CreateVertexBuffer(nullptr, kBufferBytes / 16, 16, RBOU_DYNAMIC));
    for (auto _ : st)
    {
        // Lock and Unlock are inside the loop on purpose: their cost on top of the memcpy is what
        // separates this from the minimal version.
        void* p = vb->Lock(1, false, kBufferBytes, 0);
        std::memcpy(p, s_vertices.data(), kBufferBytes);
        vb->Unlock();
        // Makes the compiler treat the written memory as observed, so it can't drop the copy as a
        // dead store.
        benchmark::ClobberMemory();
    }
}

void BM_MinimalBufferLock(benchmark::State& st)
{
    MinimalUpload m;
    m.Create(s_ctx->ChosenDevice(), kBufferBytes, false);
    // The memory is already mapped, so an iteration is just the 64 KiB copy: the floor that the
    // engine's lock is measured against.
    for (auto _ : st)
    {
        std::memcpy(m.mapped, s_vertices.data(), kBufferBytes);
        benchmark::ClobberMemory();
    }
    m.Destroy();
}

// Before any timing, one texture update on each side, outside the timed
// runs, read back from the device: the same pixels, or the program ends with
// exit code 1. The wrong reference uploads a picture with its first pixel
// changed.
void RequireSameTexture()
{
    std::vector<u8> ours;
    {
        zulRefCountPtr<zulRHI2DTexture> t(
            s_state->Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, kSize, kSize, 1, 1, 1));
        t->Update(s_pixels.data(), 0, 0, kSize, kSize, 0, 0);
        // Copied while the texture is still alive. If ReadPixels gives null, ours stays empty and
        // is compared as such with the 262144 reference bytes.
        if (const u8* back = static_cast<const u8*>(t->ReadPixels()))
            ours.assign(back, back + s_pixels.size());
    }
    const bool wrong = zulbench::WrongSide("vkresources.texture_update");
    MinimalUpload m;
    m.Create(s_ctx->ChosenDevice(), s_pixels.size(), true, true);
    // Flips the first byte, 0x5A to 0xA5, only in a wrong-reference run. The same XOR after the
    // upload turns 0xA5 back into 0x5A, and with 0 both lines change nothing.
    s_pixels[0] ^= wrong ? 0xFF : 0;
    m.Upload(VK_IMAGE_LAYOUT_UNDEFINED);
    s_pixels[0] ^= wrong ? 0xFF : 0;
    const std::vector<u8> reference = m.ReadBack();
    m.Destroy();
    zulbench::RequireSamePicture("vkresources.texture_update", ours, reference, kSize, kSize, {},
                                 (size_t)kSize * kSize);
}

// The same for one buffer lock on each side, the engine's buffer locked
// again for reading. The wrong reference writes half the bytes.
void RequireSameBuffer()
{
    std::vector<u8> ours;
    {
        zulRefCountPtr<zulRHIBuffer> vb(
            s_state->CreateVertexBuffer(nullptr, kBufferBytes / 16, 16, RBOU_DYNAMIC));
        std::memcpy(vb->Lock(1, false, kBufferBytes, 0), s_vertices.data(), kBufferBytes);
        vb->Unlock();
        if (const u8* back = static_cast<const u8*>(vb->Lock(0, false, kBufferBytes, 0)))
            ours.assign(back, back + kBufferBytes);
        vb->Unlock();
    }
    MinimalUpload m;
    m.Create(s_ctx->ChosenDevice(), kBufferBytes, false);
    // Fresh device memory has no defined contents. Zeroing it makes the wrong reference certain to
    // differ: the first 32768 bytes are 0x33 and the rest 0.
    std::memset(m.mapped, 0, kBufferBytes);
    std::memcpy(m.mapped, s_vertices.data(),
                zulbench::WrongSide("vkresources.buffer_lock") ? kBufferBytes / 2 : kBufferBytes);
    const u8* mapped = static_cast<const u8*>(m.mapped);
    // Taken before Destroy, which ends the mapping.
    const std::vector<u8> reference(mapped, mapped + kBufferBytes);
    m.Destroy();
    zulbench::RequireSameBytes("vkresources.buffer_lock", ours, reference);
}

// The function names registered here are the strings main passes to PrintPair, so a rename has to
// be made in both places.
BENCHMARK(BM_EngineTextureUpdate);
BENCHMARK(BM_MinimalTextureUpdate);
BENCHMARK(BM_EngineBufferLock);
BENCHMARK(BM_MinimalBufferLock);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Clock;
    using zulbench::Sense;
    zulbench::PinThreads();
    zulbench::StartBenchmarks(argc, argv);
    if (!Start())
    {
        std::fprintf(stderr, "zul_bench_vkresources: no Vulkan window (run under an X server)\n");
        return 1;
    }
    // Both checks need the context and state from Start, and run before RunTable so that no timing
    // is printed for sides whose output differs.
    RequireSameTexture();
    RequireSameBuffer();
    zulbench::RunTable();
    // Uploads wait on the device's queue, run by the driver's threads: wall time.
    zulbench::PrintPair({"vkresources.texture_update", "BM_EngineTextureUpdate", "BM_MinimalTextureUpdate",
                         Sense::Cost, Clock::WallPinned});
    zulbench::PrintPair({"vkresources.buffer_lock", "BM_EngineBufferLock", "BM_MinimalBufferLock",
                         Sense::Cost, Clock::WallPinned});
    // Pushes the ratios out of stdio's buffer before teardown, so trouble during shutdown can't
    // lose them.
    std::fflush(stdout);
    // The state finishes before the context it works on shuts down. The textures and buffers held
    // by the benchmarks went out of scope earlier.
    s_state->Finish();
    s_ctx->Shutdown();
    return 0;
}
