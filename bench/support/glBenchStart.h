// Start-up shared by the benchmarks that draw on the "opengl" back end: a
// windowed SDL application of the given size, a package holding the
// engine's shader sources (ZUL_DEMO_PROGS, the demo data's progs folder), and
// the back end with the renderer initialised.
//
// Usage: if (!zulbench::StartOpenGL("zul_bench_x", 640, 480)) return 1;
#pragma once
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rhi/bind.h"
#include "zulEngine/source/rhi/opengl/bind.h"

namespace zulbench
{
// Every configuration file counts as present, so no GPU preset runs.
class GLBenchApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    bool ConfigFileExists(const char*, int) override { return true; }
};

// The benchmark's temporary folder (its package and files lie there).
inline std::string& GLBenchFolder()
{
    static std::string folder;
    return folder;
}

// `settings` are cvar name and value pairs set once the binds have made the
// cvars (a setting named before that is lost with a warning).
inline bool StartOpenGL(const char* name, int width, int height,
                        std::initializer_list<std::pair<const char*, const char*>> settings = {})
{
    // The settings and the back end the start names come from the binds.
    bind_zul_core();
    bind_zul_platform();
    bind_zul_rhi();
    bind_zul_rhi_opengl();
    bind_zul_rendering();
    bind_zul_framework();
    static GLBenchApp app;
    zulPlatform::cApp = &app;
    std::string& dir = GLBenchFolder();
    dir = (std::filesystem::temp_directory_path() / name).string();
    std::filesystem::create_directories(dir);
    app.SetCommandLine({"bench", "-basepath", dir});
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", std::to_string(width).c_str());
    Cvar_Set("v_height", std::to_string(height).c_str());
    Cvar_Set("v_vsync", "0");
    Cvar_Set("r_rhirenderfamily", "opengl");
    for (const auto& [cvar, value] : settings)
        Cvar_Set(cvar, value);
    if (!app.InitVideo())
        return false;
    zul::cPakFile->Init();
    zpfpack::ZipWriter zip;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUL_DEMO_PROGS))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        zip.Add("progs/" + entry.path().lexically_relative(ZUL_DEMO_PROGS).generic_string(), bytes.str());
    }
    zip.WriteFile(dir + "/bench.zpf");
    zul::cPakFile->LoadZipFile("bench.zpf", ZPF_KIND_ADDON, true);
    zulRHIGL::CreateBackEnd();
    zulRHI::cCtx->Init();
    zulRHI::cState->Init();
    zulRHI::cShaders->Init();
    zulRenderer::OnInit();
    return true;
}
// The minimal side's program: a vertex and a fragment stage, the position
// input "p" on attribute 0 and the texture coordinate "t" on attribute 1.
inline GLuint LinkMinimalProgram(const char* vs, const char* fs)
{
    const GLuint program = zulGL::CreateProgram();
    for (auto [type, text] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}})
    {
        const GLuint s = zulGL::CreateShader(type);
        zulGL::ShaderSource(s, 1, &text, nullptr);
        zulGL::CompileShader(s);
        zulGL::AttachShader(program, s);
    }
    zulGL::BindAttribLocation(program, 0, "p");
    zulGL::BindAttribLocation(program, 1, "t");
    zulGL::LinkProgram(program);
    return program;
}
// The minimal side's off-screen target: an RGBA8 colour texture and a 32-bit
// float depth buffer on one framebuffer (left unbound).
inline void MakeMinimalTarget(int width, int height, GLuint& colour, GLuint& depth, GLuint& fbo)
{
    zulGL::GenTextures(1, &colour);
    zulGL::BindTexture(GL_TEXTURE_2D, colour);
    zulGL::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    zulGL::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    zulGL::GenRenderbuffers(1, &depth);
    zulGL::BindRenderbuffer(GL_RENDERBUFFER, depth);
    zulGL::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width, height);
    zulGL::GenFramebuffers(1, &fbo);
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    zulGL::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    zulGL::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    zulGL::BindFramebuffer(GL_FRAMEBUFFER, 0);
}
// The bound read framebuffer's pixels (RGBA8, rows bottom-up as GL reads them).
inline std::vector<u8> ReadGLPixels(int width, int height)
{
    std::vector<u8> pixels((size_t)width * height * 4);
    zulGL::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
} // namespace zulbench
