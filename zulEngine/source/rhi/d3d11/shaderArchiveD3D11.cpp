// Reading and writing the "d3d11" shader archive (see the header).
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"

#include <cstring>
#include <strings.h>

#include "zulEngine/source/core/archive.h"

namespace
{
// A signature, constant-buffer or variable count in a damaged file must not
// make the reader allocate gigabytes before it finds out.
constexpr i32 kMaxEntries = 65536;

// Each number becomes a block of its own, copied in the machine's byte order; Reader::U32 takes it
// back the same way.
void AddU32(zulArchive& a, u32 value)
{
    a.AddBlock(&value, 4);
}
void AddU8(zulArchive& a, u8 value)
{
    a.AddBlock(&value, 1);
}
// The terminating zero is stored too, so "color" makes a block of 6 bytes. Reader::Name refuses a
// block without that zero.
void AddName(zulArchive& a, const std::string& name)
{
    a.AddBlock(name.c_str(), (i32)name.size() + 1);
}
// Nests one archive as a single block of another. The child's bytes and size are taken as they
// stand now, so it must have all its blocks before this call.
void AddArchive(zulArchive& parent, const zulArchive& child)
{
    parent.AddBlock(child.GetData(), (i32)child.GetSize());
}

// Walks the blocks of one level in order; every access is checked and the
// first failure is kept as the reason.
class Reader
{
public:
    // Only the pointer to what is kept, so it must outlive the reader; the callers here pass
    // literals. Readers of one load share the same why, which is how a nested failure reaches the
    // outermost caller.
    Reader(const char* what, zulStr& why) : m_archive(ZUL_ARCHIVE_EMPTY), m_what(what), m_why(why) {}

    bool Open(const u8* data, u64 size)
    {
        if (!data || !m_archive.Wrap(data, size))
            return Fail("is not a block archive");
        return true;
    }
    i32 Count() const { return m_archive.GetBlockCount(); }
    // Access by index, which leaves the position of Next alone. A list can thus be read by index
    // and in sequence without one disturbing the other.
    bool Block(i32 index, const u8*& data, i32& size)
    {
        // Asked before the archive's own (asserting) range check.
        if (index < 0 || index >= m_archive.GetBlockCount())
            return Fail("misses a block");
        data = m_archive.GetBlock(index);
        size = m_archive.GetBlockSize(index);
        if (!data)
            return Fail("misses a block");
        return true;
    }
    // Steps before it reads, so the first call gives block 0. A failed call has moved on as well;
    // the callers stop at the first failure.
    bool Next(const u8*& data, i32& size) { return Block(++m_next, data, size); }
    bool U32(u32& out)
    {
        const u8* data;
        i32 size;
        if (!Next(data, size))
            return false;
        // A larger block passes and only its first four bytes count. The memcpy is there because a
        // block's data need not be aligned for a u32.
        if (size < 4)
            return Fail("has a number block that is too small");
        std::memcpy(&out, data, 4);
        return true;
    }
    bool U8(u8& out)
    {
        const u8* data;
        i32 size;
        if (!Next(data, size))
            return false;
        if (size < 1)
            return Fail("has an empty byte block");
        out = data[0];
        return true;
    }
    // Takes the next block of this level and opens it as a nested archive. A missing block is
    // reported under this reader's name, a malformed one under the child's.
    bool Child(Reader& child)
    {
        const u8* data;
        i32 size;
        return Next(data, size) && child.Open(data, (u64)size);
    }
    // Block index as a zero-terminated name inside its block.
    bool Name(i32 index, std::string& out)
    {
        const u8* data;
        i32 size;
        if (!Block(index, data, size))
            return false;
        // The search is bounded by the block's size, so a name without its zero cannot run into
        // the following data. An empty block finds no zero and fails too.
        const void* end = std::memchr(data, 0, (size_t)size);
        if (!end)
            return Fail("has a name without its terminating zero");
        out.assign((const char*)data, (const char*)end - (const char*)data);
        return true;
    }
    bool Fail(const char* problem)
    {
        // The innermost reader fails first and knows the most, so its message is kept and later
        // ones are dropped. This also means why must be empty when a load begins, or the old text
        // stays.
        if (m_why.Length() == 0)
            m_why = zul::FormatTemp("%s %s", m_what, problem);
        return false;
    }

private:
    zulArchive m_archive;
    const char* m_what;
    zulStr& m_why;
    // One before the first block, because Next increments before it reads.
    i32 m_next = -1;
};

// The blocks carry no tags, so their order is the format: the eight values here must match the
// order in ReadParams. A change to one needs the same change in the other.
void WriteParam(const zulD3D11SignatureParam& p, zulArchive& out)
{
    AddU32(out, p.semanticIndex);
    AddU32(out, p.reg);
    AddU32(out, p.systemValueType);
    AddU32(out, p.componentType);
    AddU8(out, p.mask);
    AddU8(out, p.readWriteMask);
    AddU32(out, p.stream);
    AddU32(out, p.minPrecision);
}

// Consumes one block of level, the list, and then one nested archive for each parameter. The
// semantic names are not in here; ReadStage fills them in later from the separate name list.
bool ReadParams(Reader& level, std::vector<zulD3D11SignatureParam>& params, zulStr& why)
{
    Reader list("a signature list", why);
    if (!level.Child(list))
        return false;
    // Checked before the vector is sized, so the count in the file cannot decide the allocation
    // alone.
    if (list.Count() > kMaxEntries)
        return list.Fail("is too long");
    params.assign((size_t)list.Count(), zulD3D11SignatureParam());
    for (zulD3D11SignatureParam& p : params)
    {
        Reader r("a signature parameter", why);
        if (!list.Child(r) || !r.U32(p.semanticIndex) || !r.U32(p.reg) || !r.U32(p.systemValueType) ||
            !r.U32(p.componentType) || !r.U8(p.mask) || !r.U8(p.readWriteMask) || !r.U32(p.stream) ||
            !r.U32(p.minPrecision))
            return false;
    }
    return true;
}

// Compares counts only; the names themselves are read afterwards. With 3 inputs and 4 names every
// lookup would succeed and the extra name would go unnoticed, so the lengths must agree exactly.
bool ReadNames(Reader& names, std::size_t expected, const char* what, zulStr& why)
{
    if ((std::size_t)names.Count() != expected)
    {
        why = zul::FormatTemp("the %s names do not match their records", what);
        return false;
    }
    return true;
}
} // namespace

// A null name is simply not the globals buffer. ReadStage and the compiler's reflection both
// decide through this function, so they agree on what counts as that buffer.
bool zulD3D11Archive::IsGlobalsName(const char* name)
{
    return name && strcasecmp(name, "$Globals") == 0;
}

// Writes 13 blocks in a fixed order: 4 name lists, 2 signatures, 4 numbers, the buffers, the
// variables and the byte code. ReadStage consumes them in the same order and checks the total.
void zulD3D11Archive::WriteStage(const zulD3D11StageRecord& stage, zulArchive& out)
{
    // Names are kept apart from their records and matched by position: name i belongs to record i.
    // Each list must therefore be written in the order of its vector.
    zulArchive inputNames, outputNames, bufferNames, variableNames;
    for (const auto& p : stage.inputs)
        AddName(inputNames, p.semanticName);
    for (const auto& p : stage.outputs)
        AddName(outputNames, p.semanticName);
    for (const auto& b : stage.constBuffers)
        AddName(bufferNames, b.name);
    for (const auto& v : stage.variables)
        AddName(variableNames, v.name);
    AddArchive(out, inputNames);
    AddArchive(out, outputNames);
    AddArchive(out, bufferNames);
    AddArchive(out, variableNames);
    // Inputs go first, then outputs; the two blocks look alike, so only their order tells them
    // apart.
    for (const auto* params : {&stage.inputs, &stage.outputs})
    {
        zulArchive list;
        for (const auto& p : *params)
        {
            zulArchive one;
            WriteParam(p, one);
            AddArchive(list, one);
        }
        AddArchive(out, list);
    }
    AddU32(out, stage.constBufferCount);
    AddU32(out, stage.totalConstantSize);
    AddU32(out, stage.interfaceSlots);
    AddU32(out, stage.globalIndex);
    zulArchive buffers;
    for (const auto& b : stage.constBuffers)
    {
        // A buffer is three blocks: slot, global flag and a nested archive with the four
        // description values.
        zulArchive one, desc;
        AddU32(one, b.bindSlot);
        AddU32(one, b.global ? 1 : 0);
        AddU32(desc, b.type);
        AddU32(desc, b.variables);
        AddU32(desc, b.size);
        AddU32(desc, b.flags);
        AddArchive(one, desc);
        AddArchive(buffers, one);
    }
    AddArchive(out, buffers);
    zulArchive variables;
    for (const auto& v : stage.variables)
    {
        zulArchive one;
        // The order of these seven values is the one ReadStage expects.
        for (u32 value :
             {v.startOffset, v.size, v.flags, v.startTexture, v.textureSize, v.startSampler, v.samplerSize})
            AddU32(one, value);
        AddArchive(variables, one);
    }
    AddArchive(out, variables);
    zulArchive code;
    // The code's exact length is stored beside it, so the reader does not depend on the block's
    // own size being exact.
    AddU32(code, (u32)stage.byteCode.size());
    code.AddBlock(stage.byteCode.data(), (i32)stage.byteCode.size());
    AddArchive(out, code);
}

// Reads the blocks in file order first, then matches names and checks how the records refer to
// each other. On failure stage may be partly filled, so the caller must discard it, as Read does.
bool zulD3D11Archive::ReadStage(const u8* data, u64 size, zulD3D11StageRecord& stage, zulStr& why)
{
    stage = zulD3D11StageRecord();
    Reader level("a program", why);
    if (!level.Open(data, size))
        return false;
    // 4 name lists + 2 signatures + 4 numbers + 3 last blocks = 13. Any change to WriteStage's top
    // level has to change this number.
    if (level.Count() != 13)
        return level.Fail("does not have its 13 blocks");
    Reader inputNames("the input names", why), outputNames("the output names", why),
        bufferNames("the constant-buffer names", why), variableNames("the variable names", why);
    if (!level.Child(inputNames) || !level.Child(outputNames) || !level.Child(bufferNames) ||
        !level.Child(variableNames))
        return false;
    if (!ReadParams(level, stage.inputs, why) || !ReadParams(level, stage.outputs, why))
        return false;
    if (!level.U32(stage.constBufferCount) || !level.U32(stage.totalConstantSize) ||
        !level.U32(stage.interfaceSlots) || !level.U32(stage.globalIndex))
        return false;

    Reader buffers("the constant-buffer list", why);
    if (!level.Child(buffers))
        return false;
    if (buffers.Count() > kMaxEntries)
        return buffers.Fail("is too long");
    stage.constBuffers.assign((size_t)buffers.Count(), zulD3D11ConstBufferInfo());
    for (auto& b : stage.constBuffers)
    {
        Reader one("a constant buffer", why), desc("a constant-buffer description", why);
        u32 global = 0;
        if (!buffers.Child(one) || !one.U32(b.bindSlot) || !one.U32(global) || !one.Child(desc) ||
            !desc.U32(b.type) || !desc.U32(b.variables) || !desc.U32(b.size) || !desc.U32(b.flags))
            return false;
        // Only 1 means global. Another value reads as false, and for a "$Globals" buffer that
        // leads to the refusal below.
        b.global = global == 1;
    }
    Reader variables("the variable list", why);
    if (!level.Child(variables))
        return false;
    if (variables.Count() > kMaxEntries)
        return variables.Fail("is too long");
    stage.variables.assign((size_t)variables.Count(), zulD3D11VariableInfo());
    for (auto& v : stage.variables)
    {
        Reader one("a variable", why);
        if (!variables.Child(one) || !one.U32(v.startOffset) || !one.U32(v.size) || !one.U32(v.flags) ||
            !one.U32(v.startTexture) || !one.U32(v.textureSize) || !one.U32(v.startSampler) ||
            !one.U32(v.samplerSize))
            return false;
    }

    // The names come first in the file but can be compared only now, once the record lists have
    // their lengths.
    if (!ReadNames(inputNames, stage.inputs.size(), "input", why) ||
        !ReadNames(outputNames, stage.outputs.size(), "output", why) ||
        !ReadNames(bufferNames, stage.constBuffers.size(), "constant-buffer", why) ||
        !ReadNames(variableNames, stage.variables.size(), "variable", why))
        return false;
    for (size_t i = 0; i < stage.inputs.size(); ++i)
        if (!inputNames.Name((i32)i, stage.inputs[i].semanticName))
            return false;
    for (size_t i = 0; i < stage.outputs.size(); ++i)
        if (!outputNames.Name((i32)i, stage.outputs[i].semanticName))
            return false;
    // Every buffer's variables follow each other in the one list: their
    // counts must add up to it, and every variable lies inside its buffer.
    size_t next = 0;
    // next runs on across the buffers. With counts 2 and 3 the first buffer owns variables 0 and
    // 1, the second owns 2 to 4, and next ends at 5.
    for (size_t i = 0; i < stage.constBuffers.size(); ++i)
    {
        zulD3D11ConstBufferInfo& b = stage.constBuffers[i];
        if (!bufferNames.Name((i32)i, b.name))
            return false;
        // The compiler marks the "$Globals" buffer global; a file that says
        // otherwise was not written by it.
        if (IsGlobalsName(b.name.c_str()) && !b.global)
        {
            why = zul::FormatTemp("the constant buffer %s is not marked global", b.name.c_str());
            return false;
        }
        // next never exceeds the list's size, so the subtraction cannot wrap, while adding next to
        // a huge count could. With 5 variables and next at 2, a count of 4 is more than the 3 left
        // and is refused.
        if (b.variables > stage.variables.size() - next)
        {
            why = "the constant buffers name more variables than the archive holds";
            return false;
        }
        for (u32 k = 0; k < b.variables; ++k, ++next)
        {
            zulD3D11VariableInfo& v = stage.variables[next];
            if (!variableNames.Name((i32)next, v.name))
                return false;
            // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in
            // 32 bits and pass.
            if ((u64)v.startOffset + v.size > b.size)
            {
                why = zul::FormatTemp("the variable %s lies outside its constant buffer", v.name.c_str());
                return false;
            }
        }
    }
    if (next != stage.variables.size())
    {
        why = "the archive holds variables of no constant buffer";
        return false;
    }
    // 0 is let through even when there are no buffers, because it is also the value for a stage
    // without "$Globals".
    if (stage.globalIndex != 0 && stage.globalIndex >= stage.constBuffers.size())
    {
        why = "the global buffer index is past the constant buffers";
        return false;
    }

    Reader code("the byte code", why);
    u32 codeSize = 0;
    const u8* bytes;
    i32 stored;
    if (!level.Child(code) || !code.U32(codeSize) || !code.Next(bytes, stored))
        return false;
    // The block may be longer than the code, but not shorter; no code at all is refused as well.
    if (codeSize == 0 || codeSize > (u32)stored)
        return code.Fail("has a size that does not fit its block");
    stage.byteCode.assign(bytes, bytes + codeSize);
    return true;
}

// Builds three parallel lists, so entry i of names, vertex and pixel describes one program. The
// programs keep the order of the vector.
void zulD3D11Archive::Write(const std::vector<zulD3D11ArchiveProgram>& programs, zulArchive& root)
{
    zulArchive names, vertex, pixel;
    for (const auto& p : programs)
    {
        AddName(names, p.name);
        zulArchive v, f;
        WriteStage(p.vertex, v);
        WriteStage(p.pixel, f);
        AddArchive(vertex, v);
        AddArchive(pixel, f);
    }
    AddArchive(root, names);
    AddArchive(root, vertex);
    AddArchive(root, pixel);
}

bool zulD3D11Archive::Read(const u8* data, u64 size, std::vector<zulD3D11ArchiveProgram>& programs,
                           zulStr& why)
{
    programs.clear();
    Reader root("the shader archive", why);
    if (!root.Open(data, size))
        return false;
    if (root.Count() != 3)
        return root.Fail("does not have its 3 blocks");
    Reader names("the program names", why), vertex("the vertex programs", why),
        pixel("the pixel programs", why);
    if (!root.Child(names) || !root.Child(vertex) || !root.Child(pixel))
        return false;
    // With equal lengths, one index serves all three lists in the loop below.
    if (names.Count() != vertex.Count() || names.Count() != pixel.Count())
    {
        why = "the shader archive's three lists differ in length";
        return false;
    }
    programs.resize((size_t)names.Count());
    // The name is fetched by index while the vertex and pixel lists advance with Next, one block
    // each per round, which keeps the three in step. Stopping at the first failure means they
    // cannot drift apart.
    for (i32 i = 0; i < names.Count(); ++i)
    {
        zulD3D11ArchiveProgram& p = programs[(size_t)i];
        const u8* block;
        i32 blockSize;
        if (!names.Name(i, p.name) || !vertex.Next(block, blockSize) ||
            !ReadStage(block, (u64)blockSize, p.vertex, why) || !pixel.Next(block, blockSize) ||
            !ReadStage(block, (u64)blockSize, p.pixel, why))
        {
            // The program is named only if its name was read and there is a message to extend, as
            // in "a program misses a block (program progs/color)".
            if (p.name.size() && why.Length())
                why = zul::FormatTemp("%s (program %s)", why.CStr(), p.name.c_str());
            // One bad program rejects the whole archive, so a caller does not get a list with
            // half-read entries.
            programs.clear();
            return false;
        }
    }
    return true;
}
