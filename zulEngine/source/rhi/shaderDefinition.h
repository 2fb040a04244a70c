// Shader definition files: every program is one text file in the packages,
// "progs/<name>.shader", holding both stages for every back end. A back end
// builds one stage by preprocessing the whole file with a macro list that
// names the stage and the back end, then compiling the output. This module
// holds the rules the back ends share: file names, stage codes, macro lists.
//
// Usage:
//   zulStr file = zulShaderDefinition::SourceFile("progs/default");   // "progs/default.shader"
//   zulStr macros = zulShaderDefinition::OpenGLMacros(RSS_VERTEX, 150, false, false, false);
//   zulLexer* lex = parser->Open(file.CStr(), macros.CStr());          // null: stage not found
#pragma once
#include "zulEngine/source/common/zstring.h"

enum zulRHIShaderStage : i32
{
    RSS_VERTEX = 0,
    RSS_FRAGMENT = 1,
};

namespace zulShaderDefinition
{
// The program every shader manager builds first, and its source.
constexpr const char* kDefaultName = "_default";
constexpr const char* kDefaultSource = "progs/default";

// The program name followed by ".shader" (nothing is stripped).
zulStr SourceFile(const char* programName);
// "SHADER_VERTEX" or "SHADER_PIXEL".
const char* StageMacro(i32 stage);
// The stage macro, " GLSL_VERSION=<version>", then " EMULATE_UNIFORM_BUFFERS"
// when asked, then " AMD" or else " NVIDIA" when one applies.
zulStr OpenGLMacros(i32 stage, i32 glslVersion, bool emulateUniformBuffers, bool amd, bool nvidia);
// The stage macro, " GLSL_VERSION=450 VULKAN", then " AMD" or " NVIDIA".
zulStr VulkanMacros(i32 stage, bool amd, bool nvidia);
// The stage macro and " HLSL".
zulStr D3D11Macros(i32 stage);
} // namespace zulShaderDefinition
