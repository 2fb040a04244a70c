// The shared Vulkan environment of the composite test.
#include "vkCompositeEnv.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/framework/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/framework/zpf.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"

namespace
{
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

zulvkcomposite::Env& zulvkcomposite::Env::Get()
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
    Cvar_Set("r_rhirenderfamily", "vulkan");
    Cvar_Set("vk_compileShaders", "0");
    try
    {
        if (!app.InitVideo())
        {
            env.failure = "no Vulkan window";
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
    for (const auto& entry : std::filesystem::directory_iterator(ZUL_DEMO_PROGS))
        zip.Add("progs/" + entry.path().filename().string(), ReadFile(entry.path()));
    const std::string archive = ReadFile(ZUL_DEMO_VKSHADERS);
    if (archive.empty())
    {
        env.failure = "no shader archive at " ZUL_DEMO_VKSHADERS;
        return env;
    }
    zip.Add("progs/vkShaders.bin", archive);
    zip.WriteFile(dir.File("vkcomposite.zpf"));
    zul::cPakFile->LoadZipFile("vkcomposite.zpf", ZPF_KIND_ADDON, true);
    try
    {
        zulRHIVK::CreateBackEnd();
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
    // Everything made on the device goes before the device does, then the
    // device and the window (the back end's objects and the batcher are
    // statics).
    std::atexit(
        []
        {
            zul::cRenderCommands->DiscardAll();
            zulRTCache::Clear();
            zulRenderer::OnRHIRelease();
            zul::cBatchedVertices->OnRestart();
            zulRHI::cShaders->Shutdown();
            zulRHI::cCtx->Shutdown();
            if (Get().app)
                Get().app->DestroyWindow();
        });
    env.started = true;
    return env;
}
