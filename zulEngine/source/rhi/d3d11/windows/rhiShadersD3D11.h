// The HLSL shader manager and programs of the "d3d11" back end. Programs are
// found by name; with d3d11_compileShaders on, each is built on first request
// from "progs/<name>.shader" (both stages preprocessed with the stage macro
// and "HLSL", compiled with D3DCompile as vs_4_0 / ps_4_0 and reflected);
// otherwise all of them come from the precompiled archive
// "progs/dxShaders.bin" (written by "buildDX11ShaderArchive"). A missing or
// damaged archive is reported and the sources are compiled instead. Loose
// uniforms are written into a CPU copy of each stage's "$Globals" buffer and
// uploaded by the next draw; named constant buffers bind the uniform buffer
// of the same struct name. A loose float2 "uTextureSize<unit>" gets the size
// in texels of the texture on that unit at each draw: programs read sizes
// from it, since not every HLSL compiler knows GetDimensions. A program that fails is never handed out: the
// default program is given instead.
//
// Usage: zulRHIShader* s = zulRHI::cShaders->LoadShader("progs/color");
//        s->Bind(); s->SetUniformVec4("uColour", rgba);
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/d3d11Common.h"
#include "zulEngine/source/rhi/rhi.h"

class zulCvar;
extern zulCvar d3d11_compileShaders;

// One compiled stage with what the draws need of it.
struct zulShaderProgramD3D11
{
    zulD3D11StageRecord record;
    // The uniform buffer bound for each constant buffer (empty: none).
    std::vector<zulRHIState::UniformBufferPtr> uniformBuffers;
    zulComPtr<ID3D11Buffer> globalBuffer;
    std::unordered_map<std::string, zulD3D11VariableInfo> variables; // "$Globals" only
    std::vector<u8> shadow;
    bool dirty = false;
    // The units whose "uTextureSize<unit>" the stage reads.
    std::vector<i32> sizedUnits;

    // Creates the "$Globals" buffer and variable map from the record.
    void Prepare(ID3D11Device* device);
    // count: the bytes of an array, or of one value (single) of which no
    // more than the variable's size is taken.
    void SetVariable(const char* name, const void* source, u32 count, bool single);
    bool HasGlobals() const;
};

class zulRHIShaderD3D11 final : public zulRHIShader
{
public:
    zulRHIShaderD3D11(zulResourceList* bucket, const char* name);
    ~zulRHIShaderD3D11() override;

    bool Bind() override;
    void Release() override;

protected:
    void SetUniformValues(const char* name, const void* data, zulRHIUniformType type, i32 count, bool single,
                          bool transpose) override;

public:
    // Writes "uTextureSize<unit>" of both stages from the textures' sizes.
    void SetTextureSizes(const zulRefCountPtr<zulRHITexture>* unitTextures);
    // Uploads a dirty "$Globals" shadow; false when the stage has none.
    bool UploadConstants(zulShaderProgramD3D11& program);
    // Takes both stages and makes the shader objects; false (and nothing
    // changed) when an object cannot be made from the byte code.
    bool Install(std::unique_ptr<zulShaderProgramD3D11> vertex, std::unique_ptr<zulShaderProgramD3D11> pixel);

    zulShaderProgramD3D11* VertexProgram() const { return m_vertex.get(); }
    zulShaderProgramD3D11* FragmentProgram() const { return m_fragment.get(); }

    bool m_bCompiled = false;
    zulComPtr<ID3D11VertexShader> m_vertexShader;
    zulComPtr<ID3D11PixelShader> m_pixelShader;

private:
    void SetVariable(const char* name, const void* source, u32 count, bool single);

    std::unique_ptr<zulShaderProgramD3D11> m_vertex;
    std::unique_ptr<zulShaderProgramD3D11> m_fragment;
};

class zulRHIShaderManagerD3D11 final : public zulRHIShaderManager
{
public:
    ~zulRHIShaderManagerD3D11() override;
    void Init() override;
    void Shutdown() override;
    zulRHIShader* LoadShader(const char* programName) override;
    void BindDefaultShader() override;
    void ReloadAll() override;

    zulRHIShaderD3D11* FindShader(const char* name);
    zulRHIShaderD3D11* CurrentShader() const { return m_current; }
    void SetCurrentShader(zulRHIShaderD3D11* shader) { m_current = shader; }
    zulRHIShaderD3D11* DefaultShader() const { return m_pDefaultShader; }
    bool CompilesShaders() const { return m_compile; }

    // Builds both stages of name into the shader; on failure the shader keeps
    // what it had and gets the error flag.
    bool CompileShader(const char* name, zulRHIShaderD3D11* shader);
    // One stage from its source: preprocess, compile, reflect.
    std::unique_ptr<zulShaderProgramD3D11> Compile(const char* name, i32 stage);
    void CreateDefaultShader();
    // Reads the archive and creates its programs; false with why when the
    // archive is missing or damaged (nothing created then).
    bool LoadShaderArchive(zulStr& why);
    // Compiles every source it can and writes the archive below the base path.
    void BuildShaderArchive();

private:
    zulRHIShaderD3D11* NewShader(const char* name);
    void DeleteAll();

    zulRHIShaderD3D11* m_current = nullptr;
    zulRHIShaderD3D11* m_pDefaultShader = nullptr;
    bool m_compile = false;
};
