// Polygon models: each object resource's polygon-object program is turned
// once per mission into an indexed triangle mesh (corners shared by point,
// texture and flags; polygons as fans) with static GPU buffers, drawn with
// one call per object instance through the scene clusters.
//
// Usage (mission load): vd::cModelManager->LoadAll(zulTag_Mission); vd::cModelManager->UploadAll();
// (main thread, per instance): vd::cModelManager->GetModel(n)->Draw(light, textureB, params, transform);
#pragma once
#include <string>
#include <vector>

#include "source/present/vdMeshBuffers.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/math/matrix.h"

class zulMemoryTag;
struct vdAtlasEntry;

#pragma pack(push, 1)
struct vdModelVertex
{
    f32 x, y, z;
    f32 u, v;
    i32 atlasX, atlasWidth, atlasY, atlasHeight;
    i32 flags;
};
#pragma pack(pop)
static_assert(sizeof(vdModelVertex) == 40, "a model vertex is 40 bytes");

enum : i32
{
    VDM_TEXTURE0 = 0x400,
    VDM_TEXTURED = 0x1000,
    VDM_PARAM_COLOUR = 0x6000,
};

// The conversion state, reset for every model.
struct vdModelBuilder
{
    struct Point
    {
        f32 x, y, z, u, v;
        i32 chain;   // first output vertex of this point, -1 none
        i32 variant; // next texture-coordinate variant, -1 none
    };
    struct Link
    {
        i32 texture, flags, next;
    };
    enum
    {
        SLOTS = 1000,
        TEXTURES = 256,
        MAX_DEPTH = 32,
    };
    std::vector<Point> points;
    std::vector<Link> links;
    std::vector<vdModelVertex> vertices;
    std::vector<u32> indices;
    i32 colour = 0, param = 0, shade = 0, texture = -1;
    i32 mapping[SLOTS] = {};
    u8 used[TEXTURES] = {};
    i32 textureEnd = 0, paramCount = 0;
    // Records run so far in this build: sub-programs that share their
    // branches would otherwise run 2^depth times.
    i64 steps = 0;
    // Where the program failed a check (empty when it is sound).
    std::string fault;

    void Reset();
    Point& At(i32 slot);
};

class vdTarvoModel
{
public:
    virtual void Draw(i32 light, const vdAtlasEntry* textureB, const u8* params,
                      const zulMatrix& transform) = 0;
    virtual i32 GetParamCount() = 0;
    virtual ~vdTarvoModel() = default;
};

class vdTarvoModelImp final : public vdTarvoModel
{
public:
    explicit vdTarvoModelImp(i32 number) : m_number(number) {}
    ~vdTarvoModelImp() override;
    void Draw(i32 light, const vdAtlasEntry* textureB, const u8* params, const zulMatrix& transform) override;
    i32 GetParamCount() override { return m_paramCount; }

    // Converts a program (the whole item: its 4-byte header, then the
    // records). A malformed program leaves an empty mesh and the fault in
    // the builder; an opcode outside the table is a fatal error.
    void BuildMesh(vdModelBuilder& b, const u8* program, i32 size);
    // Runs the records from offset `at`; the offset after the end record,
    // or -1 (with b.fault set) for a malformed program.
    static i32 RunObjectCode(vdModelBuilder& b, const u8* program, i32 size, i32 at, i32 depth);
    void CreateGpuBuffers();
    void ReleaseBuffers() { m_buffers.Release(); }
    void Clear();

    i32 Number() const { return m_number; }
    const std::vector<vdModelVertex>& Vertices() const { return m_vertices; }
    const std::vector<u32>& Indices() const { return m_indices; }
    u32 IndexSize() const { return vdMeshBuffers::IndexSize(m_vertices.size()); }
    zulRHIBuffer* VertexBuffer() const { return m_buffers.Vertex(); }
    // Some polygon takes its colours from a texture (else the model draws
    // with the colour-only program).
    bool Textured() const { return m_textured; }

private:
    i32 m_number;
    i32 m_paramCount = 0;
    bool m_textured = false;
    vdMeshBuffers m_buffers;
    std::vector<vdModelVertex> m_vertices;
    std::vector<u32> m_indices;
};

class vdModelManager
{
public:
    virtual vdTarvoModel* GetModel(i32 n) = 0;
    virtual void LoadAll(zulMemoryTag& tag) = 0;
    virtual void UploadAll() = 0;
    virtual ~vdModelManager() = default;
};

class vdModelManagerLocal final : public vdModelManager
{
public:
    enum
    {
        FIRST_RESOURCE = 2300,
        LAST_RESOURCE = 8191,
        RESOURCE_TYPE = 15,
        TEXTURE_RESOURCE = 475,
    };
    vdModelManagerLocal();
    ~vdModelManagerLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();
    vdTarvoModel* GetModel(i32 n) override;
    void LoadAll(zulMemoryTag& tag) override;
    void UploadAll() override;

    vdTarvoModelImp* Model(i32 n) const;
    i32 ModelCount() const { return (i32)m_models.size(); }
    const std::vector<i32>& TextureList() const { return m_textureList; }
    const std::vector<i32>& TextureStarts() const { return m_textureStarts; }
    void ReleaseBuffers();
    // Main thread, after a renderer restart: the buffers from the meshes.
    void RecreateBuffers();
    void Reset();

private:
    std::vector<vdTarvoModelImp*> m_models;
    std::vector<i32> m_textureList, m_textureStarts;
};

namespace vd
{
extern vdModelManagerLocal* cModelManager;
// The CRC-32 of model 13's program in the game's art, whose three texture
// coordinates are mended when it is loaded.
extern u32 gModel13Checksum;
} // namespace vd
