// The "d3d11" adapter, its factory, the device and the swap chain, the
// failure reports and the statistics group of the back end.
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/bind.h"

#include <SDL.h>

#include <cstdlib>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiShadersD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

// Brings up Direct3D 11 on the SDL window and tears it down again. BackEndD3D11 registers
// CreateBackEnd with the front end; that call makes the context, shader manager and state once and
// publishes them. Init then picks an adapter, creates the device, derives the DXGI factory from it
// and makes the swap chain. Failures on that path throw, while the swap chain made without
// throwOnFailure reports through the check macro. The helpers for failure text, vendor names and
// counters need no device, except CheckDeviceLost, which asks the live one for its reason.
zulCvar d3d11_noAltEnter(zulCvar::kListed, "d3d11_noAltEnter", "1",
                         "Prevent DXGI from responding to an alt-enter sequence (requires restart)",
                         CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f);
zulCvar d3d11_adapter(zulCvar::kListed, "d3d11_adapter", "-1", "Force select an adapter",
                      CVF_INT | CVF_ARCHIVE, 0.f, 1.f);

namespace
{
// All three stay null until CreateBackEnd first runs, so Context(), State() and Shaders() return
// null before that.
zulRHIContextD3D11* s_context = nullptr;
zulRHIShaderManagerD3D11* s_shaders = nullptr;
zulRHIStateD3D11* s_state = nullptr;

// Indexed by zulD3D11Stat: a new enumerator needs its name at the same position here, or the
// counters after it show under wrong labels.
const char* const kStatNames[D3D11STAT_COUNT] = {
    "Vertex Buffers", "Index Buffers",     "Uniform Buffers", "Draw Calls",          "Occlusion Queries",
    "Render Targets", "Raster States",     "Blend States",    "DepthStencil States", "State Changes",
    "Samplers",       "Texture Resources", "Timer Queries"};

void Cmd_ListAdapters()
{
    zulComPtr<IDXGIFactory> factory;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), zulComOut(factory))))
        return;
    // DXGI gives no adapter count, so the loop runs until EnumAdapters fails. The printed number
    // is the index that d3d11_adapter takes.
    for (UINT i = 0;; ++i)
    {
        zulComPtr<IDXGIAdapter> adapter;
        if (FAILED(factory->EnumAdapters(i, zulComOut(adapter))))
            break;
        DXGI_ADAPTER_DESC desc;
        if (SUCCEEDED(adapter->GetDesc(&desc)))
            zulPlatform::cApp->Printf("Adapter %u: %S\n", i, desc.Description);
    }
}

// A null result means the default adapter. It comes from a negative index, from a factory that
// cannot be made, and from an index past the last adapter, where EnumAdapters fails: with two
// adapters, 1 selects the second and 2 falls back to the default.
zulComPtr<IDXGIAdapter> ChosenAdapter()
{
    zulComPtr<IDXGIAdapter> adapter;
    const int index = d3d11_adapter.GetInt();
    if (index < 0)
        return adapter;
    zulComPtr<IDXGIFactory> factory;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), zulComOut(factory))))
        return adapter;
    factory->EnumAdapters((UINT)index, zulComOut(adapter));
    return adapter;
}

// Without a window both sizes stay 0, which DXGI reads as a request to take the size from the
// output window.
void WindowSize(int& width, int& height)
{
    width = height = 0;
    if (SDL_Window* window = zulPlatform::cApp->GetWindow())
        SDL_GetWindowSize(window, &width, &height);
}

bool Windowed()
{
    SDL_Window* window = zulPlatform::cApp->GetWindow();
    // SDL's desktop full-screen flag contains the SDL_WINDOW_FULLSCREEN bit, so both full-screen
    // modes count as not windowed. No window counts as windowed.
    return !window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}
} // namespace

// The group is built on first use, so a counter can be made during static initialisation whatever
// the order of the source files.
zulStatGroup& zulRHID3D11::StatGroup()
{
    static zulStatGroup group("D3D11 RHI", "rhi.d3d11");
    return group;
}

zulStatSimpleCounter& zulRHID3D11::Stat(zulD3D11Stat which)
{
    static zulStatSimpleCounter* counters[D3D11STAT_COUNT] = {};
    // The first call for any counter creates the whole set, so slot 0 stands for all of them. The
    // counters are not freed and references to them stay valid until exit.
    if (!counters[0])
    {
        for (int i = 0; i < D3D11STAT_COUNT; ++i)
            counters[i] = new zulStatSimpleCounter(kStatNames[i], &StatGroup());
    }
    return *counters[which];
}

zulStr zulRHID3D11::SystemText(HRESULT hr)
{
    // The buffer starts zeroed, so a code the system has no message for leaves it empty and the
    // hexadecimal form is used instead, such as "error 0x887A0005".
    char text[1024] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)hr, 0, text,
                   sizeof(text), nullptr);
    if (!text[0])
        zulStr::SNPrintf(text, sizeof(text), "error 0x%08lX", (unsigned long)hr);
    return zulStr(text);
}

// Returns false when the failure is something other than a removed device, or when there is no
// device to ask, so the caller can report hr itself. A confirmed loss ends the process here and
// does not come back to the caller.
bool zulRHID3D11::CheckDeviceLost(HRESULT hr, const char* file, int line)
{
    if (hr != DXGI_ERROR_DEVICE_REMOVED || !s_context || !s_context->Device())
        return false;
    const HRESULT reason = s_context->Device()->GetDeviceRemovedReason();
    if (reason == S_OK)
        return false;
    const char* text = "?";
    // HRESULT is signed and these codes have the top bit set, so the cast lets them match the
    // unsigned case values. A reason of 0x887A0006 is reported as "HUNG", and an unlisted one as
    // "?".
    switch ((u32)reason)
    {
        case 0x887A0001:
            text = "INVALID CALL";
            break;
        case 0x887A0005:
            text = "REMOVED";
            break;
        case 0x887A0006:
            text = "HUNG";
            break;
        case 0x887A0007:
            text = "RESET";
            break;
        case 0x887A0020:
            text = "INTERNAL ERROR";
            break;
        default:
            break;
    }
    zulPlatform::cApp->Error("D3D11 Device Lost: Reason - %s\nFile: %s\nLine: %i", text, file, line);
    std::abort(); // Error does not return
}

void zulRHID3D11::FatalResult(const char* callName, HRESULT hr, const char* file, int line)
{
    zulPlatform::cApp->Error("%s - %s\nFile: %s\nLine: %i", callName, SystemText(hr).CStr(), file, line);
    std::abort(); // Error does not return
}

const char* zulRHID3D11::VendorName(u32 vendorId)
{
    switch (vendorId)
    {
        case 0x1002:
            return "ATI Technologies";
        case 0x10DE:
            return "NVIDIA Corporation";
        case 0x8086:
            return "Intel Corporation";
        default:
            return "Unknown";
    }
}

const char* zulRHID3D11::FeatureLevelName(u32 level)
{
    // The values are those of D3D_FEATURE_LEVEL, with the major version in the top hex digit and
    // the minor in the next: 0xB100 is 11_1. A level added to kLevels in CreateDevice needs a case
    // here, or the assert fires during Init.
    switch (level)
    {
        case 0xA000:
            return "10_0";
        case 0xA100:
            return "10_1";
        case 0xB000:
            return "11_0";
        case 0xB100:
            return "11_1";
        default:
            zulAssert(0);
            return "Unknown";
    }
}

HRESULT zulRHID3D11::CreateDevice(IDXGIAdapter* adapter, zulComPtr<ID3D11Device>& device,
                                  zulComPtr<ID3D11DeviceContext>& immediate, D3D_FEATURE_LEVEL& level)
{
    // Highest first, because the runtime takes the first level in the list that the adapter
    // supports. The count passed below must match the length of this list.
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0,
                                                D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
    // Direct3D rejects an explicit adapter combined with any driver type other than UNKNOWN. The
    // single-threaded flag passed below turns off the runtime's locking, so calls on the device
    // must not overlap between threads.
    const D3D_DRIVER_TYPE type = adapter ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE;
    // One attempt: a runtime that refuses 11_1 in the list fails the start,
    // and the front end moves on to the next back end rather than running
    // Direct3D 11 with a shorter list.
    return D3D11CreateDevice(adapter, type, nullptr, D3D11_CREATE_DEVICE_SINGLETHREADED, kLevels, 4,
                             D3D11_SDK_VERSION, zulComOut(device), &level, zulComOut(immediate));
}

void zulRHID3D11::CreateBackEnd()
{
    if (!s_context)
    {
        // Never destroyed: render resources held by other statics release
        // their objects through the state at exit, in any order.
        s_context = new zulRHIContextD3D11;
        s_shaders = new zulRHIShaderManagerD3D11;
        s_state = new zulRHIStateD3D11;
    }
    // Set on each call, not just the first, so choosing this back end again points the front end
    // back at the same three objects.
    zulRHI::cCtx = s_context;
    zulRHI::cShaders = s_shaders;
    zulRHI::cState = s_state;
}

zulRHIContextD3D11* zulRHID3D11::Context()
{
    return s_context;
}
zulRHIStateD3D11* zulRHID3D11::State()
{
    return s_state;
}
zulRHIShaderManagerD3D11* zulRHID3D11::Shaders()
{
    return s_shaders;
}

zulRHIContextD3D11::~zulRHIContextD3D11()
{
    Shutdown();
}

// Init calls this on a fresh context too, so it must work with nothing created. m_baseTitle is
// kept, since the next Init needs it.
void zulRHIContextD3D11::Shutdown()
{
    // DXGI does not allow a swap chain to be released while it is full screen, so it goes back to
    // windowed first.
    if (m_swapChain)
        m_swapChain->SetFullscreenState(FALSE, nullptr);
    m_swapChain.Release();
    m_immediate.Release();
    m_device.Release();
    m_bInitialised = false;
}

void zulRHIContextD3D11::SetFullscreenState(bool windowed)
{
    // The argument is the opposite of what DXGI expects: windowed true passes FALSE. Without a
    // swap chain the call does nothing.
    if (m_swapChain)
        m_swapChain->SetFullscreenState(windowed ? FALSE : TRUE, nullptr);
}

void zulRHIContextD3D11::Init()
{
    zulPlatformApp* app = zulPlatform::cApp;
    // Drops the objects of an earlier Init, so a restart begins without a device and with
    // m_bInitialised false. It stays false if anything below throws.
    Shutdown();
    zulComPtr<IDXGIAdapter> chosen = ChosenAdapter();
    const HRESULT hr = zulRHID3D11::CreateDevice(chosen.Get(), m_device, m_immediate, m_featureLevel);
    if (FAILED(hr))
    {
        app->CPrintf(zulColor{255, 0, 0, 255}, "%s\n", zulRHID3D11::SystemText(hr).CStr());
        throw zulException("Failed to create D3D11 device\n");
    }
    // The adapter is asked from the device, not taken from chosen, which is null when the default
    // was used.
    zulComPtr<IDXGIDevice> dxgiDevice;
    ZUL_D3D11_CHECK("Error", m_device->QueryInterface(__uuidof(IDXGIDevice), zulComOut(dxgiDevice)));
    zulComPtr<IDXGIAdapter> adapter;
    ZUL_D3D11_CHECK("Error", dxgiDevice->GetParent(__uuidof(IDXGIAdapter), zulComOut(adapter)));

    CreateSwapChain(true);

    DXGI_ADAPTER_DESC desc = {};
    adapter->GetDesc(&desc);
    m_ati = desc.VendorId == 0x1002;
    m_intel = desc.VendorId == 0x8086;
    m_nvidia = desc.VendorId == 0x10DE;
    m_maxAnisotropy = 16.0f;
    // Description holds at most 128 wide characters, so 129 bytes leave room for the terminator.
    // Each character keeps only its low byte, which is exact for Latin-1 names.
    char renderer[129] = {};
    for (int i = 0; i < 128 && desc.Description[i]; ++i)
        renderer[i] = (char)(desc.Description[i] & 0xFF);
    m_renderer = renderer;
    m_vendor = zulRHID3D11::VendorName(desc.VendorId);

    // Shifting by 20 turns bytes into megabytes: 2147483648 prints as 2048MB.
    app->Printf("Dedicated Video: %uMB\n", (unsigned)(desc.DedicatedVideoMemory >> 20));
    app->Printf("Dedicated System: %uMB\n", (unsigned)(desc.DedicatedSystemMemory >> 20));
    app->Printf("Shared System: %uMB\n", (unsigned)(desc.SharedSystemMemory >> 20));
    app->Printf("Vendor ID: 0x%x\n", (unsigned)desc.VendorId);
    app->Printf("Adaptor Feature Level: %s (%s)\n", m_renderer.CStr(),
                zulRHID3D11::FeatureLevelName((u32)m_featureLevel));
    app->Printf("DirectX 11 Initialized\n");

    const std::string title = app->GetWindowTitle();
    const std::string suffix = " (Direct X)";
    // The title is taken as the new base unless it already ends in the suffix. "Game" becomes
    // "Game (Direct X)"; on a restart that title ends in the suffix, so the base stays "Game". The
    // size test comes first because the subtraction would wrap for a title shorter than the
    // 11-character suffix.
    if (m_baseTitle.empty() || title.size() < suffix.size() ||
        title.compare(title.size() - suffix.size(), suffix.size(), suffix) != 0)
        m_baseTitle = title;
    app->SetWindowTitle((m_baseTitle + suffix).c_str());
    m_bInitialised = true;
}

void zulRHIContextD3D11::CreateSwapChain(bool throwOnFailure)
{
    zulPlatformApp* app = zulPlatform::cApp;
    zulComPtr<IDXGIDevice> dxgiDevice;
    ZUL_D3D11_CHECK("Error", m_device->QueryInterface(__uuidof(IDXGIDevice), zulComOut(dxgiDevice)));
    zulComPtr<IDXGIAdapter> adapter;
    ZUL_D3D11_CHECK("Error", dxgiDevice->GetParent(__uuidof(IDXGIAdapter), zulComOut(adapter)));
    // The swap chain must come from the factory that the device's adapter belongs to, so it is
    // reached through the device; a newly created factory would not do.
    zulComPtr<IDXGIFactory> factory;
    ZUL_D3D11_CHECK("Error", adapter->GetParent(__uuidof(IDXGIFactory), zulComOut(factory)));
    // The old chain has to let go of the window before another is made for it, and must leave full
    // screen before its release.
    if (m_swapChain)
    {
        m_swapChain->SetFullscreenState(FALSE, nullptr);
        m_swapChain.Release();
    }
    HWND window = (HWND)app->GetNativeWindowHandle();
    int width, height;
    WindowSize(width, height);
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = (UINT)width;
    desc.BufferDesc.Height = (UINT)height;
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = 2;
    desc.OutputWindow = window;
    desc.Windowed = Windowed() ? TRUE : FALSE;
    // With DISCARD the back buffer's contents are undefined after a present, so each frame has to
    // be drawn in full.
    desc.SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    const HRESULT hr = factory->CreateSwapChain(m_device.Get(), &desc, zulComOut(m_swapChain));
    if (FAILED(hr))
    {
        if (throwOnFailure)
        {
            // The next back end gets the window: no device stays behind.
            m_immediate.Release();
            m_device.Release();
            throw zulException("Failed to create D3D11 swap chain\n");
        }
        ZUL_D3D11_CHECK("Error", hr);
    }
    // This must follow the creation of the swap chain and use the same factory, otherwise DXGI
    // ignores it. The cvar is read each time a chain is made.
    if (d3d11_noAltEnter.GetBool())
        ZUL_D3D11_CHECK("Error", factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER));
}

void zulBind::BackEndD3D11()
{
    Cvar_Register({&d3d11_noAltEnter, &d3d11_adapter});
    Cmd_Register({{"dxgi_listadapters", Cmd_ListAdapters}});
    // The group lists its counters from program start.
    zulRHID3D11::Stat(D3D11STAT_VERTEX_BUFFERS);
    zulRHI::AddBackEnd("d3d11", &zulRHID3D11::CreateBackEnd);
    zulBind::ShadersD3D11();
}
