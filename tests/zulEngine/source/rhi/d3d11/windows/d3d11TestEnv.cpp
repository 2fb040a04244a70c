// The shared Direct3D 11 test environment.
#include "d3d11TestEnv.h"

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/framework/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/framework/zpf.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"

// windows.h renames it.
#undef GetMessage

namespace
{
// A flat colour from a loose uniform (the "$Globals" buffer) in HLSL.
const char* const kRed =
    "#ifdef SHADER_VERTEX\n"
    "float4 main(float3 attrib0 : ATTRIB0) : SV_Position { return float4(attrib0, 1.0); }\n"
    "#endif\n"
    "#ifdef SHADER_PIXEL\n"
    "float4 uColour; float uUnused;\n"
    "float4 main(float4 p : SV_Position) : SV_Target { return uColour; }\n"
    "#endif\n";
const char* const kBroken = "#ifdef SHADER_VERTEX\n"
                            "float4 main(float3 attrib0 : ATTRIB0) : SV_Position { return undefinedThing; }\n"
                            "#endif\n"
                            "#ifdef SHADER_PIXEL\nfloat4 main() : SV_Target { return 1; }\n#endif\n";
const char* const kVertexOnly = "#ifdef SHADER_VERTEX\n"
                                "float4 main(float3 a : ATTRIB0) : SV_Position { return float4(a, 1); }\n"
                                "#endif\n";
} // namespace

void zuld3dtest::Env::Mount(const char* package,
                            const std::vector<std::pair<std::string, std::string>>& files)
{
    zpfpack::ZipWriter zip;
    for (const auto& f : files)
        zip.Add(f.first, f.second);
    zip.WriteFile(dir->File(package));
    zul::cPakFile->LoadZipFile(package, ZPF_KIND_ADDON, true);
}

zuld3dtest::Env& zuld3dtest::Env::Get()
{
    static Env env;
    static bool once = false;
    if (once)
        return env;
    once = true;
    static zultest::TempDir dir;
    static App app;
    env.app = &app;
    env.dir = &dir;
    zulPlatform::cApp = &app;
    zulPlatform::SetFatalErrorHandler([](const char* m) { throw std::runtime_error(m); });
    app.SetCommandLine({"zultest", "-basepath", dir.Path()});
    Cvar_Set("v_windowed", "1");
    Cvar_Set("v_width", "64");
    Cvar_Set("v_height", "48");
    Cvar_Set("r_rhirenderfamily", "d3d11");
    Cvar_Set("zf_basepath", dir.Path().c_str());
    Cvar_Set("d3d11_compileShaders", "1");
    try
    {
        if (!app.InitVideo())
        {
            env.failure = "no window";
            return env;
        }
    }
    catch (const std::exception& e)
    {
        env.failure = e.what();
        return env;
    }
    zul::cPakFile->Init();
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUL_DEMO_PROGS))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.emplace_back("progs/" + entry.path().lexically_relative(ZUL_DEMO_PROGS).generic_string(),
                           bytes.str());
    }
    files.emplace_back("progs/test/red.shader", kRed);
    files.emplace_back("progs/test/broken.shader", kBroken);
    files.emplace_back("progs/test/vertexonly.shader", kVertexOnly);
    env.Mount("d3dtest.zpf", files);
    try
    {
        zulRHID3D11::CreateBackEnd();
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
    catch (const std::exception& e)
    {
        env.failure = e.what();
        return env;
    }
    env.started = true;
    return env;
}
