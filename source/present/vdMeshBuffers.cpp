/*
 * Replaces the old buffers with a new upload of the mesh, leaving both null without a render
 * state.
 */
#include "source/present/vdMeshBuffers.h"

#include "zulEngine/source/rhi/rhi.h"

void vdMeshBuffers::Create(const void* vertices, u32 vertexCount, u32 stride, const std::vector<u32>& indices)
{
    Release();
    if (!zulRHI::cState)
        return;
    m_vertex = zulRHI::cState->CreateVertexBuffer(vertices, vertexCount, stride, RBOU_STATIC);
    if (IndexSize(vertexCount) == 4)
    {
        m_index = zulRHI::cState->CreateIndexBuffer(indices.data(), (u32)indices.size(), 4, RBOU_STATIC);
        return;
    }
    // Indices must stay below vertexCount: 65536 vertices give at most 65535, which u16 still
    // holds.
    std::vector<u16> small(indices.begin(), indices.end());
    m_index = zulRHI::cState->CreateIndexBuffer(small.data(), (u32)small.size(), 2, RBOU_STATIC);
}
