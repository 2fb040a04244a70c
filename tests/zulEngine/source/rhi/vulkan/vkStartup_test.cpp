// Start-up on the real driver: start, shutdown and restart; the adapter; a
// loader lacking a command or missing altogether; the debug report.
#include <string>

#include "vkTestFixture.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/vulkan/bind.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
using vktest::OwnDeviceTest;

TEST_F(OwnDeviceTest, StartsShutsDownAndRestarts)
{
    app.SetWindowTitle("Vantor");
    Start();
    EXPECT_TRUE(ctx.IsInitialised());
    EXPECT_EQ(ctx.DeviceCount(), 1u);
    EXPECT_FALSE(ctx.m_renderer.IsEmpty());
    EXPECT_NE(app.printed.find("Vulkan Initialized\n"), std::string::npos);
    EXPECT_NE(app.printed.find("Device Name: "), std::string::npos);
    EXPECT_STREQ(app.GetWindowTitle(), "Vantor (Vulkan)");
    ASSERT_NE(ctx.SwapChain(), nullptr);
    EXPECT_TRUE(ctx.SwapChain()->IsValid());
    EXPECT_EQ(ctx.SwapChain()->Format(), VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_GE(ctx.SwapChain()->ImageCount(), 2u);
    EXPECT_EQ(ctx.SwapChain()->Width(), 160u);
    EXPECT_NE(state.AcquiredImageIndex(), 0xFFFFFFFFu);
    EXPECT_NE(state.PipelineCache(), (VkPipelineCache)VK_NULL_HANDLE);

    ctx.Shutdown();
    EXPECT_FALSE(ctx.IsInitialised());
    EXPECT_EQ(ctx.ChosenDevice(), nullptr);

    Start();
    EXPECT_TRUE(ctx.IsInitialised());
    EXPECT_TRUE(ctx.SwapChain()->IsValid());
}

TEST_F(OwnDeviceTest, TheAdapterStartsTheBackEnd)
{
    bind_zul_rhi_vulkan();
    zulRHI::AdapterMap::Node* node = zulRHI::Adapters().Find("vulkan");
    ASSERT_NE(node, nullptr);
    zulRHIAdapterBase* adapter = node->value;
    EXPECT_EQ(adapter->GetName(), zulStr("vulkan"));
    EXPECT_EQ(adapter->GetPriority(), 1);
    EXPECT_TRUE(zulRHI::HasAdapter("vulkan"));
    // The default shader must be had for the back end to start: from a
    // shader archive, as where no SPIR-V compiler is installed.
    vktest::MountPackage(app, "vkminimal.zpf", {{"progs/vkShaders.bin", vktest::MinimalShaderArchive()}});
    ASSERT_TRUE(adapter->Initialize());
    EXPECT_NE(dynamic_cast<zulRHIContextVK*>(zulRHI::cCtx), nullptr);
    EXPECT_TRUE(zulRHI::cCtx->IsInitialised());
    zulRHI::cCtx->Shutdown();

    // A loader that cannot be had: the adapter fails, in red, and the RHI
    // goes on to the next back end.
    vktest::HidingPlatform missing;
    missing.library = "zul-no-vulkan-loader";
    zulVK::SetPlatform(&missing);
    app.Clear();
    EXPECT_FALSE(adapter->Initialize());
    ASSERT_FALSE(app.coloured.empty());
    EXPECT_EQ(app.coloured.back().second,
              "Failed to initialize vulkan - Unable to load zul-no-vulkan-loader\n");
    EXPECT_FALSE(zulRHI::cCtx->IsInitialised());
}

// What a loader lacking one command does to the start-up.
TEST_F(OwnDeviceTest, LoaderLackingACommand)
{
    struct Case
    {
        const char* hidden;
        const char* error; // null when the start-up goes on
        size_t warnings;   // of the hidden command, when it goes on
    } cases[] = {
        {"vkGetRenderAreaGranularity",
         "zulRHIContextVK::CreateInstance: Failed to find all required Vulkan entry points\n", 0},
        {"vkQueuePresentKHR",
         "zulRHIContextVK::CreateInstance: Failed to find all required Vulkan entry points\n", 0},
        {"vkEnumerateInstanceLayerProperties", "vkEnumerateInstanceLayerProperties not found\n", 0},
        {"vkCmdWriteBufferMarkerAMD", nullptr, 1},
        // Their extensions were not asked for (no debugging, no display): expected missing.
        {"vkCreateDebugReportCallbackEXT", nullptr, 0},
        {"vkCreateDisplayModeKHR", nullptr, 0},
    };
    for (const Case& c : cases)
    {
        vktest::HidingPlatform hiding;
        hiding.hidden = c.hidden;
        zulVK::SetPlatform(&hiding);
        app.Clear();
        if (c.error)
        {
            try
            {
                ctx.Init();
                ADD_FAILURE() << c.hidden << ": started";
            }
            catch (const zulException& e)
            {
                EXPECT_STREQ(e.GetMessage(), c.error) << c.hidden;
            }
            EXPECT_FALSE(ctx.IsInitialised()) << c.hidden;
            EXPECT_EQ(ctx.ChosenDevice(), nullptr) << c.hidden;
            EXPECT_FALSE(hiding.IsLoaded()) << c.hidden;
        }
        else
        {
            ctx.Init();
            EXPECT_TRUE(ctx.IsInitialised()) << c.hidden;
            size_t naming = 0;
            for (const std::string& w : app.warningList)
                naming += w == std::string("vkGetInstanceProcAddr: ") + c.hidden + " not found\n";
            EXPECT_EQ(naming, c.warnings) << c.hidden;
            ctx.Shutdown();
        }
        EXPECT_EQ(hiding.liveSurfaces, 0) << c.hidden;
        EXPECT_EQ(hiding.LiveObjects(), "") << c.hidden;
        zulVK::SetPlatform(nullptr);
    }
    // The real loader still starts after those failures.
    Start();
    EXPECT_TRUE(ctx.IsInitialised());
}

VKAPI_ATTR VkResult VKAPI_CALL NoGpus(VkInstance, uint32_t* count, VkPhysicalDevice*)
{
    *count = 0;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL TransferOnly(VkPhysicalDevice, uint32_t* count, VkQueueFamilyProperties* families)
{
    *count = 1;
    if (families)
        families[0] = {VK_QUEUE_TRANSFER_BIT, 1, 0, {1, 1, 1}};
}

VKAPI_ATTR VkResult VKAPI_CALL SrgbOnly(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count,
                                        VkSurfaceFormatKHR* formats)
{
    *count = 1;
    if (formats)
        formats[0] = {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    return VK_SUCCESS;
}

// A GPU the back end cannot use makes it fall back, leaving nothing made.
TEST_F(OwnDeviceTest, UnusableGpusFallBack)
{
    struct Case
    {
        const char* command;
        PFN_vkVoidFunction fake;
        const char* error;
    } cases[] = {
        {"vkEnumeratePhysicalDevices", (PFN_vkVoidFunction)&NoGpus,
         "zulRHIContextVK::Init: no Vulkan GPU found\n"},
        {"vkGetPhysicalDeviceQueueFamilyProperties", (PFN_vkVoidFunction)&TransferOnly,
         "zulVKDevice::Init: the GPU has no graphics queue family\n"},
        {"vkGetPhysicalDeviceSurfaceFormatsKHR", (PFN_vkVoidFunction)&SrgbOnly,
         "zulVKSwapChain::zulVKSwapChain: pixel format '44' is not supported by this swap chain\n"},
    };
    for (const Case& c : cases)
    {
        vktest::HidingPlatform platform;
        platform.replacedName = c.command;
        platform.replacement = c.fake;
        zulVK::SetPlatform(&platform);
        try
        {
            ctx.Init();
            ADD_FAILURE() << c.command << ": started";
        }
        catch (const zulException& e)
        {
            EXPECT_STREQ(e.GetMessage(), c.error) << c.command;
        }
        EXPECT_FALSE(ctx.IsInitialised());
        EXPECT_EQ(ctx.ChosenDevice(), nullptr);
        EXPECT_EQ(ctx.Instance(), (VkInstance)VK_NULL_HANDLE);
        EXPECT_EQ(ctx.SwapChain(), nullptr);
        // The window's surface too: the loader and the driver keep theirs
        // until it is destroyed.
        EXPECT_EQ(platform.liveSurfaces, 0) << c.command;
        EXPECT_EQ(platform.LiveObjects(), "") << c.command;
        zulVK::SetPlatform(nullptr);
    }
    Start();
    EXPECT_TRUE(ctx.IsInitialised());
}

TEST_F(OwnDeviceTest, DebuggingMakesTheReportCallback)
{
    vk_enableDebugging.Set("1");
    zulArray<const char*> extensions;
    zulVK::Platform()->GetInstanceExtensions(extensions);
    ASSERT_GE(extensions.Length(), 2u);
    EXPECT_STREQ(extensions[extensions.Length() - 1], "VK_EXT_debug_report");
    Start();
    EXPECT_TRUE(ctx.HasDebugCallback());
    // With the validation layer on, start-up, a flush and shutdown are clean.
    state.Flush();
    ctx.Shutdown();
    for (const auto& line : app.coloured)
        ADD_FAILURE() << line.second;
    for (const std::string& w : app.warningList)
        EXPECT_EQ(w.find("VK Warning"), std::string::npos) << w;
    vk_enableDebugging.Set("0");
    extensions.Clear();
    zulVK::Platform()->GetInstanceExtensions(extensions);
    for (const char* e : extensions)
        EXPECT_STRNE(e, "VK_EXT_debug_report");
    Start();
    EXPECT_FALSE(ctx.HasDebugCallback());
}
} // namespace
