// The "d3d11" shader archive ("progs/dxShaders.bin") from outside bytes: a
// damaged file is refused with a reason, an accepted one holds only records
// whose variables lie inside their buffers and whose byte code is there.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"

namespace
{
void CheckStage(const zulD3D11StageRecord& s)
{
    if (s.byteCode.empty())
        std::abort();
    size_t next = 0;
    for (const auto& b : s.constBuffers)
        for (u32 k = 0; k < b.variables; ++k, ++next)
            if (next >= s.variables.size() ||
                s.variables[next].startOffset + (u64)s.variables[next].size > b.size)
                std::abort();
}

void Run(const u8* data, size_t size)
{
    // A private copy, aligned as a loaded file would be.
    std::vector<u64> copy(size / 8 + 1);
    std::memcpy(copy.data(), data, size);
    std::vector<zulD3D11ArchiveProgram> programs;
    zulStr why;
    if (!zulD3D11Archive::Read(reinterpret_cast<const u8*>(copy.data()), size, programs, why))
    {
        if (why.Length() == 0 || !programs.empty())
            std::abort();
        return;
    }
    for (const auto& p : programs)
    {
        CheckStage(p.vertex);
        CheckStage(p.pixel);
    }
}

zulD3D11StageRecord Stage(bool globals)
{
    zulD3D11StageRecord s;
    s.byteCode = {0x44, 0x58, 0x42, 0x43, 1, 2, 3};
    zulD3D11SignatureParam in;
    in.semanticName = "ATTRIB";
    in.mask = 7;
    s.inputs = {in};
    s.outputs = {in};
    if (globals)
    {
        zulD3D11ConstBufferInfo b;
        b.name = "$Globals";
        b.global = true;
        b.variables = 1;
        b.size = 16;
        s.constBuffers = {b};
        zulD3D11VariableInfo v;
        v.name = "uColour";
        v.size = 16;
        s.variables = {v};
        s.constBufferCount = 1;
        s.totalConstantSize = 16;
    }
    return s;
}

void Seeds(zulfuzz::Seeds& out)
{
    for (int n = 0; n < 2; ++n)
    {
        std::vector<zulD3D11ArchiveProgram> programs;
        programs.push_back({"_default", Stage(false), Stage(true)});
        if (n)
            programs.push_back({"progs/color", Stage(true), Stage(false)});
        zulArchive root;
        zulD3D11Archive::Write(programs, root);
        out.push_back(std::string(reinterpret_cast<const char*>(root.GetData()), root.GetSize()));
    }
}
} // namespace

ZUL_FUZZ_TARGET(d3d11ShaderArchive, Run, Seeds)
