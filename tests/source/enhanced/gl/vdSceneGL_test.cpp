// A scene on the "opengl" back end (built with VD_SCENE_D3D11, on "d3d11"
// under Wine): bitmaps written as resource items, queued, packed on two
// atlas pages, composed and uploaded; lit faces through the scene clusters
// into views 0 and 4 (a coloured face in view 4); slice 3 shows view 0. The
// views' targets and the composited window are read back and compared with
// the light tables, with and without multisampling, with both texture
// filters and with stereo eyes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program/sceneFile.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/rhiResources.h"
#include "tests/support/glSceneFixture.h"
#include "tools/reswriter/bitmapWriter.h"
#include "tools/reswriter/resWriter.h"
#include "tests/support/stateReset.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
using zultest::Expected;
using zultest::MakePalette;
using zultest::Near;

enum : u8
{
    kLeftIndex = 30,
    kRightIndex = 50,
    kLeftLevel = 0,
    kRightLevel = 5,
};
const u32 kGreen = 0xFF20C040; // R 0x40, G 0xC0, B 0x20

struct Case
{
    int antialiasing, filter;
    bool stereo;
    bool commands = false; // recorded on a game thread, run on this one
};

class ThreadEngine : public zulEngine
{
public:
    void Init() override {}
    void Shutdown() override {}
    void Run() override {}
    void Quit() override {}
    bool InGameThread() override { return std::this_thread::get_id() == gameThread; }
    std::thread::id gameThread;
};

std::string Name(const Case& c)
{
    std::ostringstream s;
    s << "r_antialiasing " << c.antialiasing << " r_filter " << c.filter << (c.stereo ? " stereo" : "")
      << (c.commands ? " game-thread commands" : "");
    return s.str();
}

class SceneGL : public zultest::GLSceneTest<::testing::TestWithParam<Case>>
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_oldEngine = zul::cEngine;
        zul::cEngine = &engine;
        vdUICoords::ResetTables();
        vd::cSlices->Reset();
    }
    void TearDown() override
    {
        zul::cRenderCommands->SetEnabled(false);
        zul::cRenderCommands->DiscardAll();
        vd::cSlices->Reset();
        vd::cSlices->ReleaseTextures();
        GLSceneTest::TearDown();
        Cvar_Find("r_antialiasing")->SetInt(0);
        Cvar_Find("r_filter")->SetInt(0);
        Cvar_Find("test_scenecapture")->SetInt(0);
        Cvar_Find("test_scenecapturefile")->Set("");
        vdUICoords::ResetTables();
        zul::cEngine = m_oldEngine;
    }
    // Runs fn as the game thread would: recorded, then run here after the
    // frame swap, as the main thread does.
    void Frame(bool commands, const std::function<void()>& fn)
    {
        if (!commands)
        {
            fn();
            return;
        }
        zul::cRenderCommands->SetEnabled(true);
        const int f = zul::cRenderCommands->GetFrameIndex();
        std::thread t(
            [&]
            {
                engine.gameThread = std::this_thread::get_id();
                fn();
                engine.gameThread = std::thread::id();
            });
        t.join();
        zul::cRenderCommands->Swap();
        zul::cRenderCommands->Execute(f);
        zul::cRenderCommands->SetEnabled(false);
    }
    ThreadEngine engine;

private:
    zulEngine* m_oldEngine = nullptr;
};

// A textured quad from x0 to x1 (world), the full height, at depth z.
void TexturedQuad(const vdAtlasEntry* e, float x0, float x1, float z, int level)
{
    vdSceneClusterLocal& c = *vd::cSceneCluster;
    c.SetTexture(e, false, false, false, 0);
    const u8 light = (u8)(level * 16 + 7);
    c.AddVertex(x0, -3, z, 0, 0, light);
    c.AddVertex(x1, -3, z, 1, 0, light);
    c.AddVertex(x1, 3, z, 1, 1, light);
    c.AddVertex(x0, 3, z, 0, 1, light);
    c.AddTriangle(0, 1, 2, false);
    c.AddTriangle(0, 2, 3, false);
}

// Reads eye e of a view: its colour texture through a scratch target.
std::vector<u8> ReadView(const vdContext& v, int eye)
{
    std::vector<u8> pixels((size_t)v.width * v.height * 4);
    zulRefCountPtr<zulRHIRenderTarget> rt = zulRTCache::GetRenderTarget(v.width, v.height);
    rt->SetAttachment(0, v.targets[eye].colour.Get(), 0, 0);
    rt->ReadAttachment(0, pixels.data());
    rt->DetachAttachment(0);
    return pixels;
}

TEST_P(SceneGL, ViewsAndTheSliceShowTheLitAtlasArt)
{
    const Case c = GetParam();
    Cvar_Find("r_antialiasing")->SetInt(c.antialiasing);
    Cvar_Find("r_filter")->SetInt(c.filter);
    const i32 W = 640, H = 480;
    vdUICoords::SetWindowSize(W, H);
    vdUICoords::Refresh();
    vd::cSlices->SetWindowSize(W, H);
    vd::cSlices->LayoutHud();
    std::vector<u8> shade, grey;
    MakePalette(shade, grey);

    // Art: a 16 x 16 bitmap and an 8 x 8 one, on two 16 x 16 pages.
    resw::Writer w;
    w.AddCompound(700, RES_TYPE_BITMAP,
                  {reswriter::SolidBitmap(16, 16, kLeftIndex), reswriter::SolidBitmap(8, 8, kRightIndex)});
    dir.Write("base/scene.res", w.Bytes());
    ASSERT_GE(ResOpenResFile("scene.res", RES_OPEN_READ, true, false), 0);
    vd::cAtlas->QueueResourceBitmap(0, RES_REF(700, 0), 1);
    vd::cAtlas->QueueResourceBitmap(0, RES_REF(700, 1), 0);
    vd::cAtlas->PackPending(16, 16);
    vd::cAtlas->ClearPending();
    ASSERT_EQ(vd::cAtlas->PageCount(), 2);
    vd::cAtlas->ComposePages(zulTag_Mission);
    vd::cAtlas->Upload();
    zulTaggedMemory::Purge(zulTag_Mission, __FILE__, __LINE__);
    const vdAtlasEntry* left = vd::cAtlas->GetEntry(RES_REF(700, 0));
    const vdAtlasEntry* right = vd::cAtlas->GetEntry(RES_REF(700, 1));
    ASSERT_TRUE(left && right);
    ASSERT_NE(left->slot, right->slot);

    vdRendererLocal& r = *vd::cRenderer;
    vd::cPalette->Upload();
    // View 0's first drawing is captured for the benchmarks' replays.
    const std::string capture = dir.Path() + "/scene.bin";
    Cvar_Find("test_scenecapturefile")->Set(capture.c_str());
    Cvar_Find("test_scenecapture")->SetInt(1);
    const auto drawViews = [&]
    {
        r.SelectView(0);
        r.SetStereo(c.stereo);
        r.SetViewSize(0, 0, 64, 48, 74.f);
        r.CreateRenderTargets();
        r.SelectView(4);
        r.SetViewSize(0, 0, 32, 32, 80.f);
        r.CreateRenderTargets();

        const i32 origin[3] = {0, 0, 0};
        const u16 ahead[3] = {0, 0, 0};
        r.ResetClusters();
        r.SelectView(0);
        r.BeginViewDraw();
        r.SetCameraAngles(origin, ahead);
        TexturedQuad(left, -4, 0, 2, kLeftLevel);
        TexturedQuad(right, 0, 4, 2, kRightLevel);
        r.EndViewDraw();
        r.SelectView(4);
        r.BeginViewDraw();
        r.SetCameraAngles(origin, ahead);
        vdSceneClusterLocal& cl = *vd::cSceneCluster;
        cl.SetTexture(nullptr, false, false, false, 0);
        cl.AddColorVertex(-3, -3, 2, kGreen);
        cl.AddColorVertex(3, -3, 2, kGreen);
        cl.AddColorVertex(3, 3, 2, kGreen);
        cl.AddColorVertex(-3, 3, 2, kGreen);
        cl.AddTriangle(0, 1, 2, false);
        cl.AddTriangle(0, 2, 3, false);
        r.EndViewDraw();
        r.FlushClusterGeometry();
    };
    Frame(c.commands, drawViews);
    EXPECT_EQ(vd::cSceneCluster->Current().clusters.size(), 2u) << "both pages share view 0's cluster";
    // View 0's cluster has light-table faces only: drawn with the program
    // that leaves the view and colour kinds out, which must have built.
    EXPECT_EQ(vd::cSceneCluster->Current().clusters[0].paletteOnly, 1);
    for (int program : {11, 12})
    {
        zulRHIShader* shader = vd::TarvoProgram(program).Get();
        EXPECT_TRUE(shader && !shader->m_bError) << "palette-only scene program " << program;
    }
    float wantLeft[3], wantRight[3];
    Expected(kLeftIndex, kLeftLevel, wantLeft);
    Expected(kRightIndex, kRightLevel, wantRight);
    ASSERT_GT(std::fabs(wantLeft[0] - wantRight[0]) + std::fabs(wantLeft[1] - wantRight[1]), 20.f);
    std::ostringstream report;
    const vdContext& v0 = *r.GetView(0);
    for (int eye = 0; eye < (c.stereo ? 2 : 1); eye++)
    {
        const std::vector<u8> p = ReadView(v0, eye);
        EXPECT_TRUE(Near(&p[(24 * 64 + 12) * 4], wantLeft, report, "view 0 left"));
        EXPECT_TRUE(Near(&p[(24 * 64 + 52) * 4], wantRight, report, "view 0 right"));
        EXPECT_TRUE(Near(&p[(4 * 64 + 4) * 4], wantLeft, report, "view 0 corner"));
    }
    const std::vector<u8> p4 = ReadView(*r.GetView(4), 0);
    const float green[3] = {0x40, 0xC0, 0x20};
    EXPECT_TRUE(Near(&p4[(16 * 32 + 16) * 4], green, report, "view 4"));

    if (!c.stereo)
    {
        // Slice 3 shows view 0 on the window.
        vd::cSlices->SetBitmapIndex(3, 32);
        vd::cSlices->SetViewIndex(3, 0);
        vd::cSlices->Show(3);
        zulRefCountPtr<zulRHITexture> colour = zulRTCache::GetTexture(W, H, 1, RPF_RGBA8, 2, 1);
        zulRefCountPtr<zulRHIRenderTarget> target = zulRTCache::GetRenderTarget(W, H);
        target->SetAttachment(0, colour.Get(), 0, 0);
        zulRenderDraw::BindTargetAndClear(target.Get(), 1.0f, 0.0f, 1.0f, 1.0f);
        zul::cBatchedVertices->OnRestart();
        vd::cSlices->Composite();
        std::vector<u8> window((size_t)W * H * 4);
        target->ReadAttachment(0, window.data());
        zulRHI::cState->UnbindRenderTarget();
        const vdSliceRect rect = vd::cSlices->PlaceSlice(3);
        ASSERT_GT(rect.width, 8.f);
        const int y = (int)(rect.y + rect.height / 2);
        const int xl = (int)(rect.x + rect.width / 4), xr = (int)(rect.x + rect.width * 3 / 4);
        EXPECT_TRUE(Near(&window[((size_t)y * W + xl) * 4], wantLeft, report, "slice left"));
        EXPECT_TRUE(Near(&window[((size_t)y * W + xr) * 4], wantRight, report, "slice right"));

        // Armed again, the composite drawn before the view goes into the
        // capture: the slice's quad showing the view's own image, and the
        // palette.
        const std::string second = dir.Path() + "/composite.bin";
        Cvar_Find("test_scenecapturefile")->Set(second.c_str());
        Cvar_Find("test_scenecapture")->SetInt(0);
        Cvar_Find("test_scenecapture")->SetInt(1);
        vd::cSlices->Composite();
        Frame(c.commands, drawViews);
        replay::Scene withQuads;
        ASSERT_TRUE(replay::Load(second.c_str(), withQuads)) << Name(c);
        EXPECT_EQ(withQuads.windowWidth, W);
        EXPECT_EQ(withQuads.windowHeight, H);
        ASSERT_EQ(withQuads.quads.size(), 1u);
        const replay::Quad& q = withQuads.quads[0];
        EXPECT_EQ(q.texture, -1) << "the view's own image";
        EXPECT_EQ(q.palette, 0);
        EXPECT_EQ(q.x, std::floor(rect.x));
        EXPECT_EQ(q.width, rect.width);
        EXPECT_EQ(q.height, rect.height);
        const replay::Texture& palette = withQuads.textures[withQuads.palette];
        ASSERT_EQ(palette.texels.size(), 256u * 4);
        EXPECT_EQ(std::memcmp(palette.texels.data(), vd::cPalette->UploadedPalette().data(), 256 * 4), 0);
        // The view's draws as before.
        EXPECT_EQ(withQuads.draws.size(), 1u);
    }

    // The capture, whole to the replays' reader: the view's one cluster with
    // both pages read back from their textures, its light table and the
    // pixels the view holds.
    replay::Scene scene;
    ASSERT_TRUE(replay::Load(capture.c_str(), scene)) << Name(c);
    EXPECT_EQ(scene.width, 64);
    EXPECT_EQ(scene.height, 48);
    EXPECT_EQ(scene.linear, c.filter == 1 ? 1 : 0);
    EXPECT_EQ(scene.enginePixels, 64 * 48);
    ASSERT_EQ(scene.draws.size(), 1u);
    EXPECT_EQ(scene.Primitives(), 8u) << "two quads, each triangle both ways";
    const replay::Draw& d = scene.draws[0];
    EXPECT_EQ(d.paletteOnly, 1);
    EXPECT_EQ(scene.textures[d.textureA].texels[0], kLeftIndex);
    EXPECT_EQ(scene.textures[d.textureB].texels[0], kRightIndex);
    const replay::Texture& table = scene.textures[d.table];
    ASSERT_EQ(table.texels.size(), 256u * 16 * 4);
    EXPECT_TRUE(
        Near(&table.texels[(kRightLevel * 256 + kRightIndex) * 4], wantRight, report, "captured table"));
    ASSERT_EQ(scene.image.size(), 64u * 48 * 4);
    EXPECT_TRUE(Near(&scene.image[(24 * 64 + 12) * 4], wantLeft, report, "captured view"));
    EXPECT_TRUE(report.str().empty()) << Name(c) << report.str();
}

INSTANTIATE_TEST_SUITE_P(Settings, SceneGL,
                         ::testing::Values(Case{0, 0, false}, Case{0, 1, false}, Case{2, 0, false},
                                           Case{2, 1, false}, Case{0, 0, true}, Case{2, 1, true},
                                           Case{2, 0, false, true}, Case{0, 1, true, true}));
} // namespace
