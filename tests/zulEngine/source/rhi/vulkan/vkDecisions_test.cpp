// The Vulkan back end's decisions that need no GPU: result names and error
// texts, queue families, formats, swap-chain choices, the driver check and
// the debug report, the statistics group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"
#include "nativePlatformApp.h"

namespace
{
TEST(VKErrors, ResultNamesAndUnknownValues)
{
    EXPECT_STREQ(zulVK::ResultToString(VK_NOT_READY).CStr(), "NOT_READY");
    EXPECT_STREQ(zulVK::ResultToString(VK_ERROR_DEVICE_LOST).CStr(), "ERROR_DEVICE_LOST");
    EXPECT_STREQ(zulVK::ResultToString(VK_ERROR_INVALID_SHADER_NV).CStr(), "ERROR_INVALID_SHADER_NV");
    EXPECT_STREQ(zulVK::ResultToString(VK_SUBOPTIMAL_KHR).CStr(), "SUBOPTIMAL_KHR");
    // VK_SUCCESS has no name here either: it shares the fallback text with a value that is no
    // VkResult at all.
    for (VkResult other : {VK_SUCCESS, VK_ERROR_FRAGMENTED_POOL, (VkResult)-12345})
        EXPECT_STREQ(zulVK::ResultToString(other).CStr(), "UNKNOWN_ERROR");
}

TEST(VKErrors, ThrowNamesResultFileAndLine)
{
    try
    {
        // A literal path instead of __FILE__ keeps the expected text independent of where the
        // sources are built. The message drops what precedes zulEngine/ and also the extension.
        zulVK::ThrowError(VK_ERROR_INITIALIZATION_FAILED, "/x/y/zulEngine/source/rhi/vulkan/vkDevice.cpp",
                          42);
        // Reached only if ThrowError returns. FAIL leaves the test by a return, not an exception,
        // so it cannot end up in the handler below.
        FAIL();
    }
    catch (const zulException& e)
    {
        EXPECT_STREQ(e.GetMessage(),
                     "ERROR_INITIALIZATION_FAILED\nFile: zulEngine/source/rhi/vulkan/vkDevice\nLine: 42");
    }
}

TEST(VKErrors, FatalTextCarriesTheLastKnownErrorOnceThereIsOne)
{
    // With the recording app in place the fatal path surfaces as a zultest::FatalError, so its
    // text can be compared without losing the process.
    zultest::ScopedRecordingApp capture;
    // The last known error is a global shared with the other tests, so it is put back at the end.
    const zulStr saved = zulVK::g_lastKnownError;
    zulVK::g_lastKnownError = "";
    try
    {
        zulVK::FatalError("Error", VK_ERROR_DEVICE_LOST, "zulEngine/source/rhi/vulkan/rhiStateVK.cpp", 7);
    }
    catch (const zultest::FatalError& e)
    {
        EXPECT_STREQ(e.what(),
                     "Error - ERROR_DEVICE_LOST\nFile: zulEngine/source/rhi/vulkan/rhiStateVK\nLine: 7");
    }
    zulVK::g_lastKnownError = "bad descriptor";
    try
    {
        // The caller's prefix goes into the text unchanged, and the last known error follows as a
        // block of its own after the line number.
        zulVK::FatalError("zulVKSwapChain::Present: Error", VK_TIMEOUT, "zulEngine/a.cpp", 9);
    }
    catch (const zultest::FatalError& e)
    {
        EXPECT_STREQ(e.what(),
                     "zulVKSwapChain::Present: Error - TIMEOUT\nFile: zulEngine/a\nLine: 9\nLast known "
                     "error:\nbad descriptor");
    }
    zulVK::g_lastKnownError = saved;
}

// The real fatal path ends the process with exit code 3.
TEST(VKErrors, FatalErrorEndsTheProcess)
{
    // The fatal path does not return, so it runs in a child process and only the exit code comes
    // back to the test.
    const int code = zultest::RunInChild(
        []
        {
            // Static, so that the pointer stored in cApp does not refer to a dead stack object
            // while the process is being ended.
            static zultest::NativePlatformApp app;
            zulPlatform::cApp = &app;
            ZUL_VK_FATAL("Error", VK_ERROR_OUT_OF_DEVICE_MEMORY);
        });
    EXPECT_EQ(code, 3);
}

VkQueueFamilyProperties Family(VkQueueFlags flags, u32 count = 1)
{
    VkQueueFamilyProperties f = {};
    f.queueFlags = flags;
    f.queueCount = count;
    return f;
}

// A role gets ZUL_VK_NO_FAMILY when no family apart from the graphics one serves it: a single
// family with all three flags is reported as graphics alone. The choice goes by flags and not by
// position, as the case with graphics last shows.
TEST(VKDevice, QueueFamiliesByRole)
{
    const VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT;
    struct Case
    {
        const char* what;
        std::vector<VkQueueFamilyProperties> families;
        // The first three are family indices; total is the sum of the queue counts over all
        // families, for example 16 + 2 = 18, or 1 + 4 + 1 = 6 in the third case.
        u32 graphics, compute, transfer, total;
    } cases[] = {
        {"one family does everything", {Family(G | C | T)}, 0, ZUL_VK_NO_FAMILY, ZUL_VK_NO_FAMILY, 1},
        {"dedicated transfer", {Family(G | C | T, 16), Family(T, 2)}, 0, ZUL_VK_NO_FAMILY, 1, 18},
        {"compute with transfer is no transfer family",
         {Family(G | C | T), Family(C | T, 4), Family(T)},
         0,
         1,
         2,
         6},
        {"graphics not first", {Family(T), Family(C), Family(G)}, 2, 1, 0, 3},
        {"no graphics", {Family(C), Family(T)}, ZUL_VK_NO_FAMILY, 0, 1, 2},
    };
    for (const Case& c : cases)
    {
        const zulVKQueueChoice q = zulVKChooseQueueFamilies(c.families.data(), (u32)c.families.size());
        EXPECT_EQ(q.graphics, c.graphics) << c.what;
        EXPECT_EQ(q.compute, c.compute) << c.what;
        EXPECT_EQ(q.transfer, c.transfer) << c.what;
        EXPECT_EQ(q.totalQueues, c.total) << c.what;
    }
}

// A format table with optimal-tiling support for the listed formats and
// buffer-only support for the others given.
struct FakeFormats
{
    // Indexed by the VkFormat value itself, so only formats below ZUL_VK_FORMAT_RANGE_SIZE can be
    // entered. An untouched entry is all zero, which means no support of any kind.
    VkFormatProperties table[ZUL_VK_FORMAT_RANGE_SIZE] = {};
    FakeFormats& Image(VkFormat f)
    {
        table[f].optimalTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
        return *this;
    }
    FakeFormats& BufferOnly(VkFormat f)
    {
        table[f].bufferFeatures = VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT;
        return *this;
    }
};

TEST(VKDevice, FormatMappingFollowsImageSupport)
{
    // There is no Vulkan device behind the null handle; the format answers follow from the table
    // handed over below.
    zulVKDevice device(VK_NULL_HANDLE);
    FakeFormats full;
    full.Image(VK_FORMAT_R8G8B8_UNORM)
        .Image(VK_FORMAT_R8G8B8A8_UNORM)
        .Image(VK_FORMAT_D24_UNORM_S8_UINT)
        .Image(VK_FORMAT_D32_SFLOAT_S8_UINT)
        .Image(VK_FORMAT_BC1_RGB_UNORM_BLOCK)
        .Image(VK_FORMAT_BC2_UNORM_BLOCK)
        .Image(VK_FORMAT_BC3_UNORM_BLOCK);
    device.SetFormatTable(full.table);
    EXPECT_EQ(device.ToVkFormat(RPF_RGB8), VK_FORMAT_R8G8B8_UNORM);
    EXPECT_EQ(device.ToVkFormat(RPF_RGBA8), VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(device.ToVkFormat(RPF_D248), VK_FORMAT_D24_UNORM_S8_UINT);
    EXPECT_EQ(device.ToVkFormat(RPF_D32F8), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(device.ToVkFormat(RPF_DXT1), VK_FORMAT_BC1_RGB_UNORM_BLOCK);
    EXPECT_EQ(device.ToVkFormat(RPF_DXT5), VK_FORMAT_BC3_UNORM_BLOCK);
    // R16_UINT was never entered in the table, yet it is returned: this mapping is fixed and does
    // not ask for image support.
    EXPECT_EQ(device.ToVkFormat(RPF_R16UINT), VK_FORMAT_R16_UINT);
    // A pixel format value without a mapping gives VK_FORMAT_UNDEFINED.
    EXPECT_EQ(device.ToVkFormat((zulRHIPixelFormat)20), VK_FORMAT_UNDEFINED);

    // 24-bit RGB offered for buffers only (as lavapipe does) is no image
    // format: RGB8 is widened to four bytes.
    FakeFormats sparse;
    sparse.BufferOnly(VK_FORMAT_R8G8B8_UNORM).BufferOnly(VK_FORMAT_R8G8B8A8_UNORM);
    device.SetFormatTable(sparse.table);
    EXPECT_FALSE(device.IsFormatSupported(VK_FORMAT_R8G8B8_UNORM));
    EXPECT_EQ(device.ToVkFormat(RPF_RGB8), VK_FORMAT_R8G8B8A8_UNORM);
    // The buffer-only entry does not count, so RGBA8 takes the BGRA order. That fallback is
    // returned without being in the table itself, as are the two depth formats below, each of
    // which falls back to the other.
    EXPECT_EQ(device.ToVkFormat(RPF_RGBA8), VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(device.ToVkFormat(RPF_D248), VK_FORMAT_D32_SFLOAT_S8_UINT);
    EXPECT_EQ(device.ToVkFormat(RPF_D32F8), VK_FORMAT_D24_UNORM_S8_UINT);
    // Compressed formats have no substitute, because their data could not be read as another
    // format; the undefined result reports that.
    for (zulRHIPixelFormat f : {RPF_DXT1, RPF_DXT3, RPF_DXT5})
        EXPECT_EQ(device.ToVkFormat(f), VK_FORMAT_UNDEFINED) << f;
}

TEST(VKDevice, SwizzleByFormat)
{
    zulVKDevice device(VK_NULL_HANDLE);
    auto is = [](const VkComponentMapping& m, VkComponentSwizzle r, VkComponentSwizzle g,
                 VkComponentSwizzle b, VkComponentSwizzle a)
    { return m.r == r && m.g == g && m.b == b && m.a == a; };
    const auto R = VK_COMPONENT_SWIZZLE_R, G = VK_COMPONENT_SWIZZLE_G, B = VK_COMPONENT_SWIZZLE_B,
               A = VK_COMPONENT_SWIZZLE_A, I = VK_COMPONENT_SWIZZLE_IDENTITY, Z = VK_COMPONENT_SWIZZLE_ZERO,
               O = VK_COMPONENT_SWIZZLE_ONE;
    // Identity leaves a channel to Vulkan's own rule, by which a missing green or blue reads 0 and
    // a missing alpha reads 1. RGB8 therefore still reads as opaque, even when it was widened to a
    // four-byte format.
    EXPECT_TRUE(is(device.Swizzle(RPF_RGB8), R, G, B, I));
    EXPECT_TRUE(is(device.Swizzle(RPF_RGBA16F), R, G, B, A));
    EXPECT_TRUE(is(device.Swizzle(RPF_R8), R, I, I, I));
    EXPECT_TRUE(is(device.Swizzle(RPF_D248), R, I, I, I));
    EXPECT_TRUE(is(device.Swizzle(RPF_RG32F), R, G, I, I));
    // Alpha is forced to one for DXT1, whereas the integer format below reads zero in every
    // channel but red, alpha included.
    EXPECT_TRUE(is(device.Swizzle(RPF_DXT1), R, G, B, O));
    EXPECT_TRUE(is(device.Swizzle(RPF_R8UINT), R, Z, Z, Z));
}

TEST(VKSwapChainChoices, PresentModeImageCountAndExtent)
{
    const VkPresentModeKHR all[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR,
                                    VK_PRESENT_MODE_MAILBOX_KHR};
    const VkPresentModeKHR noMailbox[] = {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR};
    const VkPresentModeKHR fifoOnly[] = {VK_PRESENT_MODE_FIFO_KHR};
    // A first argument of 1 selects FIFO even though mailbox is offered. With 0 the preference is
    // mailbox, then immediate, then FIFO, whatever order the driver lists them in.
    EXPECT_EQ(zulVKChoosePresentMode(1, all, 3), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_EQ(zulVKChoosePresentMode(0, all, 3), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(zulVKChoosePresentMode(0, noMailbox, 2), VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(zulVKChoosePresentMode(0, fifoOnly, 1), VK_PRESENT_MODE_FIFO_KHR);

    struct
    {
        // The count is one above the minimum, capped at the maximum: 3 and 8 give 4, while 2 and 2
        // stay at 2. A maximum of 0 means no upper limit in Vulkan, so 2 and 0 give 3.
        u32 minImages, maxImages, expected;
    } counts[] = {{2, 2, 2}, {2, 0, 3}, {3, 8, 4}, {1, 3, 2}};
    for (const auto& c : counts)
    {
        VkSurfaceCapabilitiesKHR caps = {};
        caps.minImageCount = c.minImages;
        caps.maxImageCount = c.maxImages;
        EXPECT_EQ(zulVKChooseImageCount(caps), c.expected) << c.minImages << " " << c.maxImages;
    }

    VkSurfaceCapabilitiesKHR caps = {};
    // A surface that states its own extent overrides the requested 800 x 600.
    caps.currentExtent = {640, 480};
    EXPECT_EQ(zulVKChooseExtent(caps, 800, 600).width, 640u);
    // All bits set is Vulkan's mark for a surface that takes its size from the swap chain, so here
    // the requested size is used.
    caps.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
    const VkExtent2D e = zulVKChooseExtent(caps, 800, 600);
    EXPECT_EQ(e.width, 800u);
    EXPECT_EQ(e.height, 600u);
}

TEST(VKContext, VendorDriverTextAndTheOldDriverBox)
{
    EXPECT_STREQ(zulVKVendorName(0x10DE), "NVIDIA Corporation");
    EXPECT_STREQ(zulVKVendorName(0x1414), "Mesa/Generic");
    EXPECT_STREQ(zulVKVendorName(0x10005), "Unknown");
    // Major from bit 22, minor from bit 12 and patch in the low bits, which the text below unpacks
    // again as 397.31.7.
    const u32 v397 = (397u << 22) | (31u << 12) | 7u;
    const u32 v398 = 398u << 22;
    EXPECT_STREQ(zulVKDriverVersionText(v397).CStr(), "397.31.7");
    struct
    {
        // The limit lies between 397.31.7 and 398.0.0 and concerns vendor 0x10DE only: the same
        // old number from 0x1002 raises no box. A version of 0 compares as older than the limit
        // and does raise it.
        u32 vendor, version;
        bool box;
    } cases[] = {{0x10DE, v397, true}, {0x10DE, v398, false}, {0x1002, v397, false}, {0x10DE, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(zulVKDriverTooOld(c.vendor, c.version), c.box) << c.vendor << " " << c.version;
}

// `stat rhi.vulkan` finds the group by its short name in the registry, with
// every counter listed before anything was drawn.
TEST(VKContext, StatisticsGroupIsRegisteredWithItsCounters)
{
    zulStatGroup* group = nullptr;
    ASSERT_TRUE(zulStatGroup::GetRegistry().Find("rhi.vulkan", group));
    ASSERT_EQ(group, &zulVK::GetStatGroup());
    EXPECT_EQ(group->m_title, "Vulkan RHI");
    // The order is checked as well as the presence, since the counters are compared by index.
    const char* first[] = {"Commands In Flight", "Queued Deleted VK Objects", "Pipelines", "Render Passes"};
    ASSERT_GE(group->m_stats.Length(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(group->m_stats[i]->m_name, first[i]);
    // Asking twice for one name yields the same object, so different places in the code can add to
    // a single counter.
    EXPECT_EQ(&zulVK::Counter("Draw Calls"), &zulVK::Counter("Draw Calls"));
}

TEST(VKContext, DebugReportLabelsRecordingAndAbort)
{
    zultest::ScopedRecordingApp capture;
    const zulStr saved = zulVK::g_lastKnownError;
    zulVK::g_lastKnownError = "";
    // Calls the callback directly, as a validation layer would, with fixed code 5 and prefix
    // "Validation"; only the flags and the message vary.
    const auto report = [](VkDebugReportFlagsEXT flags, const char* message)
    {
        return zulRHIContextVK::DebugReportCallback(flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, 5,
                                                    "Validation", message, nullptr);
    };
    // The returned value tells the layer whether to abort the Vulkan call that caused the report:
    // VK_FALSE lets it go on. Warnings and debug messages do so, and neither becomes the last
    // known error.
    EXPECT_EQ(report(VK_DEBUG_REPORT_WARNING_BIT_EXT, "w"), VK_FALSE);
    EXPECT_TRUE(capture.app.Warned("VK Warning: [Validation] Code: 5 : w"));
    EXPECT_EQ(report(VK_DEBUG_REPORT_DEBUG_BIT_EXT, "d"), VK_FALSE);
    EXPECT_NE(capture.app.printed.find("VK Debug: [Validation] Code: 5 : d"), std::string::npos);
    EXPECT_TRUE(zulVK::g_lastKnownError.IsEmpty());

    // The overlay's errors are shown but neither kept nor allowed to abort.
    EXPECT_EQ(report(VK_DEBUG_REPORT_ERROR_BIT_EXT, "in SteamOverlayVulkanLayer.dll"), VK_FALSE);
    EXPECT_TRUE(zulVK::g_lastKnownError.IsEmpty());

    // Each set flag adds its label, so error and warning together read "VK ErrorVK Warning: ". The
    // error flag decides the rest: the message is kept for a later fatal text, and VK_TRUE asks
    // for the abort.
    EXPECT_EQ(report(VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT, "broken"), VK_TRUE);
    EXPECT_STREQ(zulVK::g_lastKnownError.CStr(), "broken");
    ASSERT_FALSE(capture.app.coloured.empty());
    // Errors go out through the coloured print, in red, and not through the warning channel used
    // above.
    EXPECT_EQ(capture.app.coloured.back().first.r, 255);
    EXPECT_EQ(capture.app.coloured.back().first.g, 0);
    EXPECT_EQ(capture.app.coloured.back().second, "VK ErrorVK Warning: [Validation] Code: 5 : broken\n");
    zulVK::g_lastKnownError = saved;
}
} // namespace

// A command of an instance extension the instance was not made with (another
// platform's surface, the display extension) is expected to be missing; one
// of an extension asked for, or a device-level command, is worth a warning.
TEST(VKCommands, AMissingCommandWarnsOnlyWhenItsExtensionWasAskedFor)
{
    const char* const linux[] = {"VK_KHR_surface", "VK_KHR_xlib_surface"};
    const char* const debugging[] = {"VK_KHR_surface", "VK_EXT_debug_report"};
    struct Case
    {
        // The instance extensions taken as asked for in this case; the same command can be silent
        // under one list and warn under the other, as vkCreateDebugReportCallbackEXT does.
        const char* const* enabled;
        int count;
        const char* command;
        bool warns;
    } cases[] = {
        {linux, 2, "vkCreateWin32SurfaceKHR", false},
        {linux, 2, "vkGetPhysicalDeviceProperties2KHR", false},
        {linux, 2, "vkCreateDisplayPlaneSurfaceKHR", false},
        {linux, 2, "vkCreateDebugReportCallbackEXT", false},
        {debugging, 2, "vkCreateDebugReportCallbackEXT", true},
        {debugging, 2, "vkDebugReportMessageEXT", true},
        {linux, 2, "vkCmdWriteBufferMarkerAMD", true},
        {linux, 2, "vkGetBufferMemoryRequirements2KHR", true},
    };
    for (const Case& c : cases)
    {
        // The answer depends on the list noted last, so it has to be set before each question.
        zulVK::NoteInstanceExtensions(c.enabled, c.count);
        EXPECT_EQ(zulVK::MissingCommandWarns(c.command), c.warns) << c.command;
    }
    // Empties the noted list, so that no later test in this process is judged by the last case's
    // extensions.
    zulVK::NoteInstanceExtensions(nullptr, 0);
}
