// SPIR-V validation by SPIRV-Tools (Debian's spirv-tools; cross-built for Windows
// by scripts/windows-deps.sh), for Vulkan 1.0.
#include <spirv-tools/libspirv.h>

#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

bool zulVK::ValidateSpirv(const u32* code, size_t wordCount)
{
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_0);
    if (!context)
        return false;
    spv_diagnostic diagnostic = nullptr;
    const spv_result_t r = spvValidateBinary(context, code, wordCount, &diagnostic);
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(context);
    return r == SPV_SUCCESS;
}
