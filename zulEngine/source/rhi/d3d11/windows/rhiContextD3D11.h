// The root of the "d3d11" back end: its adapter (priority 1, the default of
// the Windows build), the factory that makes the context, state and shader
// manager once per process, and zulRHIContextD3D11: the DXGI adapter, the
// device with its immediate context and the swap chain of the SDL window.
// A device or first swap chain that cannot be made throws zulException, so
// the front end falls back to the next back end; later failures are fatal.
//
// Usage: zulRHIContextD3D11* dx = ZULCTXDX11(zulRHI::cCtx);
//        dx->Immediate()->Draw(3, 0);
#pragma once
#include <string>

#include "zulEngine/source/rhi/d3d11/windows/d3d11Common.h"
#include "zulEngine/source/rhi/rhi.h"

class zulCvar;
extern zulCvar d3d11_noAltEnter;
extern zulCvar d3d11_adapter;

class zulRHIContextD3D11 : public zulRHIContext
{
public:
    ~zulRHIContextD3D11() override;
    void Init() override;
    void Shutdown() override;
    bool HasOcclusionQueries() override { return true; }
    bool HasBlitFramebuffer() override { return true; }
    bool HasAnisotropicFiltering() override { return true; }
    bool HasUniformBuffers() override { return true; }
    bool HasBaseInstance() override { return true; }
    bool IsOpenGL() override { return false; }
    bool IsATI() override { return m_ati; }
    bool IsNVIDIA() override { return m_nvidia; }
    bool IsIntel() override { return m_intel; }
    void SetFullscreenState(bool windowed) override;

    // Replaces the swap chain; throwOnFailure makes a failure a zulException
    // (start-up) instead of a fatal error (resize).
    void CreateSwapChain(bool throwOnFailure);

    ID3D11Device* Device() const { return m_device.Get(); }
    ID3D11DeviceContext* Immediate() const { return m_immediate.Get(); }
    IDXGISwapChain* SwapChain() const { return m_swapChain.Get(); }
    D3D_FEATURE_LEVEL FeatureLevel() const { return m_featureLevel; }

    f32 m_maxAnisotropy = 16.0f;

private:
    zulComPtr<ID3D11Device> m_device;
    zulComPtr<ID3D11DeviceContext> m_immediate;
    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL_10_0;
    zulComPtr<IDXGISwapChain> m_swapChain;
    bool m_ati = false;
    bool m_intel = false;
    bool m_nvidia = false;
    // The window title before our suffix, so a restart does not append twice.
    std::string m_baseTitle;
};

class zulRHIStateD3D11;
class zulRHIShaderManagerD3D11;

namespace zulRHID3D11
{
void CreateBackEnd();
zulRHIContextD3D11* Context();
zulRHIStateD3D11* State();
zulRHIShaderManagerD3D11* Shaders();
// The vendor text of a PCI vendor id.
const char* VendorName(u32 vendorId);
// "10_0", "10_1", "11_0", "11_1" or "Unknown".
const char* FeatureLevelName(u32 level);
// Creates the device on adapter (null: the default one), retrying without
// feature level 11_1 where the runtime refuses it.
HRESULT CreateDevice(IDXGIAdapter* adapter, zulComPtr<ID3D11Device>& device,
                     zulComPtr<ID3D11DeviceContext>& immediate, D3D_FEATURE_LEVEL& level);
} // namespace zulRHID3D11

inline zulRHIContextD3D11* ZULCTXDX11(zulRHIContext* context)
{
    return static_cast<zulRHIContextD3D11*>(context);
}
