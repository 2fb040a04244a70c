// Descriptor set layouts, pools, set groups and their writes.
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"

#include <algorithm>
#include <unordered_map>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
// Turns the bindings found in shaders into descriptor set layouts, then supplies, fills and binds
// sets of those layouts for draws. A layout collects bindings stage by stage and remembers any
// problem in m_error until CreateSetLayouts refuses to build. At draw time the state asks its
// current pool for a group of sets and takes another pool when that one is full; the group then
// writes its descriptors and binds itself. Pools are kept per device and recycled, not destroyed,
// between uses. Whether a group may be used again depends on the serial of the command buffer that
// last used it.
struct PoolLists
{
    // Owns each pool made for the device, in use or not. The pools sit behind unique_ptr, so their
    // addresses hold when the vector grows.
    std::vector<std::unique_ptr<zulVKDescriptorPool>> all;
    // Pools ready to be taken again; plain pointers into the list above.
    std::vector<zulVKDescriptorPool*> free;
};

// A function-local static, built on first use. Indexing it with an unknown device adds an empty
// entry, so code that only wants to look uses find or a loop.
std::unordered_map<zulVKDevice*, PoolLists>& Pools()
{
    static std::unordered_map<zulVKDevice*, PoolLists> s_pools;
    return s_pools;
}

// Makes a pool available again with its groups and Vulkan sets intact, so they can be reused
// without allocating. A pool must be returned once per take: a second push would let two command
// buffers get the same pool.
void ReturnPool(zulVKDevice* device, zulVKDescriptorPool* pool)
{
    pool->m_inUse = false;
    Pools()[device].free.push_back(pool);
}
} // namespace

// ---------------------------------------------------------------------------
// Layout

zulVKDescriptorLayout::zulVKDescriptorLayout(zulVKDevice* device) : m_pDevice(device)
{
    ++zulVK::Counter("Descriptor Layouts").m_value;
}

// Needs the device to be alive, since its handle is used to destroy the layouts. Shutdown of the
// context therefore stops the shaders before it releases the device.
zulVKDescriptorLayout::~zulVKDescriptorLayout()
{
    --zulVK::Counter("Descriptor Layouts").m_value;
    // Groups allocated for this layout must not serve a later layout at the
    // same address.
    for (auto& entry : Pools())
        if (entry.first == m_pDevice)
            for (auto& pool : entry.second.all)
                pool->Forget(this);
    for (VkDescriptorSetLayout l : m_setLayouts)
        vkDestroyDescriptorSetLayout(m_pDevice->Handle(), l, nullptr);
}

// Adds one shader stage's bindings. Problems don't stop the loop; they set m_error, a later one
// replacing an earlier one, and CreateSetLayouts then returns false.
void zulVKDescriptorLayout::AddStage(const zulVKReflection& reflection, VkShaderStageFlags stage)
{
    if (reflection.sets.size() > 1)
        m_error = "a stage uses more than one descriptor set";
    u32 samplers = 0;
    for (const zulVKReflectedBinding& b : reflection.bindings)
    {
        if (b.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)
            ++samplers;
        else if (b.type != VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
            m_error = "a binding is neither a sampler nor a uniform block";
        AddBinding(b.set, {b.binding, b.type, 1, stage, nullptr});
    }
    // WriteStage takes its textures from units 0 to 3, so a fifth sampler would have no unit to
    // read.
    if (samplers > kMaxSamplersPerStage)
        m_error = "a stage samples more than four textures";
}

// Records a binding under its set number and counts it by type for the limit checks. The asserts
// stop a debug run, while the tests beside them still record the error where asserts are compiled
// out.
void zulVKDescriptorLayout::AddBinding(u32 set, const VkDescriptorSetLayoutBinding& binding)
{
    zulAssert(binding.descriptorType < 11 && "index < N");
    // The type is used as an index into m_counts. The core Vulkan types are numbered 0 to 10, but
    // those of extensions have far larger values and would land outside the array.
    if (binding.descriptorType >= 11)
    {
        m_error = "an unknown descriptor type";
        return;
    }
    // Sets are few: the stages use 0 and 1.
    if (set > 15)
    {
        m_error = "a descriptor set number beyond 15";
        return;
    }
    ++m_counts[binding.descriptorType];
    // Set numbers may leave gaps. If the first binding is in set 1, m_sets grows to two entries
    // and set 0 stays empty, but it keeps its place so that index and set number agree.
    if (set >= m_sets.size())
        m_sets.resize(set + 1);
    // The stages share these lists, so this also catches a vertex and a fragment binding that use
    // the same number in the same set.
    for (const VkDescriptorSetLayoutBinding& b : m_sets[set])
    {
        zulAssert(b.binding != binding.binding && "nDescSetLayout[i].binding != dwBindIndex");
        if (b.binding == binding.binding)
            m_error = "two bindings share a number";
    }
    m_sets[set].push_back(binding);
}

// Call it after all stages have been added. It can be called again: old layouts are destroyed
// first, even when the new ones are then refused, so after false no layouts are left. An error
// stays recorded and makes later calls fail too.
bool zulVKDescriptorLayout::CreateSetLayouts()
{
    const VkPhysicalDeviceLimits& l = m_pDevice->Properties().limits;
    const u32* n = m_counts;
    u32 total = 0;
    for (const auto& set : m_sets)
        total += (u32)set.size();
    // UpdateAndBind collects the writes of both stages in one fixed array of this size.
    if (total > kMaxWrites)
        m_error = "more than 128 bindings";
    // The counts cover all sets and both stages together. A combined image sampler counts towards
    // the sampler limit and the sampled image limit, as it uses one of each.
    if (n[VK_DESCRIPTOR_TYPE_SAMPLER] + n[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER] >=
            l.maxDescriptorSetSamplers ||
        n[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER] + n[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] >=
            l.maxDescriptorSetUniformBuffers ||
        n[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER] + n[VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE] +
                n[VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER] >=
            l.maxDescriptorSetSampledImages)
        m_error = "beyond the device's descriptor limits";
    for (VkDescriptorSetLayout old : m_setLayouts)
        vkDestroyDescriptorSetLayout(m_pDevice->Handle(), old, nullptr);
    m_setLayouts.clear();
    if (!m_error.empty())
        return false;
    // Layouts are pushed in set order, empty sets included. The pool allocates from this array, so
    // m_sets[n] of a group has the layout of set n, which is what WriteStage relies on.
    for (const auto& set : m_sets)
    {
        VkDescriptorSetLayoutCreateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        info.bindingCount = (u32)set.size();
        info.pBindings = set.data();
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        ZUL_VK_CHECK(vkCreateDescriptorSetLayout(m_pDevice->Handle(), &info, nullptr, &layout));
        m_setLayouts.push_back(layout);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Pools

zulVKDescriptorPool::zulVKDescriptorPool(zulVKDevice* device) : m_pDevice(device)
{
    // The first type to run out ends the pool's use for layouts that need it. With one uniform
    // block in each of two sets and four samplers, 4096 / 4 and 2048 / 2 both give 1024 groups,
    // which is 2048 sets and far below maxSets.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2048},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2048},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 1024},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 4096},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 512},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 512},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 512},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 512},
    };
    // No flag for freeing single sets is given, so a set stays allocated until the whole pool is
    // destroyed. That is why groups are kept and reused.
    VkDescriptorPoolCreateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    info.maxSets = 16384;
    info.poolSizeCount = (u32)(sizeof(sizes) / sizeof(sizes[0]));
    info.pPoolSizes = sizes;
    ZUL_VK_CHECK(vkCreateDescriptorPool(device->Handle(), &info, nullptr, &m_cPool));
    ++zulVK::Counter("Descriptor Pools").m_value;
}

zulVKDescriptorPool::~zulVKDescriptorPool()
{
    for (auto& g : m_groups)
        if (!g->m_sets.empty())
            --zulVK::Counter("Descriptor Sets").m_value;
    m_groups.clear();
    m_map.clear();
    // Destroying the pool also frees all sets allocated from it, so the groups above need no
    // Vulkan call of their own.
    if (m_cPool)
        vkDestroyDescriptorPool(m_pDevice->Handle(), m_cPool, nullptr);
    --zulVK::Counter("Descriptor Pools").m_value;
}

// Only the lookup entry goes. The groups stay in m_groups, and their sets keep using up the pool's
// budget until the pool is destroyed.
void zulVKDescriptorPool::Forget(const zulVKDescriptorLayout* layout)
{
    m_map.erase(layout);
}

// Hands out a group that no pending command buffer uses, or allocates a new one. Groups remember
// their last command buffer by pointer and its serial is read here, so command buffers must
// outlive the groups that name them.
bool zulVKDescriptorPool::GetDescriptorSets(const zulVKDescriptorLayout* layout, zulVKDescriptorSets*& out)
{
    out = nullptr;
    zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->m_pActiveCommandBuffer;
    const u64 serial = cb ? cb->Serial() : 0;
    LayoutGroups& list = m_map[layout];
    // A new command buffer, or a new serial of the same one, restarts the search, since earlier
    // groups may have become free. Otherwise the cursor only moves forward, so a group isn't given
    // out twice for one recording and busy groups aren't tested again at each draw.
    if (list.user != cb || list.serial != serial)
    {
        list.user = cb;
        list.serial = serial;
        list.next = 0;
    }
    while (list.next < list.groups.size())
    {
        zulVKDescriptorSets* g = list.groups[list.next++];
        // Free once the command buffer that last used it has been reset.
        if (g->m_valid && g->m_pLastUser && g->m_lastSerial < g->m_pLastUser->Serial())
        {
            g->m_lastSerial = serial;
            g->m_pLastUser = cb;
            out = g;
            return true;
        }
    }
    std::unique_ptr<zulVKDescriptorSets> g(new zulVKDescriptorSets);
    g->m_pDevice = m_pDevice;
    g->m_pLayout = layout;
    g->m_sets.assign(layout->SetCount(), VK_NULL_HANDLE);
    g->m_lastSerial = serial;
    g->m_pLastUser = cb;
    // Vulkan does not allow an allocation of zero sets, so a layout without sets gets an empty
    // group that counts as valid.
    if (layout->SetCount())
    {
        VkDescriptorSetAllocateInfo info = {VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        info.descriptorPool = m_cPool;
        info.descriptorSetCount = layout->SetCount();
        info.pSetLayouts = layout->SetLayouts();
        g->m_valid = vkAllocateDescriptorSets(m_pDevice->Handle(), &info, g->m_sets.data()) == VK_SUCCESS;
    }
    else
        g->m_valid = true;
    out = g.get();
    // A group whose allocation failed is not kept: the pool is full.
    if (!g->m_valid)
    {
        // Keeping the failed group here means that out, already set, still points at a live object
        // when false is returned.
        m_failed.push_back(std::move(g));
        return false;
    }
    ++zulVK::Counter("Descriptor Sets").m_value;
    list.groups.push_back(g.get());
    // Moves the cursor past the new group, so the next call in this command buffer doesn't look at
    // it.
    list.next = list.groups.size();
    m_groups.push_back(std::move(g));
    return true;
}

// ---------------------------------------------------------------------------
// Writes

bool zulVKDescriptorSets::WriteStage(zulRHIShaderVK::programInfo_s& program, int stageIndex,
                                     VkWriteDescriptorSet* writes, u32& count, bool commitUniforms,
                                     u32 setMask)
{
    zulRHIStateVK* state = zulRHIStateVK::Get();
    const std::vector<zulVKReflectedBinding>& bindings = program.reflection.bindings;
    // Which buffer serves each uniform block is looked up by name once, not
    // at every draw.
    if (state && program.namedBuffersGeneration != zulRHIStateVK::UniformNamesGeneration())
    {
        program.namedBuffers.assign(bindings.size(), nullptr);
        for (size_t i = 0; i < bindings.size(); ++i)
            if (bindings[i].type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
                program.namedBuffers[i] = state->FindUniformBuffer(bindings[i].blockName.c_str());
        program.namedBuffersGeneration = zulRHIStateVK::UniformNamesGeneration();
    }
    u32 sampler = 0;
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        const zulVKReflectedBinding& b = bindings[i];
        zulAssert(b.set < m_sets.size() && "index < m_dwLength");
        zulAssert(count < zulVKDescriptorLayout::kMaxWrites && "index < N");
        if (b.set >= m_sets.size() || count >= zulVKDescriptorLayout::kMaxWrites)
            return false;
        // The n-th sampler reads unit n whichever sets are written.
        const u32 unit = b.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER ? sampler++ : 0;
        // setMask has 32 bits, and shifting by 32 or more would be undefined, so the set number is
        // tested first.
        if (b.set >= 32 || !(setMask & (1u << b.set)))
            continue;
        // count is raised only at the end of the loop body, so a binding skipped by a continue
        // below leaves a slot that the next one overwrites.
        VkWriteDescriptorSet& w = writes[count];
        w = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = m_sets[b.set];
        w.dstBinding = b.binding;
        w.descriptorCount = 1;
        w.descriptorType = b.type;
        if (b.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)
        {
            if (unit >= 4 || !state)
                return false;
            const VkDescriptorImageInfo* info = &state->Unit((int)unit).info;
            // An empty unit reads the state's black texel: a set's
            // descriptor that was never written must not be read.
            if (!info->imageView || !info->sampler)
                info = state->EmptyUnitInfo();
            if (!info)
                continue;
            // The write only points at the image info, and Vulkan reads it after this method has
            // returned. The copy therefore lives in the group, not on the stack.
            m_images[stageIndex][unit] = *info;
            w.pImageInfo = &m_images[stageIndex][unit];
        }
        else if (b.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)
        {
            // A buffer found by the block's name comes first; without one, the program's own
            // global buffer serves the block.
            zulRHIUniformBufferVK* ub = i < program.namedBuffers.size() ? program.namedBuffers[i] : nullptr;
            if (!ub)
                ub = program.globalBuffer.Get();
            if (!ub)
                continue;
            // Commits when the caller asks for it, and otherwise only when the buffer has not been
            // committed in this frame. The buffer handle is tested afterwards, so one that a
            // commit provides is seen.
            if (commitUniforms || !ub->CommittedThisFrame())
                ub->Commit();
            if (!ub->BufferInfo().buffer)
                continue;
            w.pBufferInfo = &ub->BufferInfo();
        }
        else
        {
            zulAssert(0);
            continue;
        }
        ++count;
    }
    return true;
}

// Writes the masked sets of both stages in a single update, binds them to the active command
// buffer and returns the number of descriptors written. The update comes before the bind because
// changing a set that is already bound would invalidate the command buffer being recorded. That is
// also why a draw needs a group no pending command buffer uses.
u32 zulVKDescriptorSets::UpdateAndBind(zulRHIShaderVK* shader, bool commitUniforms, u32 setMask)
{
    VkWriteDescriptorSet writes[zulVKDescriptorLayout::kMaxWrites];
    u32 count = 0;
    WriteStage(shader->m_vertex, 0, writes, count, commitUniforms, setMask);
    WriteStage(shader->m_fragment, 1, writes, count, commitUniforms, setMask);
    if (count)
        vkUpdateDescriptorSets(m_pDevice->Handle(), count, writes, 0, nullptr);
    zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->m_pActiveCommandBuffer;
    if (cb && shader->m_cPipelineLayout)
    {
        // One bind per run of consecutive sets in the mask.
        const u32 total = (u32)m_sets.size();
        // With four sets and mask 1011 in binary, the first call binds sets 0 and 1, set 2 is
        // skipped, and a second call binds set 3.
        for (u32 first = 0; first < total;)
        {
            if (first >= 32 || !(setMask & (1u << first)))
            {
                ++first;
                continue;
            }
            u32 end = first + 1;
            while (end < total && end < 32 && (setMask & (1u << end)))
                ++end;
            vkCmdBindDescriptorSets(cb->Handle(), VK_PIPELINE_BIND_POINT_GRAPHICS, shader->m_cPipelineLayout,
                                    first, end - first, m_sets.data() + first, 0, nullptr);
            first = end;
        }
    }
    // The counter is looked up by name once and the reference kept. It counts calls of this
    // method, not descriptors.
    static zulVK::StatCounter& updates = zulVK::Counter("Descriptor Updates");
    ++updates.m_value;
    return count;
}

// ---------------------------------------------------------------------------

bool zulRHIStateVK::GetDescriptorSets(const zulVKDescriptorLayout* layout, zulVKDescriptorSets*& out)
{
    out = nullptr;
    if (!m_pDevice || !layout)
        return false;
    if (!m_pDescriptorPool)
        m_pDescriptorPool = zulVK::TakeDescriptorPool(m_pDevice);
    if (m_pDescriptorPool->GetDescriptorSets(layout, out))
        return true;
    // The pool's budget is spent: the rest of the frame uses another.
    m_pDescriptorPool = zulVK::TakeDescriptorPool(m_pDevice);
    return m_pDescriptorPool->GetDescriptorSets(layout, out);
}

zulVKDescriptorPool* zulVK::TakeDescriptorPool(zulVKDevice* device)
{
    // Installs the function that puts pools back on the free list, so it is in place before a
    // command buffer is given its first pool.
    zulVKDevice::s_returnDescriptorPool = &ReturnPool;
    PoolLists& lists = Pools()[device];
    zulVKDescriptorPool* pool = nullptr;
    if (!lists.free.empty())
    {
        // The pool returned last is taken first, and it still has the groups from its earlier use.
        pool = lists.free.back();
        lists.free.pop_back();
    }
    else
    {
        lists.all.emplace_back(new zulVKDescriptorPool(device));
        pool = lists.all.back().get();
    }
    pool->m_inUse = true;
    // Notes the pool on the command buffer being recorded, whose draws will use sets from it.
    if (zulVKCommandBuffer* cb = device->CommandBuffers()->m_pActiveCommandBuffer)
        cb->m_descriptorPools.Add(pool);
    return pool;
}

// Destroys all pools of the device, free or in use. Their destructors call Vulkan with the
// device's handle, so this must run while the handle is valid and the GPU no longer uses the sets.
void zulVK::DestroyDescriptorPools(zulVKDevice* device)
{
    Pools().erase(device);
}

u32 zulVK::DescriptorPoolCount(zulVKDevice* device)
{
    // Uses find, so asking about an unknown device gives 0 and adds no entry.
    auto it = Pools().find(device);
    return it == Pools().end() ? 0 : (u32)it->second.all.size();
}
