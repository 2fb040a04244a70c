// The shader archive "progs/vkShaders.bin": writing it from the loaded
// shaders, and reading it (every offset, string end, count and code size
// checked) when shaders are not compiled at run time.
#include <cstdio>
#include "zulEngine/source/rhi/vulkan/bind.h"
#include <cstring>
#include <string>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/basePath.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/shaderDefinition.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/vkShaderReflect.h"

namespace
{
const char* const kArchiveName = "progs/vkShaders.bin";
// Text of the exception for each failed check in this archive reader. A file that can't be read at
// all gets a different message, built in LoadShaderArchive.
const char* const kCorrupt =
    "zulRHIShaderManagerVK::LoadShaderArchive - Shader archive file is either corrupted or invalid!\n";
// The order is also the block index inside a program: the writer puts the vertex stage in block 0
// and the fragment stage in block 1, and the loader fetches them by those numbers.
const i32 kStages = 4; // vertex, fragment, geometry, compute

// Leaves by exception, so code after a failed check never runs and callers need no error return.
[[noreturn]] void Corrupt()
{
    throw zulException(kCorrupt);
}

// One nested archive of the file, read only, with checked access.
class Reader
{
public:
    Reader(const u8* data, u64 size) : m_archive(ZUL_ARCHIVE_EMPTY)
    {
        if (!data || !m_archive.Wrap(data, size))
            Corrupt();
    }
    i32 Count() const { return m_archive.GetBlockCount(); }
    // Turns a null block into an exception, so callers use the returned pointer without testing
    // it. The size is set only on success.
    const u8* Block(i32 i, u64& size)
    {
        const u8* p = m_archive.GetBlock(i);
        if (!p)
            Corrupt();
        size = (u64)m_archive.GetBlockSize(i);
        return p;
    }
    // The inner archive goes through the same constructor check as the outer one, so damage at any
    // depth ends in Corrupt.
    Reader Nested(i32 i)
    {
        u64 size = 0;
        const u8* p = Block(i, size);
        return Reader(p, size);
    }
    // A NUL-terminated text that ends inside its block.
    std::string Text(i32 i)
    {
        u64 size = 0;
        const u8* p = Block(i, size);
        // The search stops at the block's size, so a text without its NUL is refused rather than
        // read on into the next block. A 4-byte block holding "abc" and a NUL gives a string of 3
        // characters.
        const void* end = std::memchr(p, 0, size);
        if (!end)
            Corrupt();
        return std::string((const char*)p, (const char*)end);
    }
    // T must be the type the writer gave AddNumber. A 4-byte block read as u64 is refused, but an
    // 8-byte block read as i32 passes and yields only its first 4 bytes.
    template <class T> T Number(i32 i)
    {
        u64 size = 0;
        const u8* p = Block(i, size);
        if (size < sizeof(T))
            Corrupt();
        T v;
        // Copied bytewise because a block's address need not be aligned for T.
        std::memcpy(&v, p, sizeof(T));
        return v;
    }

private:
    zulArchive m_archive;
};

void AddText(zulArchive& a, const char* text)
{
    // The extra byte stores the NUL that Reader::Text looks for.
    a.AddBlock(text, (i32)std::strlen(text) + 1);
}

template <class T> void AddNumber(zulArchive& a, T v)
{
    a.AddBlock(&v, (i32)sizeof(T));
}

zulVKDevice* Device()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    return ctx ? ctx->ChosenDevice() : nullptr;
}

// Takes the nested archive's bytes and size as they are at this call, so fill it completely before
// adding it to its parent.
void AddArchive(zulArchive& a, const zulArchive& nested)
{
    a.AddBlock(nested.GetData(), (i32)nested.GetSize());
}
} // namespace

// Adds one block to the stage: an archive of six blocks in the order variables, block binding,
// block size, members, code size, code. ReadProgram fetches them by index, so any change of order,
// type or number must be made in both.
void zulRHIShaderVK::WriteProgram(zulArchive& stage, const programInfo_s& program)
{
    zulArchive out;
    zulArchive variables;
    for (const auto& entry : program.variables)
    {
        const globalUniformVarInfo_s& v = entry.second;
        zulArchive record;
        AddNumber<u64>(record, v.offset);
        AddNumber<u64>(record, v.size);
        AddText(record, v.name.CStr());
        AddText(record, v.type.CStr());
        AddNumber<i32>(record, v.count);
        AddNumber<i32>(record, v.member);
        zulArchive pair;
        // The map key is stored beside the record, apart from the variable's own name, so loading
        // restores the same lookup key even where the two differ.
        AddText(pair, entry.first.c_str());
        AddArchive(pair, record);
        AddArchive(variables, pair);
    }
    AddArchive(out, variables);
    AddNumber<i32>(out, program.blockBinding);
    AddNumber<i32>(out, program.blockSize);
    zulArchive members;
    for (const uniformMemberInfo_s& m : program.members)
    {
        zulArchive record;
        AddText(record, m.name.CStr());
        AddNumber<i32>(record, m.type);
        AddNumber<i32>(record, m.bytesPerVector);
        AddNumber<i32>(record, m.components);
        AddNumber<i32>(record, m.vectors);
        AddNumber<i32>(record, m.arrayCount);
        AddArchive(members, record);
    }
    AddArchive(out, members);
    const std::vector<u32>& code = program.reflection.code;
    // The code is held as 32-bit words but its size is stored in bytes: 300 words are written as
    // 1200.
    AddNumber<u32>(out, (u32)(code.size() * 4));
    out.AddBlock(code.data(), (i32)(code.size() * 4));
    AddArchive(stage, out);
}

void zulRHIShaderVK::ReadProgram(const u8* data, u64 size, programInfo_s& program)
{
    Reader stage(data, size);
    if (stage.Count() != 1)
        Corrupt();
    Reader r = stage.Nested(0);
    if (r.Count() != 6)
        Corrupt();
    program.variables.clear();
    program.members.clear();
    Reader variables = r.Nested(0);
    for (i32 i = 0; i < variables.Count(); ++i)
    {
        Reader pair = variables.Nested(i);
        if (pair.Count() != 2)
            Corrupt();
        const std::string key = pair.Text(0);
        Reader record = pair.Nested(1);
        if (record.Count() != 6)
            Corrupt();
        globalUniformVarInfo_s v;
        v.offset = record.Number<u64>(0);
        // The stored size is not kept, but reading it still refuses a record whose block is
        // shorter than 8 bytes.
        record.Number<u64>(1);
        v.name = record.Text(2).c_str();
        v.type = record.Text(3).c_str();
        v.count = record.Number<i32>(4);
        v.member = record.Number<i32>(5);
        // At least 1, because the bounds check below uses count - 1: a count of 0 would become a
        // huge unsigned number there.
        if (v.count < 1 || v.count > 65536)
            Corrupt();
        // Needs the fields read above, and must come before the bounds check, which uses the
        // stride, columns and column bytes that the archive does not hold.
        SetPlacement(v);
        program.variables[key] = v;
    }
    program.blockBinding = r.Number<i32>(1);
    program.blockSize = r.Number<i32>(2);
    Reader members = r.Nested(3);
    for (i32 i = 0; i < members.Count(); ++i)
    {
        Reader m = members.Nested(i);
        if (m.Count() != 6)
            Corrupt();
        program.members.emplace_back(m.Text(0).c_str(), m.Number<i32>(1), m.Number<i32>(2), m.Number<i32>(3),
                                     m.Number<i32>(4), m.Number<i32>(5));
    }
    // Every variable lies inside the block the buffer will have.
    if (program.blockSize < 0 || program.blockSize > 65536)
        Corrupt();
    for (const auto& entry : program.variables)
    {
        const globalUniformVarInfo_s& v = entry.second;
        // End of the last column of the last array element. With offset 64, stride 64, count 3, 4
        // columns and 16 bytes per column: 64 + 128 + 48 + 16 = 256, so the block must have at
        // least 256 bytes.
        const u64 end = v.offset + (u64)v.stride * (u64)(v.count - 1) + 16 * (v.columns - 1) + v.columnBytes;
        if (end > (u64)program.blockSize || v.member < 0 || (size_t)v.member >= program.members.size())
            Corrupt();
    }
    const u32 codeSize = r.Number<u32>(4);
    u64 blockSize = 0;
    const u8* code = r.Block(5, blockSize);
    // The code must be whole 32-bit words and fit its block; a block longer than the stated size
    // is accepted and its tail ignored.
    if (codeSize == 0 || codeSize % 4 != 0 || codeSize > blockSize)
        Corrupt();
    std::vector<u32> words(codeSize / 4);
    std::memcpy(words.data(), code, codeSize);
    // Reflection serves only as a test of the code before a module is made from it; its result is
    // dropped, since variables and members come from the archive.
    zulVKReflection check;
    if (!zulVK::Reflect(words.data(), words.size(), check))
        Corrupt();
    if (!program.CreateModule(Device(), words.data(), codeSize))
        Corrupt();
    MakeGlobalBuffer(program);
}

// ---------------------------------------------------------------------------
// The manager's side

void zulRHIShaderManagerVK::LoadShaderArchive()
{
    zulPlatform::cApp->Printf("Deserializing %s...\n", kArchiveName);
    void* data = nullptr;
    const i64 size = zul::cPakFile->ReadFile(kArchiveName, &data, zulTag_Static);
    if (size <= 0 || !data)
    {
        if (data)
            ZUL_FREE(data);
        char message[256];
        std::snprintf(message, sizeof(message),
                      "zulRHIShaderManagerVK::LoadShaderArchive - Unable to read %s\n", kArchiveName);
        throw zulException(message);
    }
    try
    {
        LoadShaderArchiveFrom((const u8*)data, (u64)size);
    }
    catch (...)
    {
        // The buffer is released on the failing path too, then the same exception goes on to the
        // caller.
        ZUL_FREE(data);
        throw;
    }
    ZUL_FREE(data);
}

// The file holds two parallel lists, names and programs: name i belongs to program i, hence the
// equal counts demanded below.
void zulRHIShaderManagerVK::LoadShaderArchiveFrom(const u8* data, u64 size)
{
    Reader file(data, size);
    if (file.Count() != 2)
        Corrupt();
    Reader names = file.Nested(0);
    Reader programs = file.Nested(1);
    // Damaged data is refused as a whole, never asserted on.
    if (names.Count() != programs.Count())
        Corrupt();
    for (i32 i = 0; i < names.Count(); ++i)
    {
        const std::string name = names.Text(i);
        Reader stages = programs.Nested(i);
        if (stages.Count() != kStages)
            Corrupt();
        zulRHIShaderVK* shader = nullptr;
        if (name == zulShaderDefinition::kDefaultName)
        {
            // Cleared before the delete so the current shader does not point at a destroyed
            // object.
            if (m_pCurrent == m_pDefaultShader)
                m_pCurrent = nullptr;
            delete m_pDefaultShader;
            m_pDefaultShader = shader = new zulRHIShaderVK(&Bucket(name.c_str()), name.c_str(), this);
        }
        else
            shader = new zulRHIShaderVK(&Bucket(name.c_str()), name.c_str(), this);
        u64 blockSize = 0;
        const u8* vertex = stages.Block(0, blockSize);
        // The stage is read first, since AddStageInfo takes the filled program, and the pipeline
        // layout is made only after both stages are in.
        shader->ReadProgram(vertex, blockSize, shader->m_vertex);
        shader->m_vertex.stage = RSS_VERTEX;
        shader->AddStageInfo(shader->m_vertex);
        const u8* fragment = stages.Block(1, blockSize);
        shader->ReadProgram(fragment, blockSize, shader->m_fragment);
        shader->m_fragment.stage = RSS_FRAGMENT;
        shader->AddStageInfo(shader->m_fragment);
        shader->CreatePipelineLayout();
    }
}

// First asks for a shader for each .shader file under progs/, so ones not yet used are included,
// then writes what the buckets hold. "progs/a.shader" is requested as "progs/a".
void zulRHIShaderManagerVK::BuildShaderArchive(zulArchive& out)
{
    zulStrArray files;
    zul::cPakFile->GetMatchingFiles(files, "progs/", false);
    for (const zulStr& file : files)
    {
        if (file.IndexOf(".shader") < 0)
            continue;
        std::string name = file.CStr();
        name = name.substr(0, name.rfind('.'));
        FindOrCreateShader(name.c_str());
    }
    zulArchive shaderFiles, programs;
    for (zulResourceList& bucket : m_buckets)
        for (zulResource* r = bucket.head; r; r = r->NextInList())
        {
            zulRHIShaderVK* shader = static_cast<zulRHIShaderVK*>(r);
            // Skipped before its name is added, which keeps the name and program lists the same
            // length.
            if (shader->m_bError)
                continue;
            AddText(shaderFiles, shader->GetName().CStr());
            // Geometry and compute stay empty archives, but are still added because the loader
            // insists on four stages.
            zulArchive stages[kStages];
            zulRHIShaderVK::WriteProgram(stages[0], shader->m_vertex);
            zulRHIShaderVK::WriteProgram(stages[1], shader->m_fragment);
            zulArchive programStages;
            for (const zulArchive& stage : stages)
                AddArchive(programStages, stage);
            AddArchive(programs, programStages);
        }
    AddArchive(out, shaderFiles);
    AddArchive(out, programs);
}

bool zulRHIShaderManagerVK::WriteShaderArchive()
{
    zulArchive out;
    BuildShaderArchive(out);
    const zulStr folder = zul::BasePath("progs");
    zulPlatform::cFile->CreateDirectory(folder.CStr());
    const bool ok = out.WriteToFile(kArchiveName);
    // A failed write loses the archive: say so.
    if (!ok)
        zulPlatform::cApp->Warning("zulRHIShaderManagerVK::BuildShaderArchive: Unable to write %s\n",
                                   kArchiveName);
    return ok;
}

namespace
{
void Cmd_BuildVKShaderArchive()
{
    zulRHIShaderManagerVK* shaders = zulRHIShaderManagerVK::Get();
    // The comparison is exact and case-sensitive, and the null test comes first so the manager is
    // used only when it exists.
    if (!shaders || std::strcmp(r_rhirenderfamily.GetString(), "vulkan") != 0)
    {
        zulPlatform::cApp->Warning("Must be in Vulkan mode before compiling SPIRV shaders\n");
        return;
    }
    shaders->WriteShaderArchive();
}
} // namespace

void zulBind::ShaderArchiveVK()
{
    Cmd_Register({{"buildVKShaderArchive", Cmd_BuildVKShaderArchive}});
}
