// The "opengl" adapter, its factory and the OpenGL context.
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/bind.h"

#include <cstdio>
#include <cstring>
#include <cctype>

#include <SDL.h>

#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/exception.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

// Brings the OpenGL back end to life and answers questions about the driver it runs on. The
// factory makes one context, one shader manager and one state object on its first call and points
// the RHI's globals at them. Init needs a current OpenGL context: it loads the entry points first,
// because the driver texts, limits and extensions are read through them, then checks the version
// and boils the findings down to capability flags. Other code of the back end reaches the three
// objects through the zulRHIGL accessors and decides by those flags. The vendor rules work on
// plain text, so they can be applied without a context.
zulCvar gl_useUniformBuffers(zulCvar::kListed, "gl_useUniformBuffers", "1",
                             "Enables OpenGL uniform buffers (requires restart)", CVF_BOOL | CVF_ARCHIVE, 0.f,
                             1.f, false);
zulCvar gl_useBindlessTextures(zulCvar::kListed, "gl_useBindlessTextures", "0",
                               "Enables OpenGL bindless textures if available (requires restart)",
                               CVF_BOOL | CVF_ARCHIVE, 0.f, 1.f, false);

namespace
{
// Null until CreateBackEnd has run. The three are filled together, so testing s_context there
// stands for the other two.
zulRHIContextGL* s_context = nullptr;
zulRHIShaderManagerGL* s_shaders = nullptr;
zulRHIStateGL* s_state = nullptr;

// Case-insensitive whole-text comparison, as the vendor rules use it.
bool Equals(const char* a, const char* b)
{
    // A missing text matches nothing; b is expected to be a real string.
    if (!a)
        return false;
    // tolower takes the value of an unsigned char; a negative char from a non-ASCII vendor text
    // would be undefined behaviour.
    for (; *a && *b; ++a, ++b)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b))
            return false;
    // The loop stops at the first terminator, so the texts are equal when both end there: "Intel"
    // against "Intel Inc." stops at the blank and fails.
    return *a == *b;
}
bool Contains(const char* text, const char* part)
{
    return text && std::strstr(text, part) != nullptr;
}

// The lookup callback for zulGL::Load. Without a platform application it answers null, which
// leaves the entry point missing.
void* Lookup(const char* name)
{
    return zulPlatform::cApp ? zulPlatform::cApp->GLGetProcAddress(name) : nullptr;
}

// A missing function is just a warning at this point; Init decides afterwards which ones the back
// end cannot do without.
void ReportMissing(const char* name)
{
    zulPlatform::cApp->Warning("zulRHIContextGL::Init: %s not found\n", name);
}

// Gives an empty text in place of null, so callers can search or walk the result unchecked. OpenGL
// itself returns null for a name it rejects.
const char* GetText(GLenum name)
{
    const GLubyte* text = zulGL::GetString ? zulGL::GetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

GLint GetInt(GLenum name)
{
    // OpenGL leaves the variable untouched when it rejects the name, so an unknown limit reads as
    // 0 and not as stack garbage.
    GLint value = 0;
    zulGL::GetIntegerv(name, &value);
    return value;
}

void Cmd_ListOpenGLExtensions()
{
    zulPlatformApp* app = zulPlatform::cApp;
    // The entry points are null until the back end has started.
    if (!zulGL::GetString || !s_context || !s_context->m_bInitialised)
    {
        app->Printf("listopenglextensions: the OpenGL back end is not running\n");
        return;
    }
    const zulColor green = {0, 255, 0, 255};
    const zulColor cyan = {0, 255, 255, 255};
    app->CPrintf(green, "Supported OpenGL extensions:\n");
    app->CPrintf(green, "------------------------------------------------------\n");
    for (const zulStr& name : s_context->m_extensions)
        app->CPrintf(cyan, "%s\n", name.CStr());
}
} // namespace

void zulRHIGL::CreateBackEnd()
{
    if (!s_context)
    {
        // Never destroyed: render resources held by other statics release
        // their GPU objects through the state at exit, in any order.
        s_context = new zulRHIContextGL;
        s_shaders = new zulRHIShaderManagerGL;
        s_state = new zulRHIStateGL;
    }
    // Set on each call, not just the first: a later call points the RHI back at the same objects,
    // whatever the globals held in between.
    zulRHI::cCtx = s_context;
    zulRHI::cShaders = s_shaders;
    zulRHI::cState = s_state;
}

zulRHIContextGL* zulRHIGL::Context()
{
    return s_context;
}
zulRHIStateGL* zulRHIGL::State()
{
    return s_state;
}
zulRHIShaderManagerGL* zulRHIGL::Shaders()
{
    return s_shaders;
}

// ---------------------------------------------------------------------------

bool zulGLVendor::IsATI(const char* vendor)
{
    // A part is enough and case matters, so a longer text such as "ATI Technologies Inc." matches.
    return Contains(vendor, "ATI Technologies");
}
bool zulGLVendor::IsNVIDIA(const char* vendor)
{
    return Equals(vendor, "NVIDIA Corporation");
}
bool zulGLVendor::IsIntel(const char* vendor)
{
    // The last test accepts longer texts containing "Intel" in that spelling; the whole-text ones
    // add other casings. "INTEL" does not contain "Intel" and passes through the first.
    return Equals(vendor, "INTEL") || Equals(vendor, "Parallels and Intel Inc.") ||
           Equals(vendor, "Intel Open Source Technology Center") || Equals(vendor, "Intel Inc.") ||
           Equals(vendor, "Intel Corporation") || Contains(vendor, "Intel");
}
bool zulGLVendor::IsMesa(const char* vendor)
{
    return Equals(vendor, "Mesa Project") || Contains(vendor, "Mesa");
}
bool zulGLVendor::IsLimited(const char* vendor)
{
    return Equals(vendor, "nouveau") || Equals(vendor, "VMware, Inc.");
}

zulRHIContextGL::~zulRHIContextGL() {}

bool zulRHIContextGL::IsATI()
{
    return zulGLVendor::IsATI(m_vendor.CStr());
}
bool zulRHIContextGL::IsNVIDIA()
{
    return zulGLVendor::IsNVIDIA(m_vendor.CStr());
}
bool zulRHIContextGL::IsIntel()
{
    return zulGLVendor::IsIntel(m_vendor.CStr());
}
bool zulRHIContextGL::IsMesa()
{
    return zulGLVendor::IsMesa(m_vendor.CStr());
}
bool zulRHIContextGL::IsLimitedDriver()
{
    return zulGLVendor::IsLimited(m_vendor.CStr());
}

// Exact, case-sensitive search of the list Init stored. Before that list is filled the answer is
// false, so Init collects the names ahead of its first question.
bool zulRHIContextGL::HasExtension(const char* name) const
{
    for (const zulStr& e : m_extensions)
        if (std::strcmp(e.CStr(), name) == 0)
            return true;
    return false;
}

void zulRHIContextGL::GetExtensions(zulArray<zulStr>& names)
{
    // The indexed query comes first because a core profile no longer offers the single string with
    // all names; the string is split just where the indexed query is absent.
    if (zulGL::GetStringi)
    {
        const GLint count = GetInt(GL_NUM_EXTENSIONS);
        for (GLint i = 0; i < count; ++i)
        {
            const GLubyte* name = zulGL::GetStringi(GL_EXTENSIONS, (GLuint)i);
            names.Add(zulStr(name ? reinterpret_cast<const char*>(name) : ""));
        }
        return;
    }
    const char* all = GetText(GL_EXTENSIONS);
    while (*all)
    {
        const char* end = std::strchr(all, ' ');
        const size_t length = end ? (size_t)(end - all) : std::strlen(all);
        // Runs of blanks are skipped below, so length is 0 only for a leading blank. "GL_A  GL_B "
        // gives two names and no empty one.
        if (length)
            names.Add(zulStr(std::string(all, length).c_str()));
        all += length;
        while (*all == ' ')
            ++all;
    }
}

// The drivers answer in kilobytes and the results are in bytes; what cannot be found out stays 0.
// Relies on the flags set by Init.
void zulRHIContextGL::GetVideoMemoryInfo(u64& first, u64& second, u64& third)
{
    first = second = third = 0;
    if (m_bNVXMemoryInfo)
    {
        // Going through u32 keeps a large count from turning negative, and widening before the
        // product keeps it whole: 8388608 KB become 8589934592 bytes, too many for 32 bits.
        first = (u64)(u32)GetInt(0x9047) * 1024;  // dedicated video memory
        second = (u64)(u32)GetInt(0x9048) * 1024; // total available
        third = (u64)(u32)GetInt(0x9049) * 1024;  // currently available
    }
    else if (m_bATIMemoryInfo)
    {
        // This query writes four values, so the array must hold four although one is used.
        GLint values[4] = {};
        zulGL::GetIntegerv(0x87FC, values); // free texture memory
        third = (u64)(u32)values[0] * 1024;
    }
}

void zulRHIContextGL::Init()
{
    zulPlatformApp* app = zulPlatform::cApp;
    // Cleared before anything can throw, so a failed restart does not pass for a running back end.
    m_bInitialised = false;
    // A window made for another family has no OpenGL context: nothing to
    // look up, and the RHI goes on to re-create the window for us.
    if (!SDL_GL_GetCurrentContext())
        throw zulException("No OpenGL context on this window");
    // Every entry point comes through the window system's lookup, which on
    // every target also answers the OpenGL 1.1 names.
    zulGL::Load(&Lookup, &ReportMissing);
    // Checked ahead of the other requirements because the reads below go through these two, and
    // GetInt calls its one without a test.
    if (!zulGL::GetString || !zulGL::GetIntegerv)
        throw zulException(
            "OpenGL 3.2 is required. Missing vertex attribute array and/or uniform buffer "
            "support.\nPlease upgrade your video driver to the manufacturer's latest version.\n");

    m_vendor = GetText(GL_VENDOR);
    m_renderer = GetText(GL_RENDERER);
    m_version = GetText(GL_VERSION);
    // sscanf leaves the numbers alone when the text does not start with one, so they must begin at
    // 0, which then fails the version check. "3.3 (Core Profile)" gives 3 and 3.
    m_versionMajor = m_versionMinor = 0;
    std::sscanf(m_version.CStr(), "%d.%d", &m_versionMajor, &m_versionMinor);

    // Both tests are needed: some window systems return an address for functions the context does
    // not support, so the pointers alone prove little.
    const bool required = zulGL::DisableVertexAttribArray && zulGL::EnableVertexAttribArray &&
                          zulGL::BindAttribLocation && zulGL::BindBuffer && zulGL::BufferSubData &&
                          zulGL::BindBufferBase && zulGL::UniformBlockBinding && zulGL::GetUniformBlockIndex;
    // 3.1 fails, 3.2 passes, and 4.0 passes on its major number although its minor one is below 2.
    const bool version = m_versionMajor > 3 || (m_versionMajor == 3 && m_versionMinor >= 2);
    if (!required || !version)
        throw zulException(
            "OpenGL 3.2 is required. Missing vertex attribute array and/or uniform buffer "
            "support.\nPlease upgrade your video driver to the manufacturer's latest version.\n");

    // The profile mask exists from OpenGL 3.2 on, hence after the version check.
    const GLint profile = GetInt(GL_CONTEXT_PROFILE_MASK);
    const bool compatibility = (profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
    m_maxTextureSize = (u32)GetInt(GL_MAX_TEXTURE_SIZE);
    // The fixed-function unit count does not exist in a core profile; the
    // sampler unit count is the one that applies there.
    m_maxTextureUnits = (u32)GetInt(compatibility ? GL_MAX_TEXTURE_UNITS : GL_MAX_TEXTURE_IMAGE_UNITS);
    m_maxColorAttachments = (u32)GetInt(GL_MAX_COLOR_ATTACHMENTS);
    m_maxSamples = GetInt(GL_MAX_SAMPLES);

    app->Printf("GL_VENDOR: %s\n", m_vendor.CStr());
    app->Printf("GL_RENDERER: %s\n", m_renderer.CStr());
    app->Printf("GL_VERSION: %s\n", m_version.CStr());
    app->Printf("GL_MAX_TEXTURE_SIZE: %i\n", (int)m_maxTextureSize);
    app->Printf("GL_MAX_TEXTURE_UNITS_ARB: %i\n", (int)m_maxTextureUnits);
    app->Printf("GL_MAX_COLOR_ATTACHMENTS: %i\n", (int)m_maxColorAttachments);
    app->Printf("GL_MAX_UNIFORM_BUFFER_BINDINGS: %i\n", GetInt(GL_MAX_UNIFORM_BUFFER_BINDINGS));
    app->Printf("GL_MAX_UNIFORM_BLOCK_SIZE: %i\n", GetInt(GL_MAX_UNIFORM_BLOCK_SIZE));
    app->Printf("GL_MAX_VERTEX_UNIFORM_BLOCKS: %i\n", GetInt(GL_MAX_VERTEX_UNIFORM_BLOCKS));
    app->Printf("GL_MAX_FRAGMENT_UNIFORM_BLOCKS: %i\n", GetInt(GL_MAX_FRAGMENT_UNIFORM_BLOCKS));
    app->Printf("GL_MAX_GEOMETRY_UNIFORM_BLOCKS: %i\n", GetInt(GL_MAX_GEOMETRY_UNIFORM_BLOCKS));
    app->Printf("GL_MAX_SAMPLES: %i\n", GetInt(GL_MAX_SAMPLES));
    app->Printf("GL_MAX_TEXTURE_BUFFER_SIZE: %i\n", GetInt(GL_MAX_TEXTURE_BUFFER_SIZE));
    app->Printf("GL_MAX_ARRAY_TEXTURE_LAYERS: %i\n", GetInt(GL_MAX_ARRAY_TEXTURE_LAYERS));
    // The enum queries above may have left errors on a picky driver.
    while (zulGL::GetError() != GL_NO_ERROR)
    {
    }

    // GetExtensions appends, so without this a restart would list the names twice.
    m_extensions.Clear();
    GetExtensions(m_extensions);

    m_bVertexArrayObjects = zulGL::GenVertexArrays && zulGL::BindVertexArray;
    m_bOcclusionQueries = m_bTimerQueries = zulGL::GenQueries && zulGL::DeleteQueries && zulGL::IsQuery &&
                                            zulGL::BeginQuery && zulGL::EndQuery && zulGL::GetQueryiv &&
                                            zulGL::GetQueryObjectiv && zulGL::GetQueryObjectuiv;
    // Timer results are nanoseconds, and 32 bits overflow after about 4.3 seconds, so timing also
    // asks for the 64-bit read.
    m_bTimerQueries = m_bTimerQueries && zulGL::GetQueryObjectui64v;
    m_bNVXMemoryInfo = HasExtension("GL_NVX_gpu_memory_info");
    m_bATIMemoryInfo = HasExtension("GL_ATI_meminfo");
    m_bAnisotropic = HasExtension("GL_EXT_texture_filter_anisotropic") ||
                     HasExtension("GL_ARB_texture_filter_anisotropic");
    m_maxAnisotropy = 0.0f;
    if (m_bAnisotropic)
        zulGL::GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);

    // Uniform buffers are part of the 3.2 core, so the extension name is looked for in a
    // compatibility profile alone.
    m_bUniformBuffers = true;
    if (compatibility)
        m_bUniformBuffers = HasExtension("GL_ARB_uniform_buffer_object");
    // With no config file and a vendor other than NVIDIA the setting itself is turned off along
    // with the flag, so the cvar shows what is in effect.
    if (!app->ConfigFileExists("zulengine.cfg", 0) && !IsNVIDIA())
    {
        gl_useUniformBuffers.SetInt(0);
        m_bUniformBuffers = false;
    }
    // The cvar can switch the feature off but not force it on. With the flag off, block members
    // are sent as single uniforms before the draws.
    if (!gl_useUniformBuffers.GetBool())
        m_bUniformBuffers = false;

    m_bBaseInstance = HasExtension("GL_ARB_base_instance") || zulGL::DrawElementsInstancedBaseInstance;
    // Bindless handles need entry points this back end does not load; the
    // textures always go through units.
    m_bBindlessTextures = false;
    m_bDebugMarkers = zulGL::PushDebugGroup && zulGL::PopDebugGroup;
    m_bBlitFramebuffer = zulGL::BlitFramebuffer != nullptr;

    app->Printf("GL_ARB_timer_query = %i\n", m_bTimerQueries ? 1 : 0);
    app->Printf("GL_ARB_uniform_buffer_object = %i\n", m_bUniformBuffers ? 1 : 0);
    app->Printf("GL_ARB_occlusion_query = %i\n", m_bOcclusionQueries ? 1 : 0);
    app->Printf("GL_NVX_gpu_memory_info = %i\n", m_bNVXMemoryInfo ? 1 : 0);
    app->Printf("GL_ATI_meminfo = %i\n", m_bATIMemoryInfo ? 1 : 0);
    app->Printf("GL_ARB_base_instance = %i\n", m_bBaseInstance ? 1 : 0);
    app->Printf("GL_NV_bindless_texture = %i\n", m_bBindlessTextures ? 1 : 0);
    app->Printf("GL_EXT_debug_marker = %i\n", m_bDebugMarkers ? 1 : 0);

    // Runs once the vendor, limits and flags are filled in, since the context is passed along.
    zulRHI::ExecGPUPresetConfig(this);
    app->Printf("OpenGL Initialized\n");

    // The suffix goes on the title the window had before the first start,
    // so a restart does not add it twice.
    const char* title = app->GetWindowTitle();
    const char* suffix = " (OpenGL)";
    // A first start on "Game" stores "Game" and shows "Game (OpenGL)"; a restart finds the suffix
    // in the title and keeps the stored "Game".
    if (m_baseTitle.Length() == 0 || !title || std::strstr(title, suffix) == nullptr)
        m_baseTitle = title ? title : "";
    app->SetWindowTitle((m_baseTitle + suffix).CStr());
    // Set last, so an exception from a step above leaves the back end marked as not running.
    m_bInitialised = true;
}

void zulBind::ContextGL()
{
    Cvar_Register({&gl_useUniformBuffers, &gl_useBindlessTextures});
    Cmd_Register({{"listopenglextensions", Cmd_ListOpenGLExtensions}});
}
