// Voxel objects: a classic object drawn from an 8-bit colour bitmap and a
// depth bitmap of the same size becomes, once per mission, a mesh of small
// cubes (one per coloured pixel) whose corners all sit at the pixel's centre
// and are spread out by the voxel program; each instance is one draw.
//
// Usage (art load):    vd::cVoxManager->AddKey(artIndex);   // key artIndex - 1
// (mission load):      vd::cVoxManager->LoadAll(zulTag_Mission); vd::cVoxManager->UploadAll();
// (main thread, drawn through the scene clusters):
//                      vd::cVoxManager->FindVox(key)->Draw(dist, size, depth, zScale, mv, inv);
#pragma once
#include <vector>

#include "source/present/vdMeshBuffers.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/math/matrix.h"

class zulMemoryTag;
struct GfxBitmap;

#pragma pack(push, 1)
struct vdVoxVertex
{
    f32 x, y, z;  // column and row from the bitmap's centre; depth byte
    i32 faceAxis; // 0, 512 or 1024
    i32 colour;   // palette index
    i32 corner;   // 3-bit cube corner
};
#pragma pack(pop)
static_assert(sizeof(vdVoxVertex) == 24, "a voxel vertex is 24 bytes");

class vdTarvoVox
{
public:
    virtual void Draw(i32 distance, i32 size, i32 depth, i32 zScale, const zulMatrix& modelView,
                      const zulMatrix& inverse) = 0;
    virtual ~vdTarvoVox() = default;
};

class vdTarvoVoxImp final : public vdTarvoVox
{
public:
    explicit vdTarvoVoxImp(i32 number) : m_number(number) {}
    ~vdTarvoVoxImp() override;
    void Draw(i32 distance, i32 size, i32 depth, i32 zScale, const zulMatrix& modelView,
              const zulMatrix& inverse) override;
    // The cubes of a colour and a depth bitmap; false (and an empty mesh)
    // for a pair that cannot be read.
    bool BuildMesh(const GfxBitmap* colours, const GfxBitmap* depths);
    void CreateGpuBuffers();
    void ReleaseBuffers() { m_buffers.Release(); }

    i32 Number() const { return m_number; }
    const std::vector<vdVoxVertex>& Vertices() const { return m_vertices; }
    const std::vector<u32>& Indices() const { return m_indices; }
    // 2 while the vertices fit 16-bit indices, else 4.
    u32 IndexSize() const { return vdMeshBuffers::IndexSize(m_vertices.size()); }
    zulRHIBuffer* VertexBuffer() const { return m_buffers.Vertex(); }

private:
    i32 m_number;
    vdMeshBuffers m_buffers;
    std::vector<vdVoxVertex> m_vertices;
    std::vector<u32> m_indices;
};

class vdVoxManager
{
public:
    virtual vdTarvoVox* FindVox(i32 key) = 0;
    virtual void LoadAll(zulMemoryTag& tag) = 0;
    virtual void UploadAll() = 0;
    virtual void ClearKeys() = 0;
    virtual i32 AddKey(i32 art) = 0;
    virtual ~vdVoxManager() = default;
};

class vdVoxManagerLocal final : public vdVoxManager
{
public:
    vdVoxManagerLocal();
    ~vdVoxManagerLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();
    vdTarvoVox* FindVox(i32 key) override;
    void LoadAll(zulMemoryTag& tag) override;
    void UploadAll() override;
    void ClearKeys() override;
    i32 AddKey(i32 art) override;

    vdTarvoVoxImp* Object(i32 number) const;
    i32 KeyCount() const { return (i32)m_keys.size(); }
    void ReleaseBuffers();
    // Main thread, after a renderer restart: the buffers from the meshes.
    void RecreateBuffers();
    // Drops keys and records (tests, restart).
    void Reset();

private:
    std::vector<i32> m_keys;
    // Records outlive missions: a key position keeps its record.
    std::vector<vdTarvoVoxImp*> m_objects;
};

namespace vd
{
extern vdVoxManagerLocal* cVoxManager;
} // namespace vd
