// Rewriting of the engine's shader dialect into GLSL.
#include "zulEngine/source/rhi/opengl/glslTranslate.h"

#include <cstring>

#include "zulEngine/source/framework/parser.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

namespace
{
// The lexer flags of the rewrite: blanks and line breaks are tokens of their
// own, every symbol is accepted and a dot ends an identifier.
constexpr u32 kTranslateFlags =
    LEXFL_ACCEPT_UNKNOWN | LEXFL_REPORT_SPACE | LEXFL_REPORT_NEWLINE | LEXFL_DOT_ENDS_IDENT;

// The next token that is not a run of blanks; false at the end.
bool NextNonBlank(zulLexer* lexer)
{
    while (lexer->ReadToken())
        if (lexer->GetTokenType() != TT_WHITESPACE)
            return true;
    return false;
}

void Expect(zulLexer* lexer, bool found, const char* what)
{
    if (!found || std::strcmp(lexer->GetToken(), what) != 0)
        lexer->GetParser()->Error("Expected %s, but found: %s (%i : %i)", what,
                                  found ? lexer->GetToken() : "", lexer->GetLine(), lexer->GetColumn());
}
} // namespace

zulStr zulGLSL::Prelude(i32 stage)
{
    zulStr text("#version 150\n"
                "#extension GL_ARB_explicit_attrib_location : enable\n\n"
                "#extension GL_ARB_enhanced_layouts : enable\n\n"
                "#extension GL_ARB_separate_shader_objects : enable\n\n");
    if (stage == RSS_FRAGMENT)
        text += "out vec4 outFragment0;\nout vec4 outFragment1;\nout vec4 outFragment2;\nout vec4 "
                "outFragment3;\n";
    return text;
}

void zulGLSL::TranslateSource(zulLexer* lexer, i32 glslVersion, zulGLSLStage& out)
{
    out.samplers.clear();
    lexer->SetFlags(kTranslateFlags);
    while (lexer->ReadToken())
    {
        const char* token = lexer->GetToken();
        if (lexer->GetTokenType() != TT_IDENTIFIER)
        {
            out.text += token;
            continue;
        }
        if (std::strcmp(token, "var_out") == 0)
            out.text += glslVersion >= 130 ? "out" : "varying";
        else if (std::strcmp(token, "var_in") == 0)
            out.text += glslVersion >= 130 ? "in" : "varying";
        else if (std::strcmp(token, "texture") == 0)
            out.text += glslVersion >= 150 ? "texture" : "texture2D";
        else if (std::strcmp(token, "gl_ClipDistance") == 0)
        {
            out.text += token;
            Expect(lexer, NextNonBlank(lexer), "[");
            out.text += "[";
            const int index = lexer->GetNumber();
            out.text += lexer->GetToken();
            Expect(lexer, NextNonBlank(lexer), "]");
            out.text += "]";
            if (index >= 0 && index < 4)
                out.clipDistances[index] = true;
        }
        else if (std::strcmp(token, "uniform") == 0)
        {
            out.text += "uniform ";
            if (!NextNonBlank(lexer))
                break;
            const std::string type = lexer->GetToken();
            out.text += type;
            if (type.find("sampler") != std::string::npos)
            {
                if (!NextNonBlank(lexer))
                    break;
                out.text += " ";
                out.text += lexer->GetToken();
                out.samplers.push_back(lexer->GetToken());
            }
            out.text += " ";
        }
        else
            out.text += token;
    }
}
