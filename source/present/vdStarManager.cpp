/*
 * Turns a table of star directions and palette indices into small squares on a sphere and draws
 * them with one indexed call. Build fills the vertex and index arrays, Upload registers the draw
 * callback and has the GPU buffers made from those arrays, and Draw does nothing until the buffers
 * exist. The arrays outlive the buffers, so a renderer restart can release the buffers and make
 * them again. Build therefore comes before Upload, and the arrays must not change while a recorded
 * upload still has to read them.
 */
#include "source/present/vdStarManager.h"

#include <cmath>

#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdRenderState.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Must match vdStarVertex: three floats from byte 0 and the colour integer at byte 12.
const vertexAttribInfo_s kStarLayout[2] = {{0, RVF_FLOAT3, 0, 0}, {1, RVF_INT1, 12, 0}};
const f32 kRadius = 8.f;
const f32 kHalfSize = 0.014f;

struct Vec
{
    f32 x, y, z;
};
Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Normalised(Vec a)
{
    const f32 l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    return l > 0.f ? Vec{a.x / l, a.y / l, a.z / l} : a;
}

vdStarManagerLocal s_stars;

void DrawStars()
{
    vd::cStarManager->Draw();
}
} // namespace

namespace vd
{
vdStarManagerLocal* cStarManager = &s_stars;
} // namespace vd

vdStarManagerLocal::vdStarManagerLocal() = default;

void vdStarManagerLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdStarManagerLocal::ReleaseBuffers);
    // After a renderer restart the buffers are made again from the arrays.
    zulRenderer::Events().AddOnce("OnRestart", this, &vdStarManagerLocal::ReleaseBuffers);
    zulRenderer::Events().AddOnce("OnPostRestart", this, &vdStarManagerLocal::CreateGpuBuffers);
}

vdStarManagerLocal::~vdStarManagerLocal() = default;

void vdStarManagerLocal::ReleaseBuffers()
{
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
}

void vdStarManagerLocal::AddStar(f32 x, f32 y, f32 z, i32 colour)
{
    const Vec d = Normalised({x, y, z});
    // The cross product shrinks to nothing when the helper axis is parallel to the direction, so
    // directions within about 18 degrees of the Y axis (0.95 is the cosine) use X instead.
    const Vec ref = std::fabs(d.y) >= 0.95f ? Vec{1.f, 0.f, 0.f} : Vec{0.f, 1.f, 0.f};
    const Vec s = Normalised(Cross(ref, d));
    const Vec t = Normalised(Cross(d, s));
    const u32 f = (u32)m_vertices.size();
    static const f32 kCorners[4][2] = {{-1.f, -1.f}, {-1.f, 1.f}, {1.f, 1.f}, {1.f, -1.f}};
    for (const auto& c : kCorners)
    {
        const f32 u = kHalfSize * c[0], v = kHalfSize * c[1];
        m_vertices.push_back({kRadius * d.x + u * s.x + v * t.x, kRadius * d.y + u * s.y + v * t.y,
                              kRadius * d.z + u * s.z + v * t.z, colour});
    }
    // Two triangles share the diagonal from corner 0 to corner 2. The last star Build allows,
    // number 16383, starts at vertex 65532 and ends at 65535, the largest 16-bit index.
    for (u32 k : {0u, 2u, 1u, 0u, 3u, 2u})
        m_indices.push_back((u16)(f + k));
}

void vdStarManagerLocal::Build(zulMemoryTag&)
{
    // Cleared before the early returns, so a build without a usable table leaves no stars, and the
    // next Upload then leaves no buffers.
    m_vertices.clear();
    m_indices.clear();
    const i16* directions = nullptr;
    const u8* colours = nullptr;
    const i32 n = vd::ClassicView().ClassicStars(&directions, &colours);
    // Without a classic view there is no star table and no field to build.
    if (!directions)
        return;
    zulAssert(n > 0 && "std_num > 0");
    if (n <= 0 || !directions || !colours)
        return;
    // 16-bit indices reach 16384 stars.
    const i32 count = n < 16384 ? n : 16384;
    m_vertices.reserve((size_t)count * 4);
    m_indices.reserve((size_t)count * 6);
    for (i32 i = 0; i < count; i++)
        AddStar(directions[3 * i] / 32768.f, directions[3 * i + 1] / 32768.f, directions[3 * i + 2] / 32768.f,
                colours[i]);
}

void vdStarManagerLocal::CreateGpuBuffers()
{
    ReleaseBuffers();
    if (!zulRHI::cState || m_vertices.empty())
        return;
    m_vertexBuffer = zulRHI::cState->CreateVertexBuffer(m_vertices.data(), (u32)m_vertices.size(),
                                                        sizeof(vdStarVertex), RBOU_STATIC);
    m_indexBuffer =
        zulRHI::cState->CreateIndexBuffer(m_indices.data(), (u32)m_indices.size(), 2, RBOU_STATIC);
}

void vdStarManagerLocal::Upload()
{
    vd::cSceneCluster->drawers.drawStars = &DrawStars;
    // The arrays stay until the next Build, so the recorded step reads them.
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue([] { vd::cStarManager->CreateGpuBuffers(); });
    else
        CreateGpuBuffers();
}

void vdStarManagerLocal::Draw()
{
    if (!zulRHI::cState || !m_vertexBuffer || !m_indexBuffer)
        return;
    vd::cRenderState->SetMode(8);
    // The squares face the centre or away from it by their corner order:
    // both sides show.
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetCullEnabled(false));
    // The count comes from the array and not from the buffer, so an Upload has to follow each
    // Build before the next draw.
    zulRHI::cState->DrawElements(RHIPRIM_TRIANGLES, m_vertexBuffer.Get(), m_indexBuffer.Get(), kStarLayout, 2,
                                 (u32)m_indices.size(), 0);
}
