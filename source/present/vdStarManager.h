// The star field of outer-space views: one small square per star of the
// classic star table on a sphere of radius 8, in one vertex and one index
// buffer, drawn with one call before anything else of a view (the scene
// clusters turn it by the frame's star angle and draw it without depth).
//
// Usage (mission load, game thread): vd::cStarManager->Build(zulTag_Mission);
//        vd::cStarManager->Upload();
// (main thread, inside a view's draw, through the scene clusters): Draw().
#pragma once
#include <vector>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulMemoryTag;

#pragma pack(push, 1)
struct vdStarVertex
{
    f32 x, y, z;
    i32 colour; // palette index
};
#pragma pack(pop)
static_assert(sizeof(vdStarVertex) == 16, "a star vertex is 16 bytes");

class vdStarManager
{
public:
    virtual void Draw() = 0;
    virtual void Build(zulMemoryTag& tag) = 0;
    virtual void Upload() = 0;
    virtual ~vdStarManager() = default;
};

class vdStarManagerLocal final : public vdStarManager
{
public:
    vdStarManagerLocal();
    ~vdStarManagerLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();
    void Draw() override;
    void Build(zulMemoryTag& tag) override;
    void Upload() override;

    // Appends one star's four corners and six indices (a direction that
    // need not be unit length, and a palette index).
    void AddStar(f32 x, f32 y, f32 z, i32 colour);
    // Main thread: the static buffers from the arrays, older ones released
    // (also after a renderer restart).
    void CreateGpuBuffers();
    void ReleaseBuffers();

    const std::vector<vdStarVertex>& Vertices() const { return m_vertices; }
    const std::vector<u16>& Indices() const { return m_indices; }
    zulRHIBuffer* VertexBuffer() const { return m_vertexBuffer.Get(); }

private:
    zulRefCountPtr<zulRHIBuffer> m_vertexBuffer, m_indexBuffer;
    // Kept by the manager, not in the mission's memory: a purge between
    // missions must not leave the buffers' source freed.
    std::vector<vdStarVertex> m_vertices;
    std::vector<u16> m_indices;
};

namespace vd
{
extern vdStarManagerLocal* cStarManager;
} // namespace vd
