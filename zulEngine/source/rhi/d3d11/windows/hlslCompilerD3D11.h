// The HLSL compiler of the "d3d11" back end, free of any device: one stage
// of "progs/<name>.shader" from the packages is preprocessed with the stage
// macro and "HLSL", compiled with D3DCompile (vs_4_0 / ps_4_0) and reflected
// into the record the back end and the shader archive share. The shader
// manager compiles with it at run time; the build's archive tool compiles
// every program of the package with it ahead of time.
//
// Usage: zulD3D11StageRecord r;  std::string messages;
//        if (zulD3D11Hlsl::CompileStage("progs/color", RSS_PIXEL, r, messages) != zulD3D11Hlsl::Compiled) ...
#pragma once
#include <string>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"

namespace zulD3D11Hlsl
{
enum Result
{
    Compiled,
    NoSource, // the file or the stage is missing
    Failed    // the compiler's messages say why
};

// isUniformBuffer (may be null) tells whether a constant buffer's name is a
// uniform buffer the program binds by name: such a "$Globals" is not the
// loose uniforms' buffer. messages gets the compiler's text on failure.
Result CompileStage(const char* programName, i32 stage, zulD3D11StageRecord& record, std::string& messages,
                    bool (*isUniformBuffer)(const char* name) = nullptr);
} // namespace zulD3D11Hlsl
