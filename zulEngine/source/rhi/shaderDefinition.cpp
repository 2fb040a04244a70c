// Shader definition file names and macro lists.
#include "zulEngine/source/rhi/shaderDefinition.h"

#include <cstdio>

// A null name counts as empty and gives just ".shader"; a name that already ends in the suffix
// gets it twice.
zulStr zulShaderDefinition::SourceFile(const char* programName)
{
    return zulStr(programName ? programName : "") + ".shader";
}

const char* zulShaderDefinition::StageMacro(i32 stage)
{
    // Every value but RSS_VERTEX, even one outside the enum, gives the pixel macro.
    return stage == RSS_VERTEX ? "SHADER_VERTEX" : "SHADER_PIXEL";
}

namespace
{
void AppendVendor(zulStr& list, bool amd, bool nvidia)
{
    // AMD wins when both flags are set, so a list never carries two vendor macros.
    if (amd)
        list += " AMD";
    else if (nvidia)
        list += " NVIDIA";
}
} // namespace

zulStr zulShaderDefinition::OpenGLMacros(i32 stage, i32 glslVersion, bool emulateUniformBuffers, bool amd,
                                         bool nvidia)
{
    zulStr list(StageMacro(stage));
    // The prefix takes 14 characters and an i32 at most 11, so with the terminator 26 of the 32
    // bytes suffice.
    char version[32];
    std::snprintf(version, sizeof(version), " GLSL_VERSION=%i", (int)glslVersion);
    list += version;
    if (emulateUniformBuffers)
        list += " EMULATE_UNIFORM_BUFFERS";
    AppendVendor(list, amd, nvidia);
    return list;
}

zulStr zulShaderDefinition::VulkanMacros(i32 stage, bool amd, bool nvidia)
{
    zulStr list(StageMacro(stage));
    list += " GLSL_VERSION=450 VULKAN";
    AppendVendor(list, amd, nvidia);
    return list;
}

zulStr zulShaderDefinition::D3D11Macros(i32 stage)
{
    zulStr list(StageMacro(stage));
    list += " HLSL";
    return list;
}
