// The Vulkan GPU memory statistics.
#include "zulEngine/source/rhi/vulkan/vkMemoryStats.h"

#include <cstring>
#include <map>

#include "zulEngine/source/core/json.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rhi/vulkan/vkAllocator.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"

namespace
{
// Turns the allocator's JSON statistics into counters and bars of one stat group, with one
// zulVKMemoryStats per device held in a map. Update compares the used total with the last one
// shown and hands the text to ParseStats only when it moved. ParseStats walks the total, then
// heaps with their types, then dedicated allocations, then pool blocks; the later steps rely on
// the heap sizes and type parents set by the earlier ones. Object, Number and Array treat a null
// object like a missing key, so the walk can chain lookups without checking each level.
zulSharedPtr<zulJSONObject> Object(const zulSharedPtr<zulJSONObject>& o, const char* key)
{
    zulSharedPtr<zulJSONValue> v;
    zulSharedPtr<zulJSONObject> out;
    if (o && o->Find(key, &v))
        v->GetObject(&out);
    return out;
}

bool Number(const zulSharedPtr<zulJSONObject>& o, const char* key, double& out)
{
    zulSharedPtr<zulJSONValue> v;
    return o && o->Find(key, &v) && v->GetNumber(&out);
}

bool Array(const zulSharedPtr<zulJSONObject>& o, const char* key, zulJSONArray& out)
{
    zulSharedPtr<zulJSONValue> v;
    return o && o->Find(key, &v) && v->GetArray(&out);
}

// Clamps before the cast, since converting a double outside the range of u64 is undefined. The
// upper bound sits just below 2^64, about 1.845e19; anything from 1.8e19 up becomes the largest
// u64.
u64 Bytes(double d)
{
    return d <= 0 ? 0 : (d >= 1.8e19 ? ~0ull : (u64)d);
}

// Black stands for an entry without a readable type, grey for a type the table doesn't list. An
// entry of type "BUFFER" goes from black to grey to 0, 128, 128.
void Colour(const zulSharedPtr<zulJSONObject>& o, u8 (&rgba)[4])
{
    static const struct
    {
        const char* type;
        u8 rgba[4];
    } kColours[] = {{"BUFFER", {0, 128, 128, 255}},
                    {"IMAGE_LINEAR", {96, 0, 0, 255}},
                    {"IMAGE_OPTIMAL", {128, 128, 0, 255}},
                    {"IMAGE_UNKNOWN", {0, 0, 128, 255}},
                    {"FREE", {0, 0, 0, 255}}};
    zulSharedPtr<zulJSONValue> v;
    zulStr type;
    const u8 black[4] = {0, 0, 0, 255};
    std::memcpy(rgba, black, 4);
    if (!o || !o->Find("Type", &v) || !v->GetString(&type))
        return;
    const u8 grey[4] = {128, 128, 128, 255};
    std::memcpy(rgba, grey, 4);
    for (const auto& c : kColours)
        if (type == c.type)
            std::memcpy(rgba, c.rgba, 4);
}

// Appends the allocations of a list; entries without a size are skipped.
void AddSegments(zulStatMemoryBlock& bar, const zulJSONArray& list, bool placed)
{
    u64 offset = 0;
    for (u32 i = 0; i < list.Length(); ++i)
    {
        zulSharedPtr<zulJSONObject> entry;
        double size = 0, at = 0;
        if (!list[i]->GetObject(&entry) || !Number(entry, "Size", size))
            continue;
        if (placed && !Number(entry, "Offset", at))
            continue;
        zulStatMemoryBlockEntry e = {};
        e.size = Bytes(size);
        // Unplaced entries are laid end to end: sizes 100 and 50 get offsets 0 and 100. Placed
        // ones keep their own offset, so gaps between them remain.
        e.offset = placed ? Bytes(at) : offset;
        Colour(entry, e.colour);
        bar.m_blocks.Add(e);
        offset += e.size;
    }
}

std::map<zulVKDevice*, std::unique_ptr<zulVKMemoryStats>>& All()
{
    static std::map<zulVKDevice*, std::unique_ptr<zulVKMemoryStats>> s_all;
    return s_all;
}

// Made before the program's entry, like every group.
struct GroupMaker
{
    GroupMaker() { zulVKMemoryStats::GetStatGroup(); }
} s_groupMaker;
} // namespace

// The counters hold an i32, which a plain cast would overflow: 3 GiB (3221225472) comes out as
// 2147483647.
i32 zulVK::SaturatedBytes(u64 bytes)
{
    return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : (i32)bytes;
}

zulStatGroup& zulVKMemoryStats::GetStatGroup()
{
    // The group is built and registered on the first call, whoever makes it, so static
    // initialisation order does not matter.
    static zulStatGroup* s_group = nullptr;
    if (!s_group)
    {
        static zulStatGroup group("Vulkan GPU Memory", "rhi.vulkan.mem");
        s_group = &group;
        zulStatGroup::Register(s_group);
    }
    return *s_group;
}

zulVKMemoryStats::zulVKMemoryStats(zulVKDevice* device) : m_pDevice(device)
{
    zulStatGroup* group = &GetStatGroup();
    m_total.reset(new zulStatMemoryCounter("GPU Memory (Total)", group));
    // 16 heaps and 32 types are Vulkan's own limits (VK_MAX_MEMORY_HEAPS, VK_MAX_MEMORY_TYPES), so
    // the index of a heap or type serves directly as the array index.
    for (int i = 0; i < 16; ++i)
        m_heaps[i].counter.reset(new zulStatMemoryCounter(zulStatBase::Format("Heap%02d Memory", i), group));
    for (int i = 0; i < 32; ++i)
    {
        m_types[i].counter.reset(new zulStatMemoryCounter(zulStatBase::Format("Type%02d Memory", i), group));
        m_types[i].dedicated.reset(
            new zulStatMemoryBlock(zulStatBase::Format("Type%02d Dedicated", i), group));
        m_types[i].dedicated->m_rowHeight = 64.0f;
    }
}

zulVKMemoryStats::~zulVKMemoryStats()
{
    // Children first: every stat leaves its parent's and group's lists.
    m_blockBars.clear();
    for (typeInfo_s& t : m_types)
    {
        t.dedicated->Unlink();
        t.counter->Unlink();
    }
    for (heapInfo_s& h : m_heaps)
        h.counter->Unlink();
    m_total->Unlink();
}

void zulVKMemoryStats::Update()
{
    if (!GetStatGroup().m_bEnabled || !m_pDevice || !m_pDevice->Allocator())
        return;
    const zulVKMemoryTotals totals = m_pDevice->Allocator()->CalculateTotals();
    // Building and parsing the text is the costly part, so an unchanged total stops here.
    // m_shownUsed starts at 0, which means nothing is parsed until some memory is in use.
    if (totals.usedBytes == m_shownUsed)
        return;
    m_shownUsed = totals.usedBytes;
    ParseStats(m_pDevice->Allocator()->BuildStatsString(true));
}

void zulVKMemoryStats::ParseStats(const std::string& text)
{
    // The parser is borrowed from a pool and handed back near the end; an early return added in
    // between would have to release it too.
    zulParser* parser = zulParser::GetPool().Take();
    char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    zulSharedPtr<zulJSONObject> root(new zulJSONObject);
    root->Parse(parser->PushLexer("_null", copy, text.size()), true);

    double d = 0;
    const zulSharedPtr<zulJSONObject> total = Object(root, "Total");
    if (Number(total, "Blocks", d) && (u32)d != m_blockTableLength)
    {
        // A new block count: every block bar goes and is made again below.
        for (auto& bar : m_blockBars)
            if (bar)
                bar->Unlink();
        m_blockBars.clear();
        m_blockTableLength = (u32)d;
        // The new slots are null and get their bars during the pool walk. Going from 3 blocks to 5
        // drops three bars and leaves five empty slots.
        m_blockBars.resize(m_blockTableLength);
    }
    if (Number(total, "UsedBytes", d))
        m_total->m_bytes = zulVK::SaturatedBytes(Bytes(d));

    for (int h = 0; h < 16; ++h)
    {
        const zulSharedPtr<zulJSONObject> heap = Object(root, zulStatBase::Format("Heap %i", h));
        if (!heap)
            continue;
        const zulSharedPtr<zulJSONObject> stats = Object(heap, "Stats");
        if (Number(stats, "Blocks", d))
            m_heaps[h].blocks = (u32)d;
        if (Number(stats, "UsedBytes", d))
        {
            // The full 64-bit count is kept beside the saturated counter because the dedicated
            // bars use it as their total.
            m_heaps[h].bytes = Bytes(d);
            m_heaps[h].counter->m_bytes = zulVK::SaturatedBytes(m_heaps[h].bytes);
        }
        for (int t = 0; t < 32; ++t)
        {
            const zulSharedPtr<zulJSONObject> type = Object(heap, zulStatBase::Format("Type %i", t));
            if (!type)
                continue;
            typeInfo_s& info = m_types[t];
            // heap starts at -1, so the first sighting of a type always attaches it. Unlink comes
            // before m_pParent changes, while the stat still names its old parent.
            if (info.heap != h)
            {
                // The type shows under its heap.
                info.heap = h;
                for (zulStatBase* s : {(zulStatBase*)info.counter.get(), (zulStatBase*)info.dedicated.get()})
                {
                    s->Unlink();
                    s->m_pParent = m_heaps[h].counter.get();
                    m_heaps[h].counter->m_children.Add(s);
                }
            }
            const zulSharedPtr<zulJSONObject> typeStats = Object(type, "Stats");
            if (Number(typeStats, "Blocks", d))
                info.blocks = (u32)d;
            if (Number(typeStats, "UsedBytes", d))
                info.counter->m_bytes = zulVK::SaturatedBytes(Bytes(d));
        }
    }

    const zulSharedPtr<zulJSONObject> dedicated = Object(root, "DedicatedAllocations");
    for (int t = 0; t < 32; ++t)
    {
        zulJSONArray list;
        if (!Array(dedicated, zulStatBase::Format("Type %i", t), list))
            continue;
        zulStatMemoryBlock& bar = *m_types[t].dedicated;
        bar.m_blocks.Clear();
        // Scaled to the whole heap; a type under no heap keeps an empty bar.
        if (m_types[t].heap < 0)
            continue;
        // This is the heap's UsedBytes from the walk above, so the heaps must be read before this
        // loop.
        bar.m_total = m_heaps[m_types[t].heap].bytes;
        AddSegments(bar, list, false);
    }

    // One bar per memory block of the default pools, under its type.
    const zulSharedPtr<zulJSONObject> pools = Object(root, "DefaultPools");
    // Runs on across types rather than restarting: if type 0 has two blocks they take bars 0 and
    // 1, and the first block of the next type takes bar 2.
    u32 index = 0;
    for (int t = 0; t < 32; ++t)
    {
        zulJSONArray blocks;
        if (!Array(Object(pools, zulStatBase::Format("Type %i", t)), "Blocks", blocks))
            continue;
        for (u32 b = 0; b < blocks.Length(); ++b)
        {
            zulSharedPtr<zulJSONObject> block;
            if (!blocks[b]->GetObject(&block))
                continue;
            if (index >= m_blockTableLength)
                break; // the table's length is the allocator's block count
            std::unique_ptr<zulStatMemoryBlock>& bar = m_blockBars[index];
            // A bar is created once per slot, under the type that reaches it first, and later
            // readings just refill it until the block count changes.
            if (!bar)
            {
                bar.reset(new zulStatMemoryBlock(zulStatBase::Format("Memory Block %02u", index),
                                                 (zulStatBase*)m_types[t].counter.get()));
                bar->m_rowHeight = 64.0f;
            }
            bar->m_blocks.Clear();
            zulJSONArray suballocations;
            if (Array(block, "Suballocations", suballocations))
                AddSegments(*bar, suballocations, true);
            if (Number(block, "TotalBytes", d))
                bar->m_total = Bytes(d);
            ++index;
        }
    }
    zulParser::ReleaseToPool(parser);

    // Done last, when the new values are in: a counter needs both bytes and blocks to show, a
    // dedicated bar at least one entry.
    for (heapInfo_s& h : m_heaps)
        h.counter->SetEnabled(h.counter->m_bytes != 0 && h.blocks != 0);
    for (typeInfo_s& t : m_types)
        t.counter->SetEnabled(t.counter->m_bytes != 0 && t.blocks != 0);
    for (typeInfo_s& t : m_types)
        t.dedicated->SetEnabled(t.dedicated->m_blocks.Length() != 0);
}

zulVKMemoryStats& zulVK::MemoryStatsFor(zulVKDevice* device)
{
    // Indexing inserts a null entry for a new device, filled right below. The object lives on the
    // heap, so the returned reference holds until DestroyMemoryStats.
    std::unique_ptr<zulVKMemoryStats>& s = All()[device];
    if (!s)
        s.reset(new zulVKMemoryStats(device));
    return *s;
}

void zulVK::DestroyMemoryStats(zulVKDevice* device)
{
    // Erasing runs the destructor, which unlinks the stats; a device without an entry is ignored.
    All().erase(device);
}
