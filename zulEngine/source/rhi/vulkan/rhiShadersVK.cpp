// Shaders: translation into Vulkan GLSL, compilation to SPIR-V, loose
// uniforms, layouts, and the shader manager.
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiPipelineVK.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/process.h"
#include "zulEngine/source/rhi/shaderDefinition.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"
#include "zulEngine/source/rhi/vulkan/rhiDescriptorSetsVK.h"
#include "zulEngine/source/rhi/vulkan/rhiStateVK.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDeletionQueue.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkError.h"
#include "zulEngine/source/rhi/vulkan/vkShaderCompiler.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"

namespace
{
// Symbols, blanks and line breaks are tokens; a dot ends a word.
constexpr u32 kTranslateFlags =
    LEXFL_ACCEPT_UNKNOWN | LEXFL_REPORT_SPACE | LEXFL_REPORT_NEWLINE | LEXFL_DOT_ENDS_IDENT;

// A loose uniform's type: the member entry (type code, bytes per vector,
// components, vectors), the caller's packed element size, and the std140
// alignment and size of one element in the block it is declared in.
struct TypeRow
{
    const char* word;
    u32 size;
    i32 typeCode;
    i32 bytesPerVector;
    i32 components;
    i32 vectors;
    u32 align;
    u32 std140Size;
    u32 columns;
};

// Packed and std140 sizes part ways where columns are padded: a mat3 is 36 bytes from the caller
// but 48 in the block, as each of its three 12-byte columns takes 16. A vec3 aligns to 16 yet
// fills only 12, so a float may follow it at once.
const TypeRow kTypes[] = {
    {"float", 4, 3, 4, 1, 1, 4, 4, 1},    {"vec2", 8, 3, 8, 2, 1, 8, 8, 1},
    {"vec3", 12, 3, 16, 3, 1, 16, 12, 1}, {"vec4", 16, 3, 16, 4, 1, 16, 16, 1},
    {"ivec2", 8, 1, 4, 2, 1, 8, 8, 1},    {"ivec3", 12, 1, 4, 3, 1, 16, 12, 1},
    {"ivec4", 16, 1, 4, 4, 1, 16, 16, 1}, {"mat2", 16, 3, 4, 2, 2, 16, 32, 2},
    {"mat3", 36, 3, 4, 3, 3, 16, 48, 3},  {"mat4", 64, 3, 16, 4, 4, 16, 64, 4},
};
// A type word not in the table is laid out as one 4-byte scalar, aligned to 4.
const TypeRow kOtherType = {"", 4, 1, 4, 1, 1, 4, 4, 1};

// Always answers with a row of static storage, so the reference stays valid and callers need no
// check for an unknown word.
const TypeRow& RowOf(const char* word)
{
    for (const TypeRow& r : kTypes)
        if (std::strcmp(r.word, word) == 0)
            return r;
    return kOtherType;
}

// Works for any non-zero a, not only powers of two: RoundUp(12, 16) is 27 / 16 * 16 = 16, and a
// multiple such as 48 stays 48.
u64 RoundUp(u64 v, u64 a)
{
    return (v + a - 1) / a * a;
}

// The member list of the block being gathered, copied into the "Global"
// buffer's own list by its constructor.
std::vector<uniformMemberInfo_s> s_gathered;
// A plain function with no context argument, so the list reaches it through s_gathered, which must
// hold the right program's members before a buffer is constructed.
void CopyGathered(zulArray<uniformMemberInfo_s>& out)
{
    for (const uniformMemberInfo_s& m : s_gathered)
        out.Add(m);
}

// Null when there is no context. The callers then skip their Vulkan calls, so translation and
// reflection also run without a device.
zulVKDevice* Device()
{
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    return ctx ? ctx->ChosenDevice() : nullptr;
}

// Needed because kTranslateFlags turns blanks into tokens. False means the text ended, and the
// lexer's current token must not be used then.
bool ReadNonBlank(zulLexer* lexer)
{
    while (lexer->ReadToken())
        if (lexer->GetTokenType() != TT_WHITESPACE)
            return true;
    return false;
}

// A folder only this process writes into, removed with everything in it.
class PrivateFolder
{
public:
    // Tries up to 100 random names of 16 hex digits. If the system has no temporary folder or no
    // attempt succeeds, m_path stays empty, and callers must ask Ok() before using File().
    PrivateFolder()
    {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        if (ec)
            return;
        std::random_device rd;
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "zulvk-%08x%08x", rd(), rd());
            const fs::path p = base / name;
            // create_directory is false when the name exists: never reuse one.
            if (fs::create_directory(p, ec) && !ec)
            {
                fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
                m_path = p;
            }
        }
    }
    ~PrivateFolder()
    {
        // The error_code form keeps the destructor from throwing on a file system error; a folder
        // that cannot be removed is left behind.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    bool Ok() const { return !m_path.empty(); }
    std::filesystem::path File(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};
} // namespace

// ---------------------------------------------------------------------------
// Programs

bool zulRHIShaderVK::programInfo_s::CreateModule(zulVKDevice* device, const u32* code, size_t bytes)
{
    // namedBuffers runs parallel to the reflection's bindings, which are about to change, so the
    // cached lookup is marked stale.
    namedBuffersGeneration = UINT64_MAX;
    // SPIR-V is a stream of 32-bit words and Reflect counts words, not bytes: 1024 bytes are
    // passed as 256. A size that is not a multiple of 4 is refused before Reflect sees it.
    if (bytes % 4 != 0 || !zulVK::Reflect(code, bytes / 4, reflection))
    {
        zulAssert(0 && "cSpvResult == SPV_REFLECT_RESULT_SUCCESS");
        return false;
    }
    // Without a device the reflection alone counts as success, and module stays null.
    if (!device)
        return true;
    VkShaderModuleCreateInfo info = {VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    info.codeSize = bytes;
    info.pCode = reflection.code.data();
    ZUL_VK_CHECK(vkCreateShaderModule(device->Handle(), &info, nullptr, &module));
    return true;
}

// Puts the program back to its empty state, so it can be compiled again or released a second time
// without harm.
void zulRHIShaderVK::programInfo_s::Release(zulVKDevice* device)
{
    // Queued rather than destroyed here, because work already handed to the GPU may still use the
    // module.
    if (module && device)
        device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_SHADER_MODULE, (u64)module);
    module = VK_NULL_HANDLE;
    reflection.Clear();
    namedBuffers.clear();
    namedBuffersGeneration = UINT64_MAX;
    variables.clear();
    members.clear();
    blockBinding = -1;
    globalBuffer = zulSharedPtr<zulRHIUniformBufferVK>();
}

// Writes packed caller data into the std140 block. An unknown name is ignored without a warning,
// since a uniform is often declared in only one of the two stages and SetUniformValues offers it
// to both.
void zulRHIShaderVK::programInfo_s::SetUniform(const char* name, const void* data, i32 count)
{
    if (!name || !data || count <= 0 || !globalBuffer)
        return;
    auto it = variables.find(name);
    if (it == variables.end())
        return;
    const globalUniformVarInfo_s& v = it->second;
    // Never past the variable: the block holds count elements.
    count = std::min(count, v.count);
    const u8* src = (const u8*)data;
    // Copies column by column because the two layouts differ. For element 1, column 2 of a mat3
    // array, the source is at 1 * 36 + 2 * 12 = 60 and the target at offset + 1 * 48 + 2 * 16 =
    // offset + 80, with 12 bytes copied.
    for (i32 i = 0; i < count; ++i)
        for (u32 c = 0; c < v.columns; ++c)
            globalBuffer->Update(src + (u64)i * v.size + (u64)c * v.columnBytes,
                                 (u32)(v.offset + (u64)i * v.stride + (u64)c * 16), v.columnBytes);
}

// ---------------------------------------------------------------------------
// Shader

zulRHIShaderVK::zulRHIShaderVK(zulResourceList* bucket, const char* name, zulRHIShaderManagerVK* manager)
    : zulRHIShader(bucket, name), m_pManager(manager)
{
    m_vertex.stage = RSS_VERTEX;
    m_fragment.stage = RSS_FRAGMENT;
}

// The manager holds a bare pointer to the bound shader, so it is cleared here; nothing is bound
// afterwards until another shader is.
zulRHIShaderVK::~zulRHIShaderVK()
{
    Release();
    if (m_pManager && m_pManager->BindedShader() == this)
        m_pManager->SetCurrent(nullptr);
}

// True means the shader was bound already and nothing changed; false means this call switched to
// it.
bool zulRHIShaderVK::Bind()
{
    if (m_pManager->BindedShader() == this)
        return true;
    // The pipeline bit goes with the shader bit because pipelines are keyed by this shader's
    // layout and modules.
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->MarkDirty(zulRHIStateVK::DIRTY_SHADER | zulRHIStateVK::DIRTY_PIPELINE);
    m_pManager->SetCurrent(this);
    return false;
}

// Frees what compiling made but keeps the object and its place in the manager's list, so ReloadAll
// can compile into the same shader and pointers to it stay valid.
void zulRHIShaderVK::Release()
{
    zulVKDevice* device = Device();
    m_nextBinding = m_set = 0;
    m_vertex.Release(device);
    m_fragment.Release(device);
    // Pipelines are keyed by layout and module handles, which Vulkan hands
    // out again: none may outlive this shader's.
    if (m_cPipelineLayout)
        zulVK::DropPipelinesOf(m_cPipelineLayout);
    // Comes after the pipelines are dropped: once the handle is queued, the driver may give the
    // same value to a new layout, and an old pipeline would match it.
    if (m_cPipelineLayout && device)
        device->DeletionQueue()->Queue(zulVKDeletionQueue::KIND_PIPELINE_LAYOUT, (u64)m_cPipelineLayout);
    m_cPipelineLayout = VK_NULL_HANDLE;
    m_samplerSets = 0;
    delete m_pDescriptorLayout;
    m_pDescriptorLayout = nullptr;
    // AddStageInfo only appends, and its entries hold the released module handles. Left in place,
    // they would stand beside the new stages after a recompile.
    m_stages.clear();
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->ForgetBoundSets(this);
}

// The vertex program gets set 0 and the fragment program set 1, each counting its bindings from 0.
// Neither stage's failure stops the other steps, so callers must look at m_bError and not at the
// result.
bool zulRHIShaderVK::CompileSource(const char* name)
{
    const zulStr path = zulShaderDefinition::SourceFile(name);
    m_set = 0;
    m_nextBinding = 0;
    CompileProgram(m_vertex, RSS_VERTEX, path.CStr());
    m_nextBinding = 0;
    m_set = m_set + 1;
    CompileProgram(m_fragment, RSS_FRAGMENT, path.CStr());
    CreatePipelineLayout();
    return true;
}

// Every failure sets m_bError and returns false. The loose uniforms and their buffer are filled
// during translation, so they may exist even when a later step fails.
bool zulRHIShaderVK::CompileProgram(programInfo_s& program, i32 stage, const char* path)
{
    program.stage = stage;
    if (stage != RSS_VERTEX && stage != RSS_FRAGMENT)
    {
        zulAssert(
            (stage == RSS_VERTEX || stage == RSS_FRAGMENT) &&
            "zulRHIShaderVK::CompileProgram: Shader stages other than vertex/fragment not supported yet");
        m_bError = 1;
        return false;
    }
    zulRHIContextVK* ctx = zulRHIContextVK::Get();
    // The macros depend on the stage, so one source file yields both programs. Without a context
    // both vendor flags are false.
    const zulStr defines =
        zulShaderDefinition::VulkanMacros(stage, ctx && ctx->IsATI(), ctx && ctx->IsNVIDIA());
    // The parser is borrowed: each way out from here on, the catch block included, must give it
    // back to the pool, and the lexer must not be used after that.
    zulParser* parser = zulParser::GetPool().Take();
    // A broken source in the packages costs this shader, not the program.
    parser->SetThrowOnError(true);
    zulStr text;
    try
    {
        // A missing source is "not found", not a preprocessor error.
        zulLexer* lexer = zul::cPakFile->FileExists(path) ? parser->Open(path, defines.CStr()) : nullptr;
        if (!lexer)
        {
            zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: %s not found\n", path);
            m_bError = 1;
            zulParser::ReleaseToPool(parser);
            return false;
        }
        TranslateSource(text, stage, program, lexer);
    }
    catch (const zulException& e)
    {
        zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: %s: %s\n", path, e.GetMessage());
        m_bError = 1;
        zulParser::ReleaseToPool(parser);
        return false;
    }
    zulParser::ReleaseToPool(parser);

    zulStr compiler;
    if (!zulVK::FindShaderCompiler(compiler))
    {
        m_bError = 1;
        return false;
    }
    // Lives until the function returns and then deletes the source and the SPIR-V, so the result
    // has to be read into memory before that.
    PrivateFolder folder;
    if (!folder.Ok())
    {
        zulPlatform::cApp->Warning("zulRHIShaderVK::CompileProgram: no temporary folder for %s\n", path);
        m_bError = 1;
        return false;
    }
    // Only the last part of the name is used, as the folder has no subfolders: "progs/font"
    // becomes "font.vert" or "font.frag". The extension is how glslangValidator learns the stage.
    zulStr base(GetName().CStr());
    base.StripPath();
    const std::string fileName = std::string(base.CStr()) + (stage == RSS_VERTEX ? ".vert" : ".frag");
    const std::string source = folder.File(fileName).string();
    const std::string spv = source + ".spv";
    {
        // The inner scope closes the stream, which flushes the text to disk before the compiler
        // opens the file.
        std::ofstream out(source, std::ios::binary);
        out.write(text.CStr(), (std::streamsize)text.Length());
    }
    // Quiet: the compiler names every file it compiles, which would fill the
    // log (and the build's output, where the shader tool compiles them all);
    // its errors are still printed.
    const char* argv[] = {compiler.CStr(), "--quiet", "-V", "-o", spv.c_str(), source.c_str(), nullptr};
    // The result of the call is not looked at. Success is judged by the output file, and since the
    // folder is new, no older output can be mistaken for it.
    if (zulPlatform::cProcess)
        zulPlatform::cProcess->CreateChildProcess(argv);

    std::ifstream in(spv, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        bytes.clear();
    // Also covers a compiler that failed or never ran: the file is then missing and the vector is
    // empty.
    if (bytes.empty() || bytes.size() % 4 != 0)
    {
        m_bError = 1;
        return false;
    }
    // The bytes are copied into u32 storage so that the words are properly aligned for reflection.
    std::vector<u32> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    if (!program.CreateModule(Device(), words.data(), bytes.size()))
    {
        m_bError = 1;
        return false;
    }
    // Must follow CreateModule, because the stage entry copies the module handle.
    AddStageInfo(program);
    return true;
}

uniformMemberInfo_s zulRHIShaderVK::MakeUniformMember(const globalUniformVarInfo_s& var)
{
    const TypeRow& r = RowOf(var.type.CStr());
    return uniformMemberInfo_s(var.name.CStr(), r.typeCode, r.bytesPerVector, r.components, r.vectors,
                               var.count);
}

// Needs type and count set first. A single float has stride 4, but in float[4] each element takes
// 16 because std140 rounds array strides up to 16; vec3[2] likewise goes from 12 to 16. A mat3
// gives 3 columns of 12 bytes and stride 48.
void zulRHIShaderVK::SetPlacement(globalUniformVarInfo_s& v)
{
    const TypeRow& row = RowOf(v.type.CStr());
    v.size = row.size;
    v.columns = row.columns;
    v.columnBytes = row.size / row.columns;
    v.stride = v.count > 1 ? (u32)RoundUp(row.std140Size, 16) : row.std140Size;
}

// Drops the old buffer first, so a program without loose uniforms ends up with none, and
// SetUniform then does nothing.
void zulRHIShaderVK::MakeGlobalBuffer(programInfo_s& program)
{
    program.globalBuffer = zulSharedPtr<zulRHIUniformBufferVK>();
    zulRHIStateVK* state = zulRHIStateVK::Get();
    if (program.members.empty() || program.blockSize <= 0 || !state || !Device())
        return;
    // Refilled from the program itself, so that CopyGathered sees this program's members whatever
    // was gathered last. The size below is rounded to 16: a block ending at byte 20 gets a buffer
    // of 32.
    s_gathered = program.members;
    program.globalBuffer = zulSharedPtr<zulRHIUniformBufferVK>(
        new zulRHIUniformBufferVK(state->GetResourceList(zulRHIState::RK_OTHER), "Global",
                                  (u32)RoundUp((u64)program.blockSize, 16), RBOU_DYNAMIC, CopyGathered));
}

// First of two passes over the text: it records each uniform declared without a layout and gives
// it its std140 offset. For "float a; vec3 b; float c; float d[3];" the offsets are 0, 16, 28 and
// 32, and the block ends at 80.
void zulRHIShaderVK::GatherGlobalUniforms(zulLexer* lexer, programInfo_s& program)
{
    s_gathered.clear();
    program.variables.clear();
    u64 running = 0;
    bool layoutSeen = false, inStatement = false;
    while (lexer->ReadToken())
    {
        const i32 type = lexer->GetTokenType();
        if (type == TT_SEMICOLON)
        {
            // A semicolon ends the declaration, so the next "uniform" is judged afresh.
            layoutSeen = inStatement = false;
            continue;
        }
        if (type != TT_IDENTIFIER || layoutSeen || inStatement)
            continue;
        const char* word = lexer->GetToken();
        if (std::strcmp(word, "layout") == 0)
        {
            // A uniform after "layout" is a block or sampler with its own binding, not a loose
            // one, so the rest up to the semicolon is passed over.
            layoutSeen = true;
            continue;
        }
        if (std::strcmp(word, "uniform") != 0)
            continue;
        globalUniformVarInfo_s v;
        lexer->ExpectNextToken(TT_IDENTIFIER);
        v.type = lexer->GetToken();
        lexer->ExpectNextToken(TT_IDENTIFIER);
        v.name = lexer->GetToken();
        const TypeRow& row = RowOf(v.type.CStr());
        v.size = row.size;
        v.count = 1;
        // Blanks are not reported while looking for the bracket, so "name [4]" reads the same as
        // "name[4]".
        lexer->SetFlags(LEXFL_DOT_ENDS_IDENT);
        lexer->ReadToken();
        if (lexer->GetTokenType() == TT_LBRACKET)
        {
            v.count = lexer->GetNumber();
            lexer->ExpectNextToken(TT_RBRACKET);
        }
        // The full flags must be back before the second pass, which copies blanks and line breaks
        // as tokens.
        lexer->SetFlags(kTranslateFlags);
        // For a plain variable the semicolon has just been read, so the statement is over. After
        // an array the current token is the closing bracket, and the flag holds until the
        // semicolon comes by in the loop.
        inStatement = lexer->GetTokenType() != TT_SEMICOLON;
        // An array of no elements still holds one; a huge count is refused
        // below with the block.
        v.count = std::max(std::min(v.count, 65536), 1);
        // The index in declaration order, taken before the push so that it names the new entry.
        v.member = (i32)s_gathered.size();
        s_gathered.push_back(MakeUniformMember(v));
        // std140: the block that holds these is declared with that layout.
        SetPlacement(v);
        const u64 align = v.count > 1 ? 16 : row.align;
        v.offset = RoundUp(running, align);
        // Cannot overflow: the count is at most 65536 and the stride at most 64, so one variable
        // adds no more than 4 MiB in 64-bit arithmetic, and the running total is checked after
        // each one.
        running = v.offset + (u64)v.stride * (u64)v.count;
        // The block must fit one uniform buffer binding (64 KiB at most on
        // any device): a larger one is broken data, not a shader.
        if (running > 65536)
            lexer->GetParser()->Error("Uniform block too large: %s (%i : %i)", v.name.CStr(),
                                      lexer->GetLine(), lexer->GetColumn());
        program.variables[v.name.CStr()] = v;
    }
    // TranslateSource reads the same lexer again from the start.
    lexer->Rewind();
    program.members = s_gathered;
    program.blockSize = (i32)running;
    MakeGlobalBuffer(program);
}

// Second pass: writes the header and the gathered block, then copies the text token by token,
// replacing the dialect words and leaving out the loose uniforms. Errors leave by exception when
// the parser is set to throw, as CompileProgram does.
void zulRHIShaderVK::TranslateSource(zulStr& out, i32 stage, programInfo_s& program, zulLexer* lexer)
{
    out = "#version 450\n";
    out += "#extension GL_ARB_separate_shader_objects : enable\n\n";
    lexer->SetFlags(kTranslateFlags);
    GatherGlobalUniforms(lexer, program);
    const char* blockName = stage == RSS_VERTEX ? "Global_Vertex" : "Global_Fragment";
    program.blockBinding = -1;
    char line[512];
    if (!program.members.empty())
    {
        // The block takes the first binding of the stage's set, so the first __binding__ gets 1.
        // With no loose uniforms nothing is used up and it gets 0.
        program.blockBinding = (i32)m_nextBinding;
        std::snprintf(line, sizeof(line), "layout(set = %i, binding = %i) uniform %s {\n", (int)m_set,
                      (int)m_nextBinding, blockName);
        out += line;
        ++m_nextBinding;
        // The block is written without an instance name, so the shader's code still reaches its
        // members by their bare names. Their order must be the one the offsets were computed in.
        for (const uniformMemberInfo_s& m : program.members)
        {
            auto it = program.variables.find(m.name.CStr());
            zulAssert(it != program.variables.end() && "pVarInfo");
            if (it == program.variables.end())
                continue;
            const globalUniformVarInfo_s& v = it->second;
            if (v.count < 2)
                std::snprintf(line, sizeof(line), "    %s %s;\n", v.type.CStr(), v.name.CStr());
            else
                std::snprintf(line, sizeof(line), "    %s %s[%i];\n", v.type.CStr(), v.name.CStr(),
                              (int)v.count);
            out += line;
        }
        out += "};\n\n";
    }

    // Locations are handed out by order of appearance, with separate counts for inputs and
    // outputs. A vertex program's outputs must therefore be declared in the same order as the
    // fragment program's inputs that receive them.
    int outCount = 0, inCount = 0;
    bool layout = false, skipping = false;
    while (lexer->ReadToken())
    {
        const i32 type = lexer->GetTokenType();
        const char* token = lexer->GetToken();
        if (type == TT_SEMICOLON)
        {
            // The semicolon of a dropped uniform is dropped with it; any other is copied and ends
            // the reach of "layout".
            if (skipping)
                skipping = false;
            else
            {
                layout = false;
                out += token;
            }
            continue;
        }
        if (skipping)
            continue;
        if (type != TT_IDENTIFIER)
        {
            out += token;
            continue;
        }
        if (std::strcmp(token, "__out__") == 0)
        {
            std::snprintf(line, sizeof(line), "layout (location = %i) out", outCount++);
            out += line;
        }
        else if (std::strcmp(token, "__in__") == 0)
        {
            std::snprintf(line, sizeof(line), "layout (location = %i) in", inCount++);
            out += line;
        }
        else if (std::strcmp(token, "__binding__") == 0)
        {
            // Expects the closing bracket and two words after it: "layout(__binding__) uniform
            // sampler2D tex" becomes "layout(set = 1, binding = 0) uniform sampler2D tex" in set
            // 1. The bracket is consumed here, so it is written back, and the first word is
            // replaced by a fixed "uniform".
            zulParser* parser = lexer->GetParser();
            const bool paren = ReadNonBlank(lexer);
            if (!paren || lexer->GetTokenType() != TT_RPAREN)
                parser->Error("Expected %s, but found: %s (%i : %i)", ")", paren ? lexer->GetToken() : "",
                              paren ? lexer->GetTokenType() : (i32)TT_END, (i32)TT_RPAREN);
            std::string words[2];
            for (std::string& w : words)
            {
                const bool found = ReadNonBlank(lexer);
                if (!found || lexer->GetTokenType() != TT_IDENTIFIER)
                    parser->Error("Invalid token: %s", found ? lexer->GetToken() : "");
                w = lexer->GetToken();
            }
            std::snprintf(line, sizeof(line), "set = %i, binding = %i) uniform %s", (int)m_set,
                          (int)m_nextBinding, words[1].c_str());
            out += line;
            ++m_nextBinding;
        }
        else if (std::strcmp(token, "layout") == 0)
        {
            layout = true;
            out += token;
        }
        else if (std::strcmp(token, "uniform") == 0)
        {
            // Without a layout the variable is already a member of the global block, and a second
            // declaration would clash with it, so everything up to its semicolon is left out.
            if (layout)
                out += token;
            else
                skipping = true;
        }
        else
            out += token;
    }
}

void zulRHIShaderVK::AddStageInfo(const programInfo_s& program)
{
    VkPipelineShaderStageCreateInfo info;
    // Zeroing leaves pNext, flags and the specialization data empty, so only the fields set below
    // count.
    std::memset(&info, 0, sizeof(info));
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    switch (program.stage)
    {
        case 0:
            info.stage = VK_SHADER_STAGE_VERTEX_BIT;
            break;
        case 1:
            info.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
            break;
        case 2:
            info.stage = VK_SHADER_STAGE_GEOMETRY_BIT;
            break;
        case 3:
            info.stage = VK_SHADER_STAGE_COMPUTE_BIT;
            break;
        default:
            zulAssert(0);
            info.stage = (VkShaderStageFlagBits)0x7FFFFFFF;
    }
    info.module = program.module;
    // The entry point of a shader compiled from GLSL. The literal has static lifetime, so the
    // stored structure may keep the pointer.
    info.pName = "main";
    m_stages.push_back(info);
}

// Joins the reflections of both stages into one set of layouts, so it runs after both are
// compiled. When the descriptor layout is refused, the pipeline layout stays null.
void zulRHIShaderVK::CreatePipelineLayout()
{
    zulVKDevice* device = Device();
    if (!device)
        return;
    delete m_pDescriptorLayout;
    m_pDescriptorLayout = new zulVKDescriptorLayout(device);
    m_pDescriptorLayout->AddStage(m_vertex.reflection, VK_SHADER_STAGE_VERTEX_BIT);
    m_pDescriptorLayout->AddStage(m_fragment.reflection, VK_SHADER_STAGE_FRAGMENT_BIT);
    if (!m_pDescriptorLayout->CreateSetLayouts())
    {
        // Beyond what the descriptor writes hold: "_default" serves instead.
        zulPlatform::cApp->Warning("zulRHIShaderVK::CreatePipelineLayout: %s: %s\n", GetName().CStr(),
                                   m_pDescriptorLayout->Error().c_str());
        m_bError = 1;
        return;
    }
    // A sampler in the fragment program's set 1 gives the mask 1u << 1 = 2. Sets from 32 up are
    // left out, as the shift would exceed the mask's width.
    m_samplerSets = 0;
    for (const programInfo_s* program : {&m_vertex, &m_fragment})
        for (const zulVKReflectedBinding& b : program->reflection.bindings)
            if (b.type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER && b.set < 32)
                m_samplerSets |= 1u << b.set;
    VkPipelineLayoutCreateInfo info = {VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = m_pDescriptorLayout->SetCount();
    info.pSetLayouts = m_pDescriptorLayout->SetLayouts();
    ZUL_VK_CHECK(vkCreatePipelineLayout(device->Handle(), &info, nullptr, &m_cPipelineLayout));
}

// The caller's type is not used: element size and layout come from the declaration in the shader.
// A name declared in both stages is written to both buffers.
void zulRHIShaderVK::SetUniformValues(const char* name, const void* data, zulRHIUniformType, i32 count, bool,
                                      bool)
{
    m_vertex.SetUniform(name, data, count);
    m_fragment.SetUniform(name, data, count);
}

// ---------------------------------------------------------------------------
// Manager

namespace
{
// Set by Init rather than the constructor, so Get() returns null until then.
zulRHIShaderManagerVK* s_manager = nullptr;
}

zulRHIShaderManagerVK* zulRHIShaderManagerVK::Get()
{
    return s_manager;
}

// Shutdown comes first because the shaders' destructors call back into this manager.
zulRHIShaderManagerVK::~zulRHIShaderManagerVK()
{
    Shutdown();
    if (s_manager == this)
        s_manager = nullptr;
}

// Every fallback ends at the default shader, so a missing or faulty one stops the start with an
// exception.
void zulRHIShaderManagerVK::Init()
{
    s_manager = this;
    if (vk_compileShaders.GetInt(0))
        CreateDefaultShader();
    else
        LoadShaderArchive();
    if (!m_pDefaultShader || m_pDefaultShader->m_bError)
        throw zulException("Default shader contains errors");
    m_pCurrent = nullptr;
}

// Also used to replace the default shader on a reload; if the old one is bound, it is unbound
// before it is deleted.
void zulRHIShaderManagerVK::CreateDefaultShader()
{
    if (m_pDefaultShader)
    {
        if (m_pCurrent == m_pDefaultShader)
            m_pCurrent = nullptr;
        delete m_pDefaultShader;
        m_pDefaultShader = nullptr;
    }
    m_pDefaultShader = new zulRHIShaderVK(&Bucket(zulShaderDefinition::kDefaultName),
                                          zulShaderDefinition::kDefaultName, this);
    m_pDefaultShader->CompileSource(zulShaderDefinition::kDefaultSource);
}

zulResourceList& zulRHIShaderManagerVK::Bucket(const char* name)
{
    return m_buckets[BucketOf(name)];
}

// Any letter case, as every back end (see zulRHIShaderManager::SameName).
zulRHIShaderVK* zulRHIShaderManagerVK::FindShader(const char* name)
{
    for (zulResource* r = Bucket(name).head; r; r = r->NextInList())
        if (SameName(r->GetName().CStr(), name))
            return static_cast<zulRHIShaderVK*>(r);
    return nullptr;
}

// A shader that fails to compile stays in its list with the error flag, so later requests get the
// default without compiling it again. The first request returns the faulty shader itself, which
// LoadShader then swaps.
zulRHIShaderVK* zulRHIShaderManagerVK::FindOrCreateShader(const char* name)
{
    zulRHIShaderVK* found = FindShader(name);
    if (!found)
    {
        if (!vk_compileShaders.GetInt(0))
            return m_pDefaultShader;
        found = new zulRHIShaderVK(&Bucket(name), name, this);
        found->CompileSource(name);
        return found;
    }
    return found->m_bError ? m_pDefaultShader : found;
}

// A null name is treated as an empty one. The result is null only when there is no default shader.
zulRHIShader* zulRHIShaderManagerVK::LoadShader(const char* programName)
{
    zulRHIShaderVK* s = FindOrCreateShader(programName ? programName : "");
    return (!s || s->m_bError) ? m_pDefaultShader : s;
}

void zulRHIShaderManagerVK::BindDefaultShader()
{
    zulAssert(m_pDefaultShader && "m_pDefaultShader");
    if (!m_pDefaultShader || m_pCurrent == m_pDefaultShader)
        return;
    if (zulRHIStateVK* state = zulRHIStateVK::Get())
        state->MarkDirty(zulRHIStateVK::DIRTY_SHADER | zulRHIStateVK::DIRTY_PIPELINE);
    m_pCurrent = m_pDefaultShader;
}

// Recompiles the other shaders in place, so pointers to them stay valid. Does nothing when the
// programs come from the archive.
void zulRHIShaderManagerVK::ReloadAll()
{
    if (!vk_compileShaders.GetInt(0))
        return;
    m_currentProgram = 0;
    m_pCurrent = nullptr;
    std::vector<zulRHIShaderVK*> all;
    for (zulResourceList& bucket : m_buckets)
        for (zulResource* r = bucket.head; r; r = r->NextInList())
            if (r != m_pDefaultShader)
                all.push_back(static_cast<zulRHIShaderVK*>(r));
    for (zulRHIShaderVK* s : all)
    {
        // Release has to come first: it empties the stage list and queues the old layout, whose
        // handle CompileSource would otherwise overwrite.
        s->Release();
        s->CompileSource(s->GetName().CStr());
    }
    // The default shader is rebuilt separately because its source name is not taken from its own
    // name.
    CreateDefaultShader();
    BindDefaultShader();
}

// May be called again, as the destructor does after an explicit call: by then the default pointer
// is null and the lists are empty.
void zulRHIShaderManagerVK::Shutdown()
{
    if (m_pDefaultShader)
    {
        m_pDefaultShader->Release();
        delete m_pDefaultShader;
        m_pDefaultShader = nullptr;
    }
    // Releases the GPU objects of every shader before the first of these is deleted.
    for (zulResourceList& bucket : m_buckets)
        for (zulResource* r = bucket.head; r; r = r->NextInList())
            static_cast<zulRHIShaderVK*>(r)->Release();
    // Relies on a shader's destructor taking it out of its list; otherwise head would not move on.
    for (zulResourceList& bucket : m_buckets)
        while (bucket.head)
            delete static_cast<zulRHIShaderVK*>(bucket.head);
    m_pCurrent = nullptr;
    m_currentProgram = 0;
}
