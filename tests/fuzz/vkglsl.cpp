// Shader stages of the packages, turned into Vulkan GLSL by the Vulkan back
// end's translation: loose uniforms gathered into the stage's block (type
// words, array counts), the dialect words __in__, __out__ and __binding__.
// A malformed declaration is a parser error (a zulException here); nothing
// reads outside the text. No GPU: the block's buffer is not made.
#include <cstring>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"

namespace
{
// The first byte picks the stage (odd: fragment, even: vertex), the rest the text.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    zulParser* parser = zulParser::GetPool().Take();
    parser->SetThrowOnError(true);
    char* text = static_cast<char*>(ZUL_MALLOC(size, zulTag_Static));
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = 0;
    zulLexer* lexer = parser->PushLexer("fuzz.shader", text, size - 1);
    zulResourceList bucket;
    zulRHIShaderVK shader(&bucket, "progs/fuzz", nullptr);
    const i32 stage = (data[0] & 1) ? 1 : 0;
    shader.SetCompileSet((u32)stage, 0);
    zulStr out;
    try
    {
        shader.TranslateSource(out, stage, stage ? shader.m_fragment : shader.m_vertex, lexer);
    }
    catch (const zulException&)
    {
    }
    zulParser::ReleaseToPool(parser);
}

void Seeds(zulfuzz::Seeds& out)
{
    const char* const stages[] = {
        ("// c\nuniform float a;\nuniform vec3 b[4];\nuniform mat3 c = mat3(1.0), d;\n"
         "layout(__binding__) uniform sampler2D t;\n__in__ vec3 p;\n__out__ vec4 o;\nvoid main() { o = "
         "vec4(p, a); }\n"),
        ("layout(__binding__) uniform RenderView\n{\n    mat4 m;\n};\nuniform ivec2 i[0x3];\nuniform bool "
         "q;\n"),
        "uniform float x[;\nlayout(__binding__ uniform s;\n",
    };
    for (const char* text : stages)
    {
        out.push_back(std::string(1, '\0') + text);
        out.push_back(std::string(1, '\1') + text);
    }
}
} // namespace

ZUL_FUZZ_TARGET(vkglsl, Run, Seeds)
