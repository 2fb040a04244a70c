// The GPU memory allocator on the real driver: memory types by usage,
// sub-allocation and its reuse, dedicated memory, persistent mapping, and the
// statistics text as the engine's JSON reader reads it; the memory dump
// command.
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/tempDir.h"
#include "vkTestFixture.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/json.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkMemoryStats.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"

namespace
{
using vktest::GpuTest;
using vktest::OwnDeviceTest;

VkBufferCreateInfo BufferInfo(VkDeviceSize size)
{
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    return info;
}

zulSharedPtr<zulJSONObject> Child(const zulSharedPtr<zulJSONObject>& o, const char* key)
{
    zulSharedPtr<zulJSONValue> v;
    zulSharedPtr<zulJSONObject> out;
    if (o && o->Find(key, &v))
        v->GetObject(&out);
    return out;
}

double Number(const zulSharedPtr<zulJSONObject>& o, const char* key)
{
    zulSharedPtr<zulJSONValue> v;
    double d = -1;
    if (o && o->Find(key, &v))
        v->GetNumber(&d);
    return d;
}

// A device of its own: the one dedicated buffer it counts is its own.
TEST_F(OwnDeviceTest, AllocatorSubAllocatesMapsAndDedicates)
{
    Start();
    zulVKAllocator* a = ctx.ChosenDevice()->Allocator();
    const VkDevice dev = ctx.ChosenDevice()->Handle();
    VkPhysicalDeviceMemoryProperties mem = {};
    vkGetPhysicalDeviceMemoryProperties(ctx.ChosenDevice()->Physical(), &mem);

    // Every usage finds a type with what it requires.
    for (zulVKMemoryUsage usage :
         {ZUL_VK_USAGE_GPU_ONLY, ZUL_VK_USAGE_CPU_ONLY, ZUL_VK_USAGE_CPU_TO_GPU, ZUL_VK_USAGE_GPU_TO_CPU})
    {
        const u32 type = a->FindMemoryType(0xFFFFFFFFu, usage);
        ASSERT_LT(type, mem.memoryTypeCount) << usage;
        if (usage != ZUL_VK_USAGE_GPU_ONLY)
        {
            EXPECT_TRUE(mem.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) << usage;
        }
    }
    EXPECT_EQ(a->FindMemoryType(0, ZUL_VK_USAGE_GPU_ONLY), UINT32_MAX);

    const zulVKMemoryTotals empty = a->CalculateTotals();
    VkBuffer b1, b2, b3;
    zulVKAllocation *a1, *a2, *a3;
    ASSERT_EQ(a->CreateBuffer(BufferInfo(1000), ZUL_VK_USAGE_CPU_TO_GPU, ZUL_VK_ALLOC_MAPPED, b1, a1),
              VK_SUCCESS);
    ASSERT_EQ(a->CreateBuffer(BufferInfo(5000), ZUL_VK_USAGE_CPU_TO_GPU, ZUL_VK_ALLOC_MAPPED, b2, a2),
              VK_SUCCESS);
    // Two small buffers share one block, apart and mapped where they sit.
    EXPECT_EQ(a1->memory, a2->memory);
    EXPECT_NE(a1->block, nullptr);
    EXPECT_GE(a2->offset, a1->offset + a1->size);
    ASSERT_NE(a1->mapped, nullptr);
    ASSERT_NE(a2->mapped, nullptr);
    EXPECT_EQ((u8*)a2->mapped - (u8*)a1->mapped, (std::ptrdiff_t)(a2->offset - a1->offset));
    std::memset(a1->mapped, 0x11, 1000);
    std::memset(a2->mapped, 0x22, 5000);
    EXPECT_EQ(((u8*)a1->mapped)[999], 0x11);

    // A dedicated buffer has memory of its own.
    ASSERT_EQ(a->CreateBuffer(BufferInfo(4096), ZUL_VK_USAGE_GPU_ONLY, ZUL_VK_ALLOC_DEDICATED, b3, a3),
              VK_SUCCESS);
    EXPECT_EQ(a3->block, nullptr);
    EXPECT_NE(a3->memory, a1->memory);

    const zulVKMemoryTotals used = a->CalculateTotals();
    EXPECT_EQ(used.allocations, empty.allocations + 3);
    EXPECT_GE(used.usedBytes, empty.usedBytes + 1000 + 5000 + 4096);

    // A freed range is used again.
    const VkDeviceSize firstOffset = a1->offset;
    a->DestroyBuffer(b1, a1);
    VkBuffer b4;
    zulVKAllocation* a4;
    ASSERT_EQ(a->CreateBuffer(BufferInfo(500), ZUL_VK_USAGE_CPU_TO_GPU, 0, b4, a4), VK_SUCCESS);
    EXPECT_EQ(a4->offset, firstOffset);
    EXPECT_EQ(a4->mapped, nullptr);
    void* data = nullptr;
    ASSERT_EQ(a->Map(a4, &data), VK_SUCCESS);
    EXPECT_EQ(data, a4->mapped);
    a->Unmap(a4);
    EXPECT_EQ(a4->mapped, nullptr);
    // The mapped neighbour stays mapped.
    EXPECT_EQ(((u8*)a2->mapped)[0], 0x22);

    // An image takes memory as well, as an optimal-tiling allocation.
    VkImageCreateInfo ii = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ii.imageType = VK_IMAGE_TYPE_2D;
    ii.format = VK_FORMAT_R8G8B8A8_UNORM;
    ii.extent = {64, 64, 1};
    ii.mipLevels = 1;
    ii.arrayLayers = 1;
    ii.samples = VK_SAMPLE_COUNT_1_BIT;
    ii.tiling = VK_IMAGE_TILING_OPTIMAL;
    ii.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkImage image;
    zulVKAllocation* ai;
    ASSERT_EQ(a->CreateImage(ii, ZUL_VK_USAGE_GPU_ONLY, 0, image, ai), VK_SUCCESS);
    EXPECT_EQ(ai->kind, zulVKAllocation::KIND_IMAGE_OPTIMAL);

    // The statistics text in the shape the memory statistics walk.
    const std::string text = a->BuildStatsString(true);
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    zulSharedPtr<zulJSONObject> root(new zulJSONObject);
    try
    {
        root->Parse(parser->PushLexer("_null", copy, text.size()), true);
    }
    catch (const zulException& e)
    {
        ADD_FAILURE() << e.GetMessage() << "\n" << text;
    }
    zulParser::ReleaseToPool(parser);
    const zulSharedPtr<zulJSONObject> total = Child(root, "Total");
    EXPECT_EQ(Number(total, "UsedBytes"), (double)a->CalculateTotals().usedBytes);
    EXPECT_EQ(Number(total, "Blocks"), (double)a->CalculateTotals().blocks);
    const u32 dedicatedType = a3->memoryType;
    const zulSharedPtr<zulJSONObject> heap =
        Child(root, zul::FormatTemp("Heap %u", mem.memoryTypes[dedicatedType].heapIndex));
    EXPECT_GT(Number(Child(heap, "Stats"), "UsedBytes"), 0);
    EXPECT_GE(Number(Child(Child(heap, zul::FormatTemp("Type %u", dedicatedType)), "Stats"), "Blocks"), 1);
    zulSharedPtr<zulJSONValue> list;
    zulJSONArray dedicated;
    ASSERT_TRUE(Child(root, "DedicatedAllocations")->Find(zul::FormatTemp("Type %u", dedicatedType), &list));
    ASSERT_TRUE(list->GetArray(&dedicated));
    // The back buffer's images are dedicated too: the buffer is the one
    // entry of its kind.
    int buffers = 0;
    for (u32 i = 0; i < dedicated.Length(); ++i)
    {
        zulSharedPtr<zulJSONObject> entry;
        ASSERT_TRUE(dedicated[i]->GetObject(&entry));
        zulStr kind;
        zulSharedPtr<zulJSONValue> kindValue;
        ASSERT_TRUE(entry->Find("Type", &kindValue) && kindValue->GetString(&kind));
        if (std::string(kind.CStr()) != "BUFFER")
            continue;
        ++buffers;
        EXPECT_EQ(Number(entry, "Size"), (double)a3->size);
    }
    EXPECT_EQ(buffers, 1);
    const zulSharedPtr<zulJSONObject> pool =
        Child(Child(root, "DefaultPools"), zul::FormatTemp("Type %u", a2->memoryType));
    zulSharedPtr<zulJSONValue> blocksValue;
    zulJSONArray blocks;
    ASSERT_TRUE(pool && pool->Find("Blocks", &blocksValue) && blocksValue->GetArray(&blocks));
    ASSERT_GE(blocks.Length(), 1u);
    zulSharedPtr<zulJSONObject> block;
    ASSERT_TRUE(blocks[0]->GetObject(&block));
    EXPECT_GT(Number(block, "TotalBytes"), 0);

    a->DestroyImage(image, ai);
    a->DestroyBuffer(b4, a4);
    a->DestroyBuffer(b2, a2);
    a->DestroyBuffer(b3, a3);
    EXPECT_EQ(a->CalculateTotals().allocations, empty.allocations);
    (void)dev;
}

TEST_F(GpuTest, DumpVKMemoryWritesTheStatistics)
{
    Start();
    zultest::TempDir dir;
    // The file goes to the process's current folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    Cmd_ExecuteString("dumpvkmemory");
    std::filesystem::current_path(previous);
    const std::string text = dir.Read("vulkan_memory.txt");
    EXPECT_EQ(text.rfind("{\n\"Total\": {", 0), 0u) << text;
    EXPECT_EQ(text.find("DefaultPools"), std::string::npos);
}
} // namespace

namespace
{
// A statistics text in the allocator's shape: heap 0 with types 0 and 1,
// one dedicated image of type 0, a pool block of type 1.
const char* const kStatsText = R"({
 "Total": {"Blocks": 1, "UsedBytes": 3000000000},
 "Heap 0": {"Stats": {"Blocks": 1, "UsedBytes": 3000000000},
            "Type 0": {"Stats": {"Blocks": 0, "UsedBytes": 1000}},
            "Type 1": {"Stats": {"Blocks": 1, "UsedBytes": 2000}}},
 "DedicatedAllocations": {"Type 0": [{"Type": "IMAGE_OPTIMAL", "Size": 1000}, {"Size": 24}, {"Type": "X"}]},
 "DefaultPools": {"Type 1": {"Blocks": [{"TotalBytes": 4096, "Suballocations": [
     {"Type": "BUFFER", "Size": 2000, "Offset": 0}, {"Type": "FREE", "Size": 2096, "Offset": 2000},
     {"Type": "BUFFER", "Size": 8}]}]}}
})";
} // namespace

TEST(VulkanMemoryStats, TheStatisticsTextIsWalkedIntoCountersAndBars)
{
    EXPECT_EQ(zulVK::SaturatedBytes(0x7FFFFFFFull), 0x7FFFFFFF);
    EXPECT_EQ(zulVK::SaturatedBytes(0x80000000ull), 0x7FFFFFFF);
    EXPECT_EQ(zulVK::SaturatedBytes(5000000000ull), 0x7FFFFFFF);
    EXPECT_EQ(zulVK::SaturatedBytes(12), 12);

    zulVKMemoryStats stats(nullptr);
    stats.ParseStats(kStatsText);
    // 3 GB saturates instead of wrapping negative.
    EXPECT_EQ(stats.m_total->m_bytes, 0x7FFFFFFF);
    EXPECT_EQ(stats.m_heaps[0].counter->m_bytes, 0x7FFFFFFF);
    EXPECT_TRUE(stats.m_heaps[0].counter->IsEnabled());
    EXPECT_FALSE(stats.m_heaps[1].counter->IsEnabled());
    // Type 0 has bytes but no blocks: hidden; type 1 shows, under heap 0.
    EXPECT_FALSE(stats.m_types[0].counter->IsEnabled());
    EXPECT_TRUE(stats.m_types[1].counter->IsEnabled());
    EXPECT_EQ(stats.m_types[1].counter->m_pParent, stats.m_heaps[0].counter.get());
    // The dedicated bar: the sized entries, one after the other, scaled to
    // the heap.
    const zulStatMemoryBlock& dedicated = *stats.m_types[0].dedicated;
    ASSERT_EQ(dedicated.m_blocks.Length(), 2u);
    EXPECT_EQ(dedicated.m_blocks[0].colour[0], 128);
    EXPECT_EQ(dedicated.m_blocks[1].offset, 1000u);
    EXPECT_EQ(dedicated.m_blocks[1].colour[3], 255);
    EXPECT_EQ(dedicated.m_total, 3000000000ull);
    EXPECT_TRUE(dedicated.IsEnabled());
    EXPECT_FALSE(stats.m_types[1].dedicated->IsEnabled());
    // One block bar, its placed suballocations (the one without an offset is
    // skipped), under type 1.
    ASSERT_EQ(stats.m_blockBars.size(), 1u);
    ASSERT_TRUE(stats.m_blockBars[0]);
    EXPECT_EQ(stats.m_blockBars[0]->m_total, 4096u);
    EXPECT_EQ(stats.m_blockBars[0]->m_blocks.Length(), 2u);
    EXPECT_EQ(stats.m_blockBars[0]->m_pParent, stats.m_types[1].counter.get());
    // A changed block count drops the bars (the walk stops at the table's
    // length, here 0).
    stats.ParseStats(
        std::string(kStatsText).replace(std::string(kStatsText).find("\"Blocks\": 1"), 11, "\"Blocks\": 0"));
    EXPECT_TRUE(stats.m_blockBars.empty());
}

// A device of its own: hidden, its statistics have never been read.
TEST_F(OwnDeviceTest, MemoryBarsFollowTheAllocationsWhileShown)
{
    Start();
    zulVKMemoryStats& stats = zulVK::MemoryStatsFor(ctx.ChosenDevice());
    zulStatGroup& group = zulVKMemoryStats::GetStatGroup();
    EXPECT_EQ(group.m_shortName, "rhi.vulkan.mem");
    // Hidden: nothing is asked.
    stats.Update();
    EXPECT_EQ(stats.m_total->m_bytes, 0);
    group.m_bEnabled = true;
    zulRefCountPtr<zulRHI2DTexture> tex(state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, 64, 64, 1, 1, 1));
    stats.Update();
    const zulVKMemoryTotals totals = ctx.ChosenDevice()->Allocator()->CalculateTotals();
    EXPECT_EQ((u64)stats.m_total->m_bytes, totals.usedBytes);
    EXPECT_EQ(stats.m_blockTableLength, (u32)totals.blocks);
    bool anyBar = false;
    for (auto& bar : stats.m_blockBars)
        anyBar = anyBar || (bar && bar->m_blocks.Length() > 0);
    EXPECT_TRUE(anyBar);
    group.m_bEnabled = false;
}
