// The shared OpenGL test environment.
#include "glTestEnv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/framework/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/framework/zpf.h"
#include <SDL.h>
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"

namespace
{
void AddProgs(zpfpack::ZipWriter& zip)
{
    namespace fs = std::filesystem;
    // The source tree's folder, compiled in; ZUL_DEMO_PROGS in the
    // environment names another (a test run where that path is not seen).
    const char* other = std::getenv("ZUL_DEMO_PROGS");
    const fs::path root = other && *other ? other : ZUL_DEMO_PROGS;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        zip.Add("progs/" + entry.path().lexically_relative(root).generic_string(), bytes.str());
    }
}

const char* const kBrokenShader =
    "#ifdef SHADER_VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
    "#ifdef SHADER_PIXEL\nvoid main() { outFragment0 = vec4(1.0); }\n#endif\n";
const char* const kVertexOnly = "#ifdef SHADER_VERTEX\nvar_in vec3 attrib0;\n"
                                "void main() { gl_Position = vec4(attrib0, 1.0); }\n#endif\n";
// Red everywhere; clip distance 1 named in the vertex stage.
const char* const kRed = "#ifdef SHADER_VERTEX\nvar_in vec3 attrib0;\nuniform vec4 uClipPlane1;\n"
                         "void main() { gl_Position = vec4(attrib0, 1.0);\n"
                         "  gl_ClipDistance [ 1 ] = dot(vec4(attrib0, 1.0), uClipPlane1); }\n#endif\n"
                         "#ifdef SHADER_PIXEL\nuniform vec4 uColour;\n"
                         "void main() { outFragment0 = uColour; }\n#endif\n";
} // namespace

zulgltest::Env& zulgltest::Env::Get()
{
    static Env env;
    static bool once = false;
    if (once)
        return env;
    once = true;
    static zultest::TempDir dir;
    static GLApp app;
    env.app = &app;
    env.dir = &dir;
    zulPlatform::cApp = &app;
    zulPlatform::SetFatalErrorHandler([](const char* m) { throw std::runtime_error(m); });
    if (!getenv("DISPLAY"))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    app.SetCommandLine({"zultest", "-basepath", dir.Path()});
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", "64");
    Cvar_Set("v_height", "48");
    Cvar_Set("r_rhirenderfamily", "opengl");
    try
    {
        if (!app.InitVideo())
        {
            env.failure = "no OpenGL window";
            return env;
        }
    }
    catch (const std::exception& e)
    {
        env.failure = e.what();
        return env;
    }
    zul::cPakFile->Init();
    zpfpack::ZipWriter zip;
    AddProgs(zip);
    zip.Add("progs/test/broken.shader", kBrokenShader);
    zip.Add("progs/test/vertexonly.shader", kVertexOnly);
    zip.Add("progs/test/red.shader", kRed);
    zip.WriteFile(dir.File("gltest.zpf"));
    zul::cPakFile->LoadZipFile("gltest.zpf", ZPF_KIND_ADDON, true);
    try
    {
        zulRHIGL::CreateBackEnd();
        zulRHI::cCtx->Init();
        zulRHI::cState->Init();
        zulRHI::cShaders->Init();
        zulRenderer::OnInit();
    }
    catch (const zulException& e)
    {
        env.failure = e.GetMessage();
        return env;
    }
    env.started = true;
    return env;
}
