// Direct3D 11 buffers (vertex, index, constant, read-back), uniform buffers,
// queries and the format tables.
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"

namespace
{
// The context must exist before any object in this code is made or used; neither this helper nor
// Immediate checks for it.
ID3D11Device* Device()
{
    return zulRHID3D11::Context()->Device();
}
ID3D11DeviceContext* Immediate()
{
    return zulRHID3D11::Context()->Immediate();
}

// access 0 reads, 1 writes and any other value does both. A write discards only from offset 0:
// discard at offset 256 gives NO_OVERWRITE, since throwing the buffer away would lose the bytes
// before 256.
D3D11_MAP MapType(i32 access, bool discard, u32 offset)
{
    if (access == 0)
        return D3D11_MAP_READ;
    if (access == 1)
        return discard && offset == 0 ? D3D11_MAP_WRITE_DISCARD : D3D11_MAP_WRITE_NO_OVERWRITE;
    return D3D11_MAP_READ_WRITE;
}

// Without a timer the time stands at 0, so only differences taken with a timer mean anything.
f64 Seconds()
{
    return zulPlatform::cTimer ? zulPlatform::cTimer->GetSeconds() : 0.0;
}
} // namespace

// --- formats ---------------------------------------------------------------------

DXGI_FORMAT zulRHID3D11::ToDXGIFormat(i32 format)
{
    // Depth formats are typeless because one texture is seen through two views, a depth view and a
    // shader view with different formats. The block-compressed ones leave the choice between plain
    // and sRGB to the view. Unlisted formats become RGBA8.
    switch (format)
    {
        case RPF_R8:
            return DXGI_FORMAT_R8_UNORM;
        case RPF_RG8:
            return DXGI_FORMAT_R8G8_UNORM;
        case RPF_RGBA16F:
            return DXGI_FORMAT_R16G16B16A16_FLOAT;
        case RPF_R16F:
            return DXGI_FORMAT_R16_FLOAT;
        case RPF_RG16F:
            return DXGI_FORMAT_R16G16_FLOAT;
        case RPF_RGBA32F:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case RPF_R32F:
            return DXGI_FORMAT_R32_FLOAT;
        case RPF_RG32F:
            return DXGI_FORMAT_R32G32_FLOAT;
        case RPF_D16:
            return DXGI_FORMAT_R16_TYPELESS;
        case RPF_D32F:
            return DXGI_FORMAT_R32_TYPELESS;
        case RPF_D248:
            return DXGI_FORMAT_R24G8_TYPELESS;
        case RPF_D32F8:
            return DXGI_FORMAT_R32G8X24_TYPELESS;
        case RPF_DXT1:
            return DXGI_FORMAT_BC1_TYPELESS;
        case RPF_DXT3:
            return DXGI_FORMAT_BC2_TYPELESS;
        case RPF_DXT5:
            return DXGI_FORMAT_BC3_TYPELESS;
        case RPF_R8UINT:
            return DXGI_FORMAT_R8_UINT;
        case RPF_R16UINT:
            return DXGI_FORMAT_R16_UINT;
        case RPF_R32UINT:
            return DXGI_FORMAT_R32_UINT;
        default:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
}

// Gives the typed format for each typeless one above; a view that reads a texture needs a concrete
// type. For example RPF_D32F is stored as R32_TYPELESS and read as R32_FLOAT. The other formats
// are already typed and pass through.
DXGI_FORMAT zulRHID3D11::ToSRVFormat(i32 format)
{
    switch (format)
    {
        case RPF_D16:
            return DXGI_FORMAT_R16_UNORM;
        case RPF_D32F:
            return DXGI_FORMAT_R32_FLOAT;
        case RPF_D248:
            return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        case RPF_D32F8:
            return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
        case RPF_DXT1:
            return DXGI_FORMAT_BC1_UNORM;
        case RPF_DXT3:
            return DXGI_FORMAT_BC2_UNORM;
        case RPF_DXT5:
            return DXGI_FORMAT_BC3_UNORM;
        default:
            return ToDXGIFormat(format);
    }
}

// A range test, so it relies on the depth formats standing together in the enumeration from
// RPF_D16 to RPF_D32F8. A colour format inserted between them would count as depth.
bool zulRHID3D11::IsDepthFormat(i32 format)
{
    return format >= RPF_D16 && format <= RPF_D32F8;
}

// Block-compressed and unlisted formats give 0, since they have no whole size per pixel here. A
// caller must handle 0 before it multiplies or divides by the result.
u32 zulRHID3D11::BytesPerPixel(DXGI_FORMAT format)
{
    switch (format)
    {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return 16;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R16G16B16A16_UNORM:
        case DXGI_FORMAT_R32G32_FLOAT:
            return 8;
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
        case DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS:
            return 8;
        case DXGI_FORMAT_R10G10B10A2_UNORM:
        case DXGI_FORMAT_R11G11B10_FLOAT:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
        case DXGI_FORMAT_R16G16_UNORM:
        case DXGI_FORMAT_R16G16_FLOAT:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R32_FLOAT:
        case DXGI_FORMAT_R32_UINT:
        case DXGI_FORMAT_D32_FLOAT:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            return 4;
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_FLOAT:
        case DXGI_FORMAT_R16_UINT:
        case DXGI_FORMAT_R16_UNORM:
        case DXGI_FORMAT_R8G8_UNORM:
            return 2;
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_R8_UNORM:
        case DXGI_FORMAT_R8_UINT:
        case DXGI_FORMAT_R8_SNORM:
        case DXGI_FORMAT_R8_SINT:
            return 1;
        default:
            return 0;
    }
}

// The N codes are normalised: the byte 255 reaches the shader as 1.0 with RVF_UBYTE4N, but as the
// integer 255 with RVF_UBYTE4. The shader's input type has to match.
DXGI_FORMAT zulRHID3D11::VertexFormat(i32 code)
{
    switch (code)
    {
        case RVF_FLOAT1:
            return DXGI_FORMAT_R32_FLOAT;
        case RVF_FLOAT2:
            return DXGI_FORMAT_R32G32_FLOAT;
        case RVF_FLOAT3:
            return DXGI_FORMAT_R32G32B32_FLOAT;
        case RVF_FLOAT4:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case RVF_UBYTE4:
            return DXGI_FORMAT_R8G8B8A8_UINT;
        case RVF_UBYTE4N:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
        case RVF_SHORT2:
            return DXGI_FORMAT_R16G16_SINT;
        case RVF_SHORT4:
            return DXGI_FORMAT_R16G16B16A16_SINT;
        case RVF_USHORT2:
            return DXGI_FORMAT_R16G16_UINT;
        case RVF_USHORT2_B:
            return DXGI_FORMAT_R16G16B16A16_UINT;
        case RVF_SHORT2N:
            return DXGI_FORMAT_R16G16_SNORM;
        case RVF_USHORT2N:
            return DXGI_FORMAT_R16G16_UNORM;
        case RVF_UINT1:
            return DXGI_FORMAT_R32_UINT;
        case RVF_INT1:
            return DXGI_FORMAT_R32_SINT;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

// --- buffers ---------------------------------------------------------------------

zulD3D11Buffer::zulD3D11Buffer(zulRHIResourceList* list, u32 count, u32 stride, zulRHIBufferUsage usage,
                               u32 bindFlags, const void* data)
    : zulRHIBuffer(list)
{
    // m_size keeps the size asked for, even where the Direct3D buffer below is rounded up, so
    // range checks work on the caller's bytes.
    m_size = count * stride;
    m_stride = stride;
    m_usageType = usage;
    m_bindFlags = bindFlags;
    D3D11_BUFFER_DESC desc = {};
    desc.ByteWidth = m_size;
    desc.BindFlags = bindFlags;
    if (usage == RBOU_STATIC)
        desc.Usage = D3D11_USAGE_DEFAULT;
    else if (usage == RBOU_DYNAMIC)
    {
        // Dynamic memory is writable by the CPU but not readable, which is why Lock turns every
        // other access into a write.
        desc.Usage = D3D11_USAGE_DYNAMIC;
        desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    }
    else
    {
        zulAssert(0);
        return;
    }
    // Direct3D refuses empty buffers and constant buffers off 16 bytes.
    if (bindFlags == D3D11_BIND_CONSTANT_BUFFER)
        desc.ByteWidth = (m_size + 15) & ~15u;
    // An empty buffer is a valid object without a Direct3D buffer; Lock then returns null and
    // Unlock does nothing.
    if (desc.ByteWidth == 0)
        return;
    D3D11_SUBRESOURCE_DATA initial = {data, 0, 0};
    // Without data no initial contents are passed and the buffer starts undefined. A failed
    // creation is fatal, so m_buffer is set once this line is passed.
    ZUL_D3D11_CHECK("CreateBuffer",
                    Device()->CreateBuffer(&desc, data ? &initial : nullptr, zulComOut(m_buffer)));
}

zulD3D11Buffer::~zulD3D11Buffer() = default;

// Returns a pointer to the byte at offset, or null for a static or empty buffer or when mapping
// fails. Each successful call needs an Unlock before the buffer is used for drawing.
void* zulD3D11Buffer::Lock(i32 access, bool discard, u32 size, u32 offset)
{
    zulAssert(m_usageType != RBOU_STATIC);
    if (!m_buffer || m_usageType == RBOU_STATIC)
        return nullptr;
    // A dynamic buffer can only be mapped for writing.
    D3D11_MAP type = MapType(access, discard, offset);
    // A read or read-write request becomes a discard, so the mapped memory does not show the old
    // contents.
    if (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE)
        type = D3D11_MAP_WRITE_DISCARD;
    // Vertex and index buffers of feature level 10 cannot be mapped without
    // overwrite on every runtime; discard is always allowed.
    if (FAILED(Immediate()->Map(m_buffer.Get(), 0, type, 0, &m_mapping)) &&
        (type == D3D11_MAP_WRITE_DISCARD ||
         FAILED(Immediate()->Map(m_buffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &m_mapping))))
        return nullptr;
    u8* base = static_cast<u8*>(m_mapping.pData);
    // Clears the requested range only for a discard at a non-zero offset, which was mapped without
    // discarding. The sum is 64 bits wide so that it cannot wrap, and a range past m_size is not
    // touched.
    if (size && offset && discard && (u64)offset + size <= m_size)
        std::memset(base + offset, 0, size);
    return base + offset;
}

void zulD3D11Buffer::Unlock()
{
    // pData tells whether a mapping is open. Clearing the mapping afterwards makes a second Unlock
    // harmless.
    if (m_buffer && m_mapping.pData)
        Immediate()->Unmap(m_buffer.Get(), 0);
    m_mapping = {};
}

zulD3D11PixelBuffer::zulD3D11PixelBuffer(zulRHIResourceList* list, i32 width, i32 height,
                                         zulRHIPixelFormat format)
    : zulRHIBuffer(list), m_width(width), m_height(height)
{
    // An out-of-range format uses the RGBA8 row instead of reading past the table.
    const zulRHIPixelFormatInfo& info =
        zulRHI::g_pixelFormatInfo[format >= 0 && format < RPF_COUNT ? format : RPF_RGBA8];
    const DXGI_FORMAT dxgi = zulRHID3D11::ToDXGIFormat(format);
    // Where BytesPerPixel knows no size, the format table's bytes per block are used instead.
    const u32 pixelBytes =
        zulRHID3D11::BytesPerPixel(dxgi) ? zulRHID3D11::BytesPerPixel(dxgi) : (u32)info.bytesPerBlock;
    m_size = (u32)width * (u32)height * pixelBytes;
    m_stride = (u32)width * pixelBytes;
    m_rowBytes = m_stride;
    m_usageType = RBOU_DYNAMIC;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = (UINT)width;
    desc.Height = (UINT)height;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = dxgi;
    desc.SampleDesc.Count = 1;
    // A staging texture is the kind the CPU can read. The GPU only copies into it; it cannot be
    // bound for drawing, so there are no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ZUL_D3D11_CHECK("CreateTexture2D", Device()->CreateTexture2D(&desc, nullptr, zulComOut(m_texture)));
}

zulD3D11PixelBuffer::~zulD3D11PixelBuffer() = default;

// Gives the whole image for reading from its first row, whatever the arguments say. The pointer
// leads to a copy in m_rows, so writing through it does not change the texture.
void* zulD3D11PixelBuffer::Lock(i32 access, bool discard, u32 size, u32 offset)
{
    if (!m_texture || FAILED(Immediate()->Map(m_texture.Get(), 0, D3D11_MAP_READ, 0, &m_mapping)))
        return nullptr;
    // Staging rows may be padded: the caller reads them tightly packed.
    m_rows.resize(m_size);
    // Source and target rows advance by different steps. For 3 RGBA8 pixels a row has 12 bytes;
    // with a RowPitch of 256, row 1 is copied from byte 256 to byte 12.
    for (i32 y = 0; y < m_height; ++y)
        std::memcpy(m_rows.data() + (size_t)y * m_rowBytes,
                    static_cast<const u8*>(m_mapping.pData) + (size_t)y * m_mapping.RowPitch, m_rowBytes);
    return m_rows.data();
}

void zulD3D11PixelBuffer::Unlock()
{
    if (m_texture && m_mapping.pData)
        Immediate()->Unmap(m_texture.Get(), 0);
    m_mapping = {};
}

zulRHIUniformBufferD3D11::zulRHIUniformBufferD3D11(zulRHIStateD3D11* state, const char* structName, u32 size,
                                                   zulRHIGetMembersFn getMembers)
    : zulRHIUniformBuffer(structName, size, getMembers)
{
    // The size is passed as a count with stride 1, so the buffer's m_size equals the block's
    // bytes; its constructor rounds the Direct3D size up to 16.
    m_pBuffer = new zulD3D11Buffer(state->GetResourceList(zulRHIState::RK_OTHER), size, 1, RBOU_DYNAMIC,
                                   D3D11_BIND_CONSTANT_BUFFER, nullptr);
    zulAssert(m_structName.Length() > 0);
    zulAssert(m_size > 0);
}

// Maps with discard, so the previous contents are gone and the caller must write the whole block.
// Returns null if there is no buffer or mapping fails; call Unlock only after a pointer was
// returned.
void* zulRHIUniformBufferD3D11::Lock()
{
    zulAssert(m_pBuffer && m_pBuffer->IsAllocated());
    if (!m_pBuffer || !m_pBuffer->IsAllocated())
        return nullptr;
    D3D11_MAPPED_SUBRESOURCE mapping = {};
    if (FAILED(Immediate()->Map(Buffer(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapping)))
        return nullptr;
    return mapping.pData;
}

void zulRHIUniformBufferD3D11::Unlock()
{
    if (Buffer())
        Immediate()->Unmap(Buffer(), 0);
}

// Keeps a CPU copy in m_data, changes the given range there and then uploads the whole block. Size
// 0 means the entire block, whatever the offset.
void zulRHIUniformBufferD3D11::Update(const void* source, u32 offset, u32 size)
{
    if (size == 0)
    {
        offset = 0;
        size = m_size;
    }
    // With a 64-byte block, offset 48 and size 16 end at 64 and pass, while size 32 would end at
    // 80 and is refused. The 64-bit sum keeps large values from wrapping.
    if (!m_data || !source || (u64)offset + size > m_size)
    {
        zulRHIUniformBuffer::Update(source, offset, size); // reports the range
        return;
    }
    // Unchanged data cost no mapping at all, which matters for blocks that are updated often with
    // the same values.
    if (std::memcmp(m_data.Get() + offset, source, size) == 0)
        return;
    std::memcpy(m_data.Get() + offset, source, size);
    D3D11_MAPPED_SUBRESOURCE mapping = {};
    if (Buffer() && SUCCEEDED(Immediate()->Map(Buffer(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapping)))
    {
        // All m_size bytes are copied even for a small range, because the discard left the rest of
        // the mapped memory undefined.
        std::memcpy(mapping.pData, m_data.Get(), m_size);
        Immediate()->Unmap(Buffer(), 0);
    }
}

// --- queries ---------------------------------------------------------------------

zulRHIOcclusionQueryD3D11::zulRHIOcclusionQueryD3D11(zulRHIResourceList* list) : zulRHIOcclusionQuery(list)
{
    D3D11_QUERY_DESC desc = {D3D11_QUERY_OCCLUSION, 0};
    ZUL_D3D11_CHECK("CreateQuery", Device()->CreateQuery(&desc, zulComOut(m_query)));
}

zulRHIOcclusionQueryD3D11::~zulRHIOcclusionQueryD3D11()
{
    --zulRHID3D11::Stat(D3D11STAT_OCCLUSION_QUERIES).m_value;
}

// Starts a new count and drops the last result, so GetResult has to ask the GPU again.
void zulRHIOcclusionQueryD3D11::BeginQuery()
{
    m_ready = false;
    m_ended = false;
    Immediate()->Begin(m_query.Get());
    m_active = true;
}

void zulRHIOcclusionQueryD3D11::EndQuery()
{
    // A second call would end the query again without a Begin, so it is ignored.
    if (m_ended)
        return;
    m_ready = false;
    Immediate()->End(m_query.Get());
    m_ended = true;
    m_active = false;
}

// Closes a query that is still running, then fetches its sample count. Without wait it asks once;
// with wait it polls for up to half a second. A finished count is kept and reused until a new
// query clears m_ready.
bool zulRHIOcclusionQueryD3D11::GetResult(i32 threshold, bool wait)
{
    const bool wasActive = m_active;
    if (m_active)
        EndQuery();
    if (wasActive || !m_ready)
    {
        UINT64 count = 0x7FFFFFFF;
        // The flag 0 lets the call flush pending commands. Otherwise the End might stay in the
        // queue and the wait below could not finish.
        HRESULT hr = Immediate()->GetData(m_query.Get(), &count, sizeof(count), 0);
        if (hr == S_FALSE && wait)
        {
            const f64 start = Seconds();
            while (hr == S_FALSE && Seconds() - start <= 0.5)
            {
                if (zulPlatform::cTimer)
                    zulPlatform::cTimer->Sleep(0); // yield between polls
                hr = Immediate()->GetData(m_query.Get(), &count, sizeof(count), 0);
            }
        }
        // Not ready and failed look the same here: the count becomes kNoSampleCount, and the next
        // call tries again.
        m_ready = hr == S_OK;
        m_samples = m_ready ? count : kNoSampleCount;
    }
    m_ended = false;
    return SetResult(m_samples, threshold);
}

void zulRHIOcclusionQueryD3D11::Reset()
{
    // Closes an open query first, so that a later BeginQuery does not meet one that is still
    // running.
    if (m_active && !m_ended)
    {
        Immediate()->End(m_query.Get());
        m_active = false;
    }
    m_ready = m_ended = m_bOccluded = false;
    m_samples = m_sampleCount = kNoSampleCount;
    m_coveredFraction = 0.0f;
}

zulRHITimerQueryD3D11::zulRHITimerQueryD3D11(zulRHIResourceList* list) : zulRHITimerQuery(list)
{
    // Timestamp queries have no Begin; each End records one moment. An interval therefore takes
    // two of them, index 0 for the start and 1 for the end.
    D3D11_QUERY_DESC desc = {D3D11_QUERY_TIMESTAMP, 0};
    ZUL_D3D11_CHECK("CreateQuery", Device()->CreateQuery(&desc, zulComOut(m_query[0])));
    ZUL_D3D11_CHECK("CreateQuery", Device()->CreateQuery(&desc, zulComOut(m_query[1])));
}

zulRHITimerQueryD3D11::~zulRHITimerQueryD3D11()
{
    --zulRHID3D11::Stat(D3D11STAT_TIMER_QUERIES).m_value;
}

void zulRHITimerQueryD3D11::BeginQuery()
{
    // While a result is outstanding the stamps are not issued again, since a new End would throw
    // away the value being waited for.
    if (!m_pending)
        Immediate()->End(m_query[0].Get());
}

void zulRHITimerQueryD3D11::EndQuery()
{
    if (m_pending)
        return;
    Immediate()->End(m_query[1].Get());
    // From here on GetElapsedMs has stamps to ask for; before, it returns 0.
    m_neverEnded = false;
}

// Does not wait: when the new stamps are not there yet, it returns the last known time and marks
// the query pending, which blocks BeginQuery and EndQuery until a later call succeeds.
f32 zulRHITimerQueryD3D11::GetElapsedMs()
{
    if (m_neverEnded)
        return 0.0f;
    const D3D11_QUERY_DATA_TIMESTAMP_DISJOINT& timing = zulRHID3D11::FrameTiming();
    // A disjoint clock changed its rate or stopped in between, so its ticks mean nothing; a zero
    // frequency would divide by zero. Both keep the previous value.
    if (timing.Disjoint || timing.Frequency == 0)
        return (f32)m_elapsedMs;
    UINT64 start = 0, end = 0;
    if (Immediate()->GetData(m_query[1].Get(), &end, sizeof(end), D3D11_ASYNC_GETDATA_DONOTFLUSH) == S_OK &&
        Immediate()->GetData(m_query[0].Get(), &start, sizeof(start), D3D11_ASYNC_GETDATA_DONOTFLUSH) ==
            S_OK &&
        end >= start)
    {
        // Ticks over ticks per second, times 1000: 25000 ticks at 10000000 per second are 2.5 ms.
        // The check end >= start keeps the unsigned difference from wrapping.
        m_elapsedMs = (f64)(end - start) / (f64)timing.Frequency * 1000.0;
        m_pending = false;
        return (f32)m_elapsedMs;
    }
    m_pending = true;
    return (f32)m_elapsedMs;
}
