// Descriptor sets: a shader's set layouts from the reflection of its two
// programs (vertex bindings in set 0, fragment bindings in set 1), the
// descriptor pools (one taken per frame, never reset, handed back when the
// frame's command buffer is reclaimed) and the set groups: the sets of one
// layout allocated together, reused once the command buffer that last used
// them has been reset. Before a draw the state writes a group (the n-th
// sampler of a program reads texture unit n; a uniform block is served by
// the state's buffer of its name, else by the program's "Global" buffer)
// and binds it; a draw that changes only textures writes and binds only the
// sets that sample, the others staying bound from the draw before.
//
// Usage: zulVKDescriptorSets* g; if (pool->GetDescriptorSets(layout, g)) g->UpdateAndBind(shader);
#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"
#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

class zulVKDevice;
class zulVKCommandBuffer;
class zulRHIUniformBufferVK;

class zulVKDescriptorLayout
{
public:
    // Fixed limits of the writes: more is refused at CreateSetLayouts.
    static const u32 kMaxWrites = 128;
    static const u32 kMaxSamplersPerStage = 4;

    explicit zulVKDescriptorLayout(zulVKDevice* device);
    ~zulVKDescriptorLayout();
    zulVKDescriptorLayout(const zulVKDescriptorLayout&) = delete;
    zulVKDescriptorLayout& operator=(const zulVKDescriptorLayout&) = delete;

    // The bindings of one program, in the set its reflection names.
    void AddStage(const zulVKReflection& reflection, VkShaderStageFlags stage);
    void AddBinding(u32 set, const VkDescriptorSetLayoutBinding& binding);
    // False (with the reason in Error) when the shader is beyond what the
    // back end writes: other descriptor types, over 4 samplers in a stage,
    // two sets in a stage, over 128 bindings, or over the device's limits.
    bool CreateSetLayouts();

    u32 SetCount() const { return (u32)m_setLayouts.size(); }
    const VkDescriptorSetLayout* SetLayouts() const { return m_setLayouts.data(); }
    const std::string& Error() const { return m_error; }
    u32 CountOf(VkDescriptorType type) const { return type < 11 ? m_counts[type] : 0; }

private:
    zulVKDevice* m_pDevice;
    u32 m_counts[11] = {};
    std::vector<std::vector<VkDescriptorSetLayoutBinding>> m_sets;
    std::vector<VkDescriptorSetLayout> m_setLayouts;
    std::string m_error;
};

class zulVKDescriptorSets
{
public:
    zulVKDevice* m_pDevice = nullptr;
    std::vector<VkDescriptorSet> m_sets;
    zulVKCommandBuffer* m_pLastUser = nullptr;
    u64 m_lastSerial = 0;
    const zulVKDescriptorLayout* m_pLayout = nullptr;
    bool m_valid = false;
    VkDescriptorImageInfo m_images[2][4] = {};

    // Writes the shader's bindings and binds the sets on the frame's command
    // buffer; the number of writes made. Without commitUniforms (no uniform
    // written and no other shader since the last draw) a uniform buffer that
    // has a committed version this frame is written as it stands. Only the
    // sets of the mask (bit n: set n) are written and bound; the others keep
    // what the command buffer bound before.
    u32 UpdateAndBind(zulRHIShaderVK* shader, bool commitUniforms = true, u32 setMask = ~0u);
    // Appends the writes of one program's bindings in the mask's sets; false
    // when they would not fit.
    bool WriteStage(zulRHIShaderVK::programInfo_s& program, int stageIndex, VkWriteDescriptorSet* writes,
                    u32& count, bool commitUniforms, u32 setMask);
};

class zulVKDescriptorPool
{
public:
    explicit zulVKDescriptorPool(zulVKDevice* device);
    ~zulVKDescriptorPool();
    zulVKDescriptorPool(const zulVKDescriptorPool&) = delete;
    zulVKDescriptorPool& operator=(const zulVKDescriptorPool&) = delete;

    // A free group of the layout, or a new one; true when its sets are valid.
    bool GetDescriptorSets(const zulVKDescriptorLayout* layout, zulVKDescriptorSets*& out);
    u32 GroupCount() const { return (u32)m_groups.size(); }
    // Drops the groups of a layout that is going away (they stay allocated
    // until the pool goes).
    void Forget(const zulVKDescriptorLayout* layout);

    VkDescriptorPool m_cPool = VK_NULL_HANDLE;
    bool m_inUse = false;

private:
    zulVKDevice* m_pDevice;
    // A layout's groups and where the next search starts: within one
    // recording of a command buffer every group before it is taken or was
    // busy, so a frame of many draws finds its groups in constant time.
    struct LayoutGroups
    {
        std::vector<zulVKDescriptorSets*> groups;
        size_t next = 0;
        const zulVKCommandBuffer* user = nullptr;
        u64 serial = 0;
    };
    std::vector<std::unique_ptr<zulVKDescriptorSets>> m_groups;
    std::unordered_map<const zulVKDescriptorLayout*, LayoutGroups> m_map;
    std::vector<std::unique_ptr<zulVKDescriptorSets>> m_failed;
};

namespace zulVK
{
// The pool a new frame records with: a free one of the device or a new one,
// tied to the frame's command buffer (handed back when it is reclaimed).
zulVKDescriptorPool* TakeDescriptorPool(zulVKDevice* device);
// Destroys every pool of the device (device idle).
void DestroyDescriptorPools(zulVKDevice* device);
u32 DescriptorPoolCount(zulVKDevice* device);
} // namespace zulVK
