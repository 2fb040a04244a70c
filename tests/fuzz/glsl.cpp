// Shader stages of the packages, turned into GLSL by zulGLSL::TranslateSource
// at two language versions: the dialect words, uniform and sampler
// declarations and clip-distance indices. Malformed indexing is a parser
// error (a zulException here); nothing reads outside the text.
#include <cstring>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rhi/opengl/glslTranslate.h"

namespace
{
// The first byte picks the version (odd: 120, even: 150), the rest the text.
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
    zulGLSLStage stage;
    try
    {
        zulGLSL::TranslateSource(lexer, (data[0] & 1) ? 120 : 150, stage, (data[0] & 2) != 0);
    }
    catch (const zulException&)
    {
    }
    zulParser::ReleaseToPool(parser);
}

void Seeds(zulfuzz::Seeds& out)
{
    const char* const stages[] = {
        "var_in vec2 a;\nvar_out vec4 b;\nuniform mat4 uM;\nuniform sampler2D uTex;\n"
        "void main() { b = texture2D(uTex, a) * uM[0]; gl_ClipDistance[2] = 1.0; }\n",
        "uniform  sampler2D   uTex ;\nuniform sampler2D uOther;\nvar_inside = 1; v.xy;\r\n"
        "gl_ClipDistance [ 0 ] = 1.0; gl_ClipDistance[5] = 0.0;\n",
        "gl_ClipDistance[i] = 0.0;",
    };
    for (const char* text : stages)
    {
        out.push_back(std::string(1, '\0') + text);
        out.push_back(std::string(1, '\1') + text);
    }
}
} // namespace

ZUL_FUZZ_TARGET(glsl, Run, Seeds)
