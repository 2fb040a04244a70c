// Preprocessing, compiling and reflecting one HLSL stage.
#include "zulEngine/source/rhi/d3d11/windows/hlslCompilerD3D11.h"

// First: it includes windows.h without the macros that clash with our names.
#include "zulEngine/source/rhi/d3d11/windows/d3d11Common.h"

#include <d3dcompiler.h>

#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

namespace
{
// The preprocessed text of one stage; false when the file has none.
bool Preprocess(const char* fileName, i32 stage, std::string& text)
{
    // The macros depend on the stage, so one file can hold both stages and yield a different text
    // for each.
    const zulStr macros = zulShaderDefinition::D3D11Macros(stage);
    zulParser* parser = zulParser::GetPool().Take();
    zulLexer* lexer = zul::cPakFile->FileExists(fileName) ? parser->Open(fileName, macros.CStr()) : nullptr;
    if (lexer)
    {
        // Spaces and newlines must come back as tokens, because the text is rebuilt by joining
        // tokens: without them "float4 x" would turn into "float4x".
        lexer->SetFlags(LEXFL_ACCEPT_UNKNOWN | LEXFL_REPORT_SPACE | LEXFL_REPORT_NEWLINE | LEXFL_QUOTE_TOKEN);
        while (lexer->ReadToken())
            text += lexer->GetToken();
    }
    // The parser goes back to the pool on every path, also when the file does not exist. After
    // this point lexer is only compared with null, not used.
    zulParser::ReleaseToPool(parser);
    // A file whose text for this stage is only whitespace counts as having no such stage, which
    // the caller reports as NoSource rather than as a compile error.
    return lexer && text.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Reflection of byte code the compiler has just made cannot fail but for a
// broken runtime.
void Check(const char* call, HRESULT hr)
{
    if (FAILED(hr))
        zulRHID3D11::FatalResult(call, hr, __FILE__, __LINE__);
}

// count must come from the same reflection's description, from its input or output total to match
// the inputs flag.
void ReadSignature(ID3D11ShaderReflection* reflection, UINT count, bool inputs,
                   std::vector<zulD3D11SignatureParam>& out)
{
    out.assign(count, zulD3D11SignatureParam());
    for (UINT i = 0; i < count; ++i)
    {
        D3D11_SIGNATURE_PARAMETER_DESC d = {};
        Check("Error",
              inputs ? reflection->GetInputParameterDesc(i, &d) : reflection->GetOutputParameterDesc(i, &d));
        zulD3D11SignatureParam& p = out[i];
        // A std::string must not be built from null. The text is copied because Direct3D's pointer
        // is valid only as long as the reflection object.
        p.semanticName = d.SemanticName ? d.SemanticName : "";
        p.semanticIndex = d.SemanticIndex;
        p.reg = d.Register;
        p.systemValueType = (u32)d.SystemValueType;
        p.componentType = (u32)d.ComponentType;
        p.mask = d.Mask;
        p.readWriteMask = d.ReadWriteMask;
        p.stream = d.Stream;
        p.minPrecision = (u32)d.MinPrecision;
    }
}

// Needs the byte code in r already and the rest of r fresh, since the constant size is added up
// and the buffers and variables are appended.
void Reflect(zulD3D11StageRecord& r, bool (*isUniformBuffer)(const char*))
{
    zulComPtr<ID3D11ShaderReflection> reflection;
    Check("Error", D3DReflect(r.byteCode.data(), r.byteCode.size(), IID_ID3D11ShaderReflection,
                              zulComOut(reflection)));
    D3D11_SHADER_DESC desc = {};
    Check("Error", reflection->GetDesc(&desc));
    ReadSignature(reflection.Get(), desc.InputParameters, true, r.inputs);
    ReadSignature(reflection.Get(), desc.OutputParameters, false, r.outputs);
    r.constBufferCount = desc.ConstantBuffers;
    r.interfaceSlots = reflection->GetNumInterfaceSlots();
    for (UINT i = 0; i < desc.ConstantBuffers; ++i)
    {
        ID3D11ShaderReflectionConstantBuffer* buffer = reflection->GetConstantBufferByIndex(i);
        D3D11_SHADER_BUFFER_DESC bd = {};
        Check("Error", buffer->GetDesc(&bd));
        zulD3D11ConstBufferInfo info;
        info.name = bd.Name ? bd.Name : "";
        info.type = (u32)bd.Type;
        info.variables = bd.Variables;
        info.size = bd.Size;
        info.flags = bd.uFlags;
        // The register the compiler gave the buffer, which need not be its
        // position in the list.
        info.bindSlot = i;
        D3D11_SHADER_INPUT_BIND_DESC bind = {};
        if (SUCCEEDED(reflection->GetResourceBindingDescByName(bd.Name, &bind)))
            info.bindSlot = bind.BindPoint;
        // A sum over the buffers: sizes 64 and 32 give 96.
        r.totalConstantSize += bd.Size;
        // A "$Globals" that the program binds by name as a uniform buffer stays an ordinary
        // buffer. Without the callback, each buffer of that name is taken as the loose uniforms.
        if (zulD3D11Archive::IsGlobalsName(info.name.c_str()) &&
            !(isUniformBuffer && isUniformBuffer(bd.Name)))
        {
            info.global = true;
            // The index alone cannot tell "first buffer" from "none", as both are 0; the buffer's
            // global flag settles it.
            r.globalIndex = i;
        }
        // Variables go into one list, buffer after buffer. ReadStage finds a buffer's share by
        // adding up the counts, so this order must hold.
        for (UINT k = 0; k < bd.Variables; ++k)
        {
            D3D11_SHADER_VARIABLE_DESC vd = {};
            Check("Error", buffer->GetVariableByIndex(k)->GetDesc(&vd));
            zulD3D11VariableInfo v;
            v.name = vd.Name ? vd.Name : "";
            v.startOffset = vd.StartOffset;
            v.size = vd.Size;
            v.flags = vd.uFlags;
            v.startTexture = vd.StartTexture;
            v.textureSize = vd.TextureSize;
            v.startSampler = vd.StartSampler;
            v.samplerSize = vd.SamplerSize;
            r.variables.push_back(v);
        }
        r.constBuffers.push_back(info);
    }
}
} // namespace

// Only Compiled leaves data in record; with the other results it is empty. messages is filled only
// for Failed.
zulD3D11Hlsl::Result zulD3D11Hlsl::CompileStage(const char* programName, i32 stage,
                                                zulD3D11StageRecord& record, std::string& messages,
                                                bool (*isUniformBuffer)(const char*))
{
    record = zulD3D11StageRecord();
    messages.clear();
    const zulStr file = zulShaderDefinition::SourceFile(programName);
    std::string text;
    if (!Preprocess(file.CStr(), stage, text))
        return NoSource;
    zulComPtr<ID3DBlob> code, errors;
    // zulComOut hands over the interfaces when its temporaries end with this statement, so code
    // and errors can be tested only from the next one on.
    const HRESULT hr = D3DCompile(text.data(), text.size(), file.CStr(), nullptr, nullptr, "main",
                                  stage == RSS_VERTEX ? "vs_4_0" : "ps_4_0", D3DCOMPILE_OPTIMIZATION_LEVEL3,
                                  0, zulComOut(code), zulComOut(errors));
    // A success code without any byte code is treated as a failure too. The compiler may give no
    // error text, and then the system's text for hr is used.
    if (FAILED(hr) || !code || code->GetBufferSize() == 0)
    {
        if (errors)
            messages.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        else
            messages = std::string("D3DCompile - ") + zulRHID3D11::SystemText(hr).CStr();
        return Failed;
    }
    const u8* bytes = static_cast<const u8*>(code->GetBufferPointer());
    record.byteCode.assign(bytes, bytes + code->GetBufferSize());
    // Must follow the byte code's assignment, which is what gets reflected.
    Reflect(record, isUniformBuffer);
    return Compiled;
}
