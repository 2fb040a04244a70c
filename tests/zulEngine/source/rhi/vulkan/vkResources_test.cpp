// Textures, samplers, buffers and the staging pool on the real driver:
// upload and read-back round trips for every format the device takes,
// sub-rectangles, mips, layers, 3D, a multisampled target's companion;
// staging reuse and collection ages; dynamic rotation; uniform versions.
#include <cstring>
#include <memory>
#include <vector>

#include "vkTestFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStagingBuffer.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
using vktest::GpuTest;

// Holds one counted reference to an RHI object for the length of a scope, so a test that leaves
// early through an ASSERT still drops it. get() lends the raw pointer for calls such as
// BindTexture or CopyFrom.
template <class T> struct Ref
{
    explicit Ref(T* p) : ptr(p) {}
    T* operator->() const { return ptr.Get(); }
    T* get() const { return ptr.Get(); }
    zulRefCountPtr<T> ptr;
};

// Byte i is seed + 7i + i/32, cut to 8 bits: seed 1 gives 1, 8, 15 and, at i = 32, 226. The i/32
// term matters because 7i alone repeats after 256 bytes; with it, data shifted by 256 bytes
// differs by 8, so a misplaced row or layer shows up in the compare.
std::vector<u8> Pattern(size_t n, u8 seed)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = (u8)(seed + i * 7 + (i >> 5));
    return v;
}

// A DXT colour block of two 5:6:5 end points and a 2-bit index per texel.
void EncodeColorBlock(u8* out, u16 c0, u16 c1, u32 indices)
{
    // The end points go out low byte first through shifts, the order DXT blocks store them in,
    // with the index word in the last four of the eight bytes.
    out[0] = (u8)c0;
    out[1] = (u8)(c0 >> 8);
    out[2] = (u8)c1;
    out[3] = (u8)(c1 >> 8);
    std::memcpy(out + 4, &indices, 4);
}

// Blocks of the format for a w x h image, from the encoder above (alpha
// halves of DXT3 and DXT5 are pattern bytes, valid for both).
std::vector<u8> DxtImage(zulRHIPixelFormat f, int w, int h, u8 seed)
{
    const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[f];
    // Partial blocks count as whole ones: 8 x 4 texels give 2 * 1 = 2 blocks, 16 x 16 give 16, and
    // a 1 x 1 image would still need one.
    const int blocks = ((w + 3) / 4) * ((h + 3) / 4);
    std::vector<u8> out((size_t)blocks * info.bytesPerBlock);
    for (int b = 0; b < blocks; ++b)
    {
        u8* p = out.data() + (size_t)b * info.bytesPerBlock;
        // A 16-byte block carries its alpha half first, so p steps over those 8 bytes and the
        // colour half is written the same way for both block sizes.
        if (info.bytesPerBlock == 16)
        {
            for (int i = 0; i < 8; ++i)
                p[i] = (u8)(seed + b * 3 + i);
            p += 8;
        }
        // c0 > c1 keeps DXT1 in its four-colour mode.
        EncodeColorBlock(p, (u16)(0xF800 | (seed + b)), (u16)(0x001F + b),
                         0xE4E4E4E4u ^ (u32)(b * 0x01010101));
    }
    return out;
}

// Fixture for the tests that need a started driver. Textures and buffers are made through the
// inherited state, while device gives access to the Vulkan side beneath it.
class ResourceTest : public GpuTest
{
protected:
    explicit ResourceTest(bool ownDevice = false) : GpuTest(ownDevice) {}
    void SetUp() override
    {
        GpuTest::SetUp();
        // A skip inside the base SetUp only leaves that function, so it has to be checked here;
        // otherwise Start() would run for a test that is already skipped.
        if (IsSkipped())
            return;
        Start();
        device = ctx.ChosenDevice();
    }
    // Presents a frame: the RHI frame counter moves on.
    void Frame()
    {
        state.SwapBuffers();
        state.EndFrame();
    }
    // Borrowed from the context and null until SetUp has run Start().
    zulVKDevice* device = nullptr;
};

// Counts of the device's staging pool from a new device: the blocks of
// earlier tests would be collected as their frames complete.
class OwnDeviceResourceTest : public ResourceTest
{
protected:
    OwnDeviceResourceTest() : ResourceTest(true) {}
};

// Needs no device, as the mask is passed in. Vulkan's sample-count bits equal the counts
// themselves, so 1 | 4 reads as "1 or 4 samples".
TEST(VulkanSamples, ReductionFollowsTheDeviceMask)
{
    // lavapipe's mask holds 1 and 4.
    EXPECT_EQ(zulVKReduceSamples(8, 1 | 4), 4u);
    // The count goes down, not up: 2 is missing from the mask, so the answer is 1 although 4 is on
    // offer.
    EXPECT_EQ(zulVKReduceSamples(2, 1 | 4), 1u);
    EXPECT_EQ(zulVKReduceSamples(4, 1 | 4), 4u);
    // A request for 128 ends at 1 even with 64 in the mask; it is not stepped down to the next
    // count.
    EXPECT_EQ(zulVKReduceSamples(128, 1 | 4 | 64), 1u);
    // From 64 the search passes the missing 32 and 16 and stops at 8.
    EXPECT_EQ(zulVKReduceSamples(64, 1 | 2 | 4 | 8), 8u);
}

TEST_F(OwnDeviceResourceTest, StagingBlocksAreReusedByExactSizeAndKind)
{
    zulVKStagingBuffer* pool = device->Staging();
    zulVKCommandBuffer* cb = device->CommandBuffers()->m_pActiveCommandBuffer;
    // The back buffer's first upload may still be pending: counts are
    // taken from here.
    const u32 pending = pool->PendingReleases();
    // Baselines for the list nodes; the checks below compare against these instead of assuming an
    // untouched pool.
    const i64 used = pool->NodesUsed(), free = pool->NodesFree();
    stagingBlock_s* a = pool->Allocate(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
    stagingBlock_s* b = pool->Allocate(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
    EXPECT_NE(a, b);
    ASSERT_NE(a->Mapped(), nullptr);
    // Release() takes the pointer by reference and nulls it, so a copy is kept to recognise the
    // block when it comes back.
    stagingBlock_s* keepA = a;
    pool->Release(cb, a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(pool->PendingReleases(), pending + 1);
    // Another size or another kind does not take it.
    stagingBlock_s* other = pool->Allocate(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, ZUL_VK_USAGE_GPU_TO_CPU);
    // One byte more is already a different size: a free block must match exactly, not merely be
    // near in size.
    stagingBlock_s* bigger = pool->Allocate(257, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
    EXPECT_NE(other, keepA);
    EXPECT_NE(bigger, keepA);
    // The same size and kind does, and its release record goes.
    stagingBlock_s* again = pool->Allocate(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
    EXPECT_EQ(again, keepA);
    EXPECT_EQ(pool->PendingReleases(), pending);
    // The release record's node is no longer in use but stays on the free list, so used returns to
    // its baseline while free ends one higher.
    EXPECT_EQ(pool->NodesUsed(), used);
    EXPECT_EQ(pool->NodesFree(), free + 1);
    // blk is a copy, so Release() nulls only the loop variable; the four names above still hold
    // their old pointers and must not be used after this.
    for (stagingBlock_s* blk : {again, b, other, bigger})
        pool->Release(cb, blk);
}

TEST_F(OwnDeviceResourceTest, StagingBlocksAreCollectedAfterFifteenFramesAndACompletion)
{
    zulVKStagingBuffer* pool = device->Staging();
    zulVKCommandBuffer* cb = device->CommandBuffers()->m_pActiveCommandBuffer;
    stagingBlock_s* a = pool->Allocate(1000, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, ZUL_VK_USAGE_CPU_ONLY);
    // The release is tied to the active command buffer, which has not been submitted yet and so
    // cannot have completed.
    pool->Release(cb, a);
    // Not completed since: even a forced collection keeps it.
    pool->Collect(true);
    // Forcing a collection waives the age of a block, not the completion of the command buffer it
    // was released with.
    EXPECT_EQ(pool->FreeCount(), 1u);
    for (int i = 0; i < 15; ++i)
        Frame();
    // With the GPU work finished, age is the one remaining reason for the pool to keep the block.
    state.Finish();
    // Frame + 15 is not yet below the counter (15 frames passed).
    pool->Collect(false);
    // Released at frame N, the block goes once N + 15 < counter. The counter is now N + 15, so the
    // test fails by one; the next Frame() makes it N + 16.
    EXPECT_EQ(pool->FreeCount(), 1u);
    Frame();
    state.Finish();
    pool->Collect(false);
    EXPECT_EQ(pool->FreeCount(), 0u);
    EXPECT_EQ(pool->PendingReleases(), 0u);
}

TEST_F(ResourceTest, EveryFormatRoundTrips)
{
    // 8 x 8 is a whole number of 4 x 4 blocks, so the same size serves compressed and plain
    // formats.
    const int w = 8, h = 8;
    int tested = 0;
    for (int f = 0; f < RPF_COUNT; ++f)
    {
        const zulRHIPixelFormat format = (zulRHIPixelFormat)f;
        const zulRHIPixelFormatInfo& info = zulRHI::g_pixelFormatInfo[f];
        // Depth formats and those the device has no Vulkan format for are passed over, so the
        // number tested depends on the driver.
        if (info.depth || device->ToVkFormat(format) == VK_FORMAT_UNDEFINED)
            continue;
        SCOPED_TRACE(info.name);
        const std::vector<u8> data = info.compressed ? DxtImage(format, w, h, (u8)f)
                                                     : Pattern((size_t)w * h * info.bytesPerBlock, (u8)f);
        Ref<zulRHI2DTexture> t(state.Create2DTexture(data.data(), 1, 1, format, 0, w, h, 1, 1, 1));
        const u8* back = (const u8*)t->ReadPixels();
        ASSERT_NE(back, nullptr);
        // One compare over the whole size also demands tightly packed rows: padding in the
        // read-back would shift the second row.
        EXPECT_EQ(std::memcmp(back, data.data(), data.size()), 0);
        ++tested;
    }
    // Without this floor, a device table that rejected every format would let the loop pass having
    // tested nothing.
    EXPECT_GE(tested, 13);
}

TEST_F(ResourceTest, UpdatesWriteTheirRectangleMipAndLayer)
{
    const int w = 16, h = 16;
    // Doubles as the CPU mirror of mip 0: each update is repeated on it by hand and the read-back
    // must then equal it.
    std::vector<u8> data = Pattern((size_t)w * h * 4, 1);
    Ref<zulRHI2DTexture> t(state.Create2DTexture(data.data(), 1, 1, RPF_RGBA8, 0, w, h, 1, 3, 1));
    EXPECT_EQ(t->m_mips, 3);
    const std::vector<u8> sub = Pattern(5 * 3 * 4, 99);
    // A 5 x 3 rectangle at (4, 6) in mip 0, layer 0. Its first row starts in the mirror at (6 * 16
    // + 4) * 4 = byte 400 and is 20 bytes long.
    t->Update(sub.data(), 4, 6, 5, 3, 0, 0);
    for (int y = 0; y < 3; ++y)
        std::memcpy(&data[((size_t)(6 + y) * w + 4) * 4], &sub[(size_t)y * 5 * 4], 5 * 4);
    const u8* back = (const u8*)t->ReadPixels();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, data.data(), data.size()), 0);
    // A write to mip 2 leaves mip 0 alone.
    const std::vector<u8> small = Pattern(4 * 4 * 4, 7);
    // Mip 2 of a 16 x 16 image is 4 x 4, so this fills that level completely.
    t->Update(small.data(), 0, 0, 4, 4, 2, 0);
    back = (const u8*)t->ReadPixels();
    EXPECT_EQ(std::memcmp(back, data.data(), data.size()), 0);

    // DXT: rows by blocks, a 4 x 4 block at (4, 4).
    if (device->ToVkFormat(RPF_DXT5) != VK_FORMAT_UNDEFINED)
    {
        std::vector<u8> blocks = DxtImage(RPF_DXT5, 16, 16, 3);
        Ref<zulRHI2DTexture> d(state.Create2DTexture(blocks.data(), 1, 1, RPF_DXT5, 0, 16, 16, 1, 1, 1));
        const std::vector<u8> one = DxtImage(RPF_DXT5, 8, 4, 200);
        d->Update(one.data(), 4, 4, 8, 4, 0, 0);
        // The 8 x 4 update is two blocks, 32 bytes. Texel (4, 4) lies in block column 1, row 1,
        // and with four blocks to a row that is block 5, at byte 80.
        std::memcpy(&blocks[(1 * 4 + 1) * 16], one.data(), 32);
        EXPECT_EQ(std::memcmp(d->ReadPixels(), blocks.data(), blocks.size()), 0);
    }
}

TEST_F(ResourceTest, LayersAndThreeDimensionsRoundTrip)
{
    // Four layers of 4 x 4 RGBA8, 64 bytes each and back to back, which is also the order
    // ReadPixels() returns them in.
    const std::vector<u8> layers = Pattern(4 * 4 * 4 * 4, 5);
    Ref<zulRHI2DTexture> t(state.Create2DTexture(layers.data(), 1, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 4));
    EXPECT_EQ(std::memcmp(t->ReadPixels(), layers.data(), layers.size()), 0);
    std::vector<u8> expect = layers;
    const std::vector<u8> sub = Pattern(2 * 2 * 4, 77);
    // Goes to (1, 1) of layer 3: the first row lands at 3 * 64 + (1 * 4 + 1) * 4 = byte 212, and
    // the other layers must stay as they were.
    t->Update(sub.data(), 1, 1, 2, 2, 0, 3);
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expect[3 * 64 + ((size_t)(1 + y) * 4 + 1) * 4], &sub[(size_t)y * 8], 8);
    EXPECT_EQ(std::memcmp(t->ReadPixels(), expect.data(), expect.size()), 0);

    std::vector<u8> volume = Pattern(4 * 4 * 4 * 4, 9);
    Ref<zulRHI3DTexture> v(state.Create3DTexture(volume.data(), 1, 1, RPF_RGBA8, 0, 4, 4, 4));
    EXPECT_EQ(std::memcmp(v->ReadPixels(), volume.data(), volume.size()), 0);
    const std::vector<u8> box = Pattern(2 * 2 * 2 * 4, 50);
    // A 2 x 2 x 2 box at x 2, y 0, z 1. Its first row starts at ((1 * 4 + 0) * 4 + 2) * 4 = byte
    // 72, and each row is 8 bytes.
    v->Update(box.data(), 2, 0, 1, 2, 2, 2);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            std::memcpy(&volume[(((size_t)(1 + z) * 4 + y) * 4 + 2) * 4], &box[((size_t)z * 2 + y) * 8], 8);
    EXPECT_EQ(std::memcmp(v->ReadPixels(), volume.data(), volume.size()), 0);
}

TEST_F(ResourceTest, RgbTexelsAreWidenedAndPackedAgain)
{
    // Rows of 6 * 3 = 18 bytes are not a multiple of four, so any row alignment leaking into the
    // caller's data would break the compare.
    const std::vector<u8> rgb = Pattern(6 * 5 * 3, 11);
    Ref<zulRHI2DTexture> t(state.Create2DTexture(rgb.data(), 1, 1, RPF_RGB8, 0, 6, 5, 1, 1, 1));
    EXPECT_EQ(std::memcmp(t->ReadPixels(), rgb.data(), rgb.size()), 0);
    const std::vector<u8> sub = Pattern(3 * 2 * 3, 40);
    // Update() also takes three bytes per texel; the first row goes to (2 * 6 + 1) * 3 = byte 39.
    t->Update(sub.data(), 1, 2, 3, 2, 0, 0);
    std::vector<u8> expect = rgb;
    for (int y = 0; y < 2; ++y)
        std::memcpy(&expect[((size_t)(2 + y) * 6 + 1) * 3], &sub[(size_t)y * 9], 9);
    EXPECT_EQ(std::memcmp(t->ReadPixels(), expect.data(), expect.size()), 0);
}

TEST_F(ResourceTest, RgbaHeldAsBgraStillReadsBackRgba)
{
    // A device without RGBA8 images: the texture is BGRA underneath.
    std::vector<VkFormatProperties> table(ZUL_VK_FORMAT_RANGE_SIZE);
    for (int f = 0; f < ZUL_VK_FORMAT_RANGE_SIZE; ++f)
        table[f] = device->FormatProperties((VkFormat)f);
    std::vector<VkFormatProperties> without = table;
    // Empty properties mean no supported feature in any tiling, which makes the format unusable
    // for this texture.
    without[VK_FORMAT_R8G8B8A8_UNORM] = {};
    device->SetFormatTable(without.data());
    const std::vector<u8> rgba = Pattern(4 * 4 * 4, 13);
    Ref<zulRHI2DTexture> t(state.Create2DTexture(rgba.data(), 1, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 1));
    // The real table returns as soon as the texture exists: only the creation should see the
    // reduced one, and the device may serve later tests.
    device->SetFormatTable(table.data());
    EXPECT_EQ(zulVKTexture::From(t.get())->m_surface.format, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(std::memcmp(t->ReadPixels(), rgba.data(), rgba.size()), 0);
    std::vector<u8> expect = rgba;
    const std::vector<u8> sub = Pattern(2 * 4, 70);
    // The partial write has to swap channels as well. Two texels at (1, 2) start at (2 * 4 + 1) *
    // 4 = byte 36.
    t->Update(sub.data(), 1, 2, 2, 1, 0, 0);
    std::memcpy(&expect[(2 * 4 + 1) * 4], sub.data(), sub.size());
    EXPECT_EQ(std::memcmp(t->ReadPixels(), expect.data(), expect.size()), 0);
}

TEST_F(ResourceTest, MultisampledTargetsSampleTheirCompanion)
{
    Ref<zulRHI2DTexture> t(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 8, 1, 1));
    zulVKTexture* vk = zulVKTexture::From(t.get());
    // 8 samples were asked for and 4 are expected, so this check relies on a device mask that
    // holds 4 but not 8.
    EXPECT_EQ(t->m_samples, 4);
    ASSERT_NE(vk->m_pMSAASurface, nullptr);
    EXPECT_EQ(vk->m_pMSAASurface->samples, 1u);
    state.BindTexture(t.get());
    // Binding picks the single-sampled companion's view, since an ordinary sampler cannot read a
    // multisampled image.
    EXPECT_EQ(state.Unit(0).view, vk->m_msaaView.view);
    state.UnbindAllTextures();
    // Without the render-target flag: no companion, nothing uploaded.
    Ref<zulRHI2DTexture> plain(state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, 16, 16, 4, 1, 1));
    EXPECT_EQ(zulVKTexture::From(plain.get())->m_pMSAASurface, nullptr);
    EXPECT_EQ(zulVKTexture::From(plain.get())->m_view.layout, VK_IMAGE_LAYOUT_UNDEFINED);
}

TEST_F(ResourceTest, CopyFromCopiesTheWholeImage)
{
    const std::vector<u8> data = Pattern(8 * 8 * 4, 21);
    Ref<zulRHI2DTexture> src(state.Create2DTexture(data.data(), 1, 1, RPF_RGBA8, 0, 8, 8, 1, 1, 1));
    // Created without data, so matching bytes can only have come from the copy.
    Ref<zulRHI2DTexture> dst(state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, 8, 8, 1, 1, 1));
    dst->CopyFrom(src.get());
    EXPECT_EQ(std::memcmp(dst->ReadPixels(), data.data(), data.size()), 0);
}

TEST_F(ResourceTest, SamplersAreSharedByDescription)
{
    // Counted from here because samplers outlive the textures of earlier tests. The + 1 below also
    // needs this description to be new, which the filter argument 2 helps with.
    const u32 before = zulVK::SamplerCount();
    Ref<zulRHI2DTexture> a(state.Create2DTexture(nullptr, 2, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 1));
    Ref<zulRHI2DTexture> b(state.Create2DTexture(nullptr, 2, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 1));
    state.SetTextureUnit(0);
    state.BindTexture(a.get());
    state.SetTextureUnit(1);
    state.BindTexture(b.get());
    // Samplers are looked up at the commit, so the units can be compared only after it.
    state.CommitTextures();
    EXPECT_EQ(state.Unit(0).sampler, state.Unit(1).sampler);
    EXPECT_EQ(zulVK::SamplerCount(), before + 1);
    EXPECT_EQ(state.Unit(1).info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // Rebinding the same texture marks nothing; unit 4 does not exist.
    state.ClearDirty();
    state.BindTexture(b.get());
    state.SetTextureUnit(4);
    EXPECT_EQ(state.Dirty(), 0);
    EXPECT_EQ(state.CurrentUnit(), 1);

    // The anisotropy setting is part of every description.
    b->SetSamplerState(2, 4);
    state.SetTextureUnit(0);
    // Rebinding a bound texture marks nothing, so it must be unbound first; otherwise the commit
    // would not look up a sampler for the changed state.
    state.UnbindTexture(b.get());
    state.SetTextureUnit(1);
    state.UnbindTexture(b.get());
    state.BindTexture(b.get());
    r_rhimaxanisotropic.SetInt(4);
    state.CommitTextures();
    const VkSampler aniso = state.Unit(1).sampler;
    // Texture and sampler state stay the same and only the setting changes, so a different sampler
    // below must come from it. This also keeps the 4 from reaching later tests.
    r_rhimaxanisotropic.SetInt(0);
    state.UnbindTexture(b.get());
    state.BindTexture(b.get());
    state.CommitTextures();
    EXPECT_NE(state.Unit(1).sampler, aniso);
    state.UnbindAllTextures();
    EXPECT_EQ(state.CurrentUnit(), 0);
}

TEST_F(ResourceTest, DynamicBuffersRotateOncePerFrame)
{
    // 64 elements of 16 bytes: the 1024 bytes that are filled and checked below.
    Ref<zulRHIBuffer> vb(state.CreateVertexBuffer(nullptr, 64, 16, RBOU_DYNAMIC));
    zulVKBuffer* vk = static_cast<zulVKBuffer*>(vb.get());
    u8* p = (u8*)vb->Lock(1, false, 0, 0);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 1024);
    vb->Unlock();
    const u32 first = vk->CurrentIndex();
    // A second lock within the frame stays on the same copy, so the pointer is simply 16 bytes
    // into the first one.
    u8* same = (u8*)vb->Lock(1, false, 16, 16);
    EXPECT_EQ(same, p + 16);
    vb->Unlock();
    for (int i = 0; i < 3; ++i)
        Frame();
    // Three frames later only one step on.
    u8* next = (u8*)vb->Lock(1, true, 0, 0);
    // The step is taken by the lock, not by the passing frames: three frames without a lock leave
    // the index alone, and this lock moves it by one in a ring of three.
    EXPECT_EQ(vk->CurrentIndex(), (first + 1) % 3);
    bool zero = true;
    for (int i = 0; i < 1024; ++i)
        zero = zero && next[i] == 0;
    // The new copy reads as zeros, not as the 0xAB bytes written to the previous one.
    EXPECT_TRUE(zero);
    vb->Unlock();
    // Static data goes to GPU memory in one upload.
    const std::vector<u8> data = Pattern(256, 3);
    Ref<zulRHIBuffer> sb(state.CreateIndexBuffer(data.data(), 128, 2, RBOU_STATIC));
    EXPECT_NE(static_cast<zulVKBuffer*>(sb.get())->CurrentBuffer(), (VkBuffer)VK_NULL_HANDLE);
}

// Member callback that adds nothing, for a block used by raw offsets only.
void NoMembers(zulArray<uniformMemberInfo_s>&) {}

TEST_F(ResourceTest, UniformCommitsTakeOneVersionEach)
{
    zulRHIState::UniformBufferPtr ub = state.CreateUniformBuffer("TestBlock", 64, NoMembers);
    zulRHIUniformBufferVK* vk = dynamic_cast<zulRHIUniformBufferVK*>(ub.Get());
    ASSERT_NE(vk, nullptr);
    // Starts a fresh frame so that the version count below covers just this test's commits.
    Frame();
    std::vector<VkBuffer> seen;
    for (int i = 0; i < 5; ++i)
    {
        const f32 v = (f32)i;
        vk->Update(&v, 0, 4);
        vk->Commit();
        seen.push_back(vk->BufferInfo().buffer);
        // The GPU copy holds this commit's data.
        EXPECT_EQ(*(const f32*)vk->Current()->Lock(1, false, 0, 0), v);
        vk->Current()->Unlock();
    }
    EXPECT_EQ(vk->VersionCount(), 5u);
    // One CPU copy: a member written once is still there in the next frames.
    const f32 once = 42.0f;
    vk->Update(&once, 16, 4);
    Frame();
    for (int i = 0; i < 5; ++i)
        vk->Commit();
    // The count starts again with the frame: five commits give 5, not 10. They take a version each
    // although nothing was updated between them.
    EXPECT_EQ(vk->VersionCount(), 5u);
    // Byte offset 16 is float 4.
    EXPECT_EQ(((const f32*)vk->GetData())[4], 42.0f);
    vk->Commit();
    EXPECT_EQ(vk->VersionCount(), 6u);

    // The same name with a larger size grows the shared buffer.
    zulRHIState::UniformBufferPtr again = state.CreateUniformBuffer("TestBlock", 128, NoMembers);
    // The existing object is returned and grown in place from 64 to 128 bytes, so earlier holders
    // stay valid, the value at float 4 survives, and a warning names the block.
    EXPECT_EQ(again.Get(), ub.Get());
    EXPECT_EQ(ub->GetSize(), 128u);
    EXPECT_EQ(((const f32*)ub->GetData())[4], 42.0f);
    EXPECT_NE(app.warnings.find("TestBlock"), std::string::npos);
}

TEST_F(ResourceTest, PixelBuffersReadBackAtLock)
{
    const std::vector<u8> data = Pattern(8 * 4 * 4, 60);
    Ref<zulRHI2DTexture> t(state.Create2DTexture(data.data(), 1, 1, RPF_RGBA8, 0, 8, 4, 1, 1, 1));
    Ref<zulRHIBuffer> pb(state.CreatePixelBuffer(8, 4, RPF_RGBA8));
    zulVKPixelBuffer* vk = static_cast<zulVKPixelBuffer*>(pb.get());
    // Nothing has been read into the buffer yet, so there is no data to hand out; the lock still
    // counts as mapped and needs its Unlock().
    EXPECT_EQ(pb->Lock(0, false, 0, 0), nullptr);
    EXPECT_TRUE(pb->m_bMapped);
    pb->Unlock();
    vk->ReadFromImage(zulVKTexture::From(t.get()));
    // ReadFromImage() only starts the transfer. The Lock() that follows has to see it completed
    // before returning, as the bytes are compared at once.
    EXPECT_TRUE(vk->Pending());
    const void* p = pb->Lock(0, false, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, data.data(), data.size()), 0);
    pb->Unlock();
    EXPECT_FALSE(vk->Pending());
}
} // namespace
