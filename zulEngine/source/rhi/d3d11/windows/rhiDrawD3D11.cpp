// The draws of the Direct3D 11 state: input layouts derived from the vertex
// streams and the current vertex program's input signature (cached by
// content), the "$Globals" uploads, and only the bindings that changed.
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiShadersD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"

namespace
{
// Turns a draw request into Direct3D 11 calls while skipping bindings that are already in place.
// Each draw method goes through PrepareDraw, which finds the input layout, commits textures and
// constants, binds the buffers and applies the state objects; only if it returns true is the draw
// issued and counted. The members that mirror the device's bindings decide what is sent, so code
// that binds any of these on the immediate context elsewhere must keep them in step. Layouts are
// cached under a key built from the attributes that the vertex program reads.
ID3D11DeviceContext* Immediate()
{
    return zulRHID3D11::Context()->Immediate();
}

// The vertex programs read their streams as semantic "ATTRIB" with the
// attribute location as index.
bool ProgramReads(const zulShaderProgramD3D11& program, u32 location)
{
    // The comparison is case-sensitive and knows two spellings. An input declared as "Attrib"
    // would count as unread, and its attribute would be left out of the layout.
    for (const zulD3D11SignatureParam& p : program.record.inputs)
        if (p.semanticIndex == location && (p.semanticName == "ATTRIB" || p.semanticName == "attrib"))
            return true;
    return false;
}

} // namespace

bool zulD3D11LayoutKey::operator==(const zulD3D11LayoutKey& o) const
{
    // Only the first count entries are compared, as the rest of the array may hold leftovers from
    // a longer key. The comparison is by raw bytes, so any padding in zulD3D11LayoutAttrib would
    // take part.
    return count == o.count && std::memcmp(used, o.used, count * sizeof(zulD3D11LayoutAttrib)) == 0;
}

// 64-bit FNV-1a: each byte is XORed in before the multiplication, so the order of the bytes
// matters. Empty input gives the starting value, and a 32-bit size_t keeps the low half.
size_t zulD3D11HashBytes(const void* data, size_t size)
{
    u64 h = 14695981039346656037ull;
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return (size_t)h;
}

// Hashes the same prefix that operator== compares, so equal keys get equal hashes. Change the two
// together.
size_t zulD3D11LayoutKeyHash::operator()(const zulD3D11LayoutKey& key) const
{
    return zulD3D11HashBytes(key.used, key.count * sizeof(zulD3D11LayoutAttrib)) ^ key.count;
}

// Returns false only when there is no current vertex program. A null layout is a valid result and
// is bound like any other.
bool zulRHIStateD3D11::ApplyInputLayout(const vertexLayoutSet_s* sets, u32 setCount)
{
    zulRHIShaderD3D11* shader = zulRHID3D11::Shaders()->CurrentShader();
    zulShaderProgramD3D11* vertex = shader ? shader->VertexProgram() : nullptr;
    if (!vertex)
        return false;
    // The key is built in place in a member and copied into the map only when a new layout is
    // stored.
    zulD3D11LayoutKey& key = m_layoutKey;
    zulD3D11LayoutAttrib* used = key.used;
    u32 count = 0;
    for (u32 j = 0; j < setCount && j < ZUL_D3D11_MAX_STREAMS; ++j)
        for (u32 k = 0; k < sets[j].count && count < ZUL_D3D11_MAX_LAYOUT_ATTRIBS; ++k)
        {
            const vertexAttribInfo_s& a = sets[j].attribs[k];
            // Attributes that the program does not read are dropped, so streams differing only in
            // those share a layout. If the program reads location 0 of stream 0 but not location 3
            // of stream 1, the key has one entry. The last value, j, becomes the input slot and
            // must equal the index at which PrepareDraw binds that stream.
            if (ProgramReads(*vertex, a.location))
                used[count++] = {a.location, a.format, (u32)a.offset, a.divisor, j};
        }
    key.count = count;
    ID3D11InputLayout* layout = nullptr;
    auto it = m_inputLayouts.find(key);
    if (it != m_inputLayouts.end())
        layout = it->second.Get();
    // A program that reads none of the streams (system values only) draws
    // without a layout.
    else if (count > 0)
    {
        D3D11_INPUT_ELEMENT_DESC elements[ZUL_D3D11_MAX_LAYOUT_ATTRIBS];
        for (u32 i = 0; i < count; ++i)
        {
            const DXGI_FORMAT format = zulRHID3D11::VertexFormat(used[i].format);
            zulAssert(format != DXGI_FORMAT_UNKNOWN);
            // A divisor of 0 advances per vertex, and Direct3D requires a step rate of 0 there. A
            // divisor of 2 advances once every two instances.
            elements[i] = {
                "ATTRIB",       used[i].location,
                format,         used[i].set,
                used[i].offset, used[i].divisor ? D3D11_INPUT_PER_INSTANCE_DATA : D3D11_INPUT_PER_VERTEX_DATA,
                used[i].divisor};
        }
        // Direct3D checks the elements against the input signature in the vertex shader's
        // bytecode, so the record must keep the code after the shader is created.
        const std::vector<u8>& code = vertex->record.byteCode;
        zulComPtr<ID3D11InputLayout> created;
        ZUL_D3D11_CHECK("CreateInputLayout",
                        zulRHID3D11::Context()->Device()->CreateInputLayout(elements, count, code.data(),
                                                                            code.size(), zulComOut(created)));
        // The map holds a reference, so the raw pointer stays valid after created goes out of
        // scope.
        layout = (m_inputLayouts[key] = created).Get();
    }
    if (layout != m_curLayout.Get())
    {
        Immediate()->IASetInputLayout(layout);
        m_curLayout = layout;
        StateChanged();
    }
    return true;
}

// Returns false when the draw must be skipped: a program is missing or a stream has no buffer.
// Bindings made before that point stay, and the mirror members already match them.
bool zulRHIStateD3D11::PrepareDraw(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                   zulRHIBuffer* indexBuffer)
{
    zulRHIShaderD3D11* shader = zulRHID3D11::Shaders()->CurrentShader();
    if (!shader || !shader->VertexProgram() || !shader->FragmentProgram())
        return false;
    if (!ApplyInputLayout(sets, setCount))
        return false;
    CommitTextures();
    ID3D11DeviceContext* ctx = Immediate();
    zulShaderProgramD3D11* vertex = shader->VertexProgram();
    zulShaderProgramD3D11* pixel = shader->FragmentProgram();
    // Runs before both uploads, so that any constants it changes are in the buffers for this draw.
    shader->SetTextureSizes(m_unitTexture);
    // The buffer is bound only when UploadConstants returns true; globalIndex is used as an index
    // only in that case.
    if (shader->UploadConstants(*vertex))
    {
        ID3D11Buffer* buffer = vertex->globalBuffer.Get();
        ctx->VSSetConstantBuffers(vertex->record.constBuffers[vertex->record.globalIndex].bindSlot, 1,
                                  &buffer);
    }
    if (shader->UploadConstants(*pixel))
    {
        ID3D11Buffer* buffer = pixel->globalBuffer.Get();
        ctx->PSSetConstantBuffers(pixel->record.constBuffers[pixel->record.globalIndex].bindSlot, 1, &buffer);
    }
    for (u32 i = 0; i < setCount && i < ZUL_D3D11_MAX_STREAMS; ++i)
    {
        auto* vb = static_cast<zulD3D11Buffer*>(sets[i].buffer);
        zulAssert(vb);
        if (!vb)
            return false;
        ID3D11Buffer* buffer = vb->m_buffer.Get();
        // The stride is set along with the buffer, so the same buffer with a new stride must be
        // bound again. Slots past setCount keep their old buffers, which the current layout does
        // not refer to.
        if (buffer != m_streamBuffer[i] || vb->m_stride != m_streamStride[i])
        {
            const UINT stride = vb->m_stride, offset = 0;
            ctx->IASetVertexBuffers(i, 1, &buffer, &stride, &offset);
            m_streamBuffer[i] = buffer;
            m_streamStride[i] = vb->m_stride;
        }
    }
    auto* ib = static_cast<zulD3D11Buffer*>(indexBuffer);
    ID3D11Buffer* indexObject = ib ? ib->m_buffer.Get() : nullptr;
    const u32 indexSize = ib ? ib->m_stride : 0;
    if (indexObject != m_indexBuffer || indexSize != m_indexSize)
    {
        // The stride is the index size: 2 selects 16-bit indices and anything else 32-bit. A draw
        // without indices arrives with null and size 0, which unbinds the index buffer.
        ctx->IASetIndexBuffer(indexObject, indexSize == 2 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT, 0);
        m_indexBuffer = indexObject;
        m_indexSize = indexSize;
    }
    // Any primitive other than lines or a triangle strip is drawn as a triangle list.
    const i32 topology = primitive == RHIPRIM_LINES           ? D3D11_PRIMITIVE_TOPOLOGY_LINELIST
                         : primitive == RHIPRIM_TRIANGLESTRIP ? D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP
                                                              : D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    if (topology != m_topology)
    {
        ctx->IASetPrimitiveTopology((D3D11_PRIMITIVE_TOPOLOGY)topology);
        m_topology = topology;
        StateChanged();
    }
    ID3D11RasterizerState* raster = ApplyRasterizerState();
    if (raster != m_curRaster.Get())
    {
        ctx->RSSetState(raster);
        m_curRaster = raster;
        StateChanged();
    }
    ID3D11DepthStencilState* depth = ApplyDepthStencilState();
    // The stencil reference is not part of the state object, so a change of either one requires
    // the call.
    const u32 ref = (u32)m_shadow.stencilState[2];
    if (depth != m_curDepth.Get() || ref != m_curStencilRef)
    {
        ctx->OMSetDepthStencilState(depth, ref);
        m_curDepth = depth;
        m_curStencilRef = ref;
        StateChanged();
    }
    ID3D11BlendState* blend = ApplyBlendState();
    if (blend != m_curBlend.Get())
    {
        // A null blend factor means 1 for all four channels, and the mask enables every sample.
        ctx->OMSetBlendState(blend, nullptr, 0xFFFFFFFF);
        m_curBlend = blend;
        StateChanged();
    }
    return true;
}

void zulRHIStateD3D11::DrawGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets, u32 setCount,
                                    u32 vertexCount, u32 firstVertex)
{
    if (!PrepareDraw(primitive, sets, setCount, nullptr))
        return;
    Immediate()->Draw(vertexCount, firstVertex);
    ++zulRHID3D11::Stat(D3D11STAT_DRAW_CALLS).m_value;
}

void zulRHIStateD3D11::DrawIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                           u32 setCount, zulRHIBuffer* indexBuffer, u32 indexCount,
                                           u32 firstIndex)
{
    zulAssert(indexBuffer);
    if (!indexBuffer || !PrepareDraw(primitive, sets, setCount, indexBuffer))
        return;
    // A count of 0 means the whole buffer: with 36 elements, 36 indices are drawn.
    if (indexCount == 0)
        indexCount = indexBuffer->GetElementCount();
    Immediate()->DrawIndexed(indexCount, firstIndex, 0);
    ++zulRHID3D11::Stat(D3D11STAT_DRAW_CALLS).m_value;
}

void zulRHIStateD3D11::DrawInstancedIndexedGeometry(zulRHIPrimitive primitive, const vertexLayoutSet_s* sets,
                                                    u32 setCount, zulRHIBuffer* indexBuffer,
                                                    u32 instanceCount, u32 indexCount, u32 firstIndex,
                                                    u32 firstInstance)
{
    zulAssert(indexBuffer);
    if (!indexBuffer || !PrepareDraw(primitive, sets, setCount, indexBuffer))
        return;
    if (indexCount == 0)
        indexCount = indexBuffer->GetElementCount();
    // The 0 is the base vertex, so indices are used as stored. firstInstance offsets the
    // per-instance streams. However many instances are drawn, the counter goes up by one.
    Immediate()->DrawIndexedInstanced(indexCount, instanceCount, firstIndex, 0, firstInstance);
    ++zulRHID3D11::Stat(D3D11STAT_DRAW_CALLS).m_value;
}
