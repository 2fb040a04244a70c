// The shared OpenGL test environment.
#include "glTestEnv.h"

#include <cstdlib>

#include <SDL.h>
#include "tests/support/backEndStart.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"

namespace
{
// The vertex stage assigns a name that is declared nowhere, so it cannot compile. Both stages are
// present, which takes the program as far as the link, the failure that sets its error flag.
const char* const kBrokenShader =
    "#ifdef SHADER_VERTEX\nvoid main() { gl_Position = undefinedThing; }\n#endif\n"
    "#ifdef SHADER_PIXEL\nvoid main() { outFragment0 = vec4(1.0); }\n#endif\n";
// With no SHADER_PIXEL section, the pixel stage of this source comes out empty.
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
    // The flag is set before the start is tried, so a failed start is not repeated: later callers
    // get the same env with started false and the first failure text.
    if (once)
        return env;
    once = true;
    // Function statics are destroyed in reverse order, so the app goes before the folder it was
    // started with.
    static zultest::TempDir dir;
    static GLApp app;
    env.app = &app;
    env.dir = &dir;
    // The override priority beats a driver named in the environment.
    if (!getenv("DISPLAY"))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    zultest::BackEndStart start;
    start.family = "opengl";
    start.noWindow = "no OpenGL window";
    start.package = "gltest.zpf";
    start.files = [](zultest::PackageFiles& files, std::string&)
    {
        // The source tree's folder, compiled in; ZUL_DEMO_PROGS in the
        // environment names another (a test run where that path is not seen).
        const char* other = std::getenv("ZUL_DEMO_PROGS");
        // A variable set to an empty string counts as unset.
        zultest::AddProgs(files, other && *other ? other : ZUL_DEMO_PROGS, true);
        files.emplace_back("progs/test/broken.shader", kBrokenShader);
        files.emplace_back("progs/test/vertexonly.shader", kVertexOnly);
        files.emplace_back("progs/test/red.shader", kRed);
        return true;
    };
    start.create = zulRHIGL::CreateBackEnd;
    env.started = zultest::StartBackEnd(app, dir, start, env.failure);
    return env;
}
