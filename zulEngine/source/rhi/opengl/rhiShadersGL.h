// The GLSL shader manager and programs of the "opengl" back end. Programs are
// found by name and built on first request from "progs/<name>.shader": each
// stage is preprocessed with the OpenGL macros, rewritten (glslTranslate.h),
// put behind the prelude and compiled; the link fixes attribute locations
// ("attrib0".."attrib15"), fragment outputs, sampler units and clip-plane
// defaults. A program whose source is missing runs on the default program's
// objects (borrowed, never deleted by the borrower); one whose link failed is
// handed out with m_bError set, which its users test.
//
// Usage: zulRHIShader* s = zulRHI::cShaders->LoadShader("progs/sao");
//        if (!s->m_bError) { s->Bind(); s->SetUniformFloat("uScale", 2.0f); }
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "zulEngine/source/rhi/rhi.h"

class zulRHIShaderManagerGL;

class zulRHIShaderGL final : public zulRHIShader
{
public:
    zulRHIShaderGL(zulResourceList* bucket, const char* name, zulRHIShaderManagerGL* manager);
    ~zulRHIShaderGL() override;

    bool Bind() override;
    void Release() override;

protected:
    void SetUniformValues(const char* name, const void* data, zulRHIUniformType type, i32 count, bool single,
                          bool transpose) override;

public:
    i32 GetUniformLocation(const char* name);
    // Binds the registered uniform buffers this program has blocks for.
    void BindUniformBuffers();
    // Deletes the GL objects this shader owns (borrowed ones stay).
    void DeleteObjects();

    bool m_bCompiled = false;
    bool m_bBorrowed = false; // program and stages are the default shader's
    bool m_clipPlaneDefault[4] = {};
    bool m_clipDistances[4] = {};
    u32 m_program = 0;
    u32 m_vertexShader = 0;
    u32 m_fragmentShader = 0;
    std::unordered_map<std::string, i32> m_locations;
    std::vector<std::string> m_samplers;
    // Without uniform buffers: the blocks the stages declared (turned into
    // loose uniforms), and per block of the state's list that this program
    // reads, the members' locations and the block's update stamp last set.
    struct EmulatedMember
    {
        i32 location;
        u32 offset;
        i32 count;
        u8 kind; // 0 int, 1 mat4, 2 vec2, 3 vec3, 4 vec4, 5 float
    };
    struct EmulatedBlock
    {
        const zulRHIUniformBuffer* block;
        u64 stamp;
        std::vector<EmulatedMember> members;
    };
    std::vector<std::string> m_blockNames;
    std::vector<EmulatedBlock> m_emulated;
    u32 m_emulatedGeneration = ~0u;

private:
    zulRHIShaderManagerGL* m_manager;
};

class zulRHIShaderManagerGL final : public zulRHIShaderManager
{
public:
    ~zulRHIShaderManagerGL() override;
    void Init() override;
    void Shutdown() override;
    zulRHIShader* LoadShader(const char* programName) override;
    void BindDefaultShader() override;
    void ReloadAll() override;

    zulRHIShaderGL* FindShader(const char* name);
    zulRHIShaderGL* CurrentShader() const { return m_current; }
    u32 CurrentProgram() const { return m_currentProgram; }
    zulRHIShaderGL* DefaultShader() const { return m_pDefaultShader; }
    i32 GLSLVersion() const { return m_glslVersion; }

    // Block index and binding caches per program (emptied by Init and ReloadAll).
    u32 GetUniformBlockIndex(u32 program, const char* name);
    i32& BlockBinding(u32 program, u32 blockIndex);

private:
    friend class zulRHIShaderGL;
    void CompileShader(const char* name, zulRHIShaderGL* shader);
    bool Compile(zulRHIShaderGL* shader, const char* fileName, i32 stage);
    bool Link(zulRHIShaderGL* shader);
    void CreateDefaultShader();
    void PrintInfoLog(u32 object, bool program, const char* label);
    void ClearCaches();

    zulRHIShaderGL* m_current = nullptr;
    u32 m_currentProgram = 0;
    zulRHIShaderGL* m_pDefaultShader = nullptr;
    zulResourceList m_defaultList;
    zulStr m_glslVersionText;
    i32 m_glslVersion = 0;
    std::unordered_map<u32, std::unordered_map<std::string, u32>> m_blockIndices;
    std::unordered_map<u32, std::unordered_map<u32, i32>> m_blockBindings;
};
