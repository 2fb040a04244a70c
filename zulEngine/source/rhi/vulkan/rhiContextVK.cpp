// The Vulkan context: start-up, shutdown, the debug report and the back end's
// registration.
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/bind.h"
#include "zulEngine/source/core/cvar.h"

#include <cstdio>
#include <cstring>

#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/platform/leakCheck.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkPlatform.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

// Brings the Vulkan back end up and down and turns layer messages into console output. Init works
// in dependency order: global entry points from the loader, then the instance, then instance-level
// functions, then the device, then the swap chain built on it. Release undoes this in the opposite
// direction, and both a failed Init and Shutdown end in it, so its steps accept handles that were
// not made. Shutdown also has the state and shader objects drop their GPU resources while the
// device is still alive. CreateBackEnd only constructs the objects and publishes them; no Vulkan
// call is made until Init.
zulCvar vk_enableDebugging(zulCvar::kListed, "vk_enableDebugging", "0",
                           "Enables layer validation and debug outputs (requires a restart)",
                           CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f);
zulCvar
    vk_waitOnCommandDuringPresentation(zulCvar::kListed, "vk_waitOnCommandDuringPresentation", "0",
                                       "Always wait on all command buffers during swap chain presentation "
                                       "(debugging)",
                                       CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f);
zulCvar
    vk_compileShaders(zulCvar::kListed, "vk_compileShaders", "0",
                      "If enabled, then compile spriv shaders at RHI initialization (requires Vulkan SDK to "
                      "be installed)",
                      CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f);

namespace
{
// Set at the start of Init and cleared by the destructor when it still names that object. It is a
// plain pointer and owns nothing.
zulRHIContextVK* s_context = nullptr;

// Fetches a function that can be called before an instance exists, which is why the lookup passes
// a null instance. The slot's own type supplies the cast, so the slot must be declared with the
// function type that matches the name. A missing function throws, and Init's handler then cleans
// up.
template <class F> void FetchGlobal(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(vkGetInstanceProcAddr(VK_NULL_HANDLE, name));
    if (!slot)
        throw zulException(zul::FormatTemp("%s not found\n", name));
}
} // namespace

// Returns string literals, so the pointer stays valid for the whole run and is not null even for
// an id without a case.
const char* zulVKVendorName(u32 vendorId)
{
    switch (vendorId)
    {
        case 0x1002:
            return "ATI Technologies";
        case 0x10DE:
            return "NVIDIA Corporation";
        case 0x1414:
            return "Mesa/Generic";
        case 0x8086:
            return "Intel Corporation";
        default:
            return "Unknown";
    }
}

// Unpacks 10 bits of major, 10 bits of minor and 12 bits of patch. For example (398 << 22) | (144
// << 12) is 1669922816, which prints as "398.144.0".
zulStr zulVKDriverVersionText(u32 version)
{
    return zul::FormatTemp("%d.%d.%d", (int)(version >> 22), (int)((version >> 12) & 0x3FF),
                           (int)(version & 0xFFF));
}

// Compares the major number alone, and for one vendor id alone: with 0x10DE, a major of 397 gives
// true and 398 gives false. Other vendors get false whatever their version.
bool zulVKDriverTooOld(u32 vendorId, u32 version)
{
    return vendorId == 0x10DE && (version >> 22) < 398;
}

zulRHIContextVK* zulRHIContextVK::Get()
{
    return s_context;
}

zulRHIContextVK::zulRHIContextVK() = default;

zulRHIContextVK::~zulRHIContextVK()
{
    // The swap chain was built on the device, so it has to go before the devices do.
    m_pSwapChain.reset();
    m_devices.clear();
    if (s_context == this)
        s_context = nullptr;
}

// Logs the extensions and layers the loader reports and adds the validation layer to the list only
// when debugging is on and the layer is really installed. Naming an absent layer would make
// vkCreateInstance fail, so a machine without it still starts, just without validation.
void zulRHIContextVK::GetInstanceLayers(zulArray<const char*>& out)
{
    zulPlatformApp* app = zulPlatform::cApp;
    // With a null layer name Vulkan lists the extensions of the implementation itself and of
    // implicitly enabled layers; with a name, those of that layer.
    auto extensionsOf = [](const char* layer)
    {
        std::vector<VkExtensionProperties> props;
        VkResult r;
        // The count and the fill are two calls, and the list may grow between them. The second
        // call then returns VK_INCOMPLETE and the pair is repeated with a fresh count. The resize
        // after the fill drops unused entries if the list shrank instead.
        do
        {
            u32 count = 0;
            r = vkEnumerateInstanceExtensionProperties(layer, &count, nullptr);
            if (r != VK_SUCCESS)
                break;
            props.resize(count);
            r = vkEnumerateInstanceExtensionProperties(layer, &count, props.data());
            props.resize(count);
        } while (r == VK_INCOMPLETE);
        return props;
    };
    for (const VkExtensionProperties& e : extensionsOf(nullptr))
        app->DPrintf("zulRHIContextVK::GetInstanceLayers: Found instance layer extension %s\n",
                     e.extensionName);

    std::vector<VkLayerProperties> layers;
    VkResult r;
    do
    {
        u32 count = 0;
        r = vkEnumerateInstanceLayerProperties(&count, nullptr);
        if (r != VK_SUCCESS)
            break;
        layers.resize(count);
        r = vkEnumerateInstanceLayerProperties(&count, layers.data());
        layers.resize(count);
    } while (r == VK_INCOMPLETE);
    for (const VkLayerProperties& l : layers)
    {
        extensionsOf(l.layerName);
        app->DPrintf("zulRHIContextVK::GetInstanceLayers: Found global layer extension %s\n", l.layerName);
        // The constant is added rather than l.layerName, because that text lives in the local
        // vector and would dangle once this method returns.
        if (vk_enableDebugging.GetBool() && std::strcmp(l.layerName, zulVKDevice::kValidationLayer) == 0)
            out.Add(zulVKDevice::kValidationLayer);
    }
}

// Looks up the extension functions through the instance, so it must run after vkCreateInstance. A
// function that isn't found leaves its pointer null and at most prints a warning, so callers test
// the pointer first, as Init and Release do for the debug report functions.
void zulRHIContextVK::LoadExtensionFunctions()
{
#define ZUL_VK_FETCH_EXT(name)                                                                               \
    name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(m_cInstance, #name));                          \
    if (!name && zulVK::MissingCommandWarns(#name))                                                          \
        zulPlatform::cApp->Warning("vkGetInstanceProcAddr: %s not found\n", #name);
    ZUL_VK_EXTENSION_FUNCTIONS(ZUL_VK_FETCH_EXT)
#undef ZUL_VK_FETCH_EXT
}

// Called by the Vulkan layers, possibly in the middle of another Vulkan call. Several flag bits
// may be set at once; the most severe one picks the output channel, error before warning before
// the rest.
VkBool32 zulRHIContextVK::DebugReportCallback(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, u64,
                                              size_t, int32_t code, const char* layerPrefix,
                                              const char* message, void*)
{
    zulStr label;
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        label += "VK Error";
    if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        label += "VK Warning";
    if (flags & VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT)
        label += "VK Perf";
    if (flags & VK_DEBUG_REPORT_INFORMATION_BIT_EXT)
        label += "VK Info";
    if (flags & VK_DEBUG_REPORT_DEBUG_BIT_EXT)
        label += "VK Debug";
    // Null texts become empty ones, since both the %s formats and the strstr below need a real
    // string.
    const char* prefix = layerPrefix ? layerPrefix : "";
    const char* text = message ? message : "";
    zulPlatformApp* app = zulPlatform::cApp;
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
        app->CPrintf(zulColor{255, 0, 0, 255}, "%s: [%s] Code: %d : %s\n", label.CStr(), prefix, (int)code,
                     text);
    else if (flags & VK_DEBUG_REPORT_WARNING_BIT_EXT)
        app->Warning("%s: [%s] Code: %d : %s\n", label.CStr(), prefix, (int)code, text);
    else
        app->Printf("%s: [%s] Code: %d : %s\n", label.CStr(), prefix, (int)code, text);
    // Pushes the message out at once, so it is not left in a buffer if the process dies right
    // after.
    std::fflush(stderr);
    std::fflush(stdout);
    if (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT)
    {
        // Errors that mention this overlay's layer are still printed, but they neither replace the
        // last known error nor ask for the call to be aborted.
        if (std::strstr(text, "SteamOverlayVulkanLayer.dll"))
            return VK_FALSE;
        zulVK::g_lastKnownError = text;
        // VK_TRUE tells the layer to abort the Vulkan call that raised the message; VK_FALSE lets
        // it go on.
        return VK_TRUE;
    }
    return VK_FALSE;
}

void zulRHIContextVK::Init()
{
    // Set before anything is created, so Get already returns this object to code that runs during
    // the rest of Init.
    s_context = this;
    try
    {
        zulVKPlatform* platform = zulVK::Platform();
        vkGetInstanceProcAddr = platform->LoadLibrary();
        if (!vkGetInstanceProcAddr)
            throw zulException("vkGetInstanceProcAddr not found\n");
        FetchGlobal(vkCreateInstance, "vkCreateInstance");
        FetchGlobal(vkEnumerateInstanceExtensionProperties, "vkEnumerateInstanceExtensionProperties");
        FetchGlobal(vkEnumerateInstanceLayerProperties, "vkEnumerateInstanceLayerProperties");

        zulArray<const char*> extensions, layers;
        platform->GetInstanceExtensions(extensions);
        GetInstanceLayers(layers);
        bool debugReport = false;
        for (const char* e : extensions)
            debugReport = debugReport || e == zulVK::kExtDebugReport;

        VkApplicationInfo appInfo = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
        appInfo.pApplicationName = "Vantor Deep EE";
        appInfo.pEngineName = "Zul Engine";
        appInfo.apiVersion = VK_API_VERSION_1_0;
        VkInstanceCreateInfo info = {VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        info.pApplicationInfo = &appInfo;
        // The create info only points at the arrays and texts, so both lists must stay alive and
        // unchanged until vkCreateInstance returns.
        info.enabledLayerCount = layers.Length();
        info.ppEnabledLayerNames = layers.Data();
        info.enabledExtensionCount = extensions.Length();
        info.ppEnabledExtensionNames = extensions.Data();
        zulVK::NoteInstanceExtensions(extensions.Data(), (int)extensions.Length());
        VkResult r = vkCreateInstance(&info, nullptr, &m_cInstance);
        if (r != VK_SUCCESS)
        {
            // The handle has no dependable value after a failure, and Release destroys whatever is
            // not null, so it is cleared before the throw.
            m_cInstance = VK_NULL_HANDLE;
            ZUL_VK_THROW(r);
        }
        // The instance has loaded the drivers: a leak-checked build keeps
        // them until the end, even when this start fails and the instance
        // goes (its check would else find their blocks without a name).
        zulPlatform::KeepLoadedLibraries();

        // These functions are resolved through the instance, so they could not be fetched together
        // with the global ones above.
        if (!platform->LoadInstanceFunctions(m_cInstance))
            throw zulException(
                "zulRHIContextVK::CreateInstance: Failed to find all required Vulkan entry points\n");
        LoadExtensionFunctions();

        u32 count = 0;
        ZUL_VK_CHECK_THROW(vkEnumeratePhysicalDevices(m_cInstance, &count, nullptr));
        if (count == 0)
            throw zulException("zulRHIContextVK::Init: no Vulkan GPU found\n");
        std::vector<VkPhysicalDevice> gpus(count);
        r = vkEnumeratePhysicalDevices(m_cInstance, &count, gpus.data());
        // VK_INCOMPLETE is accepted because it only means that more GPUs appeared since the count
        // was taken. The call rewrites count to the number of handles it stored, and the loop
        // below uses that number.
        if (r != VK_SUCCESS && r != VK_INCOMPLETE)
            ZUL_VK_THROW(r);
        m_devices.clear();
        for (u32 i = 0; i < count; ++i)
            m_devices.emplace_back(new zulVKDevice(gpus[i]));
        // The first GPU Vulkan lists, as hybrid-graphics drivers put the
        // discrete one first when asked.
        m_pDevice = m_devices[0].get();
        // The other GPUs are only wrapped and counted by DeviceCount; this is the one device that
        // is initialised here.
        m_pDevice->Init();

        // The debug report is an instance extension: it is there when the
        // instance was made with it.
        if (vk_enableDebugging.GetBool() && debugReport && vkCreateDebugReportCallbackEXT)
        {
            VkDebugReportCallbackCreateInfoEXT cb = {VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT};
            cb.flags = VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_ERROR_BIT_EXT |
                       VK_DEBUG_REPORT_DEBUG_BIT_EXT;
            cb.pfnCallback = &zulRHIContextVK::DebugReportCallback;
            ZUL_VK_CHECK(vkCreateDebugReportCallbackEXT(m_cInstance, &cb, nullptr, &m_cDebugCallback));
        }

        std::unique_ptr<zulVKSwapChain> swapChain(new zulVKSwapChain(m_pDevice, m_cInstance));
        m_pSwapChain = std::move(swapChain);

        const VkPhysicalDeviceProperties& props = m_pDevice->Properties();
        m_vendor = zulVKVendorName(props.vendorID);
        m_renderer = props.deviceName;
        m_version = zulVKDriverVersionText(props.driverVersion);
        zulPlatformApp* app = zulPlatform::cApp;
        app->Printf("Device Name: %s\n", m_renderer.CStr());
        app->Printf("Device Type: %d\n", (int)props.deviceType);
        app->Printf("Driver Version: %s\n", m_version.CStr());
        app->Printf("Vendor: %s\n", m_vendor.CStr());
        m_maxAnisotropy = props.limits.maxSamplerAnisotropy;

        // This only informs the user. Start-up carries on once the box has been shown.
        if (zulVKDriverTooOld(props.vendorID, props.driverVersion))
        {
            const u32 v = props.driverVersion;
            const zulMessageBoxButton ok = {0, 0, "OK"};
            const char* text =
                zul::FormatTemp("Your drivers are out of date and may experience erratic crashes. Please "
                                "update your drivers to "
                                "the latest version\nCurrent version: %d.%d.%d\nRequired version: %d.%d.%d",
                                (int)(v >> 22), (int)((v >> 12) & 0x3FF), (int)(v & 0xFFF), 398, 144, 0);
            const zulMessageBoxDesc desc = {1, "Out of date drivers detected!", text, 1, &ok};
            app->ShowMessageBox(desc);
        }
        app->Printf("Vulkan Initialized\n");
        app->SetWindowTitle(zul::FormatTemp("%s (Vulkan)", app->GetWindowTitle()));
        // Set as the last step, so the flag is true only after all of the above succeeded; Release
        // clears it again.
        m_bInitialised = true;
    }
    catch (const zulException&)
    {
        // Release still calls Vulkan functions that live in the library, so it must finish before
        // the library is unloaded. The bare throw then passes the same exception on to the caller.
        Release();
        zulVK::Platform()->UnloadLibrary();
        throw;
    }
}

// The old swap chain is destroyed in a step of its own, because reset(new ...) alone would build
// the new one while the old one still existed. If the constructor throws, m_pSwapChain stays null
// and SwapChain returns null.
void zulRHIContextVK::RecreateSwapChain()
{
    m_pSwapChain.reset();
    m_pSwapChain.reset(new zulVKSwapChain(m_pDevice, m_cInstance));
}

// Each step either tests its handle or works on an empty container, and each handle is nulled
// afterwards. It can therefore run after Init stopped at any point, and a second call does
// nothing.
void zulRHIContextVK::Release()
{
    // The GPU may still be using the swap chain or the device's objects, so nothing is destroyed
    // before it is idle. The handle is tested as well because Init may have failed before the
    // device was created.
    if (m_pDevice && m_pDevice->Handle())
        vkDeviceWaitIdle(m_pDevice->Handle());
    m_pSwapChain.reset();
    m_devices.clear();
    m_pDevice = nullptr;
    // The callback goes after the devices, so messages raised while they are torn down are still
    // reported, and before the instance, of which it is a child.
    if (m_cDebugCallback && vkDestroyDebugReportCallbackEXT)
        vkDestroyDebugReportCallbackEXT(m_cInstance, m_cDebugCallback, nullptr);
    m_cDebugCallback = VK_NULL_HANDLE;
    if (m_cInstance)
        vkDestroyInstance(m_cInstance, nullptr);
    m_cInstance = VK_NULL_HANDLE;
    m_bInitialised = false;
}

// Without a device, as after a failed Init or an earlier Shutdown, only Release is needed.
// Otherwise the order below is essential: everything that holds objects made on the device lets go
// of them before Release destroys it.
void zulRHIContextVK::Shutdown()
{
    if (!m_pDevice)
    {
        Release();
        return;
    }
    zulRHIStateVK* state = zulRHIStateVK::Get();
    if (state)
        state->Flush();
    // The command pools are refreshed only after the device is idle, so no buffer in them is still
    // executing.
    ZUL_VK_CHECK(vkDeviceWaitIdle(m_pDevice->Handle()));
    zulVKCommandBufferManager* cbm = m_pDevice->CommandBuffers();
    cbm->GraphicsPool().RefreshAll();
    cbm->TransferPool().RefreshAll();
    // Shaders hold layouts made on the device: they go before it.
    if (zulRHIShaderManagerVK* shaders = zulRHIShaderManagerVK::Get())
        shaders->Shutdown();
    if (state)
    {
        state->ReleaseGPUObjects();
        state->Flush();
    }
    Release();
    // Comes after Release, when the device no longer exists, so the state does not keep pointing
    // at it.
    if (state)
        state->ForgetDevice();
}

// The statics are built on the first call and live until the program exits; later calls merely
// store the same addresses again. They are destroyed in reverse order, so the context outlives the
// shader manager and the state.
void zulRHIVK::CreateBackEnd()
{
    static zulRHIContextVK s_ctx;
    static zulRHIShaderManagerVK s_shaders;
    static zulRHIStateVK s_state;
    zulRHI::cCtx = &s_ctx;
    zulRHI::cShaders = &s_shaders;
    zulRHI::cState = &s_state;
}

// The cvars are defined at the top of the file, and one added there belongs in this list as well.
void zulBind::ContextVK()
{
    Cvar_Register({&vk_enableDebugging, &vk_waitOnCommandDuringPresentation, &vk_compileShaders});
}
