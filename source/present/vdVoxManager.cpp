/*
 * Turns pairs of 8-bit bitmaps into cube meshes and draws them through the scene clusters. Keys
 * are added first, LoadAll then builds one mesh per key, and UploadAll makes the GPU buffers and
 * hands DrawVoxel to the clusters; each draw looks its record up by key. The key list and the
 * record list are matched by position. Records keep their meshes in main memory, so the GPU
 * buffers can be dropped and remade without reading the art again.
 */
#include "source/present/vdVoxManager.h"

#include <cstring>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

extern zulCvar volumetric_voxels;

namespace
{
// Draw copies this struct into the uniform buffer as raw bytes, so GetMembers has to list the
// members in field order with matching sizes: 64 + 64 + 4 * 4 = 144 bytes.
struct cUniformBufferVoxelObjectVertex
{
    f32 uVoxModelView[16];
    f32 uVoxInverse[16];
    f32 uSize, uDist, uDepth, uZScale;
    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        members.Add(uniformMemberInfo_s("uVoxModelView", RUT_FLOAT, 16, 4, 4, 1));
        members.Add(uniformMemberInfo_s("uVoxInverse", RUT_FLOAT, 16, 4, 4, 1));
        for (const char* name : {"uSize", "uDist", "uDepth", "uZScale"})
            members.Add(uniformMemberInfo_s(name, RUT_FLOAT, 4, 1, 1, 1));
    }
};
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferVoxelObjectVertex>> s_voxBlock("VoxelObjectVertex");

// The byte offsets follow the packed vdVoxVertex: the position at 0, then faceAxis at 12, colour
// at 16 and corner at 20.
const vertexAttribInfo_s kVoxLayout[4] = {
    {0, RVF_FLOAT3, 0, 0}, {1, RVF_INT1, 12, 0}, {2, RVF_INT1, 16, 0}, {3, RVF_INT1, 20, 0}};
// The first four corners have bit 0 clear and the last four have it set, so vertices 0-3 and 4-7
// are opposite faces. kVoxIndices relies on this order: in the second group it splits the faces by
// bit 2, in the third by bit 1.
const i32 kCorners[8] = {0, 4, 6, 2, 1, 5, 7, 3};
// Per voxel, relative to its first vertex: two faces of each axis group.
const u32 kVoxIndices[36] = {0,  2,  1,  0, 3,  2,  5,  6,  4,  6,  7,  4,  10, 13, 9,  10, 14, 13,
                             12, 15, 11, 8, 12, 11, 16, 17, 21, 16, 21, 20, 22, 18, 19, 23, 22, 19};

vdVoxManagerLocal s_voxManager;

void Warn(const char* format, i32 a, i32 b = 0)
{
    if (zulPlatform::cApp)
        zulPlatform::cApp->Warning(format, a, b);
}

bool EightBit(const GfxBitmap* b)
{
    return b && b->bits && (b->type == GFX_BMT_FLAT8 || b->type == GFX_BMT_TRANS8) && b->w > 0 && b->h > 0;
}

const GfxBitmap* Art(i32 index)
{
    return vd::ClassicView().ClassicObjectArt(index);
}

// The clusters' callback for one instance; a key without a record draws nothing. The params are
// distance, size and depth in that order, and the cvar becomes a zScale of 1 or 0.
void DrawVoxel(const vdVoxelDraw& r, const zulMatrix& modelView, const zulMatrix& second)
{
    vdTarvoVox* v = vd::cVoxManager->FindVox(r.voxel);
    if (v)
        v->Draw(r.params[0], r.params[1], r.params[2], volumetric_voxels.GetBool() ? 1 : 0, modelView,
                second);
}
} // namespace

namespace vd
{
vdVoxManagerLocal* cVoxManager = &s_voxManager;
} // namespace vd

vdTarvoVoxImp::~vdTarvoVoxImp() = default;

// Clears the old mesh before checking the pair, so a failed call leaves the record empty. Each
// coloured pixel adds 24 vertices (3 axis groups of 8 corners) and 36 indices; 10 such pixels give
// 240 and 360.
bool vdTarvoVoxImp::BuildMesh(const GfxBitmap* colours, const GfxBitmap* depths)
{
    m_vertices.clear();
    m_indices.clear();
    if (!EightBit(colours) || !EightBit(depths) || colours->w != depths->w || colours->h != depths->h)
        return false;
    const i32 w = colours->w, h = colours->h;
    for (i32 i = 0; i < h; i++)
    {
        const u8* crow = colours->bits + (size_t)i * colours->row;
        const u8* drow = depths->bits + (size_t)i * depths->row;
        for (i32 j = 0; j < w; j++)
        {
            // Colour 0 is a hole: the pixel gets no cube, whatever its depth.
            const u8 c = crow[j];
            if (c == 0)
                continue;
            const u32 g = (u32)m_vertices.size();
            // Centres the bitmap on the origin: with w = 4, columns 0 to 3 land at -1.5, -0.5, 0.5
            // and 1.5. The depth byte is used as it is.
            const f32 x = j - (w - 1) / 2.f, y = i - (h - 1) / 2.f, z = drow[j];
            for (i32 axis = 0; axis < 3; axis++)
                for (i32 k : kCorners)
                    m_vertices.push_back({x, y, z, axis * 512, c, k});
            for (u32 k : kVoxIndices)
                m_indices.push_back(g + k);
        }
    }
    return true;
}

void vdTarvoVoxImp::CreateGpuBuffers()
{
    // An emptied record has to give up the buffers of its former mesh here.
    if (m_vertices.empty())
    {
        ReleaseBuffers();
        return;
    }
    m_buffers.Create(m_vertices.data(), (u32)m_vertices.size(), sizeof(vdVoxVertex), m_indices);
}

// Distance and size are 16.16 fixed point (98304 becomes 1.5), while depth and zScale are passed
// on as whole numbers. The index count comes from m_indices and not from the buffer, so after
// LoadAll the buffers must be remade before the next draw.
void vdTarvoVoxImp::Draw(i32 distance, i32 size, i32 depth, i32 zScale, const zulMatrix& modelView,
                         const zulMatrix& inverse)
{
    if (!zulRHI::cState || !m_buffers.Ready())
        return;
    vd::cRenderState->SetMode(7);
    cUniformBufferVoxelObjectVertex block;
    std::memcpy(block.uVoxModelView, modelView.m, 64);
    std::memcpy(block.uVoxInverse, inverse.m, 64);
    block.uSize = size / 65536.f;
    block.uDist = distance / 65536.f;
    block.uDepth = (f32)depth;
    block.uZScale = (f32)zScale;
    if (s_voxBlock.m_buffer)
        s_voxBlock.m_buffer->Update(&block, 0, sizeof(block));
    zulRHI::cState->SetTextureUnit(0);
    vd::cPalette->BindShadeTextureB();
    zulRHI::cState->DrawElements(RHIPRIM_TRIANGLES, m_buffers.Vertex(), m_buffers.Index(), kVoxLayout, 4,
                                 (u32)m_indices.size(), 0);
}

vdVoxManagerLocal::vdVoxManagerLocal() = default;

void vdVoxManagerLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdVoxManagerLocal::ReleaseBuffers);
    // After a renderer restart the buffers are made again from the meshes.
    zulRenderer::Events().AddOnce("OnRestart", this, &vdVoxManagerLocal::ReleaseBuffers);
    zulRenderer::Events().AddOnce("OnPostRestart", this, &vdVoxManagerLocal::RecreateBuffers);
}

vdVoxManagerLocal::~vdVoxManagerLocal()
{
    Reset();
}

void vdVoxManagerLocal::Reset()
{
    for (vdTarvoVoxImp* o : m_objects)
        delete o;
    m_objects.clear();
    m_keys.clear();
}

void vdVoxManagerLocal::RecreateBuffers()
{
    for (vdTarvoVoxImp* o : m_objects)
        o->CreateGpuBuffers();
}

// Frees only the GPU side; the vertices and indices stay for RecreateBuffers.
void vdVoxManagerLocal::ReleaseBuffers()
{
    for (vdTarvoVoxImp* o : m_objects)
        o->ReleaseBuffers();
}

vdTarvoVoxImp* vdVoxManagerLocal::Object(i32 number) const
{
    return number >= 0 && number < (i32)m_objects.size() ? m_objects[number] : nullptr;
}

// The first match wins when a key was added twice. A key added since the last LoadAll may have no
// record yet, hence the second bounds check.
vdTarvoVox* vdVoxManagerLocal::FindVox(i32 key)
{
    for (size_t i = 0; i < m_keys.size(); i++)
        if (m_keys[i] == key)
            return i < m_objects.size() ? m_objects[i] : nullptr;
    return nullptr;
}

// Stores the art before the given one: AddKey(41) keeps key 40, and LoadAll then reads 40 as
// colours and 41 as depths. Returns the key's position, which is also its record's number.
i32 vdVoxManagerLocal::AddKey(i32 art)
{
    m_keys.push_back(art - 1);
    return (i32)m_keys.size() - 1;
}

void vdVoxManagerLocal::ClearKeys()
{
    m_keys.clear();
}

void vdVoxManagerLocal::LoadAll(zulMemoryTag&)
{
    // Records are only added here, never removed, so a later mission with fewer keys reuses the
    // first ones.
    while (m_objects.size() < m_keys.size())
        m_objects.push_back(new vdTarvoVoxImp((i32)m_objects.size()));
    for (size_t i = 0; i < m_keys.size(); i++)
    {
        const i32 key = m_keys[i];
        // A bad pair only warns; its record stays in place with an empty mesh, which keeps the
        // later positions matched.
        if (!m_objects[i]->BuildMesh(Art(key), Art(key + 1)))
            Warn("Voxel object %d: art %d and the next are not two 8-bit bitmaps of one size; not drawn\n",
                 (i32)i, key);
    }
    // Records past this mission's keys are emptied, so none keeps an old mesh.
    for (size_t i = m_keys.size(); i < m_objects.size(); i++)
        m_objects[i]->BuildMesh(nullptr, nullptr);
}

void vdVoxManagerLocal::UploadAll()
{
    vd::cSceneCluster->drawers.drawVoxel = &DrawVoxel;
    // Captures nothing and walks the records when it runs, until Object returns null past the last
    // one. That includes emptied records, whose buffers are released.
    auto work = []
    {
        for (i32 i = 0; vdTarvoVoxImp* o = vd::cVoxManager->Object(i); i++)
            o->CreateGpuBuffers();
    };
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue(work);
    else
        work();
}
