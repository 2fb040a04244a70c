// The pipeline key and the process-wide pipeline map. The draw preparation
// fills a zero-filled key from the shadowed state, the bound shader's stages
// and layout, the bound target's render pass and the draw's vertex layouts,
// and asks the map for its pipeline; viewport and scissor are dynamic, so
// only the key's content makes new pipelines. A shader's release drops the
// pipelines made with its layout (Vulkan reuses handles).
//
// Usage: pipelineStateCacheInfo_s key;
//        if (zulVK::FillPipelineKey(key, shader, state, sets, n))
//            pipeline = zulVK::FindOrCreatePipeline(device, cache, key, colourCount);
#pragma once
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;

struct pipelineStateCacheInfo_s
{
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendAttachmentState blendAttachment;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDynamicStateCreateInfo dynamicState;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineShaderStageCreateInfo stages[4];
    VkVertexInputBindingDescription bindings[32];
    VkDynamicState dynamicStates[2];
    VkVertexInputAttributeDescription attributes[32];
    VkPipelineLayout layout;
    VkRenderPass renderPass;
    u32 stageCount;
    u32 bindingCount;
    u32 attributeCount;
};

// What the key takes from the bound shader.
struct pipelineShaderInfo_s
{
    VkPipelineShaderStageCreateInfo stages[4];
    u32 stageCount;
    // Locations the vertex program reads.
    u32 inputs[32];
    u32 inputCount;
    VkPipelineLayout layout;
};

// What the key takes from the state (RHI values).
struct pipelineFixedState_s
{
    i32 polygonMode, cull, cullMode;
    f32 lineWidth;
    i32 depthTest, depthWrite, depthFunc, stencilTest;
    // back fail, back depth-fail, back pass, front fail, front depth-fail,
    // front pass; functions back, front.
    i32 stencilOps[6];
    i32 stencilFuncs[2];
    u32 stencilCompareMask, stencilWriteMask, stencilRef;
    i32 blend;
    i32 blendFunc[4];
    i32 colorWrite;
    i32 samples;
    i32 primitive;
    VkRenderPass renderPass;
};

namespace zulVK
{
const u32 kMaxStages = 4;
const u32 kMaxBindings = 32;
const u32 kMaxAttributes = 32;

VkCompareOp ToVkCompareOp(i32 func);
VkBlendFactor ToVkSrcBlendFactor(i32 factor);
VkBlendFactor ToVkDstBlendFactor(i32 factor);
VkStencilOp ToVkStencilOp(i32 op);
// VK_FORMAT_UNDEFINED for a type outside the table.
VkFormat ToVkAttributeFormat(i32 type);
// False (asserting) when the draw is beyond the key's limits or names an
// unknown mode, primitive or attribute type: such a draw is skipped.
bool FillPipelineKey(pipelineStateCacheInfo_s& key, const pipelineShaderInfo_s& shader,
                     const pipelineFixedState_s& state, const vertexLayoutSet_s* sets, u32 setCount);
VkPipeline FindOrCreatePipeline(zulVKDevice* device, VkPipelineCache cache,
                                const pipelineStateCacheInfo_s& key, u32 colorAttachments);
// Queues the pipelines made with this layout for destruction.
void DropPipelinesOf(VkPipelineLayout layout);
u32 PipelineCount();
} // namespace zulVK
