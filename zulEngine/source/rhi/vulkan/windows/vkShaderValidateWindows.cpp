// No SPIR-V validator is built for Windows yet: only the structural check of
// zulVK::Reflect guards the reflection library here.
#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

bool zulVK::ValidateSpirv(const u32*, size_t)
{
    return true;
}
