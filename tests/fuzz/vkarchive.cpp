// The Vulkan shader archive "progs/vkShaders.bin" of the packages, read by
// the shader manager: nested block archives, texts, variable and member
// records, code sizes and the SPIR-V code. Damaged data is refused with a
// zulException; nothing reads outside the buffer. No GPU: no module is made.
#include <cstring>
#include <vector>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"

namespace
{
void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    zulRHIShaderManagerVK manager;
    try
    {
        manager.LoadShaderArchiveFrom(data, size);
    }
    catch (const zulException&)
    {
    }
    manager.Shutdown();
}

// The smallest vertex module: an entry point "main" that returns.
const u32 kModule[] = {0x07230203u,      0x00010000u, 0, 5,           0,
                       (2u << 16) | 17,  1,                              // OpCapability Shader
                       (3u << 16) | 14,  0,           1,                 // OpMemoryModel Logical GLSL450
                       (5u << 16) | 15,  0,           1, 0x6e69616du, 0, // OpEntryPoint Vertex %1 "main"
                       (2u << 16) | 19,  2,                              // OpTypeVoid %2
                       (3u << 16) | 33,  3,           2,                 // OpTypeFunction %3 %2
                       (5u << 16) | 54,  2,           1, 0,           3, // OpFunction %2 %1 None %3
                       (2u << 16) | 248, 4,                              // OpLabel %4
                       (1u << 16) | 253,                                 // OpReturn
                       (1u << 16) | 56};                                 // OpFunctionEnd

void Seeds(zulfuzz::Seeds& out)
{
    zulRHIShaderVK::programInfo_s program;
    program.reflection.code.assign(kModule, kModule + sizeof(kModule) / 4);
    globalUniformVarInfo_s v;
    v.name = "uColour";
    v.type = "vec4";
    v.count = 1;
    zulRHIShaderVK::SetPlacement(v);
    program.variables["uColour"] = v;
    program.members.push_back(zulRHIShaderVK::MakeUniformMember(v));
    program.blockBinding = 0;
    program.blockSize = 16;
    zulArchive names, programs, stages[4], programStages, file;
    names.AddBlock("_default", 9);
    zulRHIShaderVK::WriteProgram(stages[0], program);
    program.variables.clear();
    program.members.clear();
    program.blockBinding = -1;
    program.blockSize = 0;
    zulRHIShaderVK::WriteProgram(stages[1], program);
    for (const zulArchive& s : stages)
        programStages.AddBlock(s.GetData(), (i32)s.GetSize());
    programs.AddBlock(programStages.GetData(), (i32)programStages.GetSize());
    file.AddBlock(names.GetData(), (i32)names.GetSize());
    file.AddBlock(programs.GetData(), (i32)programs.GetSize());
    out.push_back(std::string((const char*)file.GetData(), (size_t)file.GetSize()));
    zulArchive empty;
    out.push_back(std::string((const char*)empty.GetData(), (size_t)empty.GetSize()));
}
} // namespace

ZUL_FUZZ_TARGET(vkarchive, Run, Seeds)
