// The texture manager and the render-target caches on the recording back
// end: naming rules, game-thread creation, reload after a restart, binding
// fallbacks, cache reuse and eviction by frame age.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "rendererFixture.h"
#include "zulEngine/source/rendering/textureManager.h"

namespace
{
using rendertest::RendererTest;

// Image "files" of the test: name -> (size, grey level).
std::map<std::string, std::pair<int, u8>> g_files;

// Package file names are case-insensitive.
bool LoadTestImage(const char* name, zulTextureImage& out)
{
    // The map's keys keep the case they were written in, so find() would miss "GFX/WALL.PNG" for
    // "gfx/Wall.png". Both sides are brought to upper case instead.
    auto it = g_files.begin();
    for (; it != g_files.end(); ++it)
    {
        if (zulTextures::UpperName(it->first.c_str()) == zulTextures::UpperName(name))
            break;
    }
    if (it == g_files.end())
        return false;
    const int size = it->second.first;
    // Allocated with malloc because the shared pointer below gives the memory back through
    // zulFreeDeleter.
    u8* pixels = static_cast<u8*>(std::malloc((size_t)size * size * 4));
    // All four channels get the grey level, alpha included, so a test can recognise a file by any
    // byte.
    std::memset(pixels, it->second.second, (size_t)size * size * 4);
    out.pixels = zulSharedPtr<u8>(pixels, zulFreeDeleter());
    out.width = out.height = size;
    out.format = RPF_RGBA8;
    return true;
}

class TextureManagerTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // The loader is a hook on the global texture manager, so TearDown has to take it out again
        // or later tests would read g_files.
        zul::cTextureManager->SetImageLoader(&LoadTestImage);
        g_files.clear();
    }
    void TearDown() override
    {
        zul::cTextureManager->SetImageLoader(nullptr);
        RendererTest::TearDown();
    }
};

TEST_F(TextureManagerTest, NamesAreCaseInsensitiveAndAnExistingNameWins)
{
    g_files["gfx/Wall.png"] = {8, 10};
    zulTextureRef a(zul::cTextureManager->LoadTexture("gfx/Wall.png", 0, 0));
    // The differing last arguments are ignored, because the name already exists and its texture is
    // returned as it is.
    zulTextureRef b(zul::cTextureManager->LoadTexture("GFX/WALL.PNG", 1, 2));
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_STREQ(a->GetName().CStr(), "GFX/WALL.PNG");

    zulTextureRef c(zul::cTextureManager->CreateTexture("scratch", 16, 16, RPF_RGBA8, 1, 2, 1));
    zulTextureRef d(zul::cTextureManager->CreateTexture("Scratch", 32, 8, RPF_R8, 1, 2, 1));
    // Asking for 32 by 8 in another format neither changes nor replaces the first texture, so
    // callers cannot count on getting the size they asked for.
    EXPECT_EQ(c.Get(), d.Get());
    EXPECT_EQ(d->m_width, 16);
    EXPECT_EQ(d->m_format, RPF_RGBA8);
}

TEST_F(TextureManagerTest, GameThreadTexturesGetTheirGPUTextureWhenTheFrameRuns)
{
    g_files["gfx/sky.png"] = {32, 200};
    zulTextureRenderResource* loaded = nullptr;
    zulTextureRenderResource* empty = nullptr;
    OnGameThread(
        [&]
        {
            loaded = zul::cTextureManager->LoadTexture("gfx/sky.png", 1, 2);
            empty = zul::cTextureManager->CreateTexture("later", 64, 32, RPF_RG8, 1, 2, 1);
        });
    // The references are taken on the main thread after the game thread has ended. They keep both
    // objects alive through the checks and release them at the end.
    zulTextureRef keepLoaded(loaded), keepEmpty(empty);
    // The loaded file's size is known at once; the empty texture's only later.
    EXPECT_EQ(loaded->m_width, 32);
    EXPECT_EQ(loaded->GetRHITexture(), nullptr);
    EXPECT_EQ(empty->m_width, 0);
    EXPECT_STREQ(empty->GetName().CStr(), "LATER");
    RunRecorded();
    ASSERT_NE(loaded->GetRHITexture(), nullptr);
    // The first byte is the file's grey level, so the pixels loaded on the game thread did reach
    // the texture.
    EXPECT_EQ(static_cast<const u8*>(loaded->GetRHITexture()->ReadPixels())[0], 200);
    ASSERT_NE(empty->GetRHITexture(), nullptr);
    EXPECT_EQ(empty->GetRHITexture()->m_width, 64);
    EXPECT_EQ(empty->m_format, RPF_RG8);
}

TEST_F(TextureManagerTest, AMissingFileShowsTheDefaultTexture)
{
    zulTextureRef missing(zul::cTextureManager->LoadTexture("gfx/none.png", 1, 2));
    EXPECT_EQ(missing->GetRHITexture(), zulTextures::Default()->GetRHITexture());
    EXPECT_EQ(missing->m_width, 64);
    zulTextureRef bare(zul::cTextureManager->CreateTexture("bare", 4, 4, RPF_RGBA8, 1, 2, 1));
    // Drops only the GPU texture and leaves the resource alive, which forces Bind() onto its
    // fallback. The 64x64 in the log is the default texture, as this one was 4 by 4.
    bare->m_texture.Release();
    rhi.ClearLog();
    bare->Bind();
    EXPECT_EQ(rhi.Calls("BindTexture"), std::vector<std::string>{"BindTexture 64x64"});
}

TEST_F(TextureManagerTest, RestartReloadsFileTexturesAndEmptiesTheNamedMap)
{
    g_files["gfx/a.png"] = {8, 1};
    g_files["gfx/b.png"] = {8, 2};
    zulTextureRef a(zul::cTextureManager->LoadTexture("gfx/a.png", 1, 2));
    zulTextureRef b(zul::cTextureManager->LoadTexture("gfx/b.png", 1, 2));
    zulTextureRef made(zul::cTextureManager->CreateTexture("made", 4, 4, RPF_RGBA8, 1, 2, 1));
    zulRenderer::OnRHIRelease();
    // The new size makes the reload visible: a width of 16 can only come from reading the file
    // again.
    g_files["gfx/a.png"] = {16, 9};
    g_files.erase("gfx/b.png");
    zulRenderer::Restart();
    ASSERT_NE(a->GetRHITexture(), nullptr);
    EXPECT_EQ(a->GetRHITexture()->m_width, 16);
    // A file that has vanished leaves no texture after a restart, unlike a first load, which falls
    // back to the default. A texture made without a file has nothing to reload from and stays
    // empty too.
    EXPECT_EQ(b->GetRHITexture(), nullptr);
    EXPECT_EQ(made->GetRHITexture(), nullptr);
    // The name is free again: asking for it makes a new texture.
    zulTextureRef again(zul::cTextureManager->CreateTexture("made", 4, 4, RPF_RGBA8, 1, 2, 1));
    // The old object is still held by made, so the two addresses can be compared. Only its entry
    // in the map is gone.
    EXPECT_NE(again.Get(), made.Get());
}

TEST_F(TextureManagerTest, TheLastReleaseRemovesTheNameExceptDuringShutdown)
{
    {
        zulTextureRef t(zul::cTextureManager->CreateTexture("temp", 4, 4, RPF_RGBA8, 1, 2, 1));
        EXPECT_NE(zul::cTextureManager->FindTexture("TEMP"), nullptr);
    }
    // Leaving the block dropped the only reference, and that must remove the name along with the
    // texture.
    EXPECT_EQ(zul::cTextureManager->FindTexture("TEMP"), nullptr);

    zulTextureRenderResource* kept = zul::cTextureManager->CreateTexture("kept", 4, 4, RPF_RGBA8, 1, 2, 1);
    app.app.SetShuttingDown(true);
    // While the application is shutting down this call has no effect, so the lookup after it still
    // finds the texture.
    zul::cTextureManager->RemoveTexture("kept");
    app.app.SetShuttingDown(false);
    EXPECT_EQ(zul::cTextureManager->FindTexture("kept"), kept);
    // Takes the first reference to the raw pointer, so the end of the test releases the texture
    // normally, with the shutdown flag already off.
    zulTextureRef drop(kept);
}

TEST_F(TextureManagerTest, ImageArraysBecomeLayers)
{
    zulTextureImage* images = new zulTextureImage[2];
    for (int i = 0; i < 2; ++i)
    {
        // The same name is rewritten for each pass, which gives the two images grey levels 5 and
        // 6.
        g_files["x"] = {4, (u8)(i + 5)};
        LoadTestImage("x", images[i]);
    }
    zulTextureRef t(zul::cTextureManager->CreateTextureFromImages(images, 2, "layers", 1, 2));
    ASSERT_NE(t->GetRHITexture(), nullptr);
    EXPECT_EQ(t->GetRHITexture()->m_layers, 2);
    const u8* p = static_cast<const u8*>(t->GetRHITexture()->ReadPixels());
    EXPECT_EQ(p[0], 5);
    // One layer is 4 * 4 texels of 4 bytes, so the second starts at byte 64.
    EXPECT_EQ(p[4 * 4 * 4], 6);
}

// ---------------------------------------------------------------------------

TEST_F(RendererTest, CachedTexturesAreReusedOnlyWhenFree)
{
    zulRefCountPtr<zulRHITexture> a = zulRTCache::GetTexture(64, 64, 0, RPF_RGBA8, 2, 0);
    // The first texture is still held, so an equal request must get a new one.
    zulRefCountPtr<zulRHITexture> b = zulRTCache::GetTexture(64, 64, 1, RPF_RGBA8, 2, 1);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a->m_attributes, (u32)RTA_RENDERTARGET);
    zulRHITexture* first = a.Get();
    a.Release();
    zulRefCountPtr<zulRHITexture> c = zulRTCache::GetTexture(64, 64, 1, RPF_RGBA8, 2, 1);
    // The first texture was requested with 0 for the third and last arguments and this one with 1,
    // yet it is the same object. The cache treats 0 as 1 in both places.
    EXPECT_EQ(c.Get(), first);
}

TEST_F(RendererTest, EvictionByFrameAgeSparesHeldObjects)
{
    // The returned reference is dropped at once, so only the cache still holds this texture and it
    // may be evicted.
    zulRTCache::GetTexture(8, 8, 1, RPF_R8, 2, 1); // at frame F, free
    zulRefCountPtr<zulRHITexture> held = zulRTCache::GetTexture(16, 16, 1, RPF_R8, 2, 1);
    zulRTCache::GetRenderTarget(8, 8);
    // Exact counts need caches that start empty, which the release in each TearDown provides.
    EXPECT_EQ(zulRTCache::TextureCount(), 2u);
    for (int i = 0; i < 60; ++i)
        NextFrame();
    zulRTCache::PurgeUnusedTextures();
    EXPECT_EQ(zulRTCache::TextureCount(), 2u); // F + 60 survives
    NextFrame();
    zulRTCache::PurgeUnusedTextures();
    EXPECT_EQ(zulRTCache::TextureCount(), 1u); // F + 61 removed; the held one stays
    // 61 frames have passed, and 19 more make 80, the last age at which a free render target is
    // kept. Textures go sooner, after 60.
    for (int i = 0; i < 19; ++i)
        NextFrame();
    zulRTCache::PurgeUnusedRenderTargets(); // F + 80 survives
    EXPECT_EQ(zulRTCache::RenderTargetCount(), 1u);
    NextFrame();
    zulRTCache::PurgeUnusedRenderTargets();
    EXPECT_EQ(zulRTCache::RenderTargetCount(), 0u);
    for (int i = 0; i < 500; ++i)
        NextFrame();
    zulRTCache::PurgeUnusedTextures();
    // Age alone does not evict: after 581 frames the texture still held here remains.
    EXPECT_EQ(zulRTCache::TextureCount(), 1u);
}

TEST_F(RendererTest, RenderTargetsComeBackDetachedAndReleaseEmptiesTheCaches)
{
    zulRHITexture* attached = nullptr;
    {
        zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(32, 32);
        zulRefCountPtr<zulRHITexture> tex = zulRTCache::GetTexture(32, 32, 1, RPF_RGBA8, 2, 1);
        rt->SetAttachment(0, tex.Get(), 0, 0);
        // Only the address is kept, for comparison. Both references end with the block, after
        // which the cached target must not keep the texture through its attachment.
        attached = tex.Get();
    }
    zulRefCountPtr<zulRHIRenderTarget> again = zulRTCache::GetRenderTarget(32, 32);
    EXPECT_EQ(again->GetAttachment(0), nullptr);
    // Detached, the texture is free for the next request.
    EXPECT_EQ(zulRTCache::GetTexture(32, 32, 1, RPF_RGBA8, 2, 1).Get(), attached);
    // Gives up the last reference held here, so that the release below finds no target in use.
    again.Release();
    zulRenderer::OnRHIRelease();
    EXPECT_EQ(zulRTCache::TextureCount(), 0u);
    EXPECT_EQ(zulRTCache::RenderTargetCount(), 0u);
    // Starts the renderer again because TearDown releases it once more.
    zulRenderer::Restart();
}
} // namespace
