// The functions of zulRHIState, listed once. The interface (rhi.h) and every
// back end's class expand the list with their own macros: FN names a
// function every back end implements (pure in the interface, an override in
// each back end), HOOK an optional one with the interface's default body (a
// back end skips the list's hooks and declares the few it replaces).
//
// Usage (a back end's class body):
//   ZUL_RHI_STATE_FUNCTIONS(ZUL_RHI_OVERRIDE, ZUL_RHI_SKIP)
#pragma once

#define ZUL_RHI_PURE(ret, name, params) virtual ret name params = 0;
#define ZUL_RHI_DEFAULT(ret, name, params, body) virtual ret name params body
#define ZUL_RHI_OVERRIDE(ret, name, params) ret name params override;
#define ZUL_RHI_SKIP(...)

#define ZUL_RHI_STATE_FUNCTIONS(FN, HOOK)                                                                    \
    /* Frame and device. */                                                                                  \
    FN(void, Init, ())                                                                                       \
    HOOK(void, Resize, (), {})                                                                               \
    /* Presents; main thread only; advances the frame counter. */                                            \
    FN(void, SwapBuffers, ())                                                                                \
    FN(void, Clear, (i32 flags))                                                                             \
    HOOK(void, Finish, (), {})                                                                               \
    FN(void, Flush, ())                                                                                      \
    HOOK(void, BeginFrame, (), {})                                                                           \
    HOOK(void, EndFrame, (), {})                                                                             \
    HOOK(void, WaitWhileMinimized, (), {})                                                                   \
    HOOK(void, SetWindowRestored, (), {})                                                                    \
    /* Fixed-function state: the value as a whole (zulRHIDrawState), and the viewport and scissor box of the \
     * whole window or target. */                                                                            \
    FN(void, SetDrawState, (const zulRHIDrawState& next))                                                    \
    FN(void, ResetViewport, ())                                                                              \
    FN(void, ResetScissorRect, ())                                                                           \
    /* x, y, width, height; null before the first viewport is set. */                                        \
    HOOK(const i32*, GetViewport, (), { return m_shadow.viewport; })                                         \
    /* Textures. The unit (0..MAX_TEXTURE_UNITS-1) BindTexture and UnbindTexture act on. */                  \
    FN(void, SetTextureUnit, (i32 unit))                                                                     \
    FN(void, UnbindAllTextures, ())                                                                          \
    FN(zulRHI1DTexture*, Create1DTexture,                                                                    \
       (const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format, u32 attributes, i32 width))        \
    FN(zulRHI2DTexture*, Create2DTexture,                                                                    \
       (const void* data, i32 wrap, i32 filter, zulRHIPixelFormat format, u32 attributes, i32 width,         \
        i32 height, i32 samples, i32 mips, i32 layers))                                                      \
    /* Null where the back end has none; callers handle it. */                                               \
    HOOK(zulRHI3DTexture*, Create3DTexture, (), { return nullptr; })                                         \
    HOOK(zulRHICubeMapTexture*, CreateCubeMapTexture, (), { return nullptr; })                               \
    FN(void, BindTexture, (zulRHITexture * texture))                                                         \
    /* Unbinds the current unit. OpenGL leaves a unit that holds another texture (or none) alone; the other  \
     * back ends ignore the texture. */                                                                      \
    FN(void, UnbindTexture, (zulRHITexture * texture))                                                       \
    /* Buffers. */                                                                                           \
    FN(zulRHIBuffer*, CreateVertexBuffer,                                                                    \
       (const void* data, u32 count, u32 stride, zulRHIBufferUsage usage))                                   \
    /* elementSize 2 or 4. */                                                                                \
    FN(zulRHIBuffer*, CreateIndexBuffer,                                                                     \
       (const void* data, u32 count, u32 elementSize, zulRHIBufferUsage usage))                              \
    /* Read-back buffer of width x height x bytes per block. */                                              \
    FN(zulRHIBuffer*, CreatePixelBuffer, (i32 width, i32 height, zulRHIPixelFormat format))                  \
    /* Shared by struct name: a name that exists gives the existing buffer. */                               \
    HOOK(UniformBufferPtr, CreateUniformBuffer,                                                              \
         (const char* structName, u32 size, zulRHIGetMembersFn getMembers),                                  \
         ;)                                                                                                  \
    /* Draws. */                                                                                             \
    FN(void, DrawGeometry,                                                                                   \
       (zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount, u32 vertexCount,             \
        u32 firstVertex))                                                                                    \
    /* indexCount 0 draws the whole buffer; 2-byte indices when the buffer's element size is 2, else 4-byte. \
     */                                                                                                      \
    FN(void, DrawIndexedGeometry,                                                                            \
       (zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer,   \
        u32 indexCount, u32 firstIndex))                                                                     \
    HOOK(void, DrawElements,                                                                                 \
         (zulRHIPrimitive primitive, zulRHIBuffer * vertexBuffer, zulRHIBuffer * indexBuffer,                \
          const vertexAttribInfo_s* attribs, u32 attribCount, u32 indexCount, u32 firstIndex),               \
         ;)                                                                                                  \
    FN(void, DrawInstancedIndexedGeometry,                                                                   \
       (zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount, zulRHIBuffer* indexBuffer,   \
        u32 instanceCount, u32 indexCount, u32 firstIndex, u32 firstInstance))                               \
    /* Render targets. bufferFlags: clear-flag bits of the extra buffers (depth 2, stencil 4); mask: one bit \
     * per colour attachment, 15 = all four. */                                                              \
    FN(zulRHIRenderTarget*, CreateRenderTarget, (i32 width, i32 height, u8 bufferFlags, i32 samples))        \
    FN(void, BindRenderTarget, (zulRHIRenderTarget * target, u32 mask))                                      \
    HOOK(void, BindRenderTargetAndClear,                                                                     \
         (zulRHIRenderTarget * target, f32 r, f32 g, f32 b, f32 a, u32 mask),                                \
         ;)                                                                                                  \
    FN(void, UnbindRenderTarget, ())                                                                         \
    /* Corner values below 1 take the full size; only where HasBlitFramebuffer. */                           \
    HOOK(void, BlitRenderTarget,                                                                             \
         (zulRHIRenderTarget * target, i32 attachment, i32 bufferFlags, i32 sx0, i32 sy0, i32 sx1, i32 sy1,  \
          i32 dx0, i32 dy0, i32 dx1, i32 dy1),                                                               \
         {})                                                                                                 \
    /* RGBA8 pixels of the window size, rows top-down. */                                                    \
    FN(void, ReadBackBuffer, (zulArray<u8> & out))                                                           \
    /* Queries. */                                                                                           \
    FN(zulRHIOcclusionQuery*, CreateOcclusionQuery, ())                                                      \
    FN(zulRHITimerQuery*, CreateTimerQuery, ())
