// The renderer's life cycle on the recording back end: start-up order, the
// global textures, release and restart, and the deferred initialisation and
// release of render resources made on the game thread.
#include <algorithm>
#include <string>
#include <vector>

#include "rendererFixture.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/texture.h"
#include "zulEngine/source/rendering/textureManager.h"

namespace
{
using rendertest::RendererTest;

// Appends one line per renderer event to the log it points at. OnInit also notes how many textures
// exist at that moment, which lets a test prove when subscribers run and not just that they do.
struct EventProbe
{
    std::vector<std::string>* log;
    void OnInit() { log->push_back("event:OnInit textures=" + std::to_string(Textures())); }
    void OnRestart() { log->push_back("event:OnRestart"); }
    void OnPostRestart() { log->push_back("event:OnPostRestart"); }
    void OnRHIRelease() { log->push_back("event:OnRHIRelease"); }
    static u32 Textures() { return zulRHI::cState->GetResourceList(zulRHIState::RK_TEXTURE)->count; }
};

// The order of these three globals matters: the probe points at the log, and the subscription
// hands out the probe's address. They are constructed from top to bottom.
std::vector<std::string> g_events;
EventProbe g_probe{&g_events};
// Subscribes during static initialisation, before any test runs, so Events() has to be usable that
// early. Nothing unsubscribes, and each fixture start adds to g_events as well, so tests clear the
// log before the step they examine.
struct ProbeSubscription
{
    ProbeSubscription()
    {
        zulRenderer::Events().Add("OnInit", &g_probe, &EventProbe::OnInit);
        zulRenderer::Events().Add("OnRestart", &g_probe, &EventProbe::OnRestart);
        zulRenderer::Events().Add("OnPostRestart", &g_probe, &EventProbe::OnPostRestart);
        zulRenderer::Events().Add("OnRHIRelease", &g_probe, &EventProbe::OnRHIRelease);
    }
} g_subscription;

// A resource that counts its InitRHI and ReleaseRHI calls and its deletion.
struct CountingResource : zulRenderResourceRefCounted<zulRenderResource>
{
    // The deletion counter lives outside the object because the object's own members cannot be
    // read once it is gone.
    explicit CountingResource(int* deleted = nullptr) : m_deleted(deleted) {}
    ~CountingResource() override
    {
        if (m_deleted)
            ++*m_deleted;
    }
    void InitRHI() override { ++inits; }
    void ReleaseRHI() override { ++releases; }
    int inits = 0;
    int releases = 0;
    int* m_deleted;
};

zulShader s_testShader("testprog");

TEST_F(RendererTest, StartUpRunsSubscribersBeforeResourcesAndSetsUpTheCameraBlock)
{
    // The fixture has already started the renderer. It is taken down with the calls TearDown uses,
    // and both logs are emptied, so that only the second start is recorded.
    zulRenderer::OnRHIRelease();
    zulRenderer::DestroyGlobalTextures();
    g_events.clear();
    rhi.ClearLog();
    zulRenderer::OnInit();
    // Subscribers run before any texture exists.
    ASSERT_FALSE(g_events.empty());
    // A count of zero also shows that the release above left no texture behind.
    EXPECT_EQ(g_events[0], "event:OnInit textures=0");
    for (const char* name : {"_default", "_WHITE", "_black", "_wireframeMesh", "_wireframeMeshSelected"})
    {
        zulTextureRenderResource* t = zul::cTextureManager->FindTexture(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_NE(t->GetRHITexture(), nullptr) << name;
    }
    zulTextureRenderResource* mesh = zul::cTextureManager->FindTexture("_wireframeMesh");
    const u8* texel = static_cast<const u8*>(mesh->GetRHITexture()->ReadPixels());
    EXPECT_EQ(mesh->m_width, 4);
    // Bytes 60 to 63 are texel 15, which is column 3 of row 3 in a texture 4 wide.
    EXPECT_EQ((std::vector<int>{texel[60], texel[61], texel[62], texel[63]}),
              (std::vector<int>{0, 128, 128, 255}));
    zulTextureRenderResource* checker = zulTextures::Default();
    EXPECT_EQ(checker->m_width, 64);
    const u8* c = static_cast<const u8*>(checker->GetRHITexture()->ReadPixels());
    EXPECT_EQ(c[0], 0);                   // top-left square
    // The byte index is (y * 64 + x) * 4, so this reads the red channel at x = 40, y = 0.
    EXPECT_EQ(c[(0 * 64 + 40) * 4], 255); // top-right white
    EXPECT_EQ(c[(63 * 64 + 63) * 4], 0);  // bottom-right square

    const std::vector<std::string> calls = rhi.Calls();
    // Gives the position of a call, or calls.size() when it was not made. A missing second call
    // would therefore satisfy EXPECT_LT, which is why BindDefaultShader is checked for presence
    // separately.
    auto at = [&](const std::string& e) { return std::find(calls.begin(), calls.end(), e) - calls.begin(); };
    EXPECT_LT(at("Create2DTexture 64 64 1 2 2 1"), at("BindDefaultShader"));
    EXPECT_NE(at("BindDefaultShader"), (long)calls.size());
    // A program is fetched when first drawn with, not at start-up.
    EXPECT_EQ(at("LoadShader progs/testprog"), (long)calls.size());
    EXPECT_EQ(s_testShader.m_pShader, nullptr);
    EXPECT_NE(s_testShader.Get(), nullptr);
    EXPECT_NE(zulRenderView::UniformBuffer().m_buffer.Get(), nullptr);
    // The screen matrices start as identity.
    const f32* block = static_cast<const f32*>(zulRenderView::UniformBuffer().m_buffer->GetData());
    const zulMatrix identity;
    EXPECT_EQ(0, std::memcmp(block, identity.m, 64));
    // Sixteen floats make one 64-byte matrix, so block + 16 is the second one.
    EXPECT_EQ(0, std::memcmp(block + 16, identity.m, 64));
}

TEST_F(RendererTest, RestartRecreatesExactlyTheInitialisedResources)
{
    CountingResource kept, released;
    kept.InitResource();
    released.InitResource();
    released.ReleaseResource();
    EXPECT_FALSE(released.IsInitialised());
    EXPECT_EQ(kept.inits, 1);

    g_events.clear();
    zulRenderer::OnRHIRelease();
    EXPECT_EQ(kept.releases, 1);
    // Losing the back end frees the GPU side but leaves the resource marked as initialised. That
    // mark separates it from the one released by hand, which Restart must leave alone.
    EXPECT_TRUE(kept.IsInitialised());
    EXPECT_EQ(g_events, std::vector<std::string>{"event:OnRHIRelease"});
    EXPECT_EQ(zulRenderView::UniformBuffer().m_buffer.Get(), nullptr);

    g_events.clear();
    zulRenderer::Restart();
    EXPECT_EQ(kept.inits, 2);
    EXPECT_EQ(released.inits, 1);
    // A restart raises its own two events in this order and does not raise OnInit again.
    EXPECT_EQ(g_events, (std::vector<std::string>{"event:OnRestart", "event:OnPostRestart"}));
    EXPECT_NE(zulRenderView::UniformBuffer().m_buffer.Get(), nullptr);
    EXPECT_NE(app.app.printed.find("Restarting renderer\n"), std::string::npos);
    // Global textures registered again.
    EXPECT_NE(zul::cTextureManager->FindTexture("_white"), nullptr);
}

TEST_F(RendererTest, ReloadShadersFetchesEveryShaderAgain)
{
    ASSERT_NE(s_testShader.Get(), nullptr);
    // Clearing the pointer by hand tells a remembered fetch from a new one: Get() keeps returning
    // null until the command makes it fetch again.
    s_testShader.m_pShader = nullptr;
    EXPECT_EQ(s_testShader.Get(), nullptr); // fetched once per start
    Cmd_ExecuteString("reloadshaders");
    EXPECT_EQ(rhi.Calls("shaders:"), std::vector<std::string>{"shaders:ReloadAll"});
    EXPECT_NE(s_testShader.Get(), nullptr);
}

TEST_F(RendererTest, GameThreadInitIsDeferredAndAnEarlyReleaseDoesNotDelete)
{
    int deleted = 0;
    CountingResource* resource = new CountingResource(&deleted);
    OnGameThread(
        [&]
        {
            resource->BeginInit();
            // The count goes from 0 to 1 and back to 0 while the recorded initialisation still
            // needs the object. Deleting it here would leave that command with a dangling pointer.
            resource->AddRef();
            resource->Release();
        });
    EXPECT_FALSE(resource->IsInitialised());
    EXPECT_EQ(deleted, 0);
    RunRecorded();
    EXPECT_TRUE(resource->IsInitialised());
    EXPECT_EQ(resource->inits, 1);
    // Running the initialisation does not make up for the earlier release. The object stays until
    // a later release on the main thread takes the count to zero, which deletes it at once.
    EXPECT_EQ(deleted, 0);
    resource->AddRef();
    resource->Release();
    EXPECT_EQ(deleted, 1);
}

TEST_F(RendererTest, AReferenceTakenBeforeTheReleaseCommandRunsKeepsTheResource)
{
    int deleted = 0;
    CountingResource* resource = new CountingResource(&deleted);
    resource->InitResource();
    resource->AddRef();
    // Drops the last reference on the game thread, which only records the deletion for the main
    // thread.
    OnGameThread([&] { resource->Release(); });
    // Raises the count again before the command runs. The command must look at the count when it
    // executes, not rely on its value when recorded.
    resource->AddRef();
    RunRecorded();
    EXPECT_EQ(deleted, 0);
    OnGameThread([&] { resource->Release(); });
    RunRecorded();
    EXPECT_EQ(deleted, 1);
}
} // namespace

namespace
{
struct ResizeProbe : zulRenderResource
{
    void OnResize() override { ++resizes; }
    int resizes = 0;
};

TEST_F(RendererTest, AWindowResizeDropsPendingCommandsAndResetsTheViewport)
{
    ResizeProbe probe;
    probe.InitResource();
    bool ran = false;
    // Recorded before the resize and never executed: ran must still be false after RunRecorded,
    // which shows that the command was dropped and not run early.
    zul::cRenderCommands->Record([&ran] { ran = true; });
    zulRenderer::ResizeWindow(800, 600);
    RunRecorded();
    EXPECT_FALSE(ran);
    EXPECT_EQ(probe.resizes, 1);
    // Resources that keep buffers of the window's size make them again in
    // between (the console panel, once drawn, lives for the process).
    std::vector<std::string> calls = rhi.Calls();
    // rfind with position 0 matches only at the start of the string, so this removes just the
    // calls beginning with "Create" and keeps the order of the rest.
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("Create", 0) == 0; }),
                calls.end());
    // Finish has to come before Resize so that the back end is done with the old buffers. The
    // viewport is 640 by 480 and not 800 by 600, so it is not taken from the arguments of
    // ResizeWindow.
    EXPECT_EQ(calls, (std::vector<std::string>{"Finish", "Resize", "SetViewport 0 0 640 480",
                                               "SetScissorRect 0 0 640 480"}));
    EXPECT_NE(app.app.printed.find("Renderer invoked OnResize()\n"), std::string::npos);
}
} // namespace
