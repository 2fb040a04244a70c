// How the Vulkan back end reports a failed call. During start-up and
// swap-chain creation a failure throws (ZUL_VK_THROW), so the RHI falls back
// to the next back end; at any other time it is fatal (ZUL_VK_FATAL), with the
// last validation error when one was reported. Each report names the source
// file that made the call and its line.
//
// Usage: VkResult r = vkCreateDevice(...);
//        if (r != VK_SUCCESS) ZUL_VK_THROW(r);
//        ZUL_VK_CHECK(vkEndCommandBuffer(cb));          // fatal unless VK_SUCCESS
#pragma once
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/rhi/vulkan/vkFunctions.h"

namespace zulVK
{
// The message of the last error-severity validation report; never cleared.
extern zulStr g_lastKnownError;

// The result's name without "VK_", or "UNKNOWN_ERROR".
zulStr ResultToString(VkResult result);
// The source path from "zulEngine/" on, without the extension.
const char* SourcePath(const char* file);

[[noreturn]] void FatalError(const char* context, VkResult result, const char* file, int line);
[[noreturn]] void ThrowError(VkResult result, const char* file, int line);
} // namespace zulVK

#define ZUL_VK_FATAL(context, result) ::zulVK::FatalError(context, result, __FILE__, __LINE__)
#define ZUL_VK_THROW(result) ::zulVK::ThrowError(result, __FILE__, __LINE__)
#define ZUL_VK_CHECK(call)                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        const VkResult zulVkResult_ = (call);                                                                \
        if (zulVkResult_ != VK_SUCCESS)                                                                      \
            ZUL_VK_FATAL("Error", zulVkResult_);                                                             \
    } while (0)
#define ZUL_VK_CHECK_THROW(call)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        const VkResult zulVkResult_ = (call);                                                                \
        if (zulVkResult_ != VK_SUCCESS)                                                                      \
            ZUL_VK_THROW(zulVkResult_);                                                                      \
    } while (0)
