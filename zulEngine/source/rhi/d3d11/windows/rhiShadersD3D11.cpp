// The HLSL shader manager: lookup, compilation and reflection, the archive,
// and the programs' binding and loose uniforms.
#include "zulEngine/source/rhi/d3d11/windows/rhiShadersD3D11.h"
#include "zulEngine/source/rhi/d3d11/bind.h"

#include <cstring>
#include <strings.h>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/archive.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/timer.h"
#include "zulEngine/source/rhi/d3d11/windows/hlslCompilerD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"
#include "zulEngine/source/rhi/rhiAdapter.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

// Turns shader names into pairs of D3D11 vertex and pixel shaders and feeds them their constants.
// At start-up the manager fills its name buckets from the archive or prepares to compile programs
// on request. Both routes end in Install, which makes the device objects and calls Prepare on each
// stage. Bind then sets the pair and its named constant buffers, while loose uniforms go through
// SetVariable into a CPU shadow that UploadConstants copies to the GPU when dirty. Bind skips its
// work when the manager's current shader already matches, so code that replaces or frees a program
// must clear that pointer.
zulCvar d3d11_compileShaders(zulCvar::kListed, "d3d11_compileShaders", "0",
                             "If enabled, then compile direct x shaders at RHI initialization",
                             CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f);

namespace
{
const zulColor kGreen = {0, 255, 0, 255};

// Context() is dereferenced without a test, so the context must exist before a shader is
// installed, bound or given constants.
ID3D11Device* Device()
{
    return zulRHID3D11::Context()->Device();
}
ID3D11DeviceContext* Immediate()
{
    return zulRHID3D11::Context()->Immediate();
}

void Cmd_BuildDX11ShaderArchive()
{
    // After a fall-back the cvar may still name "d3d11" while another back
    // end runs: its shader manager must not be taken for ours. The family is
    // named in any letter case, as typed at the console.
    zulRHIShaderManagerD3D11* shaders = zulRHID3D11::Shaders();
    // The null test is needed beside the comparison: two null pointers would compare equal, and
    // the build call below would go through a null manager.
    if (strcasecmp(r_rhirenderfamily.GetString(), "d3d11") != 0 || !shaders || zulRHI::cShaders != shaders)
    {
        zulPlatform::cApp->Warning("Must be in DirectX mode before compiling HLSL shaders\n");
        return;
    }
    shaders->BuildShaderArchive();
}

// Handed to CompileStage as a callback, so the compile step can ask whether a constant buffer's
// name belongs to a uniform buffer the state knows.
bool IsUniformBuffer(const char* name)
{
    return zulRHID3D11::State()->FindUniformBuffer(name).Get() != nullptr;
}
} // namespace

// --- program records ---------------------------------------------------------------

bool zulShaderProgramD3D11::HasGlobals() const
{
    // globalBuffer is requested just for a "$Globals" block larger than zero bytes, so a stage
    // without loose uniforms stops here. The range test comes before the indexing, which makes an
    // index past the end count as having no globals.
    return globalBuffer && record.globalIndex < record.constBuffers.size() &&
           record.constBuffers[record.globalIndex].global;
}

void zulShaderProgramD3D11::Prepare(ID3D11Device* device)
{
    // One empty slot per constant buffer, at the same index as in the record. Bind fills the slots
    // by name.
    uniformBuffers.assign(record.constBuffers.size(), zulRHIState::UniformBufferPtr());
    // The record keeps the variables of its buffers in one flat list, in buffer order. With
    // buffers of 3 and 2 variables, the second buffer's are entries 3 and 4, so next has to
    // advance through buffers that are not "$Globals" too.
    size_t next = 0;
    for (size_t i = 0; i < record.constBuffers.size(); ++i)
    {
        const zulD3D11ConstBufferInfo& b = record.constBuffers[i];
        const bool globals =
            b.global && zulD3D11Archive::IsGlobalsName(b.name.c_str()) && (u32)i == record.globalIndex;
        if (globals && b.size > 0)
        {
            D3D11_BUFFER_DESC desc = {};
            // D3D11 wants constant buffer sizes in multiples of 16, so the size is rounded up: 20
            // bytes become 32, and 32 stay 32.
            desc.ByteWidth = (b.size + 15) & ~15u;
            desc.Usage = D3D11_USAGE_DYNAMIC;
            desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
            desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
            ZUL_D3D11_CHECK("CreateBuffer", device->CreateBuffer(&desc, nullptr, zulComOut(globalBuffer)));
            // The shadow has the rounded size, so UploadConstants can copy it whole without
            // running past the mapped buffer.
            shadow.assign(desc.ByteWidth, 0);
        }
        for (u32 k = 0; k < b.variables && next < record.variables.size(); ++k, ++next)
            if (globals && !variables.count(record.variables[next].name))
                variables[record.variables[next].name] = record.variables[next];
    }
    // Collects the units once, so that a draw visits just those the stage declares instead of
    // testing each unit's name.
    sizedUnits.clear();
    for (i32 unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
        if (variables.count(zul::FormatTemp("uTextureSize%d", unit)))
            sizedUnits.push_back(unit);
}

// Writes into the shadow only; the GPU buffer changes at the next UploadConstants. A name this
// stage lacks is ignored, because the shader passes each name to both stages and one of them may
// not use it.
void zulShaderProgramD3D11::SetVariable(const char* name, const void* source, u32 count, bool single)
{
    if (!HasGlobals() || !name || !source)
        return;
    auto it = variables.find(name);
    if (it == variables.end())
        return;
    const zulD3D11VariableInfo& v = it->second;
    // A zero count means the whole variable, so source must then hold v.size bytes. A single value
    // is cut to the variable: 16 bytes given to a 12-byte variable write 12 and leave its
    // neighbour alone.
    if (count == 0 || (single && count > v.size))
        count = v.size;
    // Never past the shadow, whatever the caller's count.
    if ((u64)v.startOffset + count > shadow.size())
        count = shadow.size() > v.startOffset ? (u32)(shadow.size() - v.startOffset) : 0;
    // The count now ends within the shadow: offset 48 with 32 bytes in a 64-byte shadow leaves 16.
    // Bytes equal to those already held leave dirty as it was, so repeating a value causes no
    // upload.
    if (count == 0 || std::memcmp(shadow.data() + v.startOffset, source, count) == 0)
        return;
    std::memcpy(shadow.data() + v.startOffset, source, count);
    dirty = true;
}

// --- programs ------------------------------------------------------------------------

zulRHIShaderD3D11::zulRHIShaderD3D11(zulResourceList* bucket, const char* name) : zulRHIShader(bucket, name)
{
}

zulRHIShaderD3D11::~zulRHIShaderD3D11()
{
    Release();
}

// The current pointer is cleared first, or the manager would keep pointing at a shader that is
// being destroyed, and Bind would skip one whose programs are gone.
void zulRHIShaderD3D11::Release()
{
    zulRHIShaderManagerD3D11* manager = zulRHID3D11::Shaders();
    if (manager && manager->CurrentShader() == this)
        manager->SetCurrentShader(nullptr);
    m_vertexShader.Release();
    m_pixelShader.Release();
    m_vertex.reset();
    m_fragment.reset();
    m_bCompiled = false;
}

bool zulRHIShaderD3D11::Install(std::unique_ptr<zulShaderProgramD3D11> vertex,
                                std::unique_ptr<zulShaderProgramD3D11> pixel)
{
    // Both objects are made in locals. If either call fails, the early return releases them and
    // the members still hold the previous working pair.
    zulComPtr<ID3D11VertexShader> vs;
    zulComPtr<ID3D11PixelShader> ps;
    const auto& vcode = vertex->record.byteCode;
    const auto& pcode = pixel->record.byteCode;
    HRESULT hr = Device()->CreateVertexShader(vcode.data(), vcode.size(), nullptr, zulComOut(vs));
    if (FAILED(hr))
    {
        ZUL_D3D11_CHECK("CreateVertexShader", hr);
        return false;
    }
    hr = Device()->CreatePixelShader(pcode.data(), pcode.size(), nullptr, zulComOut(ps));
    if (FAILED(hr))
    {
        ZUL_D3D11_CHECK("CreatePixelShader", hr);
        return false;
    }
    vertex->Prepare(Device());
    pixel->Prepare(Device());
    // A reinstalled shader keeps its address, so Bind would take it for already bound and leave
    // the old objects on the context. Clearing the pointer forces a full bind.
    zulRHIShaderManagerD3D11* manager = zulRHID3D11::Shaders();
    if (manager && manager->CurrentShader() == this)
        manager->SetCurrentShader(nullptr);
    m_vertexShader = vs;
    m_pixelShader = ps;
    m_vertex = std::move(vertex);
    m_fragment = std::move(pixel);
    m_bCompiled = true;
    // Clears an earlier failure, so LoadShader hands out this program again after a successful
    // rebuild.
    m_bError = 0;
    return true;
}

// The result tells whether the shader was already current: true means nothing was set, false means
// a switch was made or the stages are missing. Code that sets other shaders directly on the
// context must clear the current shader, or the next Bind is skipped.
bool zulRHIShaderD3D11::Bind()
{
    zulRHIShaderManagerD3D11* manager = zulRHID3D11::Shaders();
    if (manager->CurrentShader() == this)
        return true;
    zulAssert(m_vertex && m_fragment);
    if (!m_vertex || !m_fragment)
        return false;
    manager->SetCurrentShader(this);
    ID3D11DeviceContext* ctx = Immediate();
    ctx->VSSetShader(m_vertexShader.Get(), nullptr, 0);
    ctx->PSSetShader(m_pixelShader.Get(), nullptr, 0);
    ctx->GSSetShader(nullptr, nullptr, 0);
    ctx->DSSetShader(nullptr, nullptr, 0);
    ctx->CSSetShader(nullptr, nullptr, 0);
    zulRHIStateD3D11* state = zulRHID3D11::State();
    for (int stage = 0; stage < 2; ++stage)
    {
        zulShaderProgramD3D11& program = stage == 0 ? *m_vertex : *m_fragment;
        // The named buffers are bound here, each at its reflected slot. The stage's own
        // globalBuffer is not among them; UploadConstants reports whether there is one.
        for (size_t i = 0; i < program.record.constBuffers.size(); ++i)
        {
            // A buffer once found stays cached in the program. One not found is looked up again at
            // the next full bind, so a uniform buffer created after the shader is still picked up.
            if (!program.uniformBuffers[i])
                program.uniformBuffers[i] =
                    state->FindUniformBuffer(program.record.constBuffers[i].name.c_str());
            auto* ub = static_cast<zulRHIUniformBufferD3D11*>(program.uniformBuffers[i].Get());
            if (!ub || !ub->Buffer())
                continue;
            ID3D11Buffer* buffer = ub->Buffer();
            const UINT slot = program.record.constBuffers[i].bindSlot;
            if (stage == 0)
                ctx->VSSetConstantBuffers(slot, 1, &buffer);
            else
                ctx->PSSetConstantBuffers(slot, 1, &buffer);
        }
    }
    return false;
}

// unitTextures is indexed by unit number, so it must reach the highest unit in sizedUnits, which
// can be MAX_TEXTURE_UNITS - 1. A unit without a texture gets the size 0 x 0.
void zulRHIShaderD3D11::SetTextureSizes(const zulRefCountPtr<zulRHITexture>* unitTextures)
{
    for (zulShaderProgramD3D11* program : {m_vertex.get(), m_fragment.get()})
        for (size_t i = 0; program && i < program->sizedUnits.size(); ++i)
        {
            const i32 unit = program->sizedUnits[i];
            const zulRHITexture* texture = unitTextures[unit].Get();
            const f32 size[2] = {texture ? (f32)texture->m_width : 0.f,
                                 texture ? (f32)texture->m_height : 0.f};
            program->SetVariable(zul::FormatTemp("uTextureSize%d", unit), size, sizeof(size), true);
        }
}

// The result says whether the stage has a "$Globals" buffer, not whether an upload took place: a
// clean shadow also gives true.
bool zulRHIShaderD3D11::UploadConstants(zulShaderProgramD3D11& program)
{
    if (!program.HasGlobals())
        return false;
    if (!program.dirty)
        return true;
    D3D11_MAPPED_SUBRESOURCE mapping = {};
    // If Map fails, dirty stays set and the next call tries again.
    if (SUCCEEDED(Immediate()->Map(program.globalBuffer.Get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapping)))
    {
        // Mapping with discard gives memory whose old contents are undefined, so the whole shadow
        // is copied rather than just the changed variables.
        std::memcpy(mapping.pData, program.shadow.data(), program.shadow.size());
        Immediate()->Unmap(program.globalBuffer.Get(), 0);
        program.dirty = false;
    }
    return true;
}

void zulRHIShaderD3D11::SetVariable(const char* name, const void* source, u32 count, bool single)
{
    zulAssert(m_vertex && m_fragment);
    if (m_vertex)
        m_vertex->SetVariable(name, source, count, single);
    if (m_fragment)
        m_fragment->SetVariable(name, source, count, single);
}

void zulRHIShaderD3D11::SetUniformValues(const char* name, const void* data, zulRHIUniformType type,
                                         i32 count, bool single, bool)
{
    // An array form with no count writes the whole variable.
    const u32 bytes = UniformTypeBytes(type);
    // A single value ignores count. For arrays, 3 elements of a 16-byte type give 48 bytes, and
    // the 0 sent for a missing count becomes the variable's full size further down.
    SetVariable(name, data, single ? bytes : (count > 0 ? (u32)count * bytes : 0), single);
}

// --- the manager -----------------------------------------------------------------------

zulRHIShaderManagerD3D11::~zulRHIShaderManagerD3D11()
{
    DeleteAll();
}

// Searches one bucket, so BucketOf must give equal results for names that SameName treats as
// equal.
zulRHIShaderD3D11* zulRHIShaderManagerD3D11::FindShader(const char* name)
{
    for (zulResource* it = m_buckets[BucketOf(name)].head; it; it = it->NextInList())
        if (SameName(it->GetName().CStr(), name))
            return static_cast<zulRHIShaderD3D11*>(it);
    return nullptr;
}

zulRHIShaderD3D11* zulRHIShaderManagerD3D11::NewShader(const char* name)
{
    return new zulRHIShaderD3D11(&m_buckets[BucketOf(name)], name);
}

void zulRHIShaderManagerD3D11::DeleteAll()
{
    // Both pointers refer to shaders in the buckets, so they are cleared before the deletes. The
    // loop rereads the head each time and ends because a deleted shader leaves its list.
    m_current = nullptr;
    m_pDefaultShader = nullptr;
    for (u32 b = 0; b < BUCKETS; ++b)
        while (m_buckets[b].head)
            delete static_cast<zulRHIShaderD3D11*>(m_buckets[b].head);
}

void zulRHIShaderManagerD3D11::Shutdown()
{
    DeleteAll();
}

// A null name is treated as empty. A program that failed stays in its bucket with the error flag,
// so later requests get the default at once instead of compiling again; ReloadAll retries it.
zulRHIShader* zulRHIShaderManagerD3D11::LoadShader(const char* programName)
{
    const char* name = programName ? programName : "";
    if (zulRHIShaderD3D11* found = FindShader(name))
        return found->m_bError || !found->m_bCompiled ? m_pDefaultShader : found;
    // With compiling off, an unknown name gets the default program and no entry is created for it.
    if (!m_compile)
        return m_pDefaultShader;
    zulRHIShaderD3D11* shader = NewShader(name);
    CompileShader(name, shader);
    return shader->m_bError ? m_pDefaultShader : shader;
}

void zulRHIShaderManagerD3D11::BindDefaultShader()
{
    zulAssert(m_pDefaultShader);
    if (m_pDefaultShader)
        m_pDefaultShader->Bind();
}

// Leaves a usable default program behind or throws. Existing shaders are deleted first, so it can
// be called again.
void zulRHIShaderManagerD3D11::Init()
{
    DeleteAll();
    m_compile = d3d11_compileShaders.GetBool();
    zulPlatformApp* app = zulPlatform::cApp;
    if (!m_compile)
    {
        zulStr why;
        if (!LoadShaderArchive(why))
        {
            // Without a usable archive the sources still build the programs.
            app->Warning("zulRHIShaderManagerD3D11::LoadShaderArchive - %s; compiling the shaders from their "
                         "sources\n",
                         why.CStr());
            // Removes whatever the attempt left. Turning m_compile on also lets LoadShader build
            // the other programs on request from now on.
            DeleteAll();
            m_compile = true;
        }
    }
    if (m_compile)
    {
        app->Printf("DX Compiler Version: %i\n", 47);
        CreateDefaultShader();
    }
    // An archive that reads well but has no default program ends here too, since m_pDefaultShader
    // is then still null.
    if (!m_pDefaultShader || m_pDefaultShader->m_bError || !m_pDefaultShader->m_bCompiled)
    {
        // The next back end gets the window: no device may stay behind on it.
        DeleteAll();
        // The order matters: shaders and state objects belong to the device, so they are released
        // before the context shuts down.
        zulRHID3D11::State()->ReleaseDeviceObjects();
        zulRHID3D11::Context()->Shutdown();
        throw zulException("Default shader contains errors");
    }
    m_current = nullptr;
}

void zulRHIShaderManagerD3D11::CreateDefaultShader()
{
    if (m_pDefaultShader)
    {
        if (m_current == m_pDefaultShader)
            m_current = nullptr;
        delete m_pDefaultShader;
        m_pDefaultShader = nullptr;
    }
    // Registered under kDefaultName but compiled from kDefaultSource. ReloadAll makes the same
    // distinction, and LoadShaderArchive recognises the default by the registered name.
    m_pDefaultShader = NewShader(zulShaderDefinition::kDefaultName);
    CompileShader(zulShaderDefinition::kDefaultSource, m_pDefaultShader);
}

bool zulRHIShaderManagerD3D11::CompileShader(const char* name, zulRHIShaderD3D11* shader)
{
    zulPlatformApp* app = zulPlatform::cApp;
    app->Printf("\n");
    app->Printf("zulRHIShaderManagerD3D11::CompileShader - Compiling %s\n", name);
    const f64 start = zulPlatform::cTimer ? zulPlatform::cTimer->GetSeconds() : 0.0;
    // Both stages are built into new records; the shader keeps its working
    // programs unless both succeed.
    std::unique_ptr<zulShaderProgramD3D11> vertex = Compile(name, RSS_VERTEX);
    // The pixel stage is not tried when the vertex stage failed, so the log shows the messages of
    // the first failing stage only.
    std::unique_ptr<zulShaderProgramD3D11> pixel = vertex ? Compile(name, RSS_FRAGMENT) : nullptr;
    if (!vertex || !pixel || !shader->Install(std::move(vertex), std::move(pixel)))
    {
        shader->m_bError = 1;
        return false;
    }
    const f64 end = zulPlatform::cTimer ? zulPlatform::cTimer->GetSeconds() : 0.0;
    app->CPrintf(kGreen, "Compile time: %fms\n", (end - start) * 1000.0);
    return true;
}

// Returns null both when the source is missing and when compiling fails; the two differ in what is
// logged. Messages that come with a successful compile are not printed.
std::unique_ptr<zulShaderProgramD3D11> zulRHIShaderManagerD3D11::Compile(const char* name, i32 stage)
{
    zulPlatformApp* app = zulPlatform::cApp;
    auto program = std::make_unique<zulShaderProgramD3D11>();
    std::string messages;
    const zulD3D11Hlsl::Result result =
        zulD3D11Hlsl::CompileStage(name, stage, program->record, messages, IsUniformBuffer);
    if (result == zulD3D11Hlsl::NoSource)
    {
        app->Warning("zulRHIShaderManagerD3D11::Compile: %s shader for %s not found\n",
                     stage == RSS_VERTEX ? "vert" : "frag", name);
        return nullptr;
    }
    if (result == zulD3D11Hlsl::Failed)
    {
        app->CPrintf(kGreen, "Compile results for %s:\n", zulShaderDefinition::SourceFile(name).CStr());
        zulStrArray lines;
        zulStr::UTF8ToCP1252(messages.c_str()).Split(lines, '\n');
        for (u32 i = 0; i < lines.Length(); ++i)
            if (lines[i].Length())
                app->Warning("%s\n", lines[i].CStr());
        return nullptr;
    }
    return program;
}

bool zulRHIShaderManagerD3D11::LoadShaderArchive(zulStr& why)
{
    const char* fileName = zulD3D11Archive::kFileName;
    zulPlatform::cApp->Printf("Deserializing %s...\n", fileName);
    void* data = nullptr;
    const i64 size = zul::cPakFile->ReadFile(fileName, &data, zulTag_Static);
    if (size <= 0 || !data)
    {
        if (data)
            ZUL_FREE(data);
        why = zul::FormatTemp("Unable to read %s", fileName);
        return false;
    }
    std::vector<zulD3D11ArchiveProgram> programs;
    const bool read = zulD3D11Archive::Read(static_cast<const u8*>(data), (u64)size, programs, why);
    // The file data is freed before the programs are used, so the records must own their bytes and
    // not point into it.
    ZUL_FREE(data);
    if (!read)
    {
        why = zul::FormatTemp("Shader archive file is either corrupted or invalid (%s)", why.CStr());
        return false;
    }
    for (zulD3D11ArchiveProgram& p : programs)
    {
        const bool isDefault = p.name == zulShaderDefinition::kDefaultName;
        if (FindShader(p.name.c_str()))
            continue; // the first of a repeated name wins
        zulRHIShaderD3D11* shader = NewShader(p.name.c_str());
        auto vertex = std::make_unique<zulShaderProgramD3D11>();
        auto pixel = std::make_unique<zulShaderProgramD3D11>();
        vertex->record = std::move(p.vertex);
        pixel->record = std::move(p.pixel);
        // A program the device rejects keeps its entry with the error flag, so LoadShader answers
        // its name with the default. The remaining programs are still loaded.
        if (!shader->Install(std::move(vertex), std::move(pixel)))
            shader->m_bError = 1;
        if (isDefault)
            m_pDefaultShader = shader;
    }
    return true;
}

// Gathers programs through LoadShader, which compiles only while m_compile is on. Otherwise the
// archive is written from the programs already loaded.
void zulRHIShaderManagerD3D11::BuildShaderArchive()
{
    zulStrArray files;
    zul::cPakFile->GetMatchingFiles(files, "progs/", false);
    for (u32 i = 0; i < files.Length(); ++i)
    {
        // Package names match in any letter case: "Sky.SHADER" is a program.
        if (!files[i].ContainsNoCase(".shader"))
            continue;
        // LoadShader takes names without the extension: "progs/sky.shader" becomes "progs/sky".
        std::string name = files[i].CStr();
        name.erase(name.rfind('.'));
        LoadShader(name.c_str());
    }
    const std::string folder = std::string(zf_basepath.GetString()) + "/progs/";
    zulPlatform::cFile->CreateDirectory(folder.c_str());
    std::vector<zulD3D11ArchiveProgram> programs;
    for (u32 b = 0; b < BUCKETS; ++b)
        for (zulResource* it = m_buckets[b].head; it; it = it->NextInList())
        {
            auto* shader = static_cast<zulRHIShaderD3D11*>(it);
            // Failed programs are left out. The default program passes like the others, and Init
            // needs it when it later reads the archive.
            if (shader->m_bError || !shader->VertexProgram() || !shader->FragmentProgram())
                continue;
            zulD3D11ArchiveProgram p;
            p.name = shader->GetName().CStr();
            // The records are copied, not moved, because the live shaders still read them in Bind
            // and HasGlobals.
            p.vertex = shader->VertexProgram()->record;
            p.pixel = shader->FragmentProgram()->record;
            programs.push_back(std::move(p));
        }
    zulArchive root;
    zulD3D11Archive::Write(programs, root);
    if (!root.WriteToFile(zulD3D11Archive::kFileName))
        zulPlatform::cApp->Warning("buildDX11ShaderArchive: could not write %s\n",
                                   zulD3D11Archive::kFileName);
    else
        zulPlatform::cApp->Printf("buildDX11ShaderArchive: %u programs written to %s\n",
                                  (unsigned)programs.size(), zulD3D11Archive::kFileName);
}

// Rebuilds the shaders in place, so pointers handed out by LoadShader stay valid.
void zulRHIShaderManagerD3D11::ReloadAll()
{
    if (!m_compile)
    {
        zulAssert(0 && "TODO - Needs support for pre-compiled shaders!");
        return;
    }
    m_current = nullptr;
    for (u32 b = 0; b < BUCKETS; ++b)
        for (zulResource* it = m_buckets[b].head; it; it = it->NextInList())
        {
            auto* shader = static_cast<zulRHIShaderD3D11*>(it);
            // A failed rebuild keeps the programs the shader had.
            const bool working = shader->m_bCompiled;
            const char* source =
                shader == m_pDefaultShader ? zulShaderDefinition::kDefaultSource : shader->GetName().CStr();
            // CompileShader sets the error flag on failure. It is cleared again for a shader that
            // still has working programs, while one that never compiled keeps it.
            if (!CompileShader(source, shader) && working)
                shader->m_bError = 0;
        }
    // Puts a known program on the context, since the one bound before may have been replaced and
    // the current pointer was cleared above.
    BindDefaultShader();
}

void zulBind::ShadersD3D11()
{
    Cvar_Register({&d3d11_compileShaders});
    Cmd_Register({{"buildDX11ShaderArchive", Cmd_BuildDX11ShaderArchive}});
}
