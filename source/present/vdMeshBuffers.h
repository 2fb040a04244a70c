// The GPU copy of a mesh kept in memory (polygon models, voxel objects): one
// static vertex buffer and one index buffer, 16-bit indices while the
// vertices fit them. The buffers are released before the renderer restarts
// and made again from the mesh afterwards; the mesh itself stays.
//
// Usage: m_buffers.Create(vertices.data(), (u32)vertices.size(), sizeof(V), indices);
//        if (m_buffers.Ready()) rhi->DrawElements(..., m_buffers.Vertex(), m_buffers.Index(), ...);
//        m_buffers.Release();   // "OnRestart", "OnShutdown"
#pragma once
#include <vector>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhiResources.h"

class vdMeshBuffers
{
public:
    // 2 while vertexCount vertices fit 16-bit indices, else 4.
    static u32 IndexSize(size_t vertexCount) { return vertexCount <= 65536 ? 2 : 4; }

    // Releases the old buffers, then uploads the mesh (nothing without a
    // render state).
    void Create(const void* vertices, u32 vertexCount, u32 stride, const std::vector<u32>& indices);
    void Release()
    {
        m_vertex = nullptr;
        m_index = nullptr;
    }
    bool Ready() const { return m_vertex && m_index; }
    zulRHIBuffer* Vertex() const { return m_vertex.Get(); }
    zulRHIBuffer* Index() const { return m_index.Get(); }

private:
    zulRefCountPtr<zulRHIBuffer> m_vertex, m_index;
};
