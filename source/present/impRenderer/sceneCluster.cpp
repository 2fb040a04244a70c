/*
 * Collects a frame's geometry into clusters, runs of indices that share one drawing state, and
 * later replays them on the GPU. Recording starts with BeginFrame, which chooses one of two frame
 * records; state setters close the open cluster when a value changes under it, and models and
 * voxels join the same draw list so that the order is kept. On the drawing side the executing
 * record is uploaded first, and then ranges of its list are drawn. The view matrices and the GPU
 * buffers are shared by both records, while geometry and draw lists belong to one. Stars are drawn
 * by a separate pass that borrows the view's model matrix and puts it back.
 */
#include "source/present/impRenderer/sceneCluster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/host/vdStats.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

extern zulCvar volumetric_voxels;

namespace
{
struct cUniformBufferClusterPixel
{
    // Four integers in a row, 16 bytes: DrawCluster fills them as an array starting at the first
    // and compares them as one block, so their order and number matter.
    i32 uTextureAWidth, uTextureAHeight, uTextureBWidth, uTextureBHeight;
    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        for (const char* name : {"uTextureAWidth", "uTextureAHeight", "uTextureBWidth", "uTextureBHeight"})
            members.Add(uniformMemberInfo_s(name, 1, 4, 1, 1, 1));
    }
};
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferClusterPixel>> s_clusterPixel("ClusterPixel");

// Byte offsets into the 36-byte vertex: position 0, texture coordinates 12, colour 20, flags 24,
// and the two packed words 28 and 32. They must follow any change to vdClusterVertex.
const vertexAttribInfo_s kLayout[6] = {
    {0, RVF_FLOAT3, 0, 0}, {1, RVF_FLOAT2, 12, 0}, {2, RVF_UBYTE4N, 20, 0},
    {3, RVF_INT1, 24, 0},  {4, RVF_INT1, 28, 0},   {5, RVF_INT1, 32, 0},
};
// Source and destination factors for each blend entry; DrawCluster uses row 0 for an entry outside
// 0 to 3.
const zulRHIBlendFactor kBlend[4][2] = {
    {RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA},
    {RHIBLEND_ZERO, RHIBLEND_OTHER_COLOR},
    {RHIBLEND_ONE, RHIBLEND_ONE},
    {RHIBLEND_ZERO, RHIBLEND_ZERO},
};

bool SamePage(const vdAtlasEntry* a, const vdAtlasEntry* b)
{
    // Entries on atlas pages are the same texture when their slots match, even if they are
    // different pictures. Other kinds match only as the very same entry. Neither pointer may be
    // null.
    const bool pageA = a->kind == vdAtlasEntry::KIND_BITMAP || a->kind == vdAtlasEntry::KIND_KEYED;
    const bool pageB = b->kind == vdAtlasEntry::KIND_BITMAP || b->kind == vdAtlasEntry::KIND_KEYED;
    return a == b || (pageA && pageB && a->slot == b->slot);
}

void WriteModelView(const zulMatrix& m)
{
    // The model-view matrix is the second one in the view's block, 64 bytes in, so the projection
    // ahead of it stays untouched.
    zulUniformBuffer<cUniformBufferRenderView>& block = zulRenderView::UniformBuffer();
    if (block.m_buffer)
        block.m_buffer->Update(m.m, 64, 64);
}

} // namespace

// Object matrix: RZ(c) x RX(a) x RY(b) x T(position), angles 65536 a turn.
zulMatrix vdObjectMatrix(i32 x, i32 y, i32 z, i32 angleX, i32 angleY, i32 angleZ)
{
    auto rot = [](int axis, f32 a)
    {
        zulMatrix r;
        const f32 c = std::cos(a), s = std::sin(a);
        // The two axes that turn: 1 and 2 for axis 0, 0 and 2 for axis 1, 0 and 1 for axis 2. The
        // pair for axis 1 is in reverse cyclic order, hence its swapped signs. The remaining
        // elements must come from an identity matrix.
        const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
        r.m[4 * i + i] = c;
        r.m[4 * i + j] = axis == 1 ? -s : s;
        r.m[4 * j + i] = axis == 1 ? s : -s;
        r.m[4 * j + j] = c;
        return r;
    };
    // Angle units to radians: 16384 is a quarter turn and 32768 a half.
    const f32 k = 3.14159265f / 32768.f;
    zulMatrix t;
    // 16.16 fixed point. The shift rounds down and the low bits add back a positive fraction, so
    // negatives work too: -32768 gives -1 + 0.5 = -0.5.
    t.m[12] = (f32)(x >> 16) + (f32)(x & 0xFFFF) / 65536.f;
    t.m[13] = (f32)(y >> 16) + (f32)(y & 0xFFFF) / 65536.f;
    t.m[14] = (f32)(z >> 16) + (f32)(z & 0xFFFF) / 65536.f;
    return rot(2, angleZ * k) * rot(0, angleX * k) * rot(1, angleY * k) * t;
}

namespace
{

vdSceneClusterLocal s_cluster;
} // namespace

namespace vd
{
vdSceneClusterLocal* cSceneCluster = &s_cluster;
} // namespace vd

vdSceneClusterLocal::vdSceneClusterLocal() = default;

// A restart drops only the GPU buffers, which the next upload creates again from the recorded
// geometry; a shutdown frees the recorded arrays as well.
void vdSceneClusterLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnRestart", this, &vdSceneClusterLocal::ReleaseBuffers);
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdSceneClusterLocal::OnShutdown);
}

vdSceneClusterLocal::~vdSceneClusterLocal() = default;

void vdSceneClusterLocal::ReleaseBuffers()
{
    // Forgotten so that a new uniform buffer that happens to get the old address is not taken for
    // one that already holds the last block.
    m_lastPixelBuffer = nullptr;
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    m_vertexBufferCapacity = m_indexBufferCapacity = 0;
}

void vdSceneClusterLocal::OnShutdown()
{
    ReleaseBuffers();
    for (FrameRecord& f : m_frames)
    {
        f.vertices.Release();
        f.indices.Release();
        // With zero capacities UploadFrameGeometry returns early until something is recorded
        // again.
        f.vertexCapacity = f.indexCapacity = 0;
    }
}

vdSceneClusterLocal::FrameRecord& vdSceneClusterLocal::Executing()
{
    // Without a command list a single record serves both sides; BeginFrame picks record 0 then as
    // well.
    if (!zul::cRenderCommands)
        return m_frames[0];
    // With the command list enabled, the game fills one record while the other is drawn: frame
    // index 7 records into 1 and executes 0. Disabled, drawing reads the record just filled.
    const int f = zul::cRenderCommands->GetFrameIndex() & 1;
    return m_frames[zul::cRenderCommands->IsEnabled() ? f ^ 1 : f];
}

void vdSceneClusterLocal::BeginFrame()
{
    // The primitive is the one part of the state carried into the new frame; all the rest returns
    // to its defaults.
    const i32 primitive = m_state.primitive;
    m_state = vdCluster();
    m_state.primitive = primitive;
    m_state.paletteOnly = (m_flags & VDV_VIEW) == 0;
    m_currentTexture = -1;
    m_faceStart = 0;
    m_closed = 0;
    m_frameIndex = zul::cRenderCommands ? zul::cRenderCommands->GetFrameIndex() & 1 : 0;
    // The recording methods all write through this pointer, so this must run before a frame's
    // first face.
    m_frame = &m_frames[m_frameIndex];
    // The capacity counts are left alone, so they remember the largest frame so far and the GPU
    // buffers need not be created again for each one.
    m_frame->vertices.Clear();
    m_frame->indices.Clear();
    m_frame->drawList.clear();
    m_frame->clusters.clear();
    m_frame->models.clear();
    m_frame->voxels.clear();
    vd::TarvoClusterDraws().m_value = 0;
}

void vdSceneClusterLocal::StartNext()
{
    // Only the textures and the index range are reset. Culling, depth test, blend, table and
    // primitive carry over, and SetTexture hands out texture slots from 0 again.
    m_state.textureCount = 0;
    m_state.textures[0] = m_state.textures[1] = nullptr;
    m_state.indexCount = 0;
    m_state.firstIndex = (i32)m_frame->indices.size();
    // Faces still to come on the current texture keep its kind.
    m_state.paletteOnly = (m_flags & VDV_VIEW) == 0;
}

void vdSceneClusterLocal::CloseCluster()
{
    // A cluster without indices leaves no entry, so breaking twice in a row is harmless. With a
    // first index of 120 and 156 recorded, the count is 36. The first index is not moved here:
    // StartNext has to follow before more faces are added.
    const i32 count = (i32)m_frame->indices.size();
    if (count == m_state.firstIndex)
        return;
    m_state.indexCount = count - m_state.firstIndex;
    // The entry takes the cluster's index from the list's size, so it has to be pushed before the
    // cluster itself.
    m_frame->drawList.push_back({vdDrawEntry::CLUSTER, (i32)m_frame->clusters.size()});
    m_frame->clusters.push_back(m_state);
    m_closed++;
    vd::TarvoClusterDraws().m_value++;
}

void vdSceneClusterLocal::Break()
{
    CloseCluster();
    StartNext();
}

void vdSceneClusterLocal::SetCulling(bool on)
{
    // A cluster is open once it has indices. It must be closed before the new value is stored, as
    // it is saved with the state its faces were recorded under. An unchanged value, or an empty
    // cluster, costs no break. The three setters below work the same way.
    const bool open = (i32)m_frame->indices.size() != m_state.firstIndex;
    if ((u8)on != m_state.culling && open)
        Break();
    m_state.culling = on;
}

void vdSceneClusterLocal::SetDepthTest(bool on)
{
    const bool open = (i32)m_frame->indices.size() != m_state.firstIndex;
    if ((u8)on != m_state.depthTest && open)
        Break();
    m_state.depthTest = on;
}

void vdSceneClusterLocal::SetBlendIndex(i32 entry)
{
    const bool open = (i32)m_frame->indices.size() != m_state.firstIndex;
    if (entry != m_state.blend && open)
        Break();
    m_state.blend = entry;
}

void vdSceneClusterLocal::SetPaletteTable(i32 table)
{
    const bool open = (i32)m_frame->indices.size() != m_state.firstIndex;
    if (table != m_state.paletteTable && open)
        Break();
    m_state.paletteTable = table;
}

void vdSceneClusterLocal::SetTexture(const vdAtlasEntry* entry, bool f1, bool f2, bool f16, i32 primitive)
{
    const bool open = (i32)m_frame->indices.size() != m_state.firstIndex;
    // Lines and triangles cannot share one draw call, so a change of primitive ends the open
    // cluster.
    if (primitive != m_state.primitive && open)
        Break();
    m_state.primitive = primitive;
    m_currentTexture = -1;
    if (entry)
    {
        // An atlas page already in the cluster is used again, so faces with different pictures
        // from one page stay in one draw.
        int same = -1;
        for (int t = 0; t < m_state.textureCount; t++)
            if (SamePage(m_state.textures[t], entry))
                same = t;
        if (same < 0)
        {
            // Both slots are taken by other pages: the break empties them, and the entry then gets
            // slot 0 of a new cluster.
            if (m_state.textureCount >= vdCluster::MAX_TEXTURES)
                Break();
            same = m_state.textureCount;
            m_state.textures[m_state.textureCount++] = entry;
        }
        m_currentTexture = same;
    }
    // Corner numbers given to AddLine and SetVertexColor count from here, so this must be called
    // before a face's vertices are added.
    m_faceStart = (u32)m_frame->vertices.size();
    m_flags = (f1 ? VDV_FLAG1 : 0) | (f2 ? VDV_FLAG2 : 0) | (f16 ? VDV_FLAG16 : 0);
    if (entry)
    {
        // Size in the high 16 bits, position in the low ones: width 32 at x 100 gives 2097252.
        m_wordA = (entry->width << 16) + entry->x;
        m_wordB = (entry->height << 16) + entry->y;
        if (entry->kind == vdAtlasEntry::KIND_VIEW)
        {
            m_flags |= VDV_VIEW;
            // A view's image holds real colours, not palette indices, so the whole cluster loses
            // its palette-only state. Vertices with a direct colour do the same.
            m_state.paletteOnly = 0;
        }
        if (m_currentTexture == 1)
            m_flags |= VDV_SECOND;
    }
    else
        m_wordA = m_wordB = 0;
}

void vdSceneClusterLocal::GrowVertices(size_t count)
{
    FrameRecord& f = *m_frame;
    // Rounds up in whole steps: 1000 vertices plus 100 with a capacity of 1024 gives 1536.
    while (f.vertices.size() + count > f.vertexCapacity)
        f.vertexCapacity += 512;
    // The storage grows geometrically; the capacity (what the GPU buffer is
    // sized by) in steps of 512.
    if (f.vertices.capacity() < f.vertexCapacity)
        f.vertices.Reserve(std::max<size_t>(f.vertexCapacity, f.vertices.capacity() * 2));
}

void vdSceneClusterLocal::GrowIndices(size_t count)
{
    FrameRecord& f = *m_frame;
    while (f.indices.size() + count > f.indexCapacity)
        f.indexCapacity += 512;
    if (f.indices.capacity() < f.indexCapacity)
        f.indices.Reserve(std::max<size_t>(f.indexCapacity, f.indices.capacity() * 2));
}

void vdSceneClusterLocal::PushVertex(const vdClusterVertex& v)
{
    FrameRecord& f = *m_frame;
    // Growing may move the storage, so the vertex passed in must not be an element of this same
    // array.
    if (f.vertices.size() >= f.vertexCapacity)
        GrowVertices(1);
    *f.vertices.Append(1) = v;
}

void vdSceneClusterLocal::PushIndex(u32 i)
{
    FrameRecord& f = *m_frame;
    if (f.indices.size() >= f.indexCapacity)
        GrowIndices(1);
    *f.indices.Append(1) = i;
}

void vdSceneClusterLocal::AddVertexVec(const f32 p[3], f32 u, f32 v, u8 light)
{
    AddVertex(p[0], p[1], p[2], u, v, light);
}

void vdSceneClusterLocal::AddColorVertex(f32 x, f32 y, f32 z, u32 rgba)
{
    m_state.paletteOnly = 0;
    // Takes the flags of the last SetTexture, with texture coordinates and packed words at zero.
    // The colour's four bytes are copied in memory order.
    vdClusterVertex v = {x, y, z, 0.f, 0.f, {}, m_flags, 0, 0};
    std::memcpy(v.colour, &rgba, 4);
    PushVertex(v);
}

void vdSceneClusterLocal::AddColorVertexVec(const f32 p[3], u32 rgba)
{
    AddColorVertex(p[0], p[1], p[2], rgba);
}

void vdSceneClusterLocal::SetVertexColor(i32 i, u32 rgba)
{
    // Counts from the face's first vertex. A negative number or one past the recorded vertices is
    // ignored; otherwise the vertex keeps its position and changes from textured to plain colour.
    const size_t n = m_faceStart + (size_t)i;
    if (i < 0 || n >= m_frame->vertices.size())
        return;
    m_state.paletteOnly = 0;
    vdClusterVertex& v = m_frame->vertices[n];
    v.u = v.v = 0.f;
    std::memcpy(v.colour, &rgba, 4);
    v.flags = m_flags;
    v.wordA = v.wordB = 0;
}

void vdSceneClusterLocal::AddLine(i32 a, i32 b)
{
    // Indices go in as pairs, so the cluster has to be recording lines, primitive 1, which
    // SetTexture selects.
    PushIndex(m_faceStart + a);
    PushIndex(m_faceStart + b);
}

bool vdSceneClusterLocal::CanSplitQuad(const i32* w, bool heightTest)
{
    vdFrameArray<vdClusterVertex>& vs = m_frame->vertices;
    if (vs.size() < 4)
        return false;
    // Works on the last four vertices recorded; the array passed in gives their order around the
    // quad, each from 0 to 3. On success a centre vertex is appended right behind them, at base +
    // 4. On failure nothing is added.
    const size_t base = vs.size() - 4;
    for (int k = 0; k < 4; k++)
        if (w[k] < 0 || w[k] > 3)
            return false;
    const vdClusterVertex* q[4] = {&vs[base + w[0]], &vs[base + w[1]], &vs[base + w[2]], &vs[base + w[3]]};
    // With the height test on, a quad is refused when either of the two opposite edges 1-2 and 0-3
    // is level.
    if (heightTest && (q[1]->y == q[2]->y || q[0]->y == q[3]->y))
        return false;
    const u8 l0 = q[0]->colour[0], l1 = q[1]->colour[0], l2 = q[2]->colour[0], l3 = q[3]->colour[0];
    // Light that is equal along two opposite edges changes in one direction only and needs no
    // centre. Lights 10, 10, 40, 40 are refused, while 10, 40, 10, 40 are split.
    if ((l0 == l1 && l3 == l2) || (l0 == l3 && l1 == l2))
        return false;
    // Copied from a corner so that the centre gets the same flags and atlas words; position,
    // texture coordinates and light become averages.
    vdClusterVertex c = vs[base];
    c.x = c.y = c.z = c.u = c.v = 0.f;
    u32 light = 0;
    for (int k = 0; k < 4; k++)
    {
        const vdClusterVertex& p = vs[base + k];
        c.x += p.x / 4;
        c.y += p.y / 4;
        c.z += p.z / 4;
        c.u += p.u / 4;
        c.v += p.v / 4;
        light += p.colour[0];
    }
    // The sum of four bytes is at most 1020, so the quarter fits a byte again: 10 + 40 + 10 + 41 =
    // 101 gives 25.
    c.colour[0] = (u8)(light >> 2);
    c.colour[1] = c.colour[2] = c.colour[3] = 0;
    PushVertex(c);
    return true;
}

void vdSceneClusterLocal::SetAnimationTime(const u16* rotation)
{
    // Kept in the frame record, so the drawing side reads the angle that belongs to the frame it
    // executes.
    m_frame->starRotation = *rotation;
}

int vdSceneClusterLocal::AddModel(const vdModelDraw& record)
{
    // Closes the faces recorded so far, so they come before the model in the draw list and later
    // ones after it. AddVoxel does the same.
    Break();
    const int index = (int)m_frame->models.size();
    m_frame->drawList.push_back({vdDrawEntry::MODEL, index});
    m_frame->models.push_back(record);
    return index;
}

int vdSceneClusterLocal::AddVoxel(const vdVoxelDraw& record)
{
    Break();
    const int index = (int)m_frame->voxels.size();
    m_frame->drawList.push_back({vdDrawEntry::VOXEL, index});
    m_frame->voxels.push_back(record);
    return index;
}

void vdSceneClusterLocal::SetViewMatrices(const zulMatrix& view, const zulMatrix& cameraWorld)
{
    m_view = view;
    m_cameraWorld = cameraWorld;
    m_cameraWorldInverse = zulMatrixInverseGeneral(cameraWorld);
}

void vdSceneClusterLocal::Upload()
{
    UploadFrameGeometry();
}

void vdSceneClusterLocal::UploadFrameGeometry()
{
    FrameRecord& f = Executing();
    // A zero capacity means no vertex or no index has been recorded since the start or the last
    // shutdown. This has to run before DrawRange, as DrawCluster skips its draw call without both
    // buffers.
    if (!zulRHI::cState || f.vertexCapacity == 0 || f.indexCapacity == 0)
        return;
    // The buffers only grow, and they serve both frame records: one is replaced when the executing
    // record's capacity exceeds it.
    if (!m_vertexBuffer || m_vertexBufferCapacity < f.vertexCapacity)
    {
        m_vertexBuffer = zulRHI::cState->CreateVertexBuffer(nullptr, f.vertexCapacity, 36, RBOU_DYNAMIC);
        m_vertexBufferCapacity = f.vertexCapacity;
    }
    if (!m_indexBuffer || m_indexBufferCapacity < f.indexCapacity)
    {
        // 32-bit indices: all views of a frame share the one vertex array.
        m_indexBuffer = zulRHI::cState->CreateIndexBuffer(nullptr, f.indexCapacity, 4, RBOU_DYNAMIC);
        m_indexBufferCapacity = f.indexCapacity;
    }
    f.highVertices = std::max(f.highVertices, (u32)f.vertices.size());
    f.highIndices = std::max(f.highIndices, (u32)f.indices.size());
    if (!f.vertices.empty() && m_vertexBuffer)
    {
        const u32 bytes = (u32)(f.vertices.size() * sizeof(vdClusterVertex));
        // The whole buffer discarded: no wait for last frame's draws.
        if (void* p = m_vertexBuffer->Lock(1, true, 0, 0))
        {
            std::memcpy(p, f.vertices.data(), bytes);
            m_vertexBuffer->Unlock();
        }
    }
    if (!f.indices.empty() && m_indexBuffer)
    {
        const u32 bytes = (u32)(f.indices.size() * 4);
        // The index data is replaced whole, like the vertices; a failed lock leaves the buffer as
        // it was.
        if (void* p = m_indexBuffer->Lock(1, true, 0, 0))
        {
            std::memcpy(p, f.indices.data(), bytes);
            m_indexBuffer->Unlock();
        }
    }
}

void vdSceneClusterLocal::DrawRange(i32 first, i32 end)
{
    if (!zulRHI::cState)
        return;
    FrameRecord& f = Executing();
    // The range is cut to the list: an end of -1 draws up to the last entry, and a start at or
    // past the end draws nothing.
    const i32 length = (i32)f.drawList.size();
    if (end < 0 || end > length)
        end = length;
    if (first < 0)
        first = 0;
    zulRHI::cState->SetDrawState(
        zulRHI::cState->GetDrawState().SetDepthTestEnabled(true).SetDepthFunc(RHICMP_LEQUAL));
    vd::cRenderState->SetMode(0);
    // Strictly in recorded order, since blended clusters and models depend on what was drawn
    // before them.
    for (i32 i = first; i < end; i++)
    {
        const vdDrawEntry& e = f.drawList[i];
        if (e.kind == vdDrawEntry::MODEL)
            DrawModelEntry(e.index);
        else if (e.kind == vdDrawEntry::VOXEL)
            DrawVoxelEntry(e.index);
        else
            DrawCluster(e.index);
    }
}

void vdSceneClusterLocal::DrawCluster(int index)
{
    FrameRecord& f = Executing();
    if (index < 0 || index >= (int)f.clusters.size())
    {
        zulAssert(index < (int)f.clusters.size());
        return;
    }
    const vdCluster& c = f.clusters[index];
    zulRHIState* rhi = zulRHI::cState;
    vd::cRenderState->SetScenePaletteOnly(c.paletteOnly != 0);
    vd::cRenderState->SetMode(c.primitive == 1 ? 6 : 5);
    rhi->SetDrawState(rhi->GetDrawState().SetBlendEnabled(true).SetCullEnabled(c.culling != 0));
    // An entry outside the four rows falls back to alpha blending instead of reading past the
    // table.
    const int b = c.blend >= 0 && c.blend < 4 ? c.blend : 0;
    rhi->SetDrawState(
        rhi->GetDrawState().SetBlendFunc(kBlend[b][0], kBlend[b][1], RHIBLEND_ZERO, RHIBLEND_ZERO));
    // Unit 0 takes the colour table; the cluster's textures go to units 1 and 2 below.
    rhi->SetTextureUnit(0);
    if (c.paletteTable == 2)
        vd::cPalette->BindAddTintTexture();
    else if (c.paletteTable == 3)
        vd::cPalette->BindFilterTintTexture();
    else
        vd::cPalette->BindShadeTextureB();
    // Without its depth test a cluster passes every fragment and writes no
    // depth: the same as the test switched off, which costs less.
    rhi->SetDrawState(rhi->GetDrawState()
                          .SetDepthTestEnabled(c.depthTest != 0)
                          .SetDepthFunc(c.depthTest ? RHICMP_LEQUAL : RHICMP_ALWAYS)
                          .SetDepthWrite(false));
    cUniformBufferClusterPixel block = {};
    // Texture t writes integers 2t and 2t + 1, so the second one fills the B pair. A slot without
    // a texture keeps size 0 and gets the solid texture bound, so no texture from an earlier draw
    // stays there.
    i32* sizes = &block.uTextureAWidth;
    for (int t = 0; t < vdCluster::MAX_TEXTURES; t++)
    {
        if (t < c.textureCount && c.textures[t])
        {
            vd::cAtlas->BindEntry(c.textures[t], 1 + t);
            sizes[2 * t] = c.textures[t]->pageWidth;
            sizes[2 * t + 1] = c.textures[t]->pageHeight;
        }
        else
        {
            rhi->SetTextureUnit(1 + t);
            vd::cPalette->BindSolidIndexTexture();
        }
    }
    // Only a changed block is uploaded (the buffer keeps the last one).
    zulRHIUniformBuffer* pixelBlock = s_clusterPixel.m_buffer.Get();
    // Compares the buffer as well as the bytes, because a newly created buffer does not hold the
    // last block even when the sizes are equal.
    if (pixelBlock && (pixelBlock != m_lastPixelBuffer || std::memcmp(&block, m_lastPixelBlock, 16) != 0))
    {
        pixelBlock->Update(&block, 0, sizeof(block));
        m_lastPixelBuffer = pixelBlock;
        std::memcpy(m_lastPixelBlock, &block, 16);
    }
    if (m_vertexBuffer && m_indexBuffer && c.indexCount > 0)
        rhi->DrawElements(c.primitive == 1 ? RHIPRIM_LINES : RHIPRIM_TRIANGLES, m_vertexBuffer.Get(),
                          m_indexBuffer.Get(), kLayout, 6, (u32)c.indexCount, (u32)c.firstIndex);
    rhi->SetTextureUnit(0);
}

void vdSceneClusterLocal::DrawModelEntry(int index)
{
    FrameRecord& f = Executing();
    if (index < 0 || index >= (int)f.models.size())
        return;
    const vdModelDraw& r = f.models[index];
    // The culling is not set here, so the one from the cluster before stays in force; the scene
    // capture records models the same way.
    const zulMatrix object = vdObjectMatrix(r.x, r.y, r.z, r.angleX, r.angleY, r.angleZ);
    // Transparent texels (index 0) come out with alpha 0: the blend drops
    // them where the program cannot discard (HLSL compilers without it).
    zulRHI::cState->SetDrawState(
        zulRHI::cState->GetDrawState()
            .SetBlendEnabled(true)
            .SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO)
            .SetDepthFunc(RHICMP_LEQUAL)
            .SetDepthWrite(true));
    if (drawers.drawModel)
        drawers.drawModel(r, object);
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(true));
}

void vdSceneClusterLocal::DrawVoxelEntry(int index)
{
    FrameRecord& f = Executing();
    if (index < 0 || index >= (int)f.voxels.size())
        return;
    const vdVoxelDraw& r = f.voxels[index];
    const zulMatrix object = vdObjectMatrix(r.x, r.y, r.z, r.angleX, r.angleY, r.angleZ);
    const zulMatrix modelView = object * m_view;
    zulMatrix second = modelView;
    // With volumetric voxels both matrices passed on are the model-view matrix. Otherwise the
    // second is the inverse of its turning part alone: the position is cleared first, so it takes
    // directions from view space back to the object's.
    if (!volumetric_voxels.GetBool())
    {
        zulMatrix noTranslation = modelView;
        noTranslation.m[12] = noTranslation.m[13] = noTranslation.m[14] = 0.f;
        second = zulMatrixInverseGeneral(noTranslation);
    }
    // The voxel program takes both matrices in its own block: the view's
    // block keeps the scene's, and is not sent again for every object.
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState()
                                     .SetBlendEnabled(false)
                                     .SetDepthFunc(RHICMP_LEQUAL)
                                     .SetDepthWrite(true));
    if (drawers.drawVoxel)
        drawers.drawVoxel(r, modelView, second);
    // Voxels are drawn without blending, so it is switched on again for what follows.
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(true));
}

void vdSceneClusterLocal::Draw()
{
    if (!zulRHI::cState)
        return;
    // The same angle units as in vdObjectMatrix: 16384 is a quarter turn about the y axis.
    const f32 rotation = (f32)Executing().starRotation * 3.14159265f / 32768.f;
    zulMatrix ry;
    const f32 c = std::cos(rotation), s = std::sin(rotation);
    ry.m[0] = c;
    ry.m[2] = -s;
    ry.m[8] = s;
    ry.m[10] = c;
    // The stars turn about the y axis ahead of the camera matrix. This overwrites the scene's
    // matrix in the shared block, so m_view has to be written back at the end or later clusters
    // would be drawn with the stars' matrix.
    WriteModelView(ry * m_cameraWorld);
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState()
                                     .SetBlendEnabled(false)
                                     .SetDepthFunc(RHICMP_ALWAYS)
                                     .SetDepthWrite(false));
    // Drawn with every fragment passing and no depth written, so the stars leave the depth buffer
    // as it was for the scene.
    if (drawers.drawStars)
        drawers.drawStars();
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(true));
    WriteModelView(m_view);
}
