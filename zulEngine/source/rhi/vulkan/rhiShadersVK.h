// The Vulkan shader manager and shaders. A shader is a vertex and a fragment
// program made from one engine source "progs/<name>.shader": preprocessed
// with the Vulkan defines, translated into Vulkan GLSL 4.50 (loose uniforms
// gathered into the block "Global_Vertex" or "Global_Fragment", the dialect
// words __in__, __out__ and __binding__ given locations, sets and bindings),
// compiled to SPIR-V by glslangValidator in a private temporary folder,
// reflected, and given its descriptor and pipeline layouts. The SetUniform
// family writes loose uniforms by name into the program's "Global" uniform
// buffer, placed by the std140 rules of the block it declares.
//
// With vk_compileShaders 0 the programs come from the shader archive; a
// shader that cannot be had is answered by "_default".
//
// Usage: zulRHIShader* s = zulRHI::cShaders->LoadShader("progs/font"); s->Bind();
//        s->SetUniformVec4("uColour", rgba);
#pragma once
#include <map>
#include <string>
#include <vector>

#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

class zulArchive;
class zulLexer;
class zulVKDevice;
class zulVKDescriptorLayout;
class zulRHIUniformBufferVK;
class zulRHIShaderManagerVK;

// One loose uniform of a stage.
struct globalUniformVarInfo_s
{
    zulStr name;
    zulStr type;
    u64 size = 0;   // bytes of one element as callers pass it (packed)
    u64 offset = 0; // std140 offset of the first element in the block
    i32 count = 1;
    i32 member = 0;
    // std140 placement: element stride, and columns of a matrix (each
    // column starts on 16 bytes in the block, packed in the caller's data).
    u32 stride = 0;
    u32 columns = 1;
    u32 columnBytes = 0;
};

class zulRHIShaderVK : public zulRHIShader
{
public:
    struct programInfo_s
    {
        zulVKReflection reflection;
        VkShaderModule module = VK_NULL_HANDLE;
        std::map<std::string, globalUniformVarInfo_s> variables;
        i32 blockBinding = -1;
        i32 stage = 0;
        zulSharedPtr<zulRHIUniformBufferVK> globalBuffer;
        i32 blockSize = 0;
        // The global block's members in declaration order (the buffer's
        // member list, kept also where no buffer can be made).
        std::vector<uniformMemberInfo_s> members;
        // The state's buffer serving each binding (parallel to the
        // reflection's bindings; null: "Global"), looked up by block name
        // again only when the state's names may have changed.
        std::vector<zulRHIUniformBufferVK*> namedBuffers;
        u64 namedBuffersGeneration = UINT64_MAX;

        // Reflects the code and makes the shader module; false when the
        // code is refused.
        bool CreateModule(zulVKDevice* device, const u32* code, size_t bytes);
        void Release(zulVKDevice* device);
        void SetUniform(const char* name, const void* data, i32 count);
    };

    zulRHIShaderVK(zulResourceList* bucket, const char* name, zulRHIShaderManagerVK* manager);
    ~zulRHIShaderVK() override;

    bool Bind() override;
    void Release() override;

protected:
    void SetUniformValues(const char* name, const void* data, zulRHIUniformType type, i32 count, bool single,
                          bool transpose) override;

public:
    // Both programs from "<name>.shader", then the layouts; always true.
    bool CompileSource(const char* name);
    bool CompileProgram(programInfo_s& program, i32 stage, const char* path);
    // The Vulkan GLSL of one stage (the lexer over its preprocessed text).
    void TranslateSource(zulStr& out, i32 stage, programInfo_s& program, zulLexer* lexer);
    void GatherGlobalUniforms(zulLexer* lexer, programInfo_s& program);
    static uniformMemberInfo_s MakeUniformMember(const globalUniformVarInfo_s& var);
    // Size, stride and columns of a variable from its type word and count.
    static void SetPlacement(globalUniformVarInfo_s& var);
    // The "Global" buffer of a program's block (none without a state).
    static void MakeGlobalBuffer(programInfo_s& program);
    void AddStageInfo(const programInfo_s& program);
    // The descriptor and pipeline layouts from both programs; a shader the
    // descriptor code refuses gets the error flag.
    void CreatePipelineLayout();
    // The program archive of the shader archive, appended as one block of
    // the stage archive; the reader throws zulException on damaged data.
    static void WriteProgram(zulArchive& stage, const programInfo_s& program);
    void ReadProgram(const u8* data, u64 size, programInfo_s& program);
    // Set 0 for the vertex program, 1 for the fragment program.
    void SetCompileSet(u32 set, u32 nextBinding)
    {
        m_set = set;
        m_nextBinding = nextBinding;
    }

    programInfo_s m_vertex;
    programInfo_s m_fragment;
    zulVKDescriptorLayout* m_pDescriptorLayout = nullptr;
    VkPipelineLayout m_cPipelineLayout = VK_NULL_HANDLE;
    // Bit n: descriptor set n holds a sampler (the sets a change of
    // textures rewrites).
    u32 m_samplerSets = 0;
    u32 m_nextBinding = 0;
    u32 m_set = 0;
    std::vector<VkPipelineShaderStageCreateInfo> m_stages;

private:
    zulRHIShaderManagerVK* m_pManager;
};

class zulRHIShaderManagerVK : public zulRHIShaderManager
{
public:
    ~zulRHIShaderManagerVK() override;
    void Init() override;
    void Shutdown() override;
    zulRHIShader* LoadShader(const char* programName) override;
    void BindDefaultShader() override;
    void ReloadAll() override;

    zulRHIShaderVK* FindShader(const char* name);
    zulRHIShaderVK* FindOrCreateShader(const char* name);
    void CreateDefaultShader();
    // Reads "progs/vkShaders.bin" from the packages and makes every shader
    // in it; throws zulException when it cannot be read or is damaged.
    void LoadShaderArchive();
    void LoadShaderArchiveFrom(const u8* data, u64 size);
    // Every shader source under "progs/" (compiled when vk_compileShaders is
    // on), then the archive of the shaders without errors. WriteShaderArchive
    // writes it to "progs/vkShaders.bin" under the base folder.
    void BuildShaderArchive(zulArchive& out);
    bool WriteShaderArchive();

    zulRHIShaderVK* DefaultShader() const { return m_pDefaultShader; }
    // The shader every draw uses; null draws nothing.
    zulRHIShaderVK* BindedShader() const { return m_pCurrent; }
    void SetCurrent(zulRHIShaderVK* shader) { m_pCurrent = shader; }
    // Programs are found by name regardless of case, as their source files
    // are in the packages: the archive holds the names the package lists
    // (lower case), the game asks for "progs/tarvoNearest".
    zulResourceList& Bucket(const char* name);

    static zulRHIShaderManagerVK* Get();

private:
    zulRHIShaderVK* m_pDefaultShader = nullptr;
    zulRHIShaderVK* m_pCurrent = nullptr;
    u32 m_currentProgram = 0;
};
