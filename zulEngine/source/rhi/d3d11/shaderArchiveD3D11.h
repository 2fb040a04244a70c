// The precompiled shader archive of the "d3d11" back end,
// "progs/dxShaders.bin": every program's two compiled stages with what
// reflection told about them, so the back end starts without the HLSL
// compiler. The file is a nest of block archives (core/archive.h):
//   root: [names] [vertex program archives] [pixel program archives]
//   program: 4 name lists, inputs, outputs, 4 counts, constant buffers,
//            variables, [byte-code size, byte code]
// This module holds the records and their reading and writing only; it is
// free of Direct3D so both targets build and test it. Reading checks every
// block and count against the data: a damaged archive is refused with a
// message instead of being trusted.
//
// Usage:
//   zulArchive root;  zulD3D11Archive::Write(programs, root);  root.WriteToFile(...);
//   zulArray<zulD3D11ArchiveProgram> programs;  zulStr why;
//   if (!zulD3D11Archive::Read(bytes, size, programs, why)) Warn(why);
#pragma once
#include <string>
#include <vector>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

class zulArchive;

// One input or output of a stage's signature.
struct zulD3D11SignatureParam
{
    std::string semanticName;
    u32 semanticIndex = 0;
    u32 reg = 0;
    u32 systemValueType = 0;
    u32 componentType = 0;
    u8 mask = 0;
    u8 readWriteMask = 0;
    u32 stream = 0;
    u32 minPrecision = 0;
};

struct zulD3D11ConstBufferInfo
{
    std::string name;
    u32 bindSlot = 0;
    bool global = false; // the "$Globals" buffer of loose uniforms
    u32 type = 0;
    u32 variables = 0;
    u32 size = 0;
    u32 flags = 0;
};

struct zulD3D11VariableInfo
{
    std::string name;
    u32 startOffset = 0;
    u32 size = 0;
    u32 flags = 0;
    u32 startTexture = 0;
    u32 textureSize = 0;
    u32 startSampler = 0;
    u32 samplerSize = 0;
};

// One compiled and reflected stage.
struct zulD3D11StageRecord
{
    std::vector<u8> byteCode;
    std::vector<zulD3D11SignatureParam> inputs;
    std::vector<zulD3D11SignatureParam> outputs;
    std::vector<zulD3D11ConstBufferInfo> constBuffers; // reflection order
    std::vector<zulD3D11VariableInfo> variables;       // every buffer's, in buffer order
    u32 constBufferCount = 0;
    u32 totalConstantSize = 0;
    u32 interfaceSlots = 0;
    u32 globalIndex = 0; // position of "$Globals" (0 without one)
};

struct zulD3D11ArchiveProgram
{
    std::string name;
    zulD3D11StageRecord vertex;
    zulD3D11StageRecord pixel;
};

namespace zulD3D11Archive
{
constexpr const char* kFileName = "progs/dxShaders.bin";

// Whether a constant-buffer name is the loose uniforms' buffer (any case).
bool IsGlobalsName(const char* name);

void WriteStage(const zulD3D11StageRecord& stage, zulArchive& out);
bool ReadStage(const u8* data, u64 size, zulD3D11StageRecord& stage, zulStr& why);

void Write(const std::vector<zulD3D11ArchiveProgram>& programs, zulArchive& root);
// Fills programs from a whole archive file. False with why set when the data
// are not a well-formed archive of this kind; programs is then empty.
bool Read(const u8* data, u64 size, std::vector<zulD3D11ArchiveProgram>& programs, zulStr& why);
} // namespace zulD3D11Archive
