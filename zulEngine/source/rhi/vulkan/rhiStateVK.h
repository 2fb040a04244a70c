// The Vulkan RHI state: the shadowed fixed-function state (turned into
// pipelines when drawing), the flipped viewport and the clamped scissor, the
// pipeline cache, the frame (begin, end, resize, minimise and restore) and
// Flush, which pushes the recorded work to the GPU and reopens an open render
// pass; the four texture units with their samplers; the creation of
// textures and buffers; render targets (rhiRenderTargetVK), pipelines
// (rhiPipelineVK) and draws (rhiDrawVK).
#pragma once
#include <vector>

#include "zulEngine/source/rhi/rhi.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

class zulVKDevice;
class zulVKSemaphore;
class zulVKDescriptorPool;
class zulRHIUniformBufferVK;
class zulVKDescriptorLayout;
class zulVKDescriptorSets;
class zulRHIRenderTargetVK;
class zulRHIShaderVK;

class zulRHIStateVK : public zulRHIState
{
public:
    enum : u8
    {
        DIRTY_TEXTURES = 1,
        DIRTY_SHADER = 2,
        DIRTY_UNIFORMS = 4,
        DIRTY_PIPELINE = 8,
        DIRTY_ALL = 15,
    };

    zulRHIStateVK();
    ~zulRHIStateVK() override;

    ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_OVERRIDE, ZUL_RHI_SKIP)
    // SwapBuffers ends the frame's command buffer, submits it, presents the
    // acquired image, acquires the next and begins a new command buffer. A
    // multisampled render-target texture binds its single-sample companion.
    void Resize() override;
    void Finish() override;
    void BeginFrame() override;
    void EndFrame() override;
    void WaitWhileMinimized() override;
    void SetWindowRestored() override { m_restored = 1; }

    using zulRHIState::Create3DTexture;
    zulRHI3DTexture* Create3DTexture(const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format,
                                     u32 attributes, i32 width, i32 height, i32 depth);
    // A known name with another size warns and grows the shared buffer.
    UniformBufferPtr CreateUniformBuffer(const char* structName, u32 size,
                                         zulRHIGetMembersFn getMembers) override;
    // The uniform buffer registered under a struct name; null when none.
    zulRHIUniformBufferVK* FindUniformBuffer(const char* structName);
    // Changes whenever a state comes or goes or a uniform buffer may have
    // joined the names: a lookup kept from an equal value still holds.
    static u64 UniformNamesGeneration();
    static void NoteUniformNamesChanged();
    void BindRenderTargetAndClear(zulRHIRenderTarget* target, f32 r, f32 g, f32 b, f32 a, u32 mask) override;
    void DrawElements(zulRHIPrimitive primitive, zulRHIBuffer* vertexBuffer, zulRHIBuffer* indexBuffer,
                      const vertexAttribInfo_s* attribs, u32 attribCount, u32 indexCount,
                      u32 firstIndex) override;
    // Everything a draw needs onto the command buffer; false skips the draw
    // (no shader, or vertex input beyond the pipeline key's limits).
    bool PrepareDraw(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                     zulRHIBuffer* indexBuffer);
    // The pipeline of the current state, shader, render pass and vertex
    // input, made on first use; null when the draw cannot have one.
    VkPipeline GetPipeline(const vertexLayoutSet_s* sets, u32 setCount);
    // Queues every cached pipeline for destruction.
    void ClearPipelines();

    // Ends an open pass, prepares the target's render pass for the mask and
    // begins it on the frame's command buffer, clearing the attachments of
    // clearFlags (RHICLEAR_*: the colour to the clear colour) and loading
    // the others.
    void BeginRenderPass(zulRHIRenderTargetVK* target, u32 mask, u32 clearFlags, f32 clearDepth = 1.f,
                         u32 clearStencil = 0);
    // Something was recorded in the open render pass (a draw, a clear, a
    // query): a later clear can no longer become the pass's load operation.
    void NotePassUsed() { m_passUnused = false; }
    void CreateBackBufferRenderTarget();
    zulRHIRenderTargetVK* BackBuffer() const { return m_pBackBuffer; }
    zulRHIRenderTargetVK* BoundTarget() const { return m_pBound; }

    // Queues the GPU objects of the state's resources for destruction; the
    // device's teardown then destroys them.
    void ReleaseGPUObjects();
    // The device is gone (context shut down): nothing is left to flush.
    void ForgetDevice() { m_pDevice = nullptr; }

    static zulRHIStateVK* Get();

    // Texture units: resolves each bound unit's sampler (through the
    // process-wide cache) and its descriptor image info, while the texture
    // bits are dirty.
    void CommitTextures();
    void DestroySamplers();
    // What a program's sampler reads when its unit has nothing bound: one
    // black texel (a descriptor never written must not be read). Null
    // without a device.
    const VkDescriptorImageInfo* EmptyUnitInfo();
    struct textureUnit_s
    {
        zulRefCountPtr<zulRHITexture> texture;
        VkImageView view = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
        VkDescriptorImageInfo info = {};
        // What the sampler was found for: the same settings need no lookup.
        i32 samplerWrap = 0, samplerFilter = 0;
        f32 samplerAniso = 0.0f;
    };
    const textureUnit_s& Unit(int i) const { return m_units[i]; }
    i32 CurrentUnit() const { return m_shadow.textureUnit; }
    zulVKDevice* Device() const { return m_pDevice; }
    // The frame's descriptor pool (taken in BeginFrame).
    zulVKDescriptorPool* FramePool() const { return m_pDescriptorPool; }
    // A set group of the layout from the frame's pool; an exhausted pool is
    // replaced by another for the rest of the frame. False when no valid
    // sets can be had: the draw is then skipped.
    bool GetDescriptorSets(const zulVKDescriptorLayout* layout, zulVKDescriptorSets*& out);
    void MarkDirty(u8 bits) { m_dirty |= bits; }
    // A shader going away: its sets no longer count as bound.
    void ForgetBoundSets(const zulRHIShaderVK* shader)
    {
        if (m_pSetsShader == shader)
            m_pSetsShader = nullptr;
    }

    // Read by the draw preparation and by tests.
    u8 Dirty() const { return m_dirty; }
    void ClearDirty() { m_dirty = 0; }
    const VkViewport& VulkanViewport() const { return m_vkViewport; }
    const VkRect2D& VulkanScissor() const { return m_vkScissor; }
    const i32* ScissorShadow() const { return m_shadow.scissorRect; }
    bool ScissorEnabled() const { return m_shadow.scissor == 1; }
    VkPipelineCache PipelineCache() const { return m_cPipelineCache; }
    zulVKSemaphore* AcquireSemaphore() const { return m_pAcquireSemaphore; }
    u32 AcquiredImageIndex() const { return m_acquiredImageIndex; }
    bool IsRestored() const { return m_restored != 0; }
    // The bound render target other than the back buffer, with its size; null
    // while the back buffer is bound.
    void SetBoundTargetSize(i32 width, i32 height);

private:
    // Lets go of the bound target and the back buffer, and empties the
    // pipeline and render-target caches and the layouts noted for them.
    void ForgetTargets();
    void MarkPipeline(bool changed)
    {
        if (changed)
            m_dirty |= DIRTY_PIPELINE;
    }
    // (W, H) of the bound target other than the back buffer, else of the
    // swap chain.
    void TargetSize(i32& w, i32& h) const;
    void SwapChainSize(i32& w, i32& h) const;
    // The draw state's depth range, viewport and scissor box as Vulkan
    // rectangles (the box only while scissoring).
    void ApplyDepthRange();
    void ApplyViewport(i32 targetHeight);
    void ApplyScissorRect(const i32 (&rect)[4]);
    VkResult Acquire();

    zulVKDevice* m_pDevice = nullptr;

    // The shadow (m_shadow) as this back end starts it.
    void ResetShadow();

    VkViewport m_vkViewport = {};
    VkRect2D m_vkScissor = {};
    // The target height m_vkViewport was flipped in, and the area
    // m_vkScissor was clamped to (-1: none yet).
    i32 m_viewportBasis = -1;
    i32 m_scissorBasis[2] = {-1, -1};
    VkPipelineCache m_cPipelineCache = VK_NULL_HANDLE;
    i32 m_currentPrimitive = 0;
    u8 m_dirty = DIRTY_ALL;
    bool m_hasBoundTarget = false;
    i32 m_boundTargetSize[2] = {};
    zulVKSemaphore* m_pAcquireSemaphore = nullptr;
    u32 m_acquiredImageIndex = 0xFFFFFFFFu;
    zulVKDescriptorPool* m_pDescriptorPool = nullptr;
    u8 m_restored = 0;
    textureUnit_s m_units[MAX_TEXTURE_UNITS];
    zulRefCountPtr<zulRHITexture> m_emptyUnitTexture;
    // The anisotropy setting as last read, with the text it was read from.
    const char* m_anisotropyText = nullptr;
    i32 m_anisotropySetting = 0;
    VkDescriptorImageInfo m_emptyUnitInfo = {};
    zulRHIRenderTargetVK* m_pBackBuffer = nullptr;
    zulRHIRenderTargetVK* m_pBound = nullptr;
    // The render target's references, held as counted pointers to the base.
    zulRefCountPtr<zulRHIRenderTarget> m_backBufferRef;
    zulRefCountPtr<zulRHIRenderTarget> m_boundRef;
    // The last draw's vertex input, to see when the pipeline must change.
    std::vector<vertexLayoutSet_s> m_lastLayouts;
    std::vector<VkBuffer> m_vertexBuffers;
    std::vector<VkDeviceSize> m_vertexOffsets;
    // The vertex and index buffers bound in the open render pass (cleared
    // when a pass begins): a draw on the same buffers records no new binds.
    std::vector<VkBuffer> m_boundVertexBuffers;
    VkBuffer m_boundIndexBuffer = VK_NULL_HANDLE;
    VkIndexType m_boundIndexType = VK_INDEX_TYPE_UINT16;
    // The viewport and scissor last recorded in the open render pass: a draw
    // records them again only when they changed (every recorded command is
    // an allocation on some drivers).
    VkViewport m_recordedViewport = {};
    VkRect2D m_recordedScissor = {};
    bool m_viewportRecorded = false;
    bool m_scissorRecorded = false;
    // The open render pass has recorded nothing yet (see Clear).
    bool m_passUnused = false;
    // Bindings do not carry over to another command buffer, nor to the same
    // one recorded again (a flush may hand back the buffer it waited for).
    const void* m_lastCommandBuffer = nullptr;
    u64 m_lastCommandSerial = 0;
    // The shader (and its pipeline layout) whose whole group of sets the
    // open render pass has bound: a later draw of it that changes only
    // textures writes and binds just the sets that sample, the others stay
    // bound as they are. Cleared when a pass begins and when a group cannot
    // be had.
    const zulRHIShaderVK* m_pSetsShader = nullptr;
    VkPipelineLayout m_setsLayout = VK_NULL_HANDLE;

protected:
    zulRHIUniformBuffer* NewUniformBuffer(const char* structName, u32 size,
                                          zulRHIGetMembersFn getMembers) override;
};
