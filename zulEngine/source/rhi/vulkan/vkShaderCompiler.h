// Where the SPIR-V compiler (glslangValidator) is found on this system. On
// Windows the Vulkan SDK names its folder in the registry; elsewhere the
// compiler is looked for on the PATH. When it is missing the shader code's
// warning is printed and the answer is false.
//
// Usage: zulStr compiler; if (zulVK::FindShaderCompiler(compiler)) run compiler -V ...
#pragma once
#include "zulEngine/source/common/zstring.h"

namespace zulVK
{
bool FindShaderCompiler(zulStr& compiler);
} // namespace zulVK
