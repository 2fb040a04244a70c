// Result names, the fatal report and the exception of the Vulkan back end.
#include "zulEngine/source/rhi/vulkan/vkError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"

// Turns a failed VkResult into a readable report, either a fatal message or a zulException. Both
// paths name the result through ResultToString and shorten the caller's __FILE__ through
// SourcePath. Only the fatal path adds this string, which is read here but never set here.
zulStr zulVK::g_lastKnownError;

// The macro builds both the case label and the text from one name, so VK_ERROR_DEVICE_LOST gives
// "ERROR_DEVICE_LOST". Values not listed, VK_SUCCESS among them, give "UNKNOWN_ERROR".
zulStr zulVK::ResultToString(VkResult result)
{
    switch (result)
    {
#define ZUL_VK_RESULT(name)                                                                                  \
    case VK_##name:                                                                                          \
        return #name;
        ZUL_VK_RESULT(NOT_READY)
        ZUL_VK_RESULT(TIMEOUT)
        ZUL_VK_RESULT(EVENT_SET)
        ZUL_VK_RESULT(EVENT_RESET)
        ZUL_VK_RESULT(INCOMPLETE)
        ZUL_VK_RESULT(SUBOPTIMAL_KHR)
        ZUL_VK_RESULT(ERROR_OUT_OF_HOST_MEMORY)
        ZUL_VK_RESULT(ERROR_OUT_OF_DEVICE_MEMORY)
        ZUL_VK_RESULT(ERROR_INITIALIZATION_FAILED)
        ZUL_VK_RESULT(ERROR_DEVICE_LOST)
        ZUL_VK_RESULT(ERROR_MEMORY_MAP_FAILED)
        ZUL_VK_RESULT(ERROR_LAYER_NOT_PRESENT)
        ZUL_VK_RESULT(ERROR_EXTENSION_NOT_PRESENT)
        ZUL_VK_RESULT(ERROR_FEATURE_NOT_PRESENT)
        ZUL_VK_RESULT(ERROR_INCOMPATIBLE_DRIVER)
        ZUL_VK_RESULT(ERROR_TOO_MANY_OBJECTS)
        ZUL_VK_RESULT(ERROR_FORMAT_NOT_SUPPORTED)
        ZUL_VK_RESULT(ERROR_SURFACE_LOST_KHR)
        ZUL_VK_RESULT(ERROR_NATIVE_WINDOW_IN_USE_KHR)
        ZUL_VK_RESULT(ERROR_OUT_OF_DATE_KHR)
        ZUL_VK_RESULT(ERROR_INCOMPATIBLE_DISPLAY_KHR)
        ZUL_VK_RESULT(ERROR_VALIDATION_FAILED_EXT)
        ZUL_VK_RESULT(ERROR_INVALID_SHADER_NV)
#undef ZUL_VK_RESULT
        default:
            return "UNKNOWN_ERROR";
    }
}

// For example "/src/zulEngine/source/rhi/vulkan/vkDevice.cpp" becomes
// "zulEngine/source/rhi/vulkan/vkDevice". A path without that folder is kept whole, apart from its
// extension.
const char* zulVK::SourcePath(const char* file)
{
    static char buffers[4][256];
    static int next = 0;
    const char* start = std::strstr(file, "zulEngine/");
    if (!start)
        start = std::strstr(file, "zulEngine\\");
    if (!start)
        start = file;
    // Four buffers are used in turn, so a result is overwritten by the fourth call after it; copy
    // it to keep it longer. Text beyond 255 characters is cut.
    char* out = buffers[next++ & 3];
    std::snprintf(out, sizeof(buffers[0]), "%s", start);
    if (char* dot = std::strrchr(out, '.'))
        *dot = 0;
    return out;
}

void zulVK::FatalError(const char* context, VkResult result, const char* file, int line)
{
    const zulStr name = ResultToString(result);
    const char* text =
        g_lastKnownError.Length() == 0
            ? zul::FormatTemp("%s - %s\nFile: %s\nLine: %i", context, name.CStr(), SourcePath(file), line)
            : zul::FormatTemp("%s - %s\nFile: %s\nLine: %i\nLast known error:\n%s", context, name.CStr(),
                              SourcePath(file), line, g_lastKnownError.CStr());
    // The text goes in as an argument because a validation message may contain percent signs.
    zulPlatform::cApp->Error("%s", text);
    std::abort(); // Error does not return
}

// Leaves out the last validation error, unlike FatalError, and lets the caller recover by catching
// zulException.
void zulVK::ThrowError(VkResult result, const char* file, int line)
{
    const zulStr name = ResultToString(result);
    throw zulException(zul::FormatTemp("%s\nFile: %s\nLine: %i", name.CStr(), SourcePath(file), line));
}
