// The GLSL shader manager: building, linking, reloading, and the programs'
// binding, uniforms and uniform blocks.
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/glslTranslate.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

namespace
{
// The dot product with a position (x, y, z, 1) is 1 wherever the point lies, so a plane left at
// this value cuts nothing.
const f32 kClipPlaneDefault[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// These strings are looked up as uniform names, so they must match the shader text exactly. i must
// be 0 to 3; it is not checked.
const char* ClipPlaneName(int i)
{
    static const char* const names[4] = {"uClipPlane0", "uClipPlane1", "uClipPlane2", "uClipPlane3"};
    return names[i];
}
} // namespace

// The program is created here, before any source is read, because Compile attaches each stage to
// it as it goes. A GL context must be current.
zulRHIShaderGL::zulRHIShaderGL(zulResourceList* bucket, const char* name, zulRHIShaderManagerGL* manager)
    : zulRHIShader(bucket, name), m_manager(manager)
{
    m_program = zulGL::CreateProgram();
}

zulRHIShaderGL::~zulRHIShaderGL()
{
    // The manager keeps a raw pointer to the shader last bound, which must not outlive the object.
    if (m_manager && m_manager->m_current == this)
        m_manager->m_current = nullptr;
    DeleteObjects();
}

// Returns the shader to the state of one that was never compiled, and can be called repeatedly:
// zeroed names are skipped the next time. The C++ object and its source names stay, so ReloadAll
// can fill it again.
void zulRHIShaderGL::DeleteObjects()
{
    // A null entry point means GL calls cannot be made, so the function leaves before touching
    // anything.
    if (!zulGL::DeleteProgram)
        return;
    // Borrowed names belong to the default shader and are never deleted here.
    if (!m_bBorrowed)
    {
        if (m_vertexShader)
            zulGL::DeleteShader(m_vertexShader);
        if (m_fragmentShader)
            zulGL::DeleteShader(m_fragmentShader);
        if (m_program)
            zulGL::DeleteProgram(m_program);
    }
    // Bind skips UseProgram when the names match, so the manager must not go on naming a deleted
    // program. A borrowed program lives on with the default shader, so its entry stays.
    if (m_manager && m_manager->m_currentProgram == m_program && !m_bBorrowed)
        m_manager->m_currentProgram = 0;
    m_vertexShader = m_fragmentShader = m_program = 0;
    m_bBorrowed = false;
    m_locations.clear();
    m_emulated.clear();
    m_emulatedGeneration = ~0u;
    m_bCompiled = false;
}

void zulRHIShaderGL::Release()
{
    DeleteObjects();
}

// Makes the shader current and returns true if its program already was. The test compares program
// names, not shader objects, so switching between two shaders that both borrow the default program
// costs no UseProgram. The clip state is still checked each time, since it belongs to the shader
// object.
bool zulRHIShaderGL::Bind()
{
    zulRHIStateGL* state = zulRHIGL::State();
    bool already = true;
    if (m_manager->m_currentProgram != m_program)
    {
        zulGL::UseProgram(m_program);
        m_manager->m_currentProgram = m_program;
        // Binding points are handed out per program, so the same number can mean another block
        // after a switch and the buffers have to be bound again.
        BindUniformBuffers();
        if (state)
            state->ForgetUnits((i32)m_samplers.size());
        already = false;
    }
    if (state)
    {
        for (int i = 0; i < 4; ++i)
        {
            // m_clipEnabled mirrors the GL enables and is shared by all shaders, so Enable or
            // Disable is called only where this shader differs from what was last set.
            if ((state->m_clipEnabled[i] != 0) != m_clipDistances[i])
            {
                if (m_clipDistances[i])
                    zulGL::Enable(GL_CLIP_DISTANCE0 + i);
                else
                    zulGL::Disable(GL_CLIP_DISTANCE0 + i);
                state->m_clipEnabled[i] = m_clipDistances[i] ? 1 : 0;
            }
            // While the shader writes clip distance i, its plane may be given other values, so the
            // flag is dropped. Once it no longer does, the default plane is sent one time and the
            // flag spares later binds. The upload goes to the program in use, which is why
            // UseProgram has to come first.
            if (m_clipDistances[i])
                m_clipPlaneDefault[i] = false;
            else if (!m_clipPlaneDefault[i])
            {
                m_clipPlaneDefault[i] = true;
                SetUniformVec4(ClipPlaneName(i), kClipPlaneDefault);
            }
        }
        state->DisableVertexAttributes();
    }
    m_manager->m_current = this;
    return already;
}

// Misses are cached as well: a name the program lacks is stored as -1 and asked of GL only once.
// The cache holds for one link only, so Link and DeleteObjects both empty it.
i32 zulRHIShaderGL::GetUniformLocation(const char* name)
{
    auto found = m_locations.find(name);
    if (found != m_locations.end())
        return found->second;
    const i32 location = m_program ? zulGL::GetUniformLocation(m_program, name) : -1;
    m_locations.emplace(name, location);
    return location;
}

// Writes to the program in use, not to m_program, so the shader must be bound first. count is in
// elements of the type, not floats. single matters only for FLOAT and INT, where it sends one
// value and ignores count; transpose matters only for MAT4. A name the program does not have is
// ignored silently.
void zulRHIShaderGL::SetUniformValues(const char* name, const void* data, zulRHIUniformType type, i32 count,
                                      bool single, bool transpose)
{
    const i32 location = GetUniformLocation(name);
    if (location == -1)
        return;
    const f32* floats = static_cast<const f32*>(data);
    switch (type)
    {
        case RHIUNIFORM_MAT4:
            zulGL::UniformMatrix4fv(location, count, transpose ? GL_TRUE : GL_FALSE, floats);
            break;
        case RHIUNIFORM_VEC4:
            zulGL::Uniform4fv(location, count, floats);
            break;
        case RHIUNIFORM_VEC3:
            zulGL::Uniform3fv(location, count, floats);
            break;
        case RHIUNIFORM_VEC2:
            zulGL::Uniform2fv(location, count, floats);
            break;
        case RHIUNIFORM_FLOAT:
            if (single)
                zulGL::Uniform1f(location, *floats);
            else
                zulGL::Uniform1fv(location, count, floats);
            break;
        case RHIUNIFORM_INT:
            if (single)
                zulGL::Uniform1i(location, *static_cast<const i32*>(data));
            else
                zulGL::Uniform1iv(location, count, static_cast<const i32*>(data));
            break;
    }
}

// Walks the state's blocks in order and gives each one this program uses the next free binding
// point. With blocks A, B and C and a program that uses A and C, A gets 0, B is skipped without
// using a number, and C gets 1. The program must be linked, as block indices do not exist before
// that.
void zulRHIShaderGL::BindUniformBuffers()
{
    zulRHIContextGL* context = zulRHIGL::Context();
    zulRHIStateGL* state = zulRHIGL::State();
    if (!context || !context->m_bUniformBuffers || !state || !m_program)
        return;
    i32 binding = 0;
    for (const zulRHIState::UniformBufferPtr& ptr : state->UniformBuffers())
    {
        zulRHIUniformBufferGL* buffer = static_cast<zulRHIUniformBufferGL*>(ptr.Get());
        zulAssert(buffer && buffer->m_pBuffer);
        if (!buffer || !buffer->m_pBuffer)
            continue;
        const u32 index = m_manager->GetUniformBlockIndex(m_program, buffer->GetStructName().CStr());
        // GL reports a missing block as GL_INVALID_INDEX, 0xFFFFFFFF, which is -1 as an i32.
        if ((i32)index < 0 || binding >= ZUL_GL_MAX_BLOCK_BINDINGS)
            continue;
        // The link is stored both ways, so an update of the block can move its range at the
        // binding point where it was last bound.
        buffer->m_bindId = binding;
        state->m_blockAtBinding[binding] = buffer;
        // Only the slot with the current contents is bound, not the whole ring.
        zulGL::BindBufferRange(GL_UNIFORM_BUFFER, (GLuint)binding, buffer->m_pBuffer->m_name,
                               buffer->Offset(), buffer->GetSize());
        // The block-to-binding assignment is stored in the program by GL and survives program
        // switches, so it is sent only when it differs. The entry starts at -1, which makes the
        // first use send it.
        i32& known = m_manager->BlockBinding(m_program, index);
        if (known != binding)
        {
            known = binding;
            zulGL::UniformBlockBinding(m_program, index, (GLuint)binding);
        }
        ++binding;
    }
}

// ---------------------------------------------------------------------------

zulRHIShaderManagerGL::~zulRHIShaderManagerGL()
{
    // At process exit the context may be gone: forget the GL names.
    for (zulResourceList& bucket : m_buckets)
        while (bucket.head)
            delete static_cast<zulRHIShaderGL*>(bucket.head);
    // The default shader is created in m_defaultList, not in a bucket, so the loop above does not
    // reach it.
    delete m_pDefaultShader;
    m_pDefaultShader = nullptr;
}

// Both maps are keyed by GL program name. GL may hand out a deleted program's name again, so the
// entries must go when programs are rebuilt.
void zulRHIShaderManagerGL::ClearCaches()
{
    m_blockIndices.clear();
    m_blockBindings.clear();
}

// Caches the answer per program, including GL_INVALID_INDEX for a block the program lacks, so Bind
// does not query GL for every block each time.
u32 zulRHIShaderManagerGL::GetUniformBlockIndex(u32 program, const char* name)
{
    auto& blocks = m_blockIndices[program];
    auto found = blocks.find(name);
    if (found != blocks.end())
        return found->second;
    const u32 index = zulGL::GetUniformBlockIndex(program, name);
    blocks.emplace(name, index);
    return index;
}

// Returns a reference into the cache so that the caller can compare and overwrite the entry in
// place. A new entry is -1, meaning no binding has been sent.
i32& zulRHIShaderManagerGL::BlockBinding(u32 program, u32 blockIndex)
{
    auto& bindings = m_blockBindings[program];
    auto found = bindings.find(blockIndex);
    if (found == bindings.end())
        found = bindings.emplace(blockIndex, -1).first;
    return found->second;
}

// Needs a current context. It reads the GLSL version first because Compile passes it to the macros
// and the translator, then builds the default shader that others fall back on. Throws if the
// version is too low or the default shader fails.
void zulRHIShaderManagerGL::Init()
{
    ClearCaches();
    const GLubyte* text = zulGL::GetString(GL_SHADING_LANGUAGE_VERSION);
    m_glslVersionText = text ? reinterpret_cast<const char*>(text) : "";
    zulPlatform::cApp->Printf("GL_SHADING_LANGUAGE_VERSION: %s\n", m_glslVersionText.CStr());
    int major = 0, minor = 0;
    // "4.60" followed by vendor text gives 4 and 60, joined to "460" and so 460; "1.50" gives 150.
    // Text that does not start with a number leaves both at 0 and fails the check below.
    std::sscanf(m_glslVersionText.CStr(), "%d.%d", &major, &minor);
    char joined[32];
    std::snprintf(joined, sizeof(joined), "%i%02i", major, minor);
    m_glslVersion = std::atoi(joined);
    if (m_glslVersion < 150)
    {
        char message[160];
        std::snprintf(message, sizeof(message),
                      "GL shader version %i is below minimum requirements (150 or above is required).\n",
                      (int)m_glslVersion);
        throw zulException(message);
    }
    CreateDefaultShader();
    if (!m_pDefaultShader || m_pDefaultShader->m_bError)
        throw zulException("Default shader contains errors");
    BindDefaultShader();
    // The cached name and GL go back to 0 together, so the next Bind really calls UseProgram.
    m_currentProgram = 0;
    zulGL::UseProgram(0);
}

void zulRHIShaderManagerGL::CreateDefaultShader()
{
    // The old default (a restart, a reload) goes first; borrowers are
    // re-pointed by their own rebuild.
    if (m_pDefaultShader)
    {
        zulRHIShaderGL* old = m_pDefaultShader;
        m_pDefaultShader = nullptr;
        if (m_current == old)
            m_current = nullptr;
        delete old;
    }
    // The member is set before compiling because CompileShader compares against it: a missing
    // source throws for the default shader but makes any other shader borrow.
    m_pDefaultShader = new zulRHIShaderGL(&m_defaultList, zulShaderDefinition::kDefaultName, this);
    CompileShader(zulShaderDefinition::kDefaultSource, m_pDefaultShader);
}

zulRHIShaderGL* zulRHIShaderManagerGL::FindShader(const char* name)
{
    const zulResourceList& bucket = m_buckets[BucketOf(name)];
    for (zulResource* r = bucket.head; r; r = r->NextInList())
        if (SameName(r->GetName().CStr(), name))
            return static_cast<zulRHIShaderGL*>(r);
    return nullptr;
}

// Returns the same object for the same name, with null treated as the empty name. The result is
// never null: a shader whose source is missing runs on the default program, and one that fails to
// link has m_bError set. A failed shader is not tried again by later calls, only by ReloadAll.
zulRHIShader* zulRHIShaderManagerGL::LoadShader(const char* programName)
{
    const char* name = programName ? programName : "";
    if (zulRHIShaderGL* found = FindShader(name))
        return found;
    zulRHIShaderGL* shader = new zulRHIShaderGL(&m_buckets[BucketOf(name)], name, this);
    CompileShader(name, shader);
    return shader;
}

void zulRHIShaderManagerGL::CompileShader(const char* name, zulRHIShaderGL* shader)
{
    const zulStr file = zulShaderDefinition::SourceFile(name);
    // Compile only adds names to this list, one stage after the other, so it has to start empty.
    shader->m_blockNames.clear();
    bool found = Compile(shader, file.CStr(), RSS_VERTEX);
    if (found)
        found = Compile(shader, file.CStr(), RSS_FRAGMENT);
    if (!found)
    {
        if (shader == m_pDefaultShader)
            throw zulException("zulRHIShaderManagerGL::CompileShader: Default shader not found\n");
        // Runs on the default program's objects, which stay the default's:
        // our own half-built program is dropped now instead of leaking.
        if (shader->m_vertexShader)
            zulGL::DeleteShader(shader->m_vertexShader);
        if (shader->m_fragmentShader)
            zulGL::DeleteShader(shader->m_fragmentShader);
        // GL keeps a deleted shader alive while it is attached, so deleting the program also lets
        // go of the stages flagged above.
        if (shader->m_program)
            zulGL::DeleteProgram(shader->m_program);
        zulRHIShaderGL* source = m_pDefaultShader;
        shader->m_program = source ? source->m_program : 0;
        shader->m_vertexShader = source ? source->m_vertexShader : 0;
        shader->m_fragmentShader = source ? source->m_fragmentShader : 0;
        // Tells DeleteObjects to drop these names without deleting them.
        shader->m_bBorrowed = true;
        shader->m_blockNames = source ? source->m_blockNames : std::vector<std::string>();
    }
    Link(shader);
}

// Translates one stage and attaches it to the shader's program. False means only that the file was
// not found. GLSL errors are not checked here; they surface when Link fails and prints the logs. A
// stage without code also returns true, with no shader object made.
bool zulRHIShaderManagerGL::Compile(zulRHIShaderGL* shader, const char* fileName, i32 stage)
{
    zulRHIContextGL* context = zulRHIGL::Context();
    const char* vendor = context ? context->m_vendor.CStr() : "";
    const bool amd = zulGLVendor::IsATI(vendor);
    const zulStr macros =
        zulShaderDefinition::OpenGLMacros(stage, m_glslVersion, !(context && context->m_bUniformBuffers), amd,
                                          !amd && zulGLVendor::IsNVIDIA(vendor));
    // A missing source is the stage's "not found", not a preprocessor error.
    zulParser* parser = zulParser::GetPool().Take();
    zulLexer* lexer = zul::cPakFile->FileExists(fileName) ? parser->Open(fileName, macros.CStr()) : nullptr;
    if (!lexer)
    {
        zulPlatform::cApp->Warning("zulRHIShaderManagerGL::Compile: %s not found\n", fileName);
        // The parser comes from a shared pool, so this early exit has to give it back just as the
        // normal one does.
        zulParser::ReleaseToPool(parser);
        return false;
    }
    zulGLSLStage translated;
    zulGLSL::TranslateSource(lexer, m_glslVersion, translated, !(context && context->m_bUniformBuffers));
    // Both stages may declare the same block; each name is kept once, in the order first seen.
    for (const std::string& block : translated.blocks)
        if (std::find(shader->m_blockNames.begin(), shader->m_blockNames.end(), block) ==
            shader->m_blockNames.end())
            shader->m_blockNames.push_back(block);
    // Merged with OR so that the fragment stage, compiled second, does not clear what the vertex
    // stage set.
    for (int i = 0; i < 4; ++i)
        shader->m_clipDistances[i] = shader->m_clipDistances[i] || translated.clipDistances[i];
    // Replaced, not merged: the fragment stage compiles last, so Link numbers the texture units
    // from its list.
    shader->m_samplers = translated.samplers;
    // The preprocessor keeps the line breaks of what it dropped: a stage of
    // blank lines has no code.
    if (translated.text.find_first_not_of(" \t\r\n") == std::string::npos)
        zulPlatform::cApp->Warning("zulShaderObj::Compile: %s is empty\n", fileName);
    else
    {
        const std::string source = std::string(zulGLSL::Prelude(stage).CStr()) + translated.text;
        const GLuint object =
            zulGL::CreateShader(stage == RSS_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        if (stage == RSS_VERTEX)
        {
            shader->m_vertexShader = object;
            shader->m_vertexSource = fileName;
        }
        else
        {
            shader->m_fragmentShader = object;
            shader->m_fragmentSource = fileName;
        }
        const GLchar* text = source.c_str();
        // A null length array means the text ends at its terminator. GL copies the string, so the
        // local source may go out of scope afterwards.
        zulGL::ShaderSource(object, 1, &text, nullptr);
        zulGL::CompileShader(object);
        zulGL::AttachShader(shader->m_program, object);
    }
    zulParser::ReleaseToPool(parser);
    return true;
}

// Links the program and sets up what has to be sent once per link: sampler units, clip planes and
// block bindings. On success the shader is left current; on failure no program is, and m_bError is
// 1.
bool zulRHIShaderManagerGL::Link(zulRHIShaderGL* shader)
{
    shader->m_bError = 0;
    const GLuint program = shader->m_program;
    char name[16];
    // Attribute and output locations take effect only at the next link, so both loops must run
    // before LinkProgram. Here attrib0 to attrib15 get locations 0 to 15.
    for (int n = 0; n < 16; ++n)
    {
        std::snprintf(name, sizeof(name), "attrib%i", n);
        zulGL::BindAttribLocation(program, n, name);
    }
    // Linking may move uniforms, so locations and emulated block data from an earlier link are
    // dropped.
    shader->m_locations.clear();
    shader->m_emulated.clear();
    shader->m_emulatedGeneration = ~0u;
    for (int n = 0; n < 4; ++n)
    {
        std::snprintf(name, sizeof(name), "outFragment%i", n);
        zulGL::BindFragDataLocation(program, n, name);
    }
    zulGL::LinkProgram(program);
    GLint linked = 0;
    zulGL::GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
    {
        // The uniform calls below write to the program in use, so it is installed first and the
        // manager's record is kept in step.
        zulGL::UseProgram(program);
        m_currentProgram = program;
        m_current = shader;
        // Sampler i reads texture unit i. One that the linker removed has location -1 and is
        // skipped, but its unit number is not reused, so units still match positions in
        // m_samplers.
        for (size_t i = 0; i < shader->m_samplers.size(); ++i)
        {
            const i32 location = shader->GetUniformLocation(shader->m_samplers[i].c_str());
            if (location != -1)
                zulGL::Uniform1i(location, (GLint)i);
        }
        // A link resets uniforms to zero, so the default planes are sent again. The flags then let
        // Bind skip them.
        for (int i = 0; i < 4; ++i)
        {
            shader->SetUniformVec4(ClipPlaneName(i), kClipPlaneDefault);
            shader->m_clipPlaneDefault[i] = true;
        }
        shader->BindUniformBuffers();
        shader->m_bCompiled = true;
        return true;
    }
    shader->m_bError = 1;
    PrintInfoLog(program, true, "program");
    if (shader->m_vertexShader)
        PrintInfoLog(shader->m_vertexShader, false, shader->m_vertexSource.CStr());
    if (shader->m_fragmentShader)
        PrintInfoLog(shader->m_fragmentShader, false, shader->m_fragmentSource.CStr());
    zulPlatform::cApp->Warning("zulShaderObj::Link: see log for shader compiler error");
    zulGL::UseProgram(0);
    m_currentProgram = 0;
    m_current = nullptr;
    return false;
}

// Prints a program's or a shader's log line by line; object must be of the kind that program says.
// Empty logs print nothing.
void zulRHIShaderManagerGL::PrintInfoLog(u32 object, bool program, const char* label)
{
    GLint length = 0;
    if (program)
        zulGL::GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        zulGL::GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return;
    std::string log((size_t)length, '\0');
    if (program)
        zulGL::GetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        zulGL::GetShaderInfoLog(object, length, nullptr, &log[0]);
    // The length from GL counts the terminator. Cutting at the first NUL makes a log of length 1,
    // which holds only the terminator, count as empty below.
    log.resize(std::strlen(log.c_str()));
    zulRHIContextGL* context = zulRHIGL::Context();
    const char* vendor = context ? context->m_vendor.CStr() : "";
    // These drivers can fill the log with plain success messages, which are not worth a warning.
    if ((zulGLVendor::IsATI(vendor) || zulGLVendor::IsIntel(vendor)) &&
        (log.find("Vertex shader(s) linked, fragment shader(s) linked.") != std::string::npos ||
         log.find("No errors.") != std::string::npos))
        return;
    if (log.empty())
        return;
    const zulColor green = {0, 255, 0, 255};
    zulPlatform::cApp->CPrintf(green, "Compile results for %s:\n", label);
    size_t start = 0;
    while (start < log.size())
    {
        // "a\nb" prints "a", then "b", whose missing line break is replaced by the end of the log.
        // A final line break adds no extra empty line, as start then equals the size.
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        zulPlatform::cApp->Warning("%s\n", log.substr(start, end - start).c_str());
        start = end + 1;
    }
}

void zulRHIShaderManagerGL::BindDefaultShader()
{
    zulAssert(m_pDefaultShader);
    if (zulRHIStateGL* state = zulRHIGL::State())
        state->DisableVertexAttributes();
    if (m_pDefaultShader)
        m_pDefaultShader->Bind();
}

// Rebuilds every program from its source while keeping the shader objects, so pointers to the
// bucket shaders stay valid. The default shader is the exception: it is deleted and created anew.
void zulRHIShaderManagerGL::ReloadAll()
{
    m_currentProgram = 0;
    m_current = nullptr;
    if (zulRHIStateGL* state = zulRHIGL::State())
        state->DisableVertexAttributes();
    ClearCaches();
    // The default program first: borrowers take its new objects.
    CreateDefaultShader();
    for (zulResourceList& bucket : m_buckets)
    {
        for (zulResource* r = bucket.head; r; r = r->NextInList())
        {
            zulRHIShaderGL* shader = static_cast<zulRHIShaderGL*>(r);
            // For a borrower this only forgets the names and clears m_bBorrowed, so it gets a
            // program of its own if its source can now be found.
            shader->DeleteObjects();
            // Compile attaches to an existing program, and the constructor that normally creates
            // it does not run here.
            shader->m_program = zulGL::CreateProgram();
            shader->m_bError = 0;
            CompileShader(shader->GetName().CStr(), shader);
        }
    }
    zulAssert(m_pDefaultShader);
    // Each successful Link leaves its own shader current, so the default is bound last to end in a
    // known state.
    BindDefaultShader();
}

// Deleting the default first is fine for borrowers, since their destructors do not touch the
// shared names. Init can build a new default afterwards.
void zulRHIShaderManagerGL::Shutdown()
{
    if (m_pDefaultShader)
    {
        zulRHIShaderGL* old = m_pDefaultShader;
        m_pDefaultShader = nullptr;
        delete old;
    }
    // The shaders go with their objects: the render resources let go of
    // them before the back end shuts down and load them by name again after
    // a restart, where a kept shader would have no program.
    for (zulResourceList& bucket : m_buckets)
        while (bucket.head)
            delete static_cast<zulRHIShaderGL*>(bucket.head);
    // Cleared after the deletions, so a later start does not take an old program for the bound
    // one.
    m_current = nullptr;
    m_currentProgram = 0;
}
