// Turns one preprocessed stage of a shader definition file into GLSL: the
// engine's dialect words are rewritten token by token (var_in, var_out,
// texture, uniform declarations, constant gl_ClipDistance indices) and the
// sampler uniforms and clip distances the stage names are collected. Where
// uniform buffers are emulated, a "layout(std140) uniform Name { ... };"
// block becomes loose uniforms of its members and its name is collected. The
// text is data from the packages: malformed clip-distance indexing is a
// parser error (fatal, or a zulException with throw-on-error set).
//
// Usage:
//   zulGLSLStage stage;
//   zulGLSL::TranslateSource(lexer, 150, stage);   // stage.text, stage.samplers, stage.clipDistances
//   zulGLSL::TranslateSource(lexer, 150, stage, true);   // blocks as loose uniforms, stage.blocks
//   zulStr source = zulGLSL::Prelude(RSS_FRAGMENT) + stage.text;
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/zstring.h"

class zulLexer;

struct zulGLSLStage
{
    std::string text;
    // Sampler uniform names in declaration order (sampler i reads unit i).
    std::vector<std::string> samplers;
    // Clip distances 0..3 named with a constant index.
    bool clipDistances[4] = {};
    // Uniform blocks turned into loose uniforms, in declaration order.
    std::vector<std::string> blocks;
};

namespace zulGLSL
{
// The fixed text put in front of every stage; the fragment stage also
// declares outFragment0..3.
zulStr Prelude(i32 stage);
void TranslateSource(zulLexer* lexer, i32 glslVersion, zulGLSLStage& out, bool emulateBlocks = false);
} // namespace zulGLSL
