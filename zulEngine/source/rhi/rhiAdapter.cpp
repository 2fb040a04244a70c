// The adapter map, back-end selection with its fall-backs, the RHI's shared
// cvars and the GPU preset configurations.
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/bind.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/platformDefaults.h"
#include "zulEngine/source/platform/renderBackEnds.h"
#include "zulEngine/source/platform/video.h"
#include "zulEngine/source/rhi/rhi.h"

zulCvar r_rhirenderfamily(zulCvar::kListed, "r_rhirenderfamily", zulPlatform::DefaultRenderFamily(),
                          "Set which graphics driver API to use", CVF_STRING | CVF_ARCHIVE);
zulCvar r_rhimaxanisotropic(zulCvar::kListed, "r_rhimaxanisotropic", "0",
                            "Sets quality level for anisotropic texture filtering", CVF_INT | CVF_ARCHIVE);
zulCvar r_maxocclusionunit(zulCvar::kListed, "r_maxocclusionunit", "0.01",
                           "Determines the threshold to re-issue an occlusion query", CVF_FLOAT | CVF_ARCHIVE,
                           0.f, 1.f, true);

namespace
{
void (*s_wiringInstaller)() = nullptr;
bool s_wired = false;
bool s_platformWired = false;

// The RHI's side of what the window code asks.
class zulVideoRHILocal : public zulVideoRHI
{
public:
    bool HasAdapter(const char* family) override { return zulRHI::HasAdapter(family); }
    void RemoveAdapter(const char* family) override { zulRHI::RemoveAdapter(family); }
    bool ContextInitialised() override { return zulRHI::IsContextUp(); }
};

// The RHI's side of the window's changes. Window events may arrive before the
// back end exists.
class zulInputRHILocal : public zulInputRHI
{
public:
    void SetFullscreen(bool exclusive) override
    {
        if (zulRHI::IsContextUp())
            zulRHI::cCtx->SetFullscreenState(!exclusive);
    }
    void WindowMinimized() override
    {
        if (zulRHI::cState)
            zulRHI::cState->WaitWhileMinimized();
    }
    void WindowRestored() override
    {
        if (zulRHI::cState)
            zulRHI::cState->SetWindowRestored();
    }
};

// Adapters register during static initialisation: the objects are made on
// first use.
void WirePlatform()
{
    static zulVideoRHILocal s_videoRHI;
    static zulInputRHILocal s_inputRHI;
    zulPlatform::Install(&s_videoRHI);
    zulPlatform::Install(&s_inputRHI);
}

void InstallWiringOnce()
{
    if (zulRHI::Adapters().Count() == 0)
        return;
    if (!s_platformWired)
    {
        s_platformWired = true;
        WirePlatform();
    }
    if (s_wired || !s_wiringInstaller)
        return;
    s_wired = true;
    s_wiringInstaller();
}
} // namespace

zulRHI::AdapterMap& zulRHI::Adapters()
{
    static AdapterMap s_adapters;
    return s_adapters;
}

bool zulRHI::AddBackEnd(const char* name, void (*factory)())
{
    zulRenderBackEnd* row = zulPlatform::FindRenderBackEnd(name);
    if (!row)
        return false;
    row->factory = factory;
    // Kept for the process: the map only points at them, and a removed
    // adapter stays here.
    static std::vector<std::unique_ptr<zulRHIAdapterBase>> s_added;
    for (const auto& a : s_added)
    {
        if (a->GetName() == name)
            return true;
    }
    s_added.emplace_back(new zulRHIAdapter<void (*)()>(row->name, row->priority, factory));
    return true;
}

bool zulRHI::HasAdapter(const char* name)
{
    return Adapters().Find(name ? name : "") != nullptr;
}

void zulRHI::RemoveAdapter(const char* name)
{
    if (AdapterMap::Node* node = Adapters().Find(name ? name : ""))
    {
        Adapters().Remove(node);
    }
}

void zulRHI::SetWiringInstaller(void (*install)())
{
    s_wiringInstaller = install;
    InstallWiringOnce();
}

void zulRHI::ThrowNoFactory(const char* adapterName)
{
    throw zulException(zul::FormatTemp("No factory for %s", adapterName));
}

zulRHIAdapterBase::zulRHIAdapterBase(const char* name, i32 priority)
    : m_name(name ? name : ""), m_priority(priority)
{
    zulRHI::Adapters().Add(m_name, this);
    InstallWiringOnce();
}

bool zulRHIAdapterBase::Initialize()
{
    try
    {
        RunFactory();
        zulAssert(zulRHI::cCtx != nullptr);
        zulAssert(zulRHI::cState != nullptr);
        zulAssert(zulRHI::cShaders != nullptr);
        if (!zulRHI::cCtx || !zulRHI::cState || !zulRHI::cShaders)
            throw zulException("The back end did not create its objects");
        zulRHI::cCtx->Init();
        zulRHI::cState->Init();
        zulRHI::cShaders->Init();
        return true;
    }
    catch (const zulException& e)
    {
        zulPlatform::cApp->CPrintf(zulColor{255, 0, 0, 255}, "Failed to initialize %s - %s\n", m_name.CStr(),
                                   e.GetMessage());
        return false;
    }
}

namespace
{
// The family the RHI goes on with. A family named on the command line is
// locked against the configuration files, not against the fallback: a
// refused set would leave the window made for the family that failed.
void SetFamily(const char* name)
{
    r_rhirenderfamily.SetCommandLineLock(false);
    r_rhirenderfamily.Set(name);
}
} // namespace

void zulRHI::Initialize()
{
    zulPlatformApp* app = zulPlatform::cApp;
    app->Printf("Initializing Rendering Hardware Interface\n");

    const zulStr family(r_rhirenderfamily.GetString());
    AdapterMap& adapters = Adapters();
    zulRHIAdapterBase* chosen = nullptr;
    if (AdapterMap::Node* node = adapters.Find(family.CStr()))
        chosen = node->value;

    // Map order (bucket by bucket), then a stable sort by priority: equal
    // priorities keep the map's order.
    std::vector<zulRHIAdapterBase*> fallback;
    for (auto& node : adapters)
    {
        if (node.value != chosen)
            fallback.push_back(node.value);
    }
    std::stable_sort(fallback.begin(), fallback.end(),
                     [](zulRHIAdapterBase* a, zulRHIAdapterBase* b)
                     { return a->GetPriority() > b->GetPriority(); });

    if (!chosen)
    {
        if (fallback.empty())
            app->Error("zulRHI::Initialize: No graphics drivers are available\n");
        app->Warning("zulRHI::Initialize: Unsupported graphics driver (%s)\n", family.CStr());
        chosen = fallback.front();
        // The window was made for the family named, which has no adapter
        // here (a Vulkan surface needs a window made for Vulkan): make it
        // again for the one tried instead.
        SetFamily(chosen->GetName().CStr());
        app->DestroyWindow();
        app->InitVideo();
    }
    if (chosen->Initialize())
        return;

    while (!fallback.empty())
    {
        zulRHIAdapterBase* next = fallback.front();
        fallback.erase(fallback.begin());
        app->Warning("zulRHI::Initialize: Falling back to %s...\n", next->GetName().CStr());
        SetFamily(next->GetName().CStr());
        app->DestroyWindow();
        app->InitVideo();
        if (next->Initialize())
            return;
    }
    app->Error("zulRHI::Initialize: Unable to initialize a suitable graphics driver\n");
}

bool zulRHI::ExecGPUPresetConfig(zulRHIContext* context)
{
    zulPlatformApp* app = zulPlatform::cApp;
    if (app->ConfigFileExists("zulengine.cfg", 0))
        return true;
    const char* preset = "gpu_safemode.cfg";
    if (context && (context->IsNVIDIA() || context->IsATI()))
        preset = "gpu_high.cfg";
    else if (context && context->IsIntel())
        preset = "gpu_low.cfg";
    return app->ExecConfigFile(preset, 0);
}

void zulBind::RhiAdapter()
{
    Cvar_Register({&r_rhirenderfamily, &r_rhimaxanisotropic, &r_maxocclusionunit});
}
