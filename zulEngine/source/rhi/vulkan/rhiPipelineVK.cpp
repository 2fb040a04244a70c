// The pipeline cache: the state, the bound shader, the bound target's render
// pass and the draw's vertex input turned into a zero-filled key, one
// VkPipeline per distinct key.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiPipelineVK.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/rhiStateCodes.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
// Finds the graphics pipeline for a draw, or creates it the first time a combination is needed.
// GetPipeline collects the bound shader, the shadowed state and the target, FillPipelineKey
// translates them into Vulkan records inside one flat key, and FindOrCreatePipeline looks that key
// up by hash and then by bytes. The map of nodes is shared by all devices and states. Keys hold
// Vulkan handles by value, so the pipelines of a layout have to be dropped before its handle can
// be reused for another one.
struct PipelineNode
{
    pipelineStateCacheInfo_s key;
    VkPipeline pipeline;
    // The maker of the pipeline, kept because DropPipelinesOf is given only a layout and must find
    // the right deletion queue.
    zulVKDevice* device;
};

std::unordered_multimap<u32, PipelineNode>& Pipelines()
{
    // Built on first use. It is a multimap because different keys can share a 32-bit hash; 53 is
    // just the starting number of buckets.
    static std::unordered_multimap<u32, PipelineNode> s_map(53);
    return s_map;
}

// Each step continues from the checksum of the one before, so the order is part of the result. Any
// two keys that Same accepts must hash alike, or the lookup misses and a second pipeline is made;
// a new key field therefore belongs in both functions.
u32 Hash(const pipelineStateCacheInfo_s& k)
{
    u32 h = zulCRC32::Update(&k.rasterization, sizeof(k.rasterization), 0);
    h = zulCRC32::Update(&k.depthStencil, sizeof(k.depthStencil), h);
    h = zulCRC32::Update(&k.blendAttachment, sizeof(k.blendAttachment), h);
    h = zulCRC32::Update(&k.multisample, sizeof(k.multisample), h);
    // The dynamic-state record by its content: its list pointer is not part
    // of the key.
    VkPipelineDynamicStateCreateInfo dyn = k.dynamicState;
    dyn.pDynamicStates = nullptr;
    h = zulCRC32::Update(&dyn, sizeof(dyn), h);
    h = zulCRC32::Update(&k.inputAssembly, sizeof(k.inputAssembly), h);
    // Only the entries in use are hashed, here and for attributes and stages.
    h = zulCRC32::Update(k.bindings, (u32)(sizeof(k.bindings[0]) * k.bindingCount), h);
    h = zulCRC32::Update(k.dynamicStates, sizeof(k.dynamicStates), h);
    h = zulCRC32::Update(k.attributes, (u32)(sizeof(k.attributes[0]) * k.attributeCount), h);
    // The stage records count as raw bytes, so the pointers in them, such as the entry point's
    // name, are distinguished by address and not by text.
    h = zulCRC32::Update(k.stages, (u32)(sizeof(k.stages[0]) * k.stageCount), h);
    h = zulCRC32::Update(&k.layout, sizeof(k.layout), h);
    return zulCRC32::Update(&k.renderPass, sizeof(k.renderPass), h);
}

bool Same(const pipelineStateCacheInfo_s& a, const pipelineStateCacheInfo_s& b)
{
    // The counts come first because they set the lengths of the comparisons below, which use those
    // of a for both keys.
    if (a.stageCount != b.stageCount || a.bindingCount != b.bindingCount ||
        a.attributeCount != b.attributeCount || a.layout != b.layout || a.renderPass != b.renderPass)
        return false;
    // Comparing bytes includes the padding, which works because FillPipelineKey clears the whole
    // key. The dynamic state is compared by count alone, as its list pointer differs between
    // copies.
    return std::memcmp(&a.rasterization, &b.rasterization, sizeof(a.rasterization)) == 0 &&
           std::memcmp(&a.depthStencil, &b.depthStencil, sizeof(a.depthStencil)) == 0 &&
           std::memcmp(&a.blendAttachment, &b.blendAttachment, sizeof(a.blendAttachment)) == 0 &&
           std::memcmp(&a.multisample, &b.multisample, sizeof(a.multisample)) == 0 &&
           a.dynamicState.dynamicStateCount == b.dynamicState.dynamicStateCount &&
           std::memcmp(&a.inputAssembly, &b.inputAssembly, sizeof(a.inputAssembly)) == 0 &&
           std::memcmp(a.bindings, b.bindings, sizeof(a.bindings[0]) * a.bindingCount) == 0 &&
           std::memcmp(a.attributes, b.attributes, sizeof(a.attributes[0]) * a.attributeCount) == 0 &&
           std::memcmp(a.stages, b.stages, sizeof(a.stages[0]) * a.stageCount) == 0;
}

// Filled by position, like the two tables below, so the order has to follow the members of
// zulRHICompareValues. Two swapped entries would still compile and silently change the test.
const zulRHICompareValues<VkCompareOp> kCompare = {
    VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL,
    VK_COMPARE_OP_EQUAL,         VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_GREATER,       VK_COMPARE_OP_LESS,
    VK_COMPARE_OP_ALWAYS,        VK_COMPARE_OP_NEVER};
const zulRHIBlendValues<VkBlendFactor> kBlend = {
    VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
    VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA};
const zulRHIStencilValues<VkStencilOp> kStencil = {VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP,
                                                   VK_STENCIL_OP_INCREMENT_AND_CLAMP,
                                                   VK_STENCIL_OP_DECREMENT_AND_CLAMP, VK_STENCIL_OP_ZERO};
} // namespace

// Here a code outside the enumeration compares never and zeroes the stencil.
VkCompareOp zulVK::ToVkCompareOp(i32 func)
{
    return func >= RHICMP_LEQUAL && func <= RHICMP_NEVER ? zulRHICompareValue(kCompare, func)
                                                         : kCompare.never;
}

VkBlendFactor zulVK::ToVkSrcBlendFactor(i32 factor)
{
    // Source and destination factors share one table; the last argument alone tells the two sides
    // apart.
    return zulRHIBlendValue(kBlend, factor, true);
}

VkBlendFactor zulVK::ToVkDstBlendFactor(i32 factor)
{
    return zulRHIBlendValue(kBlend, factor, false);
}

VkStencilOp zulVK::ToVkStencilOp(i32 op)
{
    return op >= RHISTENCIL_REPLACE && op <= RHISTENCIL_ZERO ? zulRHIStencilValue(kStencil, op)
                                                             : kStencil.zero;
}

// The type code is the index into the table: 3 gives three 32-bit floats. Codes outside 1 to 14,
// such as 0 or 15, give VK_FORMAT_UNDEFINED, which FillPipelineKey refuses for an attribute the
// shader reads.
VkFormat zulVK::ToVkAttributeFormat(i32 type)
{
    static const VkFormat f[] = {VK_FORMAT_UNDEFINED,
                                 VK_FORMAT_R32_SFLOAT,
                                 VK_FORMAT_R32G32_SFLOAT,
                                 VK_FORMAT_R32G32B32_SFLOAT,
                                 VK_FORMAT_R32G32B32A32_SFLOAT,
                                 VK_FORMAT_R8G8B8A8_UINT,
                                 VK_FORMAT_R8G8B8A8_UNORM,
                                 VK_FORMAT_R16G16_SINT,
                                 VK_FORMAT_R16G16B16A16_SINT,
                                 VK_FORMAT_R16G16_UINT,
                                 VK_FORMAT_R16G16B16A16_UINT,
                                 VK_FORMAT_R16G16_SNORM,
                                 VK_FORMAT_R16G16_UNORM,
                                 VK_FORMAT_R32_UINT,
                                 VK_FORMAT_R32_SINT};
    return type >= 1 && type <= 14 ? f[type] : VK_FORMAT_UNDEFINED;
}

// On false the key is only partly filled and must not be used for a lookup.
bool zulVK::FillPipelineKey(pipelineStateCacheInfo_s& k, const pipelineShaderInfo_s& shader,
                            const pipelineFixedState_s& s, const vertexLayoutSet_s* sets, u32 setCount)
{
    // Must come first: it clears padding and unused members, which Hash and Same read as bytes.
    // Leftover stack contents would make equal states look different.
    std::memset(&k, 0, sizeof(k));
    // Both values index three-entry tables further down, so they are checked before any use.
    if (s.polygonMode < 0 || s.polygonMode > 2 || s.primitive < 0 || s.primitive > 2)
    {
        zulAssert(!"0");
        return false;
    }
    if (shader.stageCount > kMaxStages || setCount > kMaxBindings)
    {
        zulAssert(!"index < N");
        return false;
    }
    VkPipelineRasterizationStateCreateInfo& r = k.rasterization;
    r.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    static const VkPolygonMode modes[] = {VK_POLYGON_MODE_FILL, VK_POLYGON_MODE_LINE, VK_POLYGON_MODE_POINT};
    r.polygonMode = modes[s.polygonMode];
    r.cullMode = VK_CULL_MODE_NONE;
    // The codes 1, 2 and 3 have the same values as Vulkan's front, back and front-and-back flags,
    // which is why a cast is enough. Other codes leave culling off.
    if (s.cull && s.cullMode >= 1 && s.cullMode <= 3)
        r.cullMode = (VkCullModeFlags)s.cullMode;
    r.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    r.lineWidth = s.lineWidth;

    VkPipelineDepthStencilStateCreateInfo& d = k.depthStencil;
    d.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    d.depthTestEnable = s.depthTest != 0;
    d.depthWriteEnable = s.depthWrite != 0;
    d.depthCompareOp = ToVkCompareOp(s.depthFunc);
    d.stencilTestEnable = s.stencilTest != 0;
    // Operations: back fail, back depth-fail, back pass, front fail, front
    // depth-fail, front pass; functions: back, front.
    d.front.failOp = ToVkStencilOp(s.stencilOps[3]);
    d.front.passOp = ToVkStencilOp(s.stencilOps[5]);
    d.front.depthFailOp = ToVkStencilOp(s.stencilOps[4]);
    d.front.compareOp = ToVkCompareOp(s.stencilFuncs[1]);
    d.back.failOp = ToVkStencilOp(s.stencilOps[0]);
    d.back.passOp = ToVkStencilOp(s.stencilOps[2]);
    d.back.depthFailOp = ToVkStencilOp(s.stencilOps[1]);
    d.back.compareOp = ToVkCompareOp(s.stencilFuncs[0]);
    // Both faces share the masks and the reference; only their operations and compare functions
    // differ.
    for (VkStencilOpState* face : {&d.front, &d.back})
    {
        face->compareMask = s.stencilCompareMask;
        face->writeMask = s.stencilWriteMask;
        face->reference = s.stencilRef;
    }

    VkPipelineColorBlendAttachmentState& b = k.blendAttachment;
    b.blendEnable = s.blend != 0;
    // The first pair of blendFunc serves colour and the second pair alpha, each as source then
    // destination.
    b.srcColorBlendFactor = ToVkSrcBlendFactor(s.blendFunc[0]);
    b.dstColorBlendFactor = ToVkDstBlendFactor(s.blendFunc[1]);
    b.colorBlendOp = VK_BLEND_OP_ADD;
    b.srcAlphaBlendFactor = ToVkSrcBlendFactor(s.blendFunc[2]);
    b.dstAlphaBlendFactor = ToVkDstBlendFactor(s.blendFunc[3]);
    b.alphaBlendOp = VK_BLEND_OP_ADD;
    // 0xF is the red, green, blue and alpha bits together, so colour writing is switched for all
    // four at once.
    b.colorWriteMask = s.colorWrite ? 0xFu : 0u;

    k.multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Vulkan's sample flags equal the count they stand for, so 4 casts to VK_SAMPLE_COUNT_4_BIT. A
    // count below 1 is taken as 1.
    k.multisample.rasterizationSamples = (VkSampleCountFlagBits)(s.samples < 1 ? 1 : s.samples);

    // With viewport and scissor dynamic, a change of either needs no new pipeline. The list
    // pointer stays null here, since it would point into this copy of the key;
    // FindOrCreatePipeline sets it on its own copy.
    k.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    k.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    k.dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    k.dynamicState.dynamicStateCount = 2;
    k.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are still required even though the rectangles themselves are recorded at draw
    // time.
    k.viewport.viewportCount = 1;
    k.viewport.scissorCount = 1;

    // Indexed by the primitive: 0 is the triangle list that PrepareDraw falls back to, 1 lines, 2
    // a strip.
    static const VkPrimitiveTopology topologies[] = {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                                     VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
                                                     VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
    k.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    k.inputAssembly.topology = topologies[s.primitive];

    for (u32 i = 0; i < shader.stageCount; ++i)
        k.stages[i] = shader.stages[i];
    k.stageCount = shader.stageCount;

    u32 attributes = 0;
    for (u32 i = 0; i < setCount; ++i)
    {
        const vertexLayoutSet_s& set = sets[i];
        VkVertexInputBindingDescription& bd = k.bindings[i];
        // The binding number is the set's index, matching PrepareDraw, which binds the vertex
        // buffers in the same order starting at 0.
        bd.binding = i;
        bd.stride = set.buffer ? set.buffer->m_stride : 0;
        // Vulkan sets the rate for a whole binding, so the first attribute decides for its set,
        // and per-vertex and per-instance attributes belong in separate sets. A nonzero divisor
        // selects stepping per instance.
        bd.inputRate = (set.count > 0 && set.attribs && set.attribs[0].divisor != 0)
                           ? VK_VERTEX_INPUT_RATE_INSTANCE
                           : VK_VERTEX_INPUT_RATE_VERTEX;
        for (u32 a = 0; a < set.count && set.attribs; ++a)
        {
            const vertexAttribInfo_s& info = set.attribs[a];
            // Attributes the vertex program does not read stay out of the
            // pipeline (and of the key).
            bool read = false;
            for (u32 l = 0; l < shader.inputCount && !read; ++l)
                read = shader.inputs[l] == info.location;
            if (!read)
                continue;
            const VkFormat format = ToVkAttributeFormat(info.format);
            // Tested after the filter above, so an unknown format matters only on an attribute
            // that the program reads.
            if (format == VK_FORMAT_UNDEFINED || attributes >= kMaxAttributes)
            {
                zulAssert(format != VK_FORMAT_UNDEFINED ? !"index < N" : !"0");
                return false;
            }
            // Attributes of all sets are packed into one array. Location 2 at offset 12 in the
            // second set becomes location 2, binding 1, its format, offset 12.
            k.attributes[attributes++] = {info.location, i, format, (u32)info.offset};
        }
    }
    k.bindingCount = setCount;
    k.attributeCount = attributes;
    k.layout = shader.layout;
    k.renderPass = s.renderPass;
    return true;
}

VkPipeline zulVK::FindOrCreatePipeline(zulVKDevice* device, VkPipelineCache cache,
                                       const pipelineStateCacheInfo_s& k, u32 colorAttachments)
{
    const u32 hash = Hash(k);
    auto& map = Pipelines();
    auto range = map.equal_range(hash);
    // An equal hash only makes a candidate; Same decides, so a collision cannot hand out the wrong
    // pipeline.
    for (auto it = range.first; it != range.second; ++it)
        if (Same(it->second.key, k))
            return it->second.pipeline;

    // Works on a copy because the dynamic-state pointer has to refer to a list that stays in place
    // during creation, and the caller's key is const.
    pipelineStateCacheInfo_s key = k;
    key.dynamicState.pDynamicStates = key.dynamicStates;
    VkPipelineVertexInputStateCreateInfo input = {VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    input.vertexBindingDescriptionCount = key.bindingCount;
    input.pVertexBindingDescriptions = key.bindings;
    input.vertexAttributeDescriptionCount = key.attributeCount;
    input.pVertexAttributeDescriptions = key.attributes;
    VkPipelineColorBlendAttachmentState blends[4];
    // Every colour attachment gets the same blend state, as the key carries just one.
    for (VkPipelineColorBlendAttachmentState& b : blends)
        b = key.blendAttachment;
    VkPipelineColorBlendStateCreateInfo blend = {VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // Limited to the four entries of the array above.
    blend.attachmentCount = colorAttachments > 4 ? 4 : colorAttachments;
    blend.pAttachments = blends;
    VkGraphicsPipelineCreateInfo info = {VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
    info.stageCount = key.stageCount;
    info.pStages = key.stages;
    info.pVertexInputState = &input;
    info.pInputAssemblyState = &key.inputAssembly;
    info.pViewportState = &key.viewport;
    info.pRasterizationState = &key.rasterization;
    info.pMultisampleState = &key.multisample;
    info.pDepthStencilState = &key.depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &key.dynamicState;
    info.layout = key.layout;
    info.renderPass = key.renderPass;
    info.subpass = 0;
    info.basePipelineIndex = -1;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult r = vkCreateGraphicsPipelines(device->Handle(), cache, 1, &info, nullptr, &pipeline);
    if (r != VK_SUCCESS)
        zulVK::FatalError("Error", r, "zulEngine/source/rhi/vulkan/rhiStateVK", __LINE__);
    // The pointer refers to this function's local copy and would dangle once the key is stored.
    // Lookups are unaffected: Hash clears it and Same ignores it.
    key.dynamicState.pDynamicStates = nullptr;
    map.emplace(hash, PipelineNode{key, pipeline, device});
    ++zulVK::Counter("Pipelines").m_value;
    return pipeline;
}

void zulVK::DropPipelinesOf(VkPipelineLayout layout)
{
    auto& map = Pipelines();
    for (auto it = map.begin(); it != map.end();)
    {
        if (it->second.key.layout == layout)
        {
            // The handle is queued and not destroyed on the spot, because Vulkan forbids
            // destroying a pipeline that a pending command buffer still uses.
            if (it->second.device && it->second.device->DeletionQueue())
                it->second.device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_PIPELINE,
                                                          (u64)it->second.pipeline);
            --zulVK::Counter("Pipelines").m_value;
            // Erasing invalidates the iterator, so the loop goes on from the one returned; that is
            // why its header has no step.
            it = map.erase(it);
        }
        else
            ++it;
    }
}

// Counts the pipelines of all devices together.
u32 zulVK::PipelineCount()
{
    return (u32)Pipelines().size();
}

// Empties the shared map, not just the entries of this state's device; each handle goes to the
// queue of the device that created it.
void zulRHIStateVK::ClearPipelines()
{
    auto& map = Pipelines();
    for (auto& e : map)
        if (e.second.device && e.second.device->DeletionQueue())
            e.second.device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_PIPELINE,
                                                    (u64)e.second.pipeline);
    map.clear();
    zulVK::Counter("Pipelines").m_value = 0;
}

// Depends on m_currentPrimitive, which PrepareDraw sets beforehand. A null handle tells
// PrepareDraw to drop the draw.
VkPipeline zulRHIStateVK::GetPipeline(const vertexLayoutSet_s* sets, u32 setCount)
{
    zulRHIShaderManagerVK* manager = zulRHIShaderManagerVK::Get();
    zulRHIShaderVK* shader = manager ? manager->BindedShader() : nullptr;
    zulAssert(shader && "zulRHI::cShaders->BindedShader() != nullptr");
    zulAssert(m_pBound && "m_pBindedRenderTarget.RefType() != nullptr");
    if (!shader || !m_pBound || !m_pBound->RenderPass() || !m_pDevice)
        return VK_NULL_HANDLE;
    pipelineShaderInfo_s si = {};
    si.stageCount = (u32)shader->m_stages.size();
    if (si.stageCount > zulVK::kMaxStages)
    {
        zulAssert(!"index < N");
        return VK_NULL_HANDLE;
    }
    for (u32 i = 0; i < si.stageCount; ++i)
        si.stages[i] = shader->m_stages[i];
    // These locations are what FillPipelineKey filters the vertex attributes by; the test keeps
    // the writes within the array.
    for (const zulVKReflectedInput& in : shader->m_vertex.reflection.inputs)
        if (si.inputCount < 32)
            si.inputs[si.inputCount++] = in.location;
    si.layout = shader->m_cPipelineLayout;

    pipelineFixedState_s fs = {};
    fs.polygonMode = m_shadow.polygonMode;
    fs.cull = m_shadow.cull;
    fs.cullMode = m_shadow.cullMode;
    fs.lineWidth = m_shadow.lineWidth;
    fs.depthTest = m_shadow.depthTest;
    fs.depthWrite = m_shadow.depthWrite;
    fs.depthFunc = m_shadow.depthFunc;
    fs.stencilTest = m_shadow.stencilTest;
    // In stencilState, entries 0 and 1 are the back and front functions, 2 is the reference, 3 the
    // compare mask, and the six operations start at 4.
    std::memcpy(fs.stencilOps, m_shadow.stencilState + 4, sizeof(fs.stencilOps));
    std::memcpy(fs.stencilFuncs, m_shadow.stencilState, sizeof(fs.stencilFuncs));
    fs.stencilCompareMask = (u32)m_shadow.stencilState[3];
    fs.stencilWriteMask = m_shadow.stencilWriteMask;
    fs.stencilRef = (u32)m_shadow.stencilState[2];
    fs.blend = m_shadow.blend;
    std::memcpy(fs.blendFunc, m_shadow.blendFunc, sizeof(fs.blendFunc));
    fs.colorWrite = m_shadow.colorWrite;
    fs.samples = m_pBound->m_samples;
    fs.primitive = m_currentPrimitive;
    // Vulkan allows a pipeline with any render pass compatible with the one it was created for.
    // Keying on the shared compatible pass lets targets that have it in common use the same
    // pipelines.
    fs.renderPass = m_pBound->RenderPass()->compatible->handle;

    pipelineStateCacheInfo_s key;
    if (!zulVK::FillPipelineKey(key, si, fs, sets, setCount))
        return VK_NULL_HANDLE;
    return zulVK::FindOrCreatePipeline(m_pDevice, m_cPipelineCache, key, m_pBound->Description().colorCount);
}
