// What every file of the "d3d11" back end shares: the Direct3D 11 headers,
// the COM holder, the failure reports (a lost device, a failed call), the
// statistics group "rhi.d3d11" and the format tables.
//
// Usage:
//   zulComPtr<ID3D11Buffer> buffer;
//   HRESULT hr = device->CreateBuffer(&desc, nullptr, zulComOut(buffer));
//   ZUL_D3D11_CHECK("CreateBuffer", hr);   // fatal unless it succeeded
//   ++zulRHID3D11::Stat(D3D11STAT_VERTEX_BUFFERS).m_value;
#pragma once
#include "zulEngine/source/platform/windows/winHeaders.h"

#include <d3d11.h>
#include <dxgi.h>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulStatGroup;
class zulStatSimpleCounter;

template <class T> using zulComPtr = zulRefCountPtr<T, zulWinComRefAdaptor<T>>;

// Receives an interface that a creation call returns with its reference: the
// holder adopts it (the old one is released first).
template <class T> class zulComOutRef
{
public:
    explicit zulComOutRef(zulComPtr<T>& holder) : m_holder(holder) {}
    ~zulComOutRef()
    {
        if (m_p)
            m_holder.Attach(m_p);
    }
    operator T**() { return &m_p; }
    operator void**() { return reinterpret_cast<void**>(&m_p); }

private:
    zulComPtr<T>& m_holder;
    T* m_p = nullptr;
};
template <class T> zulComOutRef<T> zulComOut(zulComPtr<T>& holder)
{
    return zulComOutRef<T>(holder);
}

enum zulD3D11Stat
{
    D3D11STAT_VERTEX_BUFFERS,
    D3D11STAT_INDEX_BUFFERS,
    D3D11STAT_UNIFORM_BUFFERS,
    D3D11STAT_DRAW_CALLS,
    D3D11STAT_OCCLUSION_QUERIES,
    D3D11STAT_RENDER_TARGETS,
    D3D11STAT_RASTER_STATES,
    D3D11STAT_BLEND_STATES,
    D3D11STAT_DEPTHSTENCIL_STATES,
    D3D11STAT_STATE_CHANGES,
    D3D11STAT_SAMPLERS,
    D3D11STAT_TEXTURE_RESOURCES,
    D3D11STAT_TIMER_QUERIES,
    D3D11STAT_COUNT
};

namespace zulRHID3D11
{
zulStatGroup& StatGroup();
zulStatSimpleCounter& Stat(zulD3D11Stat which);

// The system's text for a result.
zulStr SystemText(HRESULT hr);
// False unless hr reports a removed device (with a reason); then the fatal
// device-lost report, which does not return.
bool CheckDeviceLost(HRESULT hr, const char* file, int line);
[[noreturn]] void FatalResult(const char* callName, HRESULT hr, const char* file, int line);

// Pixel formats: the texture's format and the format its shader view reads.
DXGI_FORMAT ToDXGIFormat(i32 format);
DXGI_FORMAT ToSRVFormat(i32 format);
u32 BytesPerPixel(DXGI_FORMAT format);
bool IsDepthFormat(i32 format);
// Vertex format codes (zulRHIVertexFormat); unknown codes give UNKNOWN.
DXGI_FORMAT VertexFormat(i32 code);
} // namespace zulRHID3D11

#define ZUL_D3D11_CHECK(callName, hr)                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        const HRESULT zulHr_ = (hr);                                                                         \
        if (FAILED(zulHr_) && !zulRHID3D11::CheckDeviceLost(zulHr_, __FILE__, __LINE__))                     \
            zulRHID3D11::FatalResult(callName, zulHr_, __FILE__, __LINE__);                                  \
    } while (0)
