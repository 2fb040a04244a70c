// Rewriting of the engine's shader dialect into GLSL.
#include "zulEngine/source/rhi/opengl/glslTranslate.h"

#include <cstring>

#include "zulEngine/source/core/parser.h"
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

// The next token that is neither blanks nor a line break; the line breaks
// passed go into breaks (kept, so the compiler's line numbers stay).
bool NextCode(zulLexer* lexer, std::string& breaks)
{
    while (lexer->ReadToken())
    {
        if (lexer->GetTokenType() == TT_LINEBREAK)
            breaks += lexer->GetToken();
        else if (lexer->GetTokenType() != TT_WHITESPACE)
            return true;
    }
    return false;
}

// Drops a trailing "layout(std140)" (blanks allowed) from text.
void DropStd140Layout(std::string& text)
{
    const size_t at = text.rfind("layout");
    if (at == std::string::npos)
        return;
    std::string rest;
    for (size_t i = at + 6; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n')
            rest += text[i];
    if (rest == "(std140)")
        text.erase(at);
}

// The lexer's own expectation message: the found and the expected token type.
void Expect(zulLexer* lexer, bool found, const char* what, i32 type)
{
    if (!found || std::strcmp(lexer->GetToken(), what) != 0)
        lexer->GetParser()->Error("Expected %s, but found: %s (%i : %i)", what,
                                  found ? lexer->GetToken() : "", found ? lexer->GetTokenType() : (i32)TT_END,
                                  type);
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

void zulGLSL::TranslateSource(zulLexer* lexer, i32 glslVersion, zulGLSLStage& out, bool emulateBlocks)
{
    out.samplers.clear();
    out.blocks.clear();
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
            Expect(lexer, NextNonBlank(lexer), "[", TT_LBRACKET);
            out.text += "[";
            const int index = lexer->GetNumber();
            out.text += lexer->GetToken();
            Expect(lexer, NextNonBlank(lexer), "]", TT_RBRACKET);
            out.text += "]";
            if (index >= 0 && index < 4)
                out.clipDistances[index] = true;
        }
        else if (std::strcmp(token, "uniform") == 0)
        {
            if (!NextNonBlank(lexer))
                break;
            const std::string type = lexer->GetToken();
            if (!emulateBlocks)
            {
                out.text += "uniform ";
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
                continue;
            }
            // The word after the type is the uniform's name, or "{" after a
            // block's name.
            std::string breaks;
            if (!NextCode(lexer, breaks))
                break;
            const std::string next = lexer->GetToken();
            if (next != "{")
            {
                out.text += "uniform " + type + " " + breaks + next;
                if (type.find("sampler") != std::string::npos)
                    out.samplers.push_back(next);
                continue;
            }
            DropStd140Layout(out.text);
            out.text += breaks;
            out.blocks.push_back(type);
            // Each member declaration becomes a uniform of its own.
            bool statementStart = true;
            bool closed = false;
            while (lexer->ReadToken())
            {
                const char* t = lexer->GetToken();
                if (lexer->GetTokenType() == TT_WHITESPACE || lexer->GetTokenType() == TT_LINEBREAK)
                {
                    out.text += t;
                    continue;
                }
                if (std::strcmp(t, "}") == 0)
                {
                    closed = true;
                    break;
                }
                if (statementStart)
                    out.text += "uniform ";
                out.text += t;
                statementStart = std::strcmp(t, ";") == 0;
            }
            Expect(lexer, closed, "}", TT_RBRACE);
            Expect(lexer, NextNonBlank(lexer), ";", TT_SEMICOLON);
        }
        else
            out.text += token;
    }
}
