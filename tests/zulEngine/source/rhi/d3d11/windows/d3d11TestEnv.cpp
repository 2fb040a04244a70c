// The shared Direct3D 11 test environment.
#include "d3d11TestEnv.h"

#include "tests/support/backEndStart.h"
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
// Only the vertex stage is at fault, through an undeclared name; the pixel stage is valid HLSL.
const char* const kBroken = "#ifdef SHADER_VERTEX\n"
                            "float4 main(float3 attrib0 : ATTRIB0) : SV_Position { return undefinedThing; }\n"
                            "#endif\n"
                            "#ifdef SHADER_PIXEL\nfloat4 main() : SV_Target { return 1; }\n#endif\n";
// With no SHADER_PIXEL section, the program fails for want of a stage and not through a compile
// error.
const char* const kVertexOnly = "#ifdef SHADER_VERTEX\n"
                                "float4 main(float3 a : ATTRIB0) : SV_Position { return float4(a, 1); }\n"
                                "#endif\n";
} // namespace

void zuld3dtest::Env::Mount(const char* package,
                            const std::vector<std::pair<std::string, std::string>>& files)
{
    // Uses dir, which Get fills in, so Get must have run first.
    zultest::MountPackage(*dir, package, files);
}

zuld3dtest::Env& zuld3dtest::Env::Get()
{
    static Env env;
    static bool once = false;
    if (once)
        return env;
    // Set before the start is tried, so a failed start is not repeated: later callers get the same
    // Env with started false and the reason in failure.
    once = true;
    // Static because env keeps bare pointers to both objects for the rest of the run.
    static zultest::TempDir dir;
    static App app;
    env.app = &app;
    env.dir = &dir;
    zultest::BackEndStart start;
    start.family = "d3d11";
    // Compiling from source is switched on before the back end starts, as the test programs below
    // exist only as source text.
    start.cvars = {{"zf_basepath", dir.Path().c_str()}, {"d3d11_compileShaders", "1"}};
    start.package = "d3dtest.zpf";
    start.files = [](zultest::PackageFiles& files, std::string&)
    {
        zultest::AddProgs(files, ZUL_DEMO_PROGS, true);
        files.emplace_back("progs/test/red.shader", kRed);
        files.emplace_back("progs/test/broken.shader", kBroken);
        files.emplace_back("progs/test/vertexonly.shader", kVertexOnly);
        return true;
    };
    start.create = zulRHID3D11::CreateBackEnd;
    env.started = zultest::StartBackEnd(app, dir, start, env.failure);
    return env;
}
