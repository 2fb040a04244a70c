// The immediate-mode geometry batcher.
#include "zulEngine/source/rendering/batchedVertices.h"

#include <cstdlib>
#include <cstring>

#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rendering/rendererEvents.h"

namespace
{
// Past this the doubled index array would pass 32-bit byte counts.
constexpr u32 MAX_BASE_CAPACITY = 0x4000000;

// Built during static initialisation, so its constructor takes the arrays from malloc before any
// RHI exists; the RHI buffers wait until Upload.
zulBatchedVertices s_batcher;
} // namespace

zulBatchedVertices* zul::cBatchedVertices = &s_batcher;

void zulBind::BatchedVertices()
{
    // A restart drops the buffers; the next draw makes them again.
    zulRenderer::Events().AddOnce("OnRestart", &s_batcher, &zulBatchedVertices::OnRestart);
}

// Offsets follow the packed 24-byte vertex: position at 0, texture coordinates at 12, colour at
// 20. Change them together with zulBatchedVertex and with the literal 24 used as the stride in
// Upload.
const vertexAttribInfo_s zulBatchedVertices::s_layout[3] = {
    {0, RVF_FLOAT3, 0, 0},
    {1, RVF_FLOAT2, 12, 0},
    {2, RVF_UBYTE4N, 20, 0},
};

zulBatchedVertices::zulBatchedVertices()
{
    Allocate();
}

zulBatchedVertices::~zulBatchedVertices()
{
    std::free(m_pVertices);
    std::free(m_pIndices);
    m_pVertices = nullptr;
    m_pIndices = nullptr;
    m_vertexBuffer.Release();
    m_indexBuffer.Release();
}

// Replaces both arrays without copying the old contents, so the counts must already be zero. The
// first call makes 32768 vertices and 49152 indices; one doubling makes 65536 and 98304.
void zulBatchedVertices::Allocate()
{
    std::free(m_pVertices);
    std::free(m_pIndices);
    m_vertexCapacity = m_baseCapacity;
    m_indexCapacity = m_baseCapacity * 3 / 2;
    m_pIndices = static_cast<u32*>(std::malloc((size_t)m_indexCapacity * sizeof(u32)));
    m_pVertices =
        static_cast<zulBatchedVertex*>(std::malloc((size_t)m_vertexCapacity * sizeof(zulBatchedVertex)));
    if (!m_pIndices || !m_pVertices)
    {
        // Without arrays every add is refused.
        std::free(m_pVertices);
        std::free(m_pIndices);
        m_pVertices = nullptr;
        m_pIndices = nullptr;
        // With zero capacity a refused add sets m_bOverflow, so the next frame's CheckFrame tries
        // the allocation again.
        m_vertexCapacity = m_indexCapacity = 0;
    }
}

// Compares the stamp with the RHI's frame counter, so only the first call in a frame resets
// anything. Growth waits for this point because the vertices and indices already batched may still
// be pending.
void zulBatchedVertices::CheckFrame()
{
    const u64 frame = zulRHI::cState ? zulRHI::cState->GetFrameCounter() : 0;
    if (frame == m_frameStamp)
        return;
    m_frameStamp = frame;
    m_vertexCount = m_indexCount = 0;
    m_firstPendingVertex = m_firstPendingIndex = 0;
    m_lastDrawCount = m_lastDrawFirst = 0;
    if (!m_bOverflow)
        return;
    m_bOverflow = false;
    if (m_baseCapacity < MAX_BASE_CAPACITY)
        m_baseCapacity *= 2;
    Allocate();
}

void zulBatchedVertices::AddVertex(f32 x, f32 y, f32 z, f32 u, f32 v, const u8* colour)
{
    // This must come before the capacity test, since it can zero the count and replace the array
    // that m_pVertices points to.
    CheckFrame();
    if (m_vertexCount >= m_vertexCapacity)
    {
        m_bOverflow = true;
        return;
    }
    zulBatchedVertex& out = m_pVertices[m_vertexCount++];
    out.x = x;
    out.y = y;
    out.z = z;
    out.u = u;
    out.v = v;
    out.r = colour[0];
    out.g = colour[1];
    out.b = colour[2];
    out.a = colour[3];
}

void zulBatchedVertices::AddTriangle(i32 i0, i32 i1, i32 i2)
{
    CheckFrame();
    if (m_indexCount + 3 >= m_indexCapacity)
    {
        m_bOverflow = true;
        return;
    }
    // Turns the caller's relative indices into absolute ones. With 8 vertices already drawn this
    // frame, AddTriangle(0, 1, 2) stores 8, 9, 10, and an index of -1 reaches vertex 7, which is
    // still in the buffer. The sums are 64-bit so that a negative result is seen as such and does
    // not wrap.
    const i64 first = m_firstPendingVertex;
    const i64 idx[3] = {first + i0, first + i1, first + i2};
    // A triangle over vertices that were refused (or never added) would read
    // past the uploaded range; it is dropped like any add that does not fit.
    for (i64 i : idx)
    {
        if (i < 0 || i >= (i64)m_vertexCount)
        {
            m_bOverflow = true;
            return;
        }
    }
    for (i64 i : idx)
        m_pIndices[m_indexCount++] = (u32)i;
}

void zulBatchedVertices::AddLine(f32 x1, f32 y1, f32 z1, f32 x2, f32 y2, f32 z2, const u8* colour)
{
    CheckFrame();
    // Both capacities first: indices without their vertices must not be added.
    if (m_indexCount + 2 >= m_indexCapacity || m_vertexCount + 2 > m_vertexCapacity)
    {
        m_bOverflow = true;
        return;
    }
    // The index is taken before AddVertex raises the count, so it names the vertex about to be
    // written.
    m_pIndices[m_indexCount++] = m_vertexCount;
    AddVertex(x1, y1, z1, 0.0f, 0.0f, colour);
    m_pIndices[m_indexCount++] = m_vertexCount;
    AddVertex(x2, y2, z2, 0.0f, 0.0f, colour);
}

void zulBatchedVertices::AddQuad(f32 x, f32 y, f32 z, f32 width, f32 height, f32 u0, f32 v0, f32 u1, f32 v1,
                                 const u8* colour)
{
    CheckFrame();
    if (m_vertexCount + 4 >= m_vertexCapacity || m_indexCount + 6 >= m_indexCapacity)
    {
        m_bOverflow = true;
        return;
    }
    // The corners are m at (x, y), m+1 to its right, m+2 at y + height and m+3 opposite m. The two
    // triangles share the edge from m+1 to m+2 and have the same winding. These indices are
    // absolute, unlike those given to AddTriangle.
    const u32 m = m_vertexCount;
    AddVertex(x, y, z, u0, v0, colour);
    AddVertex(x + width, y, z, u1, v0, colour);
    AddVertex(x, y + height, z, u0, v1, colour);
    AddVertex(x + width, y + height, z, u1, v1, colour);
    const u32 indices[6] = {m, m + 2, m + 1, m + 1, m + 2, m + 3};
    for (u32 i : indices)
        m_pIndices[m_indexCount++] = i;
}

// Copies just the pending ranges to the same offsets in the RHI buffers, so the absolute indices
// stay valid there. If one quad is already drawn and a second is pending, 96 vertex bytes go to
// offset 96 and 24 index bytes to offset 24.
void zulBatchedVertices::Upload()
{
    if (m_firstPendingVertex == m_vertexCount && m_firstPendingIndex == m_indexCount)
        return;
    zulRHIState* state = zulRHI::cState;
    // The element count differs after the arrays have grown. Capacities change only in CheckFrame,
    // which also restarts the batch at 0, so no earlier range of the new frame is lost with the
    // old buffer.
    if (!m_vertexBuffer || m_vertexBuffer->GetElementCount() != m_vertexCapacity)
    {
        m_vertexBuffer.Release();
        m_vertexBuffer = zulRefCountPtr<zulRHIBuffer>(
            state->CreateVertexBuffer(m_pVertices, m_vertexCapacity, 24, RBOU_DYNAMIC));
    }
    if (!m_indexBuffer || m_indexBuffer->GetElementCount() != m_indexCapacity)
    {
        m_indexBuffer.Release();
        m_indexBuffer = zulRefCountPtr<zulRHIBuffer>(
            state->CreateIndexBuffer(m_pIndices, m_indexCapacity, 4, RBOU_DYNAMIC));
    }
    // Discard only with the frame's first batch (offset 0): a later batch
    // leaves the earlier ones in place, and its range, written whole here,
    // needs no clearing first.
    if (m_vertexBuffer && m_vertexCount > m_firstPendingVertex)
    {
        const u32 bytes = (m_vertexCount - m_firstPendingVertex) * 24;
        if (void* p = m_vertexBuffer->Lock(1, m_firstPendingVertex == 0, bytes, m_firstPendingVertex * 24))
            std::memcpy(p, m_pVertices + m_firstPendingVertex, bytes);
        m_vertexBuffer->Unlock();
    }
    if (m_indexBuffer && m_indexCount > m_firstPendingIndex)
    {
        const u32 bytes = (m_indexCount - m_firstPendingIndex) * 4;
        if (void* p = m_indexBuffer->Lock(1, m_firstPendingIndex == 0, bytes, m_firstPendingIndex * 4))
            std::memcpy(p, m_pIndices + m_firstPendingIndex, bytes);
        m_indexBuffer->Unlock();
    }
}

// Draws the pending indices as one range, then marks everything added so far as drawn. The minimum
// is the number of vertices or indices one primitive needs.
void zulBatchedVertices::Draw(zulRHIPrimitive primitive, u32 minimum)
{
    const u32 pendingVertices = m_vertexCount - m_firstPendingVertex;
    const u32 pendingIndices = m_indexCount - m_firstPendingIndex;
    // Too few for one primitive: the geometry stays pending, and later adds in the same frame can
    // complete it.
    if ((pendingVertices != 0 && pendingVertices < minimum) ||
        (pendingIndices != 0 && pendingIndices < minimum))
        return;
    if (!zulRHI::cState)
        return;
    Upload();
    u32 count = pendingIndices;
    u32 first = m_firstPendingIndex;
    if (count == 0)
    {
        // Nothing new: draw the previous batch again (another shader may be bound).
        count = m_lastDrawCount;
        first = m_lastDrawFirst;
    }
    // A count of 0 means the whole (stale) index buffer to the RHI: nothing
    // was batched this frame, so nothing is drawn.
    if (count != 0 && m_vertexBuffer && m_indexBuffer)
        zulRHI::cState->DrawElements(primitive, m_vertexBuffer.Get(), m_indexBuffer.Get(), s_layout, 3, count,
                                     first);
    // The next batch begins here. The range is also remembered, so a second draw call with nothing
    // added in between repeats it.
    m_firstPendingVertex = m_vertexCount;
    m_firstPendingIndex = m_indexCount;
    m_lastDrawCount = count;
    m_lastDrawFirst = first;
}

void zulBatchedVertices::DrawTriangles()
{
    Draw(RHIPRIM_TRIANGLES, 3);
}

void zulBatchedVertices::DrawLines()
{
    Draw(RHIPRIM_LINES, 2);
}

// The CPU arrays and their capacities are kept. With the buffers released, Upload creates new ones
// at the next batch, and the zeroed counts make that batch start at offset 0.
void zulBatchedVertices::OnRestart()
{
    m_vertexBuffer.Release();
    m_indexBuffer.Release();
    m_vertexCount = m_indexCount = 0;
    m_firstPendingVertex = m_firstPendingIndex = 0;
    m_lastDrawCount = m_lastDrawFirst = 0;
    m_frameStamp = 0;
}
