// zulRHIStateGL: the RHI state on OpenGL. Issues only the fields of a draw
// state that differ from the one in effect, clears through the
// scissor box, presents, and keeps the per-unit texture bindings, the
// vertex-attribute records, the framebuffer bindings and the uniform-buffer
// list that textures, buffers, draws and render targets use.
//
// Usage: reached as zulRHI::cState while the "opengl" back end runs.
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/rhi/rhi.h"

class zulRHIUniformBufferGL;
class zulRHIShaderGL;
class zulCvar;
extern zulCvar gl_forcePipelineSync;

constexpr int ZUL_GL_MAX_ATTRIBS = 16;
constexpr int ZUL_GL_MAX_CLIP_PLANES = 4;
constexpr int ZUL_GL_MAX_BLOCK_BINDINGS = 16;

// Codes of SetDrawBuffer and SetReadBuffer.
enum zulRHIDrawBuffer : i32
{
    RDB_NONE = 0,
    RDB_FRONT = 1,
    RDB_BACK = 2,
    RDB_COLOR0 = 3, // to 6
    RDB_DEPTH = 7,
    RDB_STENCIL = 8,
    RDB_DEPTH_STENCIL = 9,
};

class zulRHIStateGL : public zulRHIState
{
public:
    ~zulRHIStateGL() override;

    ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_OVERRIDE, ZUL_RHI_SKIP)
    void Finish() override;
    // Also kept in creation order: the order programs number their blocks in.
    UniformBufferPtr CreateUniformBuffer(const char* structName, u32 size,
                                         zulRHIGetMembersFn getMembers) override;
    void BlitRenderTarget(zulRHIRenderTarget* target, i32 attachment, i32 bufferFlags, i32 sx0, i32 sy0,
                          i32 sx1, i32 sy1, i32 dx0, i32 dy0, i32 dx1, i32 dy1) override;

    // Framebuffer bindings (render targets).
    void BindDefaultFramebuffer();
    void ApplyDrawBuffers(zulRHIRenderTarget* target);
    void SetDrawBuffer(i32 code);
    void SetReadBuffer(i32 code);

    // Texture bookkeeping shared with the textures and programs.
    static u32 GetTextureTarget(const zulRHITexture* texture);
    void UnbindTextureFromUnits(zulRHITexture* texture, u32 name);
    // Ends an upload that bound a texture directly: the current unit gets
    // back its own texture of that target (or none), so the shadow holds.
    void RestoreUnitBinding(u32 target);
    // Forgets what units first..3 hold, so their next bind is issued again.
    void ForgetUnits(i32 first);
    // Disables every enabled attribute array and clears its record.
    void DisableVertexAttributes();
    void ForgetBoundBuffer(u32 name);
    void NoteBufferBound(u32 target, u32 name);
    // Without uniform buffers: sets the current program's loose uniforms
    // from the blocks it reads that changed since it last set them.
    void UploadEmulatedUniformBuffers();
    const zulArray<UniformBufferPtr>& UniformBuffers() const { return m_uniformBufferList; }

    i32 RenderWidth() const { return m_renderWidth; }
    i32 RenderHeight() const { return m_renderHeight; }
    u32 BoundFramebuffer() const { return m_boundFramebuffer; }
    i32 m_clipEnabled[ZUL_GL_MAX_CLIP_PLANES] = {};
    // The block each uniform binding point holds for the current program
    // (compared, never followed).
    const zulRHIUniformBuffer* m_blockAtBinding[ZUL_GL_MAX_BLOCK_BINDINGS] = {};
    // Counts draw calls issued (statistics, tests).
    u64 m_drawCalls = 0;

protected:
    zulRHIUniformBuffer* NewUniformBuffer(const char* structName, u32 size,
                                          zulRHIGetMembersFn getMembers) override;

private:
    struct AttribRecord
    {
        u64 offset;
        i32 format;
        u32 type;
        u32 stride;
        u32 buffer;
        bool normalised;
        u32 divisor;
    };

    u32 EnsureProgram();
    void BuildEmulatedBlocks(zulRHIShaderGL* shader);
    void BindVertexLayouts(const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer);
    void SetVertexAttribute(u32 location, i32 format, u64 offset, u32 stride, u32 buffer, u32 divisor);
    // Disables one enabled attribute array and clears its record.
    void DisableVertexAttribute(int location);
    bool PrepareIndexedDraw(const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer,
                            u32& indexCount, u32& type, u64& offset, u32 firstIndex);
    void WindowSize(i32& width, i32& height) const;
    void MakeUnitCurrent(i32 unit);
    void ApplyStencilState(const i32 (&next)[10]);
    // Sets the scissor box where it differs (callers check the test is on).
    void ScissorBox(const i32 (&rect)[4]);

    i32 m_renderWidth = 0;
    i32 m_renderHeight = 0;

    u32 m_unitNames[MAX_TEXTURE_UNITS] = {};
    zulRHITexture* m_unitTextures[MAX_TEXTURE_UNITS] = {};
    i32 m_currentUnit = -1;

    bool m_attribEnabled[ZUL_GL_MAX_ATTRIBS] = {};
    AttribRecord m_attribs[ZUL_GL_MAX_ATTRIBS] = {};
    u32 m_boundVertexBuffer = 0;
    u32 m_boundIndexBuffer = 0;
    u32 m_vertexArray = 0;

    u32 m_defaultFramebuffer = 0;
    u32 m_boundFramebuffer = 0;
    u32 m_boundMask = 0;
    i32 m_drawBuffer = 0;
    i32 m_readBuffer = 0;

    // Every uniform buffer made through this state; one reference each.
    zulArray<UniformBufferPtr> m_uniformBufferList{16};
    // Rises whenever that list changes (programs rebuild their emulated
    // block tables).
    u32 m_uniformListGeneration = 0;
};
