// The shared Vulkan environment of the composite test.
#include "vkCompositeEnv.h"

#include <cstdlib>

#include "tests/support/backEndStart.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/vulkan/rhiContextVK.h"

// The first call starts the back end and later calls return the same Env. A failed start is not
// tried again: started stays false and failure keeps the reason, so callers must check started.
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
    zultest::BackEndStart start;
    start.family = "vulkan";
    start.cvars = {{"vk_compileShaders", "0"}};
    start.noWindow = "no Vulkan window";
    start.package = "vkcomposite.zpf";
    start.files = [](zultest::PackageFiles& files, std::string& failure)
    {
        zultest::AddProgs(files, ZUL_DEMO_PROGS, false);
        std::string archive = zultest::ReadWholeFile(ZUL_DEMO_VKSHADERS);
        // An archive that is missing or empty ends the start here with a reason.
        if (archive.empty())
        {
            failure = "no shader archive at " ZUL_DEMO_VKSHADERS;
            return false;
        }
        files.emplace_back("progs/vkShaders.bin", std::move(archive));
        return true;
    };
    start.create = zulRHIVK::CreateBackEnd;
    if (!zultest::StartBackEnd(app, dir, start, env.failure))
        return env;
    // Everything made on the device goes before the device does, then the
    // device and the window (the back end's objects and the batcher are
    // statics).
    std::atexit(
        []
        {
            // The handler is registered only after a successful start. The local statics were
            // constructed before that, so they are still alive when it runs at exit.
            zul::cRenderCommands->DiscardAll();
            zulRTCache::Clear();
            zulRenderer::OnRHIRelease();
            zul::cBatchedVertices->OnRestart();
            zulRHI::cShaders->Shutdown();
            zulRHI::cCtx->Shutdown();
            // Get() returns at once here, because once has long been set.
            if (Get().app)
                Get().app->DestroyWindow();
        });
    env.started = true;
    return env;
}
