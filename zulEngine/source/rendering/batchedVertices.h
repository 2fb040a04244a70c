// The immediate-mode geometry batcher: code that draws a little geometry each
// frame (text, overlays, the cursor, full-screen quads) appends vertices and
// indices and asks for a draw; the batcher uploads what was added since its
// last draw into two dynamic RHI buffers and issues one indexed draw over
// that range. Shader, textures and state are the caller's. Used only on the
// thread that runs render commands (the main thread).
//
// The arrays start at 32768 vertices and 49152 indices. An add that does not
// fit is dropped and marks the frame as overflowing; the next RHI frame
// starts with both arrays doubled.
//
// Usage:
//   zul::cBatchedVertices->AddQuad(x, y, 0, w, h, 0, 0, 1, 1, white);
//   zul::cBatchedVertices->DrawTriangles();
#pragma once
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhi.h"

#pragma pack(push, 1)
struct zulBatchedVertex
{
    f32 x, y, z;
    f32 u, v;
    u8 r, g, b, a;
};
#pragma pack(pop)
static_assert(sizeof(zulBatchedVertex) == 24, "batched vertex layout");

class zulBatchedVertices
{
public:
    static constexpr u32 INITIAL_VERTICES = 0x8000;

    zulBatchedVertices();
    ~zulBatchedVertices();
    zulBatchedVertices(const zulBatchedVertices&) = delete;
    zulBatchedVertices& operator=(const zulBatchedVertices&) = delete;

    // The first add of a new RHI frame empties the batch (and grows it after
    // an overflowing frame).
    void CheckFrame();
    void AddVertex(f32 x, f32 y, f32 z, f32 u, f32 v, const u8* colour);
    // Indices relative to the first vertex added since the last draw.
    void AddTriangle(i32 i0, i32 i1, i32 i2);
    void AddLine(f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2, const u8* colour);
    void AddQuad(f32 x, f32 y, f32 z, f32 width, f32 height, f32 u0, f32 v0, f32 u1, f32 v1,
                 const u8* colour);
    void DrawTriangles();
    void DrawLines();
    // Renderer restart: drops the RHI buffers and empties the batch.
    void OnRestart();

    u32 GetVertexCount() const { return m_vertexCount; }
    // Vertices added since the last draw: the base of AddTriangle's indices.
    u32 GetPendingVertexCount() const { return m_vertexCount - m_firstPendingVertex; }
    u32 GetIndexCount() const { return m_indexCount; }
    u32 GetVertexCapacity() const { return m_vertexCapacity; }
    u32 GetIndexCapacity() const { return m_indexCapacity; }
    bool HasOverflowed() const { return m_bOverflow; }
    const zulBatchedVertex* GetVertices() const { return m_pVertices; }
    const u32* GetIndices() const { return m_pIndices; }

    static const vertexAttribInfo_s s_layout[3];

private:
    void Draw(zulRHIPrimitive primitive, u32 minimum);
    void Upload();
    void Allocate();

    zulBatchedVertex* m_pVertices = nullptr;
    u32* m_pIndices = nullptr;
    u32 m_vertexCapacity = INITIAL_VERTICES;
    u32 m_indexCapacity = INITIAL_VERTICES * 3 / 2;
    u32 m_vertexCount = 0;
    u32 m_indexCount = 0;
    u32 m_firstPendingVertex = 0;
    u32 m_firstPendingIndex = 0;
    zulRefCountPtr<zulRHIBuffer> m_vertexBuffer;
    zulRefCountPtr<zulRHIBuffer> m_indexBuffer;
    u32 m_lastDrawCount = 0;
    u32 m_lastDrawFirst = 0;
    u64 m_frameStamp = 0;
    u32 m_baseCapacity = INITIAL_VERTICES;
    bool m_bOverflow = false;
};

namespace zul
{
extern zulBatchedVertices* cBatchedVertices;
}
