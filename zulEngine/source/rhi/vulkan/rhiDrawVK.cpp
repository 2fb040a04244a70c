// The four draws and the preparation they share: the render pass, textures,
// descriptor sets, the pipeline, vertex and index buffers, viewport and
// scissor go onto the frame's command buffer right before the draw command.
#include <cstring>
#include <typeinfo>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"
#include "zulEngine/source/rhi/vulkan/rhiPipelineVK.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
// Records draws on the active command buffer and leaves out whatever that buffer already has
// bound. Every draw runs PrepareDraw first and issues its Vulkan draw command only if that returns
// true. The flags in m_dirty decide whether descriptor sets and the pipeline are looked at again,
// while buffers, viewport and scissor are compared with copies of what was last recorded. Those
// copies describe one command buffer, and since Vulkan carries no bindings from one to the next,
// they must not outlive it. SameLayouts compares attribute arrays by address, not by content.
bool SameLayouts(const std::vector<vertexLayoutSet_s>& last, const vertexLayoutSet_s* sets, u32 count)
{
    if (last.size() != count)
        return false;
    for (u32 i = 0; i < count; ++i)
        if (last[i].attribs != sets[i].attribs || last[i].buffer != sets[i].buffer ||
            last[i].count != sets[i].count)
            return false;
    return true;
}

// The back end's buffer behind a draw's buffer: told by its type alone on
// the way every draw takes.
zulVKBuffer* VulkanBuffer(zulRHIBuffer* buffer)
{
    if (buffer && typeid(*buffer) == typeid(zulVKBuffer))
        return static_cast<zulVKBuffer*>(buffer);
    // Null ends up here and stays null. A class derived from zulVKBuffer still converts, and any
    // other type gives null, which the callers check.
    return dynamic_cast<zulVKBuffer*>(buffer);
}

// A requested count of 0 means the whole index buffer: 600 bytes at stride 2 give 300 indices. A
// stride of 0 gives a count of 0 instead of a division by zero. The buffer itself is not checked,
// so callers rule out null first.
u32 IndexCountOf(zulRHIBuffer* indexBuffer, u32 requested)
{
    if (requested)
        return requested;
    return indexBuffer->m_stride ? indexBuffer->m_size / indexBuffer->m_stride : 0;
}
} // namespace

// False means the draw must be dropped. The flags in m_dirty are cleared only on the successful
// way out, so a draw given up halfway leaves them set and the next draw repeats the work.
bool zulRHIStateVK::PrepareDraw(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                zulRHIBuffer* indexBuffer)
{
    m_vertexBuffers.clear();
    m_vertexOffsets.clear();
    zulRHIShaderManagerVK* manager = zulRHIShaderManagerVK::Get();
    zulRHIShaderVK* shader = manager ? manager->BindedShader() : nullptr;
    if (!shader || !m_pDevice || !m_pBound)
        return false;
    // The pipeline key holds kMaxBindings bindings, so a larger count is turned away before
    // anything is recorded.
    if (setCount > zulVK::kMaxBindings)
    {
        zulAssert(!"index < N");
        return false;
    }
    // Any value but lines and strips draws triangles, as on every back end.
    m_currentPrimitive = (primitive == RHIPRIM_LINES || primitive == RHIPRIM_TRIANGLESTRIP) ? primitive : 0;
    zulVKCommandBuffer* cb = m_pDevice->CommandBuffers()->m_pActiveCommandBuffer;
    if (!cb)
        return false;
    // Draw commands are valid only inside a render pass. If the command buffer is not in one, the
    // bound target is bound again to begin it, and the state is tested once more because that may
    // not have succeeded.
    if (cb->m_eState != zulVKCommandBuffer::STATE_INPASS)
        BindRenderTarget(m_pBound, 15);
    if (cb->m_eState != zulVKCommandBuffer::STATE_INPASS)
        return false;
    m_passUnused = false;
    // Runs before m_dirty is read, so that a flag raised while committing textures still counts
    // for this draw.
    CommitTextures();
    if (m_dirty & (DIRTY_TEXTURES | DIRTY_SHADER | DIRTY_UNIFORMS))
    {
        // Only textures changed since this shader's whole group was bound in
        // this pass: the sets without samplers stay bound as they are.
        const bool commitUniforms = (m_dirty & (DIRTY_SHADER | DIRTY_UNIFORMS)) != 0;
        // Sets bound earlier can stay only if they were bound for this shader with this pipeline
        // layout; otherwise every set is written. With m_samplerSets equal to 2, a change of
        // textures alone writes set 1 and leaves set 0 as it is. A mask of 0 means there is
        // nothing to write.
        const bool whole =
            commitUniforms || m_pSetsShader != shader || m_setsLayout != shader->m_cPipelineLayout;
        const u32 setMask = whole ? ~0u : shader->m_samplerSets;
        zulVKDescriptorSets* group = nullptr;
        if (setMask && shader->m_pDescriptorLayout && GetDescriptorSets(shader->m_pDescriptorLayout, group) &&
            group)
        {
            group->UpdateAndBind(shader, commitUniforms, setMask);
            if (whole)
            {
                // Remembered only after all sets were bound, because a partial update relies on
                // the remaining sets being there already.
                m_pSetsShader = shader;
                m_setsLayout = shader->m_cPipelineLayout;
            }
        }
        else if (setMask)
            m_pSetsShader = nullptr;
    }
    if (!SameLayouts(m_lastLayouts, sets, setCount))
        m_dirty |= DIRTY_PIPELINE;
    // The set structures are copied, so a caller may pass a local one. If this draw fails further
    // down, DIRTY_PIPELINE is still set, and the updated copy cannot hide the change from the next
    // draw.
    m_lastLayouts.assign(sets, sets + setCount);
    for (u32 i = 0; i < setCount; ++i)
    {
        zulVKBuffer* vb = VulkanBuffer(sets[i].buffer);
        if (!vb)
        {
            zulAssert(!"pVertexBuffer");
            return false;
        }
        // One zero offset per buffer keeps both arrays at setCount entries, as
        // vkCmdBindVertexBuffers reads them in parallel.
        m_vertexOffsets.push_back(0);
        m_vertexBuffers.push_back(vb->CurrentBuffer());
    }
    if (m_dirty & DIRTY_PIPELINE)
    {
        // The polygon mode takes its table's values; anything else fills.
        const i32 polygonMode = m_shadow.polygonMode;
        if (m_shadow.polygonMode != 1 && m_shadow.polygonMode != 2)
            m_shadow.polygonMode = 0;
        const VkPipeline pipeline = GetPipeline(sets, setCount);
        // GetPipeline reads the mode from m_shadow, and FillPipelineKey refuses values outside 0
        // to 2, so the substitute stands in for that one call. The stored value is put back before
        // the failure test, so both ways out keep it.
        m_shadow.polygonMode = polygonMode;
        if (!pipeline)
            return false;
        vkCmdBindPipeline(cb->Handle(), VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    }
    // Vulkan does not accept a bind of zero buffers, hence the test of setCount for draws without
    // vertex input.
    if (setCount && m_vertexBuffers != m_boundVertexBuffers)
    {
        vkCmdBindVertexBuffers(cb->Handle(), 0, setCount, m_vertexBuffers.data(), m_vertexOffsets.data());
        m_boundVertexBuffers = m_vertexBuffers;
    }
    if (indexBuffer)
    {
        zulVKBuffer* ib = VulkanBuffer(indexBuffer);
        if (!ib)
            return false;
        // A stride of 2 selects 16-bit indices; any other stride is read as 32-bit.
        const VkIndexType type = indexBuffer->m_stride == 2 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32;
        if (ib->CurrentBuffer() != m_boundIndexBuffer || type != m_boundIndexType)
        {
            vkCmdBindIndexBuffer(cb->Handle(), ib->CurrentBuffer(), 0, type);
            m_boundIndexBuffer = ib->CurrentBuffer();
            m_boundIndexType = type;
        }
    }
    // Viewport and scissor are dynamic in every pipeline made here, so each must have been
    // recorded before the first draw of a command buffer. The flag forces that first recording
    // even when the values happen to match the old copy.
    if (!m_viewportRecorded || std::memcmp(&m_recordedViewport, &m_vkViewport, sizeof(VkViewport)) != 0)
    {
        vkCmdSetViewport(cb->Handle(), 0, 1, &m_vkViewport);
        m_recordedViewport = m_vkViewport;
        m_viewportRecorded = true;
    }
    if (!m_scissorRecorded || std::memcmp(&m_recordedScissor, &m_vkScissor, sizeof(VkRect2D)) != 0)
    {
        vkCmdSetScissor(cb->Handle(), 0, 1, &m_vkScissor);
        m_recordedScissor = m_vkScissor;
        m_scissorRecorded = true;
    }
    m_dirty = 0;
    // The static reference means the counter is looked up by name once, not on every draw.
    static zulVK::StatCounter& drawCalls = zulVK::Counter("Draw Calls");
    ++drawCalls.m_value;
    return true;
}

// First instance 0 on the non-instanced draws: a per-instance attribute then
// reads its first element, as on the other back ends.
void zulRHIStateVK::DrawGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                 u32 vertexCount, u32 firstVertex)
{
    if (!PrepareDraw(primitive, sets, setCount, nullptr))
        return;
    vkCmdDraw(m_pDevice->CommandBuffers()->m_pActiveCommandBuffer->Handle(), vertexCount, 1, firstVertex, 0);
}

void zulRHIStateVK::DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                        u32 setCount, zulRHIBuffer* indexBuffer, u32 indexCount,
                                        u32 firstIndex)
{
    zulAssert(indexBuffer && "pIndexBuffer");
    if (!indexBuffer || !PrepareDraw(primitive, sets, setCount, indexBuffer))
        return;
    vkCmdDrawIndexed(m_pDevice->CommandBuffers()->m_pActiveCommandBuffer->Handle(),
                     IndexCountOf(indexBuffer, indexCount), 1, firstIndex, 0, 0);
}

void zulRHIStateVK::DrawElements(zulRHIPrimitive primitive, zulRHIBuffer* vertexBuffer,
                                 zulRHIBuffer* indexBuffer, const vertexAttribInfo_s* attribs,
                                 u32 attribCount, u32 indexCount, u32 firstIndex)
{
    zulAssert(vertexBuffer && "pVertexBuffer");
    zulAssert(indexBuffer && "pIndexBuffer");
    if (!vertexBuffer || !indexBuffer)
        return;
    // The one vertex buffer becomes a single layout set at binding 0. The attribute array is still
    // the caller's, and its address is what the next draw is compared with.
    const vertexLayoutSet_s set = {attribs, vertexBuffer, attribCount};
    DrawIndexedGeometry(primitive, &set, 1, indexBuffer, indexCount, firstIndex);
}

void zulRHIStateVK::DrawInstancedIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                                 u32 setCount, zulRHIBuffer* indexBuffer, u32 instanceCount,
                                                 u32 indexCount, u32 firstIndex, u32 firstInstance)
{
    zulAssert(indexBuffer && "pIndexBuffer");
    if (!indexBuffer || !PrepareDraw(primitive, sets, setCount, indexBuffer))
        return;
    // The vertex offset is 0, so indices are used as stored; firstInstance shifts which element
    // the per-instance attributes start from.
    vkCmdDrawIndexed(m_pDevice->CommandBuffers()->m_pActiveCommandBuffer->Handle(),
                     IndexCountOf(indexBuffer, indexCount), instanceCount, firstIndex, 0, firstInstance);
}
