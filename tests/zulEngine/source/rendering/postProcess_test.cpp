// The post processes on the recording back end: mode choice, pass order,
// uniform blocks, render-target cache use and the failed-program rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rendererFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/postProcess.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/smaaTables.h"
#include "zulEngine/source/rendering/texture.h"
#include "zulEngine/source/rendering/textureManager.h"

namespace
{
// Every test starts from a common state because TearDown undoes what the tests change outside
// their own locals: cvars, the failure flags of programs, the deinterleaver's history and the
// target cache. The tests run a post process and then read the recording back end's call log, so
// most of them clear the log just before the call they look at. A test that changes further global
// state has to reset it in TearDown too.
class PostProcessTest : public rendertest::RendererTest
{
protected:
    void TearDown() override
    {
        // Cvars outlive the test that sets them, so a mode left on would change what the next test
        // records. These three are the ones set in this fixture.
        for (const char* name : {"r_antialiasing", "r_ambientOcclusion", "r_motionBlur"})
            Cvar_Set(name, "0");
        // Undoes FailProgram, whose mark sits on the shader object and would otherwise still be
        // there in the next test.
        for (auto& shader : rhi.shaders.shaders)
            shader->m_bError = 0;
        // The deinterleaver keeps fields and a frame count between calls; without the reset a test
        // could start with a history already gathered.
        zul::cPostProcessDeinterleave->Reset();
        // The cached targets and textures belong to the back end, so they are let go before the
        // base class takes its own part down.
        zulRTCache::Clear();
        RendererTest::TearDown();
    }
    zulRefCountPtr<zulRHITexture> Texture(i32 w, i32 h, zulRHIPixelFormat format = RPF_RGBA8)
    {
        // The test textures are all render targets and differ only in size and format. The caller
        // has to hold the returned pointer for as long as a pass works with the raw one from Get()
        // or As2D().
        return zulRefCountPtr<zulRHITexture>(
            zulRHI::cState->Create2DTexture(nullptr, 1, 2, format, RTA_RENDERTARGET, w, h, 1, 1, 1));
    }
    // This works because the pass later gets the same shader object for the same name; the mark
    // stays until TearDown clears it.
    void FailProgram(const char* name) { zulRHI::cShaders->LoadShader(name)->m_bError = 1; }
    // The match is by prefix, so "Draw" also counts the "DrawElements" entries, and a count of
    // zero for it rules out both.
    size_t Count(const std::string& prefix) { return rhi.Calls(prefix).size(); }
};
} // namespace

TEST_F(PostProcessTest, ModesGiveSampleCountsAndFilters)
{
    struct Case
    {
        const char* mode;
        i32 samples;
        const char* program; // null: no filter pass
    };
    // Modes 1 to 4 give two to the power of the mode as sample count, so mode 3 gives 8. Modes 5
    // and 6 filter without samples. 8 and -1 are out of range: GetMode still returns them
    // unchanged, but they act like 0. Mode 7 has a test of its own below.
    const Case cases[] = {{"0", 0, nullptr},           {"1", 2, nullptr},  {"2", 4, nullptr},
                          {"3", 8, nullptr},           {"4", 16, nullptr}, {"5", 0, "progs/fxaa"},
                          {"6", 0, "progs/fxaa_fast"}, {"8", 0, nullptr},  {"-1", 0, nullptr}};
    zulRefCountPtr<zulRHITexture> scene = Texture(320, 200);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Cvar_Set("r_antialiasing", c.mode);
        EXPECT_EQ(zul::cPostProcessAA->GetMode(), atoi(c.mode));
        EXPECT_EQ(zul::cPostProcessAA->GetSampleCount(), c.samples);
        EXPECT_EQ(zul::cPostProcessAA->IsMultisampled(), c.samples != 0);
        zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetViewport(0, 0, 320, 200));
        rhi.ClearLog();
        zul::cPostProcessAA->Apply(scene->As2D());
        // Off, out-of-range and multisampled modes share this branch: none of them may draw in
        // Apply.
        if (!c.program)
        {
            EXPECT_TRUE(rhi.Calls("Draw").empty());
            continue;
        }
        const std::vector<std::string> calls = rhi.Calls();
        // The viewport already holds the scene's size: the pass's own
        // setting of it is no change and leaves no entry.
        const std::vector<std::string> order = {"Shader::Bind " + std::string(c.program),
                                                "BindRenderTarget",
                                                "BindTexture 320x200",
                                                "DrawElements",
                                                "UnbindRenderTarget",
                                                "Texture::CopyFrom"};
        auto at = calls.begin();
        for (const std::string& step : order)
        {
            // The search goes on from the last match, so the steps must come in this order, while
            // other entries may stand between them.
            at = std::find_if(at, calls.end(), [&](const std::string& e) { return e.rfind(step, 0) == 0; });
            ASSERT_NE(at, calls.end()) << step;
        }
    }
}

TEST_F(PostProcessTest, SmaaRunsItsThreePassesWithTheLookupTextures)
{
    struct Lookup
    {
        const char* name;
        i32 width, height;
        zulRHIPixelFormat format;
    };
    for (const Lookup& l : {Lookup{"_areaTex", 160, 560, RPF_RG8}, Lookup{"_searchTex", 64, 16, RPF_R8}})
    {
        // Both tables are looked up before this test applies the filter, so they have to exist
        // without a first SMAA pass to create them.
        zulTextureRenderResource* t = zul::cTextureManager->FindTexture(l.name);
        ASSERT_NE(t, nullptr) << l.name;
        // The texture carries the name as UpperName gives it, and a search with the original
        // spelling must still find it.
        EXPECT_EQ(t->GetName(), zulTextures::UpperName(l.name));
        EXPECT_EQ(t->m_width, l.width);
        EXPECT_EQ(t->m_height, l.height);
        EXPECT_EQ(t->m_format, l.format);
        EXPECT_EQ(t->m_wrap, 1);
        EXPECT_EQ(t->m_filter, 1);
        ASSERT_TRUE(t->GetRHITexture());
    }
    const u8 searchStart[8] = {0xFE, 0xFE, 0x00, 0x7F, 0x7F, 0x00, 0x00, 0xFE};
    EXPECT_TRUE(std::equal(searchStart, searchStart + 8, zulSMAATables::kSearch));
    // Area texels (x, y) of the first band: an edge with no crossing edges
    // is left alone; a one-pixel edge with a crossing edge up (cell 1, 0)
    // or down (cell 3, 0) at its left end covers an eighth of the pixel
    // above or below; a Z over nine pixels (left distance 2 squared = 4,
    // right 4) splits its middle pixel evenly and stays on one side at the
    // ends.
    auto area = [](i32 x, i32 y, i32 channel)
    { return (int)zulSMAATables::kArea[((size_t)y * zulSMAATables::kAreaWidth + x) * 2 + channel]; };
    // A cell of the area table is 16 by 16 texels with two byte channels. Neither channel can be
    // negative, so a sum of zero proves that both are zero.
    for (i32 x = 0; x < 16; ++x)
        for (i32 y = 0; y < 16; ++y)
            ASSERT_EQ(area(x, y, 0) + area(x, y, 1), 0) << x << "," << y;
    // With 16 texels to a cell, x 16 is the left edge of cell 1 and x 48 that of cell 3. An eighth
    // of 255 is 31.9, stored as 32. The two cells mirror each other: the same value moves from the
    // second channel to the first.
    EXPECT_EQ(area(16, 0, 0), 0);
    EXPECT_EQ(area(16, 0, 1), 32);
    EXPECT_EQ(area(48, 0, 0), 32);
    EXPECT_EQ(area(48, 0, 1), 0);
    // Pattern 6 (up at the left, down at the right) lives in cell (1, 3).
    EXPECT_EQ(area(16 + 2, 48 + 2, 0), area(16 + 2, 48 + 2, 1));
    // Taking the left offset from 2 down to 0 moves from the middle of the Z to its left end,
    // where only the second channel holds any coverage.
    EXPECT_GT(area(16 + 0, 48 + 2, 1), 0);
    EXPECT_EQ(area(16 + 0, 48 + 2, 0), 0);

    Cvar_Set("r_antialiasing", "7");
    zulRefCountPtr<zulRHITexture> scene = Texture(320, 200);
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetViewport(0, 0, 320, 200));
    rhi.ClearLog();
    zul::cPostProcessAA->Apply(scene->As2D());
    const std::vector<std::string> calls = rhi.Calls();
    // The edges from the scene, marking in the stencil of a target with one
    // the pixels the later passes may change; the weights from the edges and
    // both tables, and the blend of scene and weights over a copy of the
    // scene, both where marked; the result copied back into the scene.
    const std::vector<std::string> order = {"CreateRenderTarget 320 200 7",
                                            "Shader::Bind progs/SMAA/SMAA_edgeDetection",
                                            "BindTexture 320x200",
                                            "SetStencilTestEnabled 1",
                                            "SetStencilState 6 6 1 255",
                                            "DrawElements",
                                            "Shader::Bind progs/SMAA/SMAA_blendWeights",
                                            "SetTextureUnit 2",
                                            "BindTexture 160x560",
                                            "SetTextureUnit 1",
                                            "BindTexture 64x16",
                                            "SetTextureUnit 0",
                                            "BindTexture 320x200",
                                            "SetStencilState 2 2 1 255",
                                            "DrawElements",
                                            "Texture::CopyFrom",
                                            "Shader::Bind progs/SMAA/SMAA_neighborhoodBlending",
                                            "SetTextureUnit 1",
                                            "BindTexture 320x200",
                                            "SetTextureUnit 0",
                                            "BindTexture 320x200",
                                            "DrawElements",
                                            "UnbindRenderTarget",
                                            "SetStencilTestEnabled 0",
                                            "Texture::CopyFrom"};
    auto at = calls.begin();
    for (const std::string& step : order)
    {
        at = std::find_if(at, calls.end(), [&](const std::string& e) { return e.rfind(step, 0) == 0; });
        ASSERT_NE(at, calls.end()) << step;
        // Stepping past the match gives each listed step a log entry of its own, so one entry
        // cannot serve two steps.
        ++at;
    }
    // The ordered search lets extra entries through, so the exact count is what rules out a fourth
    // draw.
    EXPECT_EQ(Count("DrawElements"), 3u);
    // The weight pass sets this state once and the blend pass runs under it unchanged; that is how
    // both stay within the marked pixels. A stencil change between the two would break this.
    EXPECT_EQ(Count("SetStencilState 2 2 1 255"), 1u);
    // One target serves the three passes, and it and the textures are free
    // again afterwards.
    const u64 targets = zulRTCache::RenderTargetCount(), textures = zulRTCache::TextureCount();
    // An exact count is possible because TearDown empties the cache, so targets of earlier tests
    // in this fixture are not counted.
    EXPECT_EQ(targets, 1u);
    zul::cPostProcessAA->Apply(scene->As2D());
    EXPECT_EQ(zulRTCache::RenderTargetCount(), targets);
    EXPECT_EQ(zulRTCache::TextureCount(), textures);
}

TEST_F(PostProcessTest, PassesWithAFailedProgramDrawNothing)
{
    zulRefCountPtr<zulRHITexture> scene = Texture(64, 64);
    zulRefCountPtr<zulRHITexture> depth = Texture(64, 64, RPF_R32F);
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetViewport(0, 0, 64, 64));
    Cvar_Set("r_ambientOcclusion", "1");
    Cvar_Set("r_motionBlur", "1");
    // One failed program per effect must be enough to stop the whole effect. The motion blur, for
    // example, binds velocityPack before velocityTileGen, so zero draws means that its programs
    // are checked before the first pass and not one by one along the way.
    FailProgram("progs/fxaa");
    FailProgram("progs/copyDepthMip");
    FailProgram("progs/velocityTileGen");
    FailProgram("progs/bilateralBlur_V");
    rhi.ClearLog();
    // The flag picks the program: false takes the failed progs/fxaa, while true, used at the end
    // of the test, takes the fast one, which has not been failed.
    zul::cPostProcessAA->ApplyFXAA(scene->As2D(), false);
    zul::cPostProcessAO->Apply(scene->As2D(), depth.Get());
    zul::cPostProcessMotionBlur->Apply(scene->As2D(), depth.Get(), depth.Get());
    zul::cPostProcessBlur->BilateralBlur(scene->As2D(), depth.Get(), 1.0f);
    // This is the second of the three SMAA programs, so the edge pass must not run either,
    // although its own program is good.
    FailProgram("progs/SMAA/SMAA_blendWeights");
    zul::cPostProcessAA->ApplySMAA(scene->As2D());
    EXPECT_EQ(Count("Draw"), 0u);
    // The copy matters as much as the draw: copying back after skipped passes would replace the
    // scene with whatever the scratch texture held.
    EXPECT_EQ(Count("Texture::CopyFrom"), 0u);
    // The fast filter still works.
    zul::cPostProcessAA->ApplyFXAA(scene->As2D(), true);
    EXPECT_EQ(Count("Draw"), 1u);
}

TEST_F(PostProcessTest, OcclusionBuildsSixLevelsAndFillsItsBlock)
{
    Cvar_Set("r_ambientOcclusion", "1");
    EXPECT_TRUE(zul::cPostProcessAO->IsEnabled());
    zulRefCountPtr<zulRHITexture> target = Texture(1920, 1080);
    zulRefCountPtr<zulRHITexture> depth = Texture(1920, 1080, RPF_D32F);
    rhi.ClearLog();
    zul::cPostProcessAO->Apply(target->As2D(), depth.Get());
    const std::vector<std::string> viewports = rhi.Calls("SetViewport");
    // Each level halves the one before and rounds down, so the heights go 1080, 540, 270, 135, 67,
    // 33. Setting a viewport to the value it already has leaves no entry, so there are fewer
    // entries than passes.
    const std::vector<std::string> expected = {
        "SetViewport 0 0 1920 1080", "SetViewport 0 0 960 540",   "SetViewport 0 0 480 270",
        "SetViewport 0 0 240 135",   "SetViewport 0 0 120 67",    "SetViewport 0 0 60 33",
        "SetViewport 0 0 1920 1080",                              // the occlusion, then back to the window's
        "SetViewport 0 0 640 480",   "SetViewport 0 0 1920 1080", // the blur's two directions share it
        "SetViewport 0 0 640 480"};
    EXPECT_EQ(viewports, expected);
    // Six depth levels, one occlusion pass and two blur directions make nine draws.
    EXPECT_EQ(Count("DrawElements"), 9u);
    EXPECT_EQ(rhi.Calls("Texture::CopyFrom").size(), 1u);

    // Asking again with the same name and size gives the block the pass has filled, and the null
    // data pointer leaves its contents as they are.
    zulSharedPtr<zulRHIUniformBuffer> block =
        zulRHI::cState->CreateUniformBuffer("PostProcess_SAO", 128, nullptr);
    ASSERT_TRUE(block);
    // 128 bytes are 32 floats: eight parameters, then four floats for each of six levels, 8 + 6 *
    // 4 = 32.
    f32 values[32];
    std::memcpy(values, block->GetData(), sizeof(values));
    const f32 params[8] = {6.0f, 2.0f, 3.0f, 1000.0f, 0.02f, 3.0f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(values[i], params[i]) << i;
    const f32 sizes[6][2] = {{1920, 1080}, {960, 540}, {480, 270}, {240, 135}, {120, 67}, {60, 33}};
    for (int i = 0; i < 6; ++i)
    {
        // A level takes four floats and has its width and height in the first two, so level 2 is
        // read from values[16] and values[17].
        EXPECT_FLOAT_EQ(values[8 + i * 4], sizes[i][0]) << i;
        EXPECT_FLOAT_EQ(values[9 + i * 4], sizes[i][1]) << i;
    }

    // The scratch objects are free again: a second run makes none.
    const u64 targets = zulRTCache::RenderTargetCount(), textures = zulRTCache::TextureCount();
    zul::cPostProcessAO->Apply(target->As2D(), depth.Get());
    EXPECT_EQ(zulRTCache::RenderTargetCount(), targets);
    EXPECT_EQ(zulRTCache::TextureCount(), textures);
}

TEST_F(PostProcessTest, MotionBlurTilePassesUseATwentyByTwentyGrid)
{
    Cvar_Set("r_motionBlur", "1");
    zulRefCountPtr<zulRHITexture> colour = Texture(1920, 1080);
    zulRefCountPtr<zulRHITexture> a = Texture(1920, 1080), b = Texture(1920, 1080);
    rhi.ClearLog();
    zul::cPostProcessMotionBlur->Apply(colour->As2D(), a.Get(), b.Get());
    const std::vector<std::string> binds = rhi.Calls("Shader::Bind");
    // The tile generator is bound twice because it shrinks one axis at a time: first 1920 to 20
    // columns at full height, then 1080 to 20 rows.
    const std::vector<std::string> programs = {
        "Shader::Bind progs/velocityPack", "Shader::Bind progs/velocityTileGen",
        "Shader::Bind progs/velocityTileGen", "Shader::Bind progs/velocityTileNeighborhood",
        "Shader::Bind progs/motionBlur"};
    EXPECT_EQ(binds, programs);
    const std::vector<std::string> viewports = rhi.Calls("SetViewport");
    // Five programs give four entries here, since the neighborhood pass works at the same 20 by 20
    // size as the pass before it.
    const std::vector<std::string> expected = {"SetViewport 0 0 1920 1080", "SetViewport 0 0 20 1080",
                                               "SetViewport 0 0 20 20", "SetViewport 0 0 1920 1080"};
    // Only the start of the log is compared, so viewport changes after the blur are allowed. The
    // size check must come first, as std::equal would otherwise read past the end of a shorter
    // log.
    ASSERT_GE(viewports.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), viewports.begin()));
    EXPECT_EQ(Count("Texture::CopyFrom"), 1u);
    const u64 targets = zulRTCache::RenderTargetCount();
    zul::cPostProcessMotionBlur->Apply(colour->As2D(), a.Get(), b.Get());
    EXPECT_EQ(zulRTCache::RenderTargetCount(), targets);
}

TEST_F(PostProcessTest, DeinterleaveNeedsBothFieldsAndForgetsAfterFiftyFullFrames)
{
    zulRenderPostProcessDeinterleave* d = zul::cPostProcessDeinterleave;
    zulRefCountPtr<zulRHITexture> fields[2] = {Texture(320, 100), Texture(320, 100)};
    // On success Apply swaps the caller's pointer for the rebuilt frame, so the test passes a
    // separate pointer and loads it again from fields before the next call.
    zulRefCountPtr<zulRHITexture> frame = fields[0];
    EXPECT_FALSE(d->Apply(frame, 320.0f, 200.0f));
    EXPECT_EQ(d->NextField(), 1);
    frame = fields[1];
    EXPECT_FALSE(d->Apply(frame, 320.0f, 200.0f));
    // NextField reads 1, 1 and 0 after the three calls that only gather fields; the fourth call is
    // the first to yield a frame.
    EXPECT_EQ(d->NextField(), 1);
    frame = fields[0];
    EXPECT_FALSE(d->Apply(frame, 320.0f, 200.0f));
    EXPECT_EQ(d->NextField(), 0);
    frame = fields[1];
    rhi.ClearLog();
    ASSERT_TRUE(d->Apply(frame, 320.0f, 200.0f));
    EXPECT_EQ(frame->m_width, 320);
    EXPECT_EQ(frame->m_height, 200);
    EXPECT_EQ(
        rhi.Calls("BindTexture"),
        (std::vector<std::string>{"BindTexture 320x100", "BindTexture 320x100", "BindTexture 320x100"}));
    zulSharedPtr<zulRHIUniformBuffer> block =
        zulRHI::cState->CreateUniformBuffer("PostProcess_Deinterleave", 16, nullptr);
    i32 event;
    f32 fractions[2];
    // The block starts with a 4-byte integer followed by two floats, 12 of its 16 bytes. The
    // fractions checked below match the field's share of the frame on each axis: 320 / 320 = 1 and
    // 100 / 200 = 0.5.
    std::memcpy(&event, block->GetData(), 4);
    std::memcpy(fractions, (const u8*)block->GetData() + 4, 8);
    EXPECT_EQ(event, 1);
    EXPECT_FLOAT_EQ(fractions[0], 1.0f);
    EXPECT_FLOAT_EQ(fractions[1], 0.5f);

    // Full-size frames: the 50th drops the history, so the fields must be
    // gathered again; the count goes on without a second reset.
    zulRefCountPtr<zulRHITexture> full = Texture(320, 200);
    for (int i = 0; i < 49; ++i)
        EXPECT_FALSE(d->Apply(full, 320.0f, 200.0f));
    frame = fields[1];
    EXPECT_TRUE(d->Apply(frame, 320.0f, 200.0f)) << "49 full frames keep the history";
    for (int i = 0; i < 50; ++i)
        d->Apply(full, 320.0f, 200.0f);
    // The same single field that gave a frame after 49 full ones gives none after 50, because the
    // fields it would be combined with are gone.
    frame = fields[1];
    EXPECT_FALSE(d->Apply(frame, 320.0f, 200.0f));
    // Sizes beyond the integer range never match a texture.
    frame = fields[1];
    // 1e20 is far above the i32 maximum of about 2.1e9, and converting such a float to an integer
    // is undefined in C++, so a plain cast could not decide the comparison.
    EXPECT_FALSE(d->Apply(frame, 1e20f, 200.0f));
}

// The cache holds the back end's objects: they go with a restart or a release.
TEST_F(PostProcessTest, ARestartOrAReleaseEmptiesTheTargetCache)
{
    for (void (*drop)() : {&zulRenderer::Restart, &zulRenderer::OnRHIRelease})
    {
        // The returned objects are ignored because the cache keeps them itself. It is filled again
        // in each round, since the drop before has emptied it, and the two ASSERTs make sure the
        // zero counts afterwards mean something.
        zulRTCache::GetTexture(64, 64, 1, RPF_RGBA8, 2, 1);
        zulRTCache::GetRenderTarget(64, 64);
        ASSERT_GE(zulRTCache::TextureCount(), 1u);
        ASSERT_GE(zulRTCache::RenderTargetCount(), 1u);
        drop();
        EXPECT_EQ(zulRTCache::TextureCount(), 0u);
        EXPECT_EQ(zulRTCache::RenderTargetCount(), 0u);
    }
}
