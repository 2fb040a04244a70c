// The "d3d11" back end on a real device under Wine: start-up, state objects,
// the coordinate conversions, programs and loose uniforms, render targets,
// queries, the shader archive's round trip, the front end's scenes read
// back, and the fall-back when the back end cannot start.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <strings.h>

#include "tests/support/alloc/allocCount.h"
#include "d3d11TestEnv.h"
#include "frontEndScenes.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/d3d11/shaderArchiveD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiContextD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiResourcesD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiShadersD3D11.h"
#include "zulEngine/source/rhi/d3d11/windows/rhiStateD3D11.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/rhiAdapter.h"

namespace
{
// Exercises the running Direct3D 11 back end through its state, shader and context objects and
// checks what comes out: pixels read from the window, counters, log text and the device's own
// descriptions. The fixture owns none of these objects; SetUp borrows them from the one Env of the
// process and clears the recorded log. Draw state, cvars, mounted packages and loaded programs
// therefore carry over from test to test, so a test sets the state it depends on, and several bind
// the default program again at their end. The fall-back test replaces the back end and has to run
// last, which SetUp checks.
class D3D11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zuld3dtest::Env& env = zuld3dtest::Env::Get();
        ASSERT_TRUE(env.started) << env.failure;
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on
        // Direct3D 11 objects while another back end is the current one.
        ASSERT_EQ(zulRHI::cCtx, zulRHID3D11::Context()) << "an earlier test left another back end running";
        app = env.app;
        // The log is cleared here, so text a test searches for was printed by that test and not by
        // an earlier one.
        app->warnings.clear();
        app->printed.clear();
        state = zulRHID3D11::State();
        shaders = zulRHID3D11::Shaders();
        ctx = zulRHID3D11::Context();
    }
    const u8* Pixel(const zulArray<u8>& pixels, int x, int y)
    {
        // Four bytes a pixel, rows tightly packed at the window's width: pixel (4, 4) starts at
        // byte (4 * 64 + 4) * 4 = 1040. Coordinates are not checked, so callers confirm the
        // array's length first.
        return pixels.Data() + ((size_t)y * zuld3dtest::kWidth + x) * 4;
    }
    // Reads the window as it stands and compares only the listed pixels. Callers pass the scene
    // function as the argument, so the scene has been drawn by the time the body runs.
    void ExpectScene(const std::vector<zulScenePixel>& expect, const char* what)
    {
        zulArray<u8> pixels;
        state->ReadBackBuffer(pixels);
        // Fatal, because Pixel indexes without a bounds check. The window gives 64 * 48 * 4 =
        // 12288 bytes.
        ASSERT_EQ(pixels.Length(), (u32)(zuld3dtest::kWidth * zuld3dtest::kHeight * 4));
        for (const zulScenePixel& p : expect)
        {
            const u8* got = Pixel(pixels, p.x, p.y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], p.rgba[c], 2) << what << " at " << p.x << "," << p.y << " channel " << c;
        }
    }
    u32 Stat(zulD3D11Stat which) { return zulRHID3D11::Stat(which).m_value; }
    // A full-window quad in clip space drawn with the current program.
    void DrawQuad()
    {
        const f32 vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        // Both triangles wind the same way, counter-clockwise in clip space, so a cull mode keeps
        // or drops the quad as a whole.
        const u16 indices[] = {0, 1, 2, 2, 1, 3};
        // Four vertices of 12 bytes, three floats each, and below them six indices of 2 bytes. The
        // counts and strides must match the arrays above.
        zulRefCountPtr<zulRHIBuffer> vb(state->CreateVertexBuffer(vertices, 4, 12, RBOU_STATIC));
        zulRefCountPtr<zulRHIBuffer> ib(state->CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
        const vertexAttribInfo_s attribs[] = {{0, RVF_FLOAT3, 0, 0}};
        state->DrawElements(RHIPRIM_TRIANGLES, vb.Get(), ib.Get(), attribs, 1, 0, 0);
    }

    zuld3dtest::App* app = nullptr;
    zulRHIStateD3D11* state = nullptr;
    zulRHIShaderManagerD3D11* shaders = nullptr;
    zulRHIContextD3D11* ctx = nullptr;
};
} // namespace

TEST_F(D3D11, StartsOnADeviceWithTheWindowsSwapChain)
{
    EXPECT_TRUE(ctx->m_bInitialised);
    EXPECT_FALSE(ctx->IsOpenGL());
    EXPECT_TRUE(ctx->HasUniformBuffers());
    ASSERT_NE(ctx->Device(), nullptr);
    ASSERT_NE(ctx->SwapChain(), nullptr);
    EXPECT_GE((u32)ctx->FeatureLevel(), (u32)D3D_FEATURE_LEVEL_10_0);
    EXPECT_STRNE(zulRHID3D11::FeatureLevelName((u32)ctx->FeatureLevel()), "Unknown");
    EXPECT_STREQ(zulRHID3D11::VendorName(0x10DE), "NVIDIA Corporation");
    EXPECT_STREQ(zulRHID3D11::VendorName(0x1234), "Unknown");
    ASSERT_NE(shaders->DefaultShader(), nullptr);
    EXPECT_EQ(shaders->DefaultShader()->m_bError, 0);
    EXPECT_NE(std::string(app->GetWindowTitle()).find(" (Direct X)"), std::string::npos);
    // A restart reaches the same objects and does not grow the title.
    const std::string title = app->GetWindowTitle();
    zulRHID3D11::CreateBackEnd();
    EXPECT_EQ(zulRHI::cState, state);
    // The renderer releases first and is set up again last, with the context, state and shader
    // Inits between them in that order. OnInit makes the engine's uniform blocks anew, which the
    // new start needs.
    zulRenderer::OnRHIRelease();
    ctx->Init();
    state->Init();
    shaders->Init();
    zulRenderer::OnInit();
    EXPECT_EQ(title, app->GetWindowTitle());
    EXPECT_NE(app->printed.find("DirectX 11 Initialized"), std::string::npos);
    EXPECT_NE(app->printed.find("Adaptor Feature Level: "), std::string::npos);
    EXPECT_NE(app->printed.find("DX Compiler Version: 47"), std::string::npos);
    // A window in the background leaves exclusive fullscreen (a windowed
    // chain stays windowed).
    ctx->SetFullscreenState(true);
    // Starts as TRUE, so the check below passes only if the call really wrote FALSE.
    BOOL fullscreen = TRUE;
    ctx->SwapChain()->GetFullscreenState(&fullscreen, nullptr);
    EXPECT_FALSE(fullscreen);
    // The statistics group lists its thirteen counters.
    EXPECT_EQ(zulRHID3D11::StatGroup().m_stats.Length(), (u32)D3D11STAT_COUNT);
    EXPECT_GE(Stat(D3D11STAT_RENDER_TARGETS), 1u);
}

TEST_F(D3D11, FailedCallsAreReportedWithTheirNameAndPlace)
{
    Cmd_ExecuteString("dxgi_listadapters");
    EXPECT_NE(app->printed.find("Adapter 0: "), std::string::npos) << app->printed;
    try
    {
        // Expected to throw. If it returns, the next line records the failure; any exception
        // derived from std::exception lands in the handler, where its text is examined.
        zulRHID3D11::FatalResult("CreateBuffer", E_OUTOFMEMORY, "buffers.cpp", 42);
        ADD_FAILURE() << "FatalResult returned";
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the name of the failed call.
        EXPECT_EQ(text.rfind("CreateBuffer - ", 0), 0u) << text;
        EXPECT_NE(text.find("\nFile: buffers.cpp\nLine: 42"), std::string::npos) << text;
    }
    // Only a removed device is a lost one; this one is not removed.
    EXPECT_FALSE(zulRHID3D11::CheckDeviceLost(E_FAIL, "x.cpp", 1));
    // Even the device-removed code gives false here: the answer follows the state of the device,
    // not the code handed in.
    EXPECT_FALSE(zulRHID3D11::CheckDeviceLost(DXGI_ERROR_DEVICE_REMOVED, "x.cpp", 1));
}

TEST_F(D3D11, FrontEndScenesReadBack)
{
    // Each scene function draws and also returns the pixels it expects, so the picture and its
    // description come from the same place.
    ExpectScene(zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight), "white quad");
    ExpectScene(zulScenes::RenderTargetToWindow(zuld3dtest::kWidth, zuld3dtest::kHeight), "render target");
    zulScenes::UploadFixedView(zuld3dtest::kWidth, zuld3dtest::kHeight);
    state->SwapBuffers();
}

TEST_F(D3D11, AResizedWindowGetsANewSwapChainAndKeepsDrawing)
{
    SDL_SetWindowSize(app->GetWindow(), 80, 60);
    // Resize takes no size. The new one has to come from the window itself, which is why SDL is
    // told first.
    state->Resize();
    D3D11_TEXTURE2D_DESC desc = {};
    // Fetched after Resize, because a texture pointer kept from before could belong to the old
    // swap chain's buffers.
    auto* back = static_cast<zulRHI2DTextureD3D11*>(state->BackBufferTarget()->GetAttachment(0));
    back->m_texture->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 80u);
    // The window must still be the current target after its buffers were replaced, or the next
    // draw would go elsewhere.
    EXPECT_EQ(state->CurrentTarget(), state->BackBufferTarget());
    // Back to 64 by 48, the size that ExpectScene and the later tests count on.
    SDL_SetWindowSize(app->GetWindow(), zuld3dtest::kWidth, zuld3dtest::kHeight);
    state->Resize();
    state->ResetViewport();
    ExpectScene(zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight),
                "white quad after resizing");
}

TEST_F(D3D11, TheGamesProgramsPlaceVerticesAsTheEnginesDo)
{
    // The video program's vertex stage under the front end's screen matrices:
    // a Y'CbCr white texture drawn over the left half, as the white-quad
    // scene draws with the default program.
    zulRHIShader* video = shaders->LoadShader("progs/tarvoYCbCr");
    // LoadShader answers a failed load with the default program and not with null, so comparing
    // against DefaultShader is how a failure is noticed.
    ASSERT_NE(video, shaders->DefaultShader()) << app->printed << app->warnings;
    // Drawn first for two results: the expected pixels, and the screen matrices it leaves set for
    // the video program. The clear that follows wipes its picture, so what is checked later comes
    // from the video program alone.
    const std::vector<zulScenePixel> expect =
        zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight);
    state->Clear(RHICLEAR_ALL);
    // White in video range: luma runs from 16 to 235, so (235 - 16) / 219 = 1, and 128 in both
    // chroma bytes means no colour.
    const u8 white[4] = {235, 128, 128, 255};
    zulRefCountPtr<zulRHITexture> frame(
        state->Create2DTexture(white, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1));
    video->Bind();
    state->SetTextureUnit(0);
    state->BindTexture(frame.Get());
    const u8 colour[4] = {255, 255, 255, 255};
    // Covers x from 0 to 32 and y from 0 to 48, the left half of the window, with the whole
    // one-texel texture stretched over it.
    zul::cBatchedVertices->AddQuad(0.0f, 0.0f, 0.0f, zuld3dtest::kWidth / 2.0f, (f32)zuld3dtest::kHeight,
                                   0.0f, 0.0f, 1.0f, 1.0f, colour);
    zul::cBatchedVertices->DrawTriangles();
    ExpectScene(expect, "video program");
    shaders->BindDefaultShader();
}

TEST_F(D3D11, LooseUniformsReachThePixelStageThroughTheGlobalsShadow)
{
    zulRHIShaderD3D11* red = static_cast<zulRHIShaderD3D11*>(shaders->LoadShader("progs/test/red"));
    ASSERT_NE(red, shaders->DefaultShader()) << app->warnings;
    // Bind returns true when the program was already the bound one. The first answer is false only
    // if no earlier test left this program bound, which is one reason for the BindDefaultShader
    // calls at the end of tests.
    EXPECT_FALSE(red->Bind());
    EXPECT_TRUE(red->Bind());
    zulShaderProgramD3D11* pixel = red->FragmentProgram();
    ASSERT_TRUE(pixel->HasGlobals());
    // The loose uniforms are declared inside the SHADER_PIXEL section, so the vertex stage never
    // sees them and gets no globals buffer.
    EXPECT_FALSE(red->VertexProgram()->HasGlobals());
    const f32 colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    red->SetUniformVec4("uColour", colour);
    // Neither stage declares this name, so the value has nowhere to go and the call must pass
    // without harm.
    red->SetUniformVec4("uNotThere", colour);
    EXPECT_TRUE(pixel->dirty);
    // A four-float value given to a one-float variable writes one float.
    const std::vector<u8> before = pixel->shadow;
    const f32 wide[4] = {7.0f, 8.0f, 9.0f, 10.0f};
    red->SetUniformVec4("uUnused", wide);
    // The shader never reads uUnused, yet it has to be listed; at() throws if it is not. By HLSL
    // packing uColour fills bytes 0 to 15 and uUnused sits at 16, so the loop below checks from
    // byte 20 on.
    const zulD3D11VariableInfo& unused = pixel->variables.at("uUnused");
    EXPECT_EQ(unused.size, 4u);
    f32 stored = 0;
    std::memcpy(&stored, pixel->shadow.data() + unused.startOffset, 4);
    EXPECT_EQ(stored, 7.0f);
    for (size_t i = unused.startOffset + 4; i < before.size(); ++i)
        ASSERT_EQ(pixel->shadow[i], before[i]) << i;

    state->UnbindRenderTarget();
    state->ResetViewport();
    // SetDrawState takes a whole state. Starting from GetDrawState and altering one field keeps
    // the others as they are, a pattern used throughout these tests.
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    state->Clear(RHICLEAR_ALL);
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(false));
    DrawQuad();
    // The draw uploads the changed shadow and clears the flag. That makes the flag a test of
    // whether the next SetUniformVec4 really changed a byte.
    EXPECT_FALSE(pixel->dirty);
    // The same value again leaves the shadow clean: no upload.
    red->SetUniformVec4("uColour", colour);
    EXPECT_FALSE(pixel->dirty);
    // Pixels near two opposite corners, (1, 1) and (62, 46). Both red means that the quad covered
    // the window and that the uploaded colour reached the pixel stage.
    ExpectScene(
        {{1, 1, {255, 0, 0, 255}}, {zuld3dtest::kWidth - 2, zuld3dtest::kHeight - 2, {255, 0, 0, 255}}},
        "red program");
    shaders->BindDefaultShader();
}

// A start takes the start state every back end shares, whatever the previous
// run left: source-alpha blend factors, back faces culled, an opaque black
// clear, and a stencil reference of all ones until SetStencilState.
TEST_F(D3D11, InitStartsFromTheSharedStartState)
{
    // These settings differ from the start state in blend factors, culling and clear colour, so
    // the checks below fail if Init leaves one of them in place.
    state->SetDrawState(
        state->GetDrawState().SetBlendFunc(RHIBLEND_ONE, RHIBLEND_ZERO, RHIBLEND_ZERO, RHIBLEND_ZERO));
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetClearColor(1.0f, 0.0f, 0.0f, 0.0f));
    state->Init();
    zulRenderer::OnInit(); // the engine's uniform blocks again, as a start makes them
    // Blending is off; turned on, it blends with the factors Init gave.
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true));
    D3D11_BLEND_DESC blend = {};
    // ApplyBlendState returns the device object for the current draw state, so GetDesc reports
    // what the device was given and not the engine's own record.
    state->ApplyBlendState()->GetDesc(&blend);
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    EXPECT_EQ(blend.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(blend.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
    D3D11_RASTERIZER_DESC raster = {};
    state->ApplyRasterizerState()->GetDesc(&raster);
    EXPECT_EQ(raster.CullMode, D3D11_CULL_BACK);

    state->Clear(RHICLEAR_COLOR);
    zulArray<u8> pixels;
    state->ReadBackBuffer(pixels);
    ASSERT_EQ(pixels.Length(), (u32)(zuld3dtest::kWidth * zuld3dtest::kHeight * 4));
    // The clear colour set above was red with alpha 0. Red 0 and alpha 255 here can only come from
    // the opaque black that Init puts back.
    EXPECT_EQ(Pixel(pixels, 4, 4)[0], 0);
    EXPECT_EQ(Pixel(pixels, 4, 4)[3], 255);

    shaders->LoadShader("progs/test/red")->Bind();
    // Something has to be drawn before the device is asked, because depth-stencil state and its
    // reference reach the device with a draw.
    DrawQuad();
    zulComPtr<ID3D11DepthStencilState> depth;
    UINT reference = 0;
    // The device adds a reference to the object it returns, as COM getters do; the zulComPtr takes
    // it over and releases it.
    ctx->Immediate()->OMGetDepthStencilState(zulComOut(depth), &reference);
    EXPECT_EQ(reference, 0xFFFFFFFFu);
    shaders->BindDefaultShader();
}

TEST_F(D3D11, StateObjectsAreMadeOncePerDescriptorAndBoundOnlyOnChange)
{
    zulRHIShaderD3D11* red = static_cast<zulRHIShaderD3D11*>(shaders->LoadShader("progs/test/red"));
    red->Bind();
    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true));
    // The count below moves only if no earlier draw used this blend description. A test that drew
    // with the same factors before this one would make the first check fail.
    state->SetDrawState(state->GetDrawState().SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA,
                                                           RHIBLEND_ONE, RHIBLEND_ZERO));
    state->SetDrawState(state->GetDrawState().SetCullEnabled(true));
    state->SetDrawState(
        state->GetDrawState().SetCullMode(RHICULL_BOTH)); // no culling on this back end: the quad is drawn
    const u32 blendStates = Stat(D3D11STAT_BLEND_STATES);
    DrawQuad();
    EXPECT_EQ(Stat(D3D11STAT_BLEND_STATES), blendStates + 1);
    // Sampled after the first draw, when the state objects exist and are bound. From here on,
    // identical draws must leave the change and layout counts as they are.
    const u32 changes = Stat(D3D11STAT_STATE_CHANGES);
    const u32 draws = Stat(D3D11STAT_DRAW_CALLS);
    const u32 layouts = state->InputLayoutCount();
    DrawQuad();
    EXPECT_EQ(Stat(D3D11STAT_BLEND_STATES), blendStates + 1);
    {
        // A draw whose layout and state objects are cached allocates nothing.
        const f32 vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        const u16 indices[] = {0, 1, 2, 2, 1, 3};
        zulRefCountPtr<zulRHIBuffer> vb(state->CreateVertexBuffer(vertices, 4, 12, RBOU_STATIC));
        zulRefCountPtr<zulRHIBuffer> ib(state->CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
        const vertexAttribInfo_s attribs[] = {{0, RVF_FLOAT3, 0, 0}};
        // Counting starts after both buffers are made, so only allocations inside DrawElements are
        // seen.
        zultest::AllocCount count;
        state->DrawElements(RHIPRIM_TRIANGLES, vb.Get(), ib.Get(), attribs, 1, 0, 0);
        EXPECT_EQ(count.Taken(), 0u);
    }
    // Covers both draws since the sample: neither may bind state again when nothing changed.
    EXPECT_EQ(Stat(D3D11STAT_STATE_CHANGES), changes);
    EXPECT_EQ(Stat(D3D11STAT_DRAW_CALLS), draws + 2); // the quad and the cached draw
    EXPECT_EQ(state->InputLayoutCount(), layouts);
    // A draw without a program reading anything of it is skipped, not fatal.
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SwapBuffers();
    // SwapBuffers starts the draw counter anew, so it counts the draws of one frame, unlike the
    // creation count compared above.
    EXPECT_EQ(Stat(D3D11STAT_DRAW_CALLS), 0u);
    shaders->BindDefaultShader();
}

TEST_F(D3D11, SamplersFollowTheTexturesCodesAndAreShared)
{
    // The two textures share wrap and filter codes but differ in size, 4 by 4 against 8 by 8. A
    // sampler depends on the codes only, so both must end up with the same object.
    zulRefCountPtr<zulRHITexture> a(
        state->Create2DTexture(nullptr, RHIWRAP_CLAMP, 4, RPF_RGBA8, 0, 4, 4, 1, 1, 1));
    zulRefCountPtr<zulRHITexture> b(
        state->Create2DTexture(nullptr, RHIWRAP_CLAMP, 4, RPF_RGBA8, 0, 8, 8, 1, 1, 1));
    struct Case
    {
        const char* anisotropy;
        D3D11_FILTER filter;
        UINT maximum;
    };
    // The setting picks the filter: 0 gives plain trilinear, 8 passes through as 8, and 32 is held
    // to 16, the most Direct3D 11 allows.
    const Case cases[] = {{"0", D3D11_FILTER_MIN_MAG_MIP_LINEAR, 1},
                          {"8", D3D11_FILTER_ANISOTROPIC, 8},
                          {"32", D3D11_FILTER_ANISOTROPIC, 16}};
    for (const Case& c : cases)
    {
        Cvar_Set("r_rhimaxanisotropic", c.anisotropy);
        // Asked for again after each change of the cvar: the textures are not made anew, so the
        // setting has to be taken into account when the sampler is requested.
        ID3D11SamplerState* sampler = state->GetSamplerState(a.Get());
        D3D11_SAMPLER_DESC desc = {};
        sampler->GetDesc(&desc);
        EXPECT_EQ(desc.Filter, c.filter) << c.anisotropy;
        // (The runtime may report 0 for a filter that does not use it.)
        if (c.filter == D3D11_FILTER_ANISOTROPIC)
        {
            EXPECT_EQ(desc.MaxAnisotropy, c.maximum) << c.anisotropy;
        }
        EXPECT_EQ(desc.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
        // Sampled once the sampler for a exists. The request for b must then find that one and
        // leave the count alone.
        const u32 samplers = Stat(D3D11STAT_SAMPLERS);
        EXPECT_EQ(state->GetSamplerState(b.Get()), sampler) << c.anisotropy;
        EXPECT_EQ(Stat(D3D11STAT_SAMPLERS), samplers);
    }
    Cvar_Set("r_rhimaxanisotropic", "0");
    // Gives b codes of its own. Wrap code 3 comes out as mirrored addressing, and nearest as point
    // filtering, in spite of the sampler it shared with a before.
    b->SetSamplerState(3, RHIFILTER_NEAREST);
    D3D11_SAMPLER_DESC desc = {};
    state->GetSamplerState(b.Get())->GetDesc(&desc);
    EXPECT_EQ(desc.Filter, D3D11_FILTER_MIN_MAG_MIP_POINT);
    EXPECT_EQ(desc.AddressV, D3D11_TEXTURE_ADDRESS_MIRROR);
    // Units outside 0..3 leave the current one.
    state->SetTextureUnit(2);
    state->SetTextureUnit(7);
    state->BindTexture(a.Get());
    state->SetTextureUnit(2);
    state->UnbindTexture(a.Get());
    state->UnbindAllTextures();
    // Uniform buffers are shared by struct name; every request counts.
    const u32 buffers = Stat(D3D11STAT_UNIFORM_BUFFERS);
    auto members = [](zulArray<uniformMemberInfo_s>&) {};
    zulRHIState::UniformBufferPtr first = state->CreateUniformBuffer("TestBlock", 32, members);
    zulRHIState::UniformBufferPtr second = state->CreateUniformBuffer("TestBlock", 32, members);
    // The same name and size must give the same buffer object, while the counter below still rises
    // by two.
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(Stat(D3D11STAT_UNIFORM_BUFFERS), buffers + 2);
}

TEST_F(D3D11, ViewportAndScissorCountFromTheBottomLeft)
{
    // Larger than the 64 by 48 window on purpose of the sums below: flipping with the window's
    // height instead of the target's would give other numbers.
    zulRefCountPtr<zulRHITexture> colour(state->Create2DTexture(
        nullptr, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, RTA_RENDERTARGET, 128, 96, 1, 1, 1));
    zulRefCountPtr<zulRHIRenderTarget> target(state->CreateRenderTarget(128, 96, RHICLEAR_DEPTH, 1));
    target->SetAttachment(0, colour.Get(), 0, 0);
    state->BindRenderTarget(target.Get(), 1);
    state->SetDrawState(state->GetDrawState().SetViewport(0, 0, 64, 48));
    D3D11_VIEWPORT vp = {};
    // In and out: the room in the array on the way in, the number of viewports written on the way
    // out.
    UINT count = 1;
    ctx->Immediate()->RSGetViewports(&count, &vp);
    EXPECT_EQ(vp.TopLeftX, 0.0f);
    // The viewport's bottom edge is at 0 and its height is 48, so in Direct3D's top-left terms it
    // starts at 96 - 0 - 48 = 48.
    EXPECT_EQ(vp.TopLeftY, 48.0f);
    state->SetDrawState(state->GetDrawState().SetDepthRange(0.5f, 1.0f));
    ctx->Immediate()->RSGetViewports(&count, &vp);
    EXPECT_EQ(vp.MinDepth, 0.5f);
    state->SetDrawState(state->GetDrawState().SetDepthRange(0.0f, 1.0f));
    // A disabled scissor stores nothing; an empty one lets nothing through.
    state->SetDrawState(state->GetDrawState().SetScissorRect(1, 2, 3, 4));
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(true));
    state->SetDrawState(state->GetDrawState().SetScissorRect(10, 20, 30, 40));
    D3D11_RECT rect = {};
    ctx->Immediate()->RSGetScissorRects(&count, &rect);
    EXPECT_EQ(rect.left, 10);
    // The top edge is the target's height less the rectangle's y and height: 96 - 20 - 40 = 36.
    // The bottom is 96 - 20 = 76, which keeps the 40 rows.
    EXPECT_EQ(rect.top, 96 - 20 - 40);
    EXPECT_EQ(rect.bottom, 96 - 20);
    // Only the width is 0, yet the height of 10 must collapse as well: an empty rectangle becomes
    // empty on both axes.
    state->SetDrawState(state->GetDrawState().SetScissorRect(5, 5, 0, 10));
    ctx->Immediate()->RSGetScissorRects(&count, &rect);
    EXPECT_EQ(rect.right, rect.left);
    EXPECT_EQ(rect.bottom, rect.top);
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));
    ctx->Immediate()->RSGetScissorRects(&count, &rect);
    // Switching the scissor off widens the rectangle to the target's full 128 pixels, so nothing
    // is clipped whatever was set before.
    EXPECT_EQ(rect.right, 128);
    state->UnbindRenderTarget();
    state->ResetViewport();
}

TEST_F(D3D11, RenderTargetsReadBackAndCopy)
{
    // Red tells the place of a texel: tens for the row, units for the column. A wrong row, order
    // or offset in a read-back therefore shows in the value itself.
    const u8 texels[4 * 2 * 4] = {
        10, 0, 0, 255, 11, 0, 0, 255, 12, 0, 0, 255, 13, 0, 0, 255, // first row in memory
        20, 0, 0, 255, 21, 0, 0, 255, 22, 0, 0, 255, 23, 0, 0, 255,
    };
    zulRefCountPtr<zulRHITexture> tex(state->Create2DTexture(texels, RHIWRAP_CLAMP, RHIFILTER_NEAREST,
                                                             RPF_RGBA8, RTA_RENDERTARGET, 4, 2, 1, 1, 1));
    zulRefCountPtr<zulRHIRenderTarget> target(state->CreateRenderTarget(4, 2, 1, 1));
    target->SetAttachment(0, tex.Get(), 0, 0);
    u8 out[32] = {};
    target->ReadAttachment(0, out);
    EXPECT_EQ(out[0], 10);
    // Byte 16 is the first texel of the second row, since a row takes 4 * 4 bytes. A read-back
    // that kept the driver's row padding would not have 20 here.
    EXPECT_EQ(out[16], 20);
    const u8* back = static_cast<const u8*>(tex->ReadPixels());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back[4], 11);
    // Through a pixel buffer, rows tightly packed.
    zulRefCountPtr<zulRHIBuffer> pixels(state->CreatePixelBuffer(4, 2, RPF_RGBA8));
    // 4 * 2 pixels of 4 bytes.
    EXPECT_EQ(pixels->m_size, 32u);
    target->ReadAttachmentToBuffer(0, pixels.Get());
    const u8* locked = static_cast<const u8*>(pixels->Lock(0, false, 0, 0));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked[16], 20);
    pixels->Unlock();
    // A copy between two targets' attachments.
    zulRefCountPtr<zulRHITexture> other(state->Create2DTexture(nullptr, RHIWRAP_CLAMP, RHIFILTER_NEAREST,
                                                               RPF_RGBA8, RTA_RENDERTARGET, 4, 2, 1, 1, 1));
    zulRefCountPtr<zulRHIRenderTarget> second(state->CreateRenderTarget(4, 2, 1, 1));
    second->SetAttachment(0, other.Get(), 0, 0);
    target->CopyAttachment(0, second.Get(), 0, RHIATTACH_COLOR);
    // Byte 20 is row 1, column 1: 16 for the row and 4 for the column, hence 21. The texture was
    // made without data, so the value must come from the copy.
    EXPECT_EQ(static_cast<const u8*>(other->ReadPixels())[20], 21);
    // Mip and layer select their own view; a depth format gets none.
    zulRefCountPtr<zulRHITexture> layered(
        state->Create2DTexture(nullptr, RHIWRAP_CLAMP, 1, RPF_RGBA8, RTA_RENDERTARGET, 8, 8, 1, 3, 2));
    // One view for each pairing of the last two arguments, 3 * 2 = 6.
    EXPECT_EQ(static_cast<zulRHI2DTextureD3D11*>(layered.Get())->m_targetViews.size(), 6u);
    zulRefCountPtr<zulRHITexture> depth(
        state->Create2DTexture(nullptr, RHIWRAP_CLAMP, 1, RPF_D32F, RTA_RENDERTARGET, 8, 8, 1, 1, 1));
    EXPECT_TRUE(static_cast<zulRHI2DTextureD3D11*>(depth.Get())->m_targetViews.empty());
    // Three-byte pixels are widened, never read past the caller's data.
    const u8 rgb[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    zulRefCountPtr<zulRHITexture> wide(
        state->Create2DTexture(rgb, RHIWRAP_CLAMP, 1, RPF_RGB8, 0, 2, 2, 1, 1, 1));
    const u8* widened = static_cast<const u8*>(wide->ReadPixels());
    // The second pixel starts at byte 3 of the source and at byte 4 once widened, so its first
    // channel is 4. Byte 7 is the alpha that the source does not have, filled with 255.
    EXPECT_EQ(widened[4], 4);
    EXPECT_EQ(widened[7], 255);
}

TEST_F(D3D11, BuffersAndQueriesNeverStall)
{
    zulRefCountPtr<zulRHIBuffer> buffer(state->CreateVertexBuffer(nullptr, 64, 16, RBOU_DYNAMIC));
    u8* p = static_cast<u8*>(buffer->Lock(1, true, 256, 0));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 1024);
    buffer->Unlock();
    p = static_cast<u8*>(buffer->Lock(1, true, 256, 512));
    ASSERT_NE(p, nullptr);
    // What the second lock hands out must be zero and not the 0xAB written through the first, so
    // nobody can count on old contents after a write lock.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(p[i], 0) << i;
    buffer->Unlock();

    zulRefCountPtr<zulRHIOcclusionQuery> query(state->CreateOcclusionQuery());
    EXPECT_TRUE(query->IsSupported());
    // The covered fraction is over the window's pixels as the video mode
    // set them.
    app->SetRecordedWindowSize(zuld3dtest::kWidth, zuld3dtest::kHeight);
    // Nothing drawn: no sample passed, occluded at threshold 0.
    query->BeginQuery();
    query->EndQuery();
    // The result means occluded: true when the sample count does not exceed the threshold, and 0
    // samples against 0 meets that.
    EXPECT_TRUE(query->GetResult(0, true));
    EXPECT_EQ(query->m_sampleCount, 0u);
    EXPECT_EQ(query->m_coveredFraction, 0.0f);
    // A full-window quad: every pixel passes, visible up to the pixel count.
    shaders->LoadShader("progs/test/red")->Bind();
    state->UnbindRenderTarget();
    // Culling and the depth test are off so that neither can remove a pixel; the sample count
    // below has to match exactly.
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(false));
    query->BeginQuery();
    DrawQuad();
    const i32 pixels = zuld3dtest::kWidth * zuld3dtest::kHeight;
    // The window has 3072 pixels. Against a threshold of 3071 the quad counts as visible, and
    // against 3072 a few lines down the same count reads as occluded.
    EXPECT_FALSE(query->GetResult(pixels - 1, true)); // ends the active query first
    EXPECT_EQ(query->m_sampleCount, (u64)pixels);
    EXPECT_FLOAT_EQ(query->m_coveredFraction, 1.0f);
    EXPECT_TRUE(query->GetResult(pixels, false));
    shaders->BindDefaultShader();
    // Reset clears the result: the count that reads as visible.
    query->Reset();
    EXPECT_FALSE(query->m_bOccluded);
    EXPECT_EQ(query->m_sampleCount, zulRHIOcclusionQuery::kNoSampleCount);

    zulRefCountPtr<zulRHITimerQuery> timer(state->CreateTimerQuery());
    // A timer that has not been run yet reports 0.
    EXPECT_EQ(timer->GetElapsedMs(), 0.0f);
    state->BeginFrame();
    timer->BeginQuery();
    // The timed span lies inside BeginFrame and EndFrame and contains no draw, so it may measure
    // as nothing. That is why the check after the flush accepts 0.
    timer->EndQuery();
    state->EndFrame();
    state->Flush();
    EXPECT_GE(timer->GetElapsedMs(), 0.0f);
}

TEST_F(D3D11, FailedProgramsGiveTheDefault)
{
    // The name has no source at all. The warning names the vertex stage, the first one looked for;
    // the next program has that stage, so its warning names the pixel stage.
    EXPECT_EQ(shaders->LoadShader("progs/test/nothere"), shaders->DefaultShader());
    EXPECT_NE(
        app->warnings.find("zulRHIShaderManagerD3D11::Compile: vert shader for progs/test/nothere not found"),
        std::string::npos);
    EXPECT_EQ(shaders->LoadShader("progs/test/vertexonly"), shaders->DefaultShader());
    EXPECT_NE(app->warnings.find("frag shader for progs/test/vertexonly not found"), std::string::npos);
    // Cleared so that the compile report searched for next belongs to the broken program.
    app->printed.clear();
    EXPECT_EQ(shaders->LoadShader("progs/test/broken"), shaders->DefaultShader());
    EXPECT_NE(app->printed.find("Compile results for progs/test/broken.shader:"), std::string::npos);
    EXPECT_FALSE(app->warnings.empty());
    // Remembered: no second compile.
    app->printed.clear();
    EXPECT_EQ(shaders->LoadShader("progs/test/broken"), shaders->DefaultShader());
    EXPECT_EQ(app->printed.find("Compiling"), std::string::npos);
    // A reload rebuilds in place; a program that built keeps working.
    zulRHIShader* red = shaders->LoadShader("progs/test/red");
    shaders->ReloadAll();
    // The same pointer after the reload means that code holding a program from before can go on
    // using it.
    EXPECT_EQ(shaders->LoadShader("progs/test/red"), red);
    EXPECT_EQ(red->m_bError, 0);
}

TEST_F(D3D11, EveryProgramOfThePackageCompiles)
{
    // Every program the game ships, each stage through this compiler (Wine's
    // too): one that fails would be drawn with the default program.
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUL_DEMO_PROGS))
    {
        // The path below the source folder with forward slashes, whatever the platform's
        // separator, because program names use them.
        const std::string file = entry.path().lexically_relative(ZUL_DEMO_PROGS).generic_string();
        // The default program goes by another name, "_default" in the archive, so it does not fit
        // the naming used here.
        if (entry.path().extension() != ".shader" || file == "default.shader")
            continue;
        // Turns a file into the name LoadShader expects: tarvoYCbCr.shader becomes
        // progs/tarvoYCbCr.
        const std::string name = "progs/" + file.substr(0, file.size() - std::strlen(".shader"));
        app->printed.clear();
        app->warnings.clear();
        const bool compiled = shaders->LoadShader(name.c_str()) != shaders->DefaultShader();
        EXPECT_TRUE(compiled) << name << "\n" << app->printed << app->warnings;
        ++count;
    }
    // Guards the loop itself: an empty or wrong folder would otherwise pass without a single
    // program compiled.
    EXPECT_GT(count, 20);
}

TEST_F(D3D11, TheGamesPackageCarriesEveryCompiledProgram)
{
    // The package the build made holds the archive of the same programs.
    std::ifstream in(ZUL_DEMO_PACKAGE, std::ios::binary);
    ASSERT_TRUE(in.good()) << ZUL_DEMO_PACKAGE;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The temporary stream closes at the end of this statement, so the copy is complete on disk
    // before LoadZipFile opens it.
    std::ofstream(zuld3dtest::Env::Get().dir->File("game.zpf"), std::ios::binary) << bytes.str();
    ASSERT_TRUE(zul::cPakFile->LoadZipFile("game.zpf", ZPF_KIND_ADDON, true));
    void* data = nullptr;
    const i64 size = zul::cPakFile->ReadFile(zulD3D11Archive::kFileName, &data, zulTag_Static);
    ASSERT_GT(size, 0);
    std::vector<zulD3D11ArchiveProgram> programs;
    zulStr why;
    const bool read = zulD3D11Archive::Read(static_cast<const u8*>(data), (u64)size, programs, why);
    // ReadFile allocated the buffer and the caller frees it. Freeing before the check on the
    // result avoids a leak when that check ends the test, and the programs are used afterwards, so
    // they must not point into this memory.
    ZUL_FREE(data);
    ASSERT_TRUE(read) << why.CStr();
    std::set<std::string> names;
    for (const zulD3D11ArchiveProgram& p : programs)
    {
        EXPECT_FALSE(p.vertex.byteCode.empty()) << p.name;
        EXPECT_FALSE(p.pixel.byteCode.empty()) << p.name;
        names.insert(p.name);
    }
    // The default program is looked up under its archive name, as the loop below leaves
    // default.shader out.
    EXPECT_EQ(names.count("_default"), 1u);
    // Walks the sources and looks each one up in the archive, so a program that the build left out
    // is reported by name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ZUL_DEMO_PROGS))
    {
        const std::string file = entry.path().lexically_relative(ZUL_DEMO_PROGS).generic_string();
        if (entry.path().extension() != ".shader" || file == "default.shader")
            continue;
        const std::string name = "progs/" + file.substr(0, file.size() - std::strlen(".shader"));
        EXPECT_EQ(names.count(name), 1u) << name;
    }
}

TEST_F(D3D11, TheArchiveRoundTripsAndADamagedOneIsCompiledFromSource)
{
    shaders->LoadShader("progs/color");
    shaders->LoadShader("progs/test/red");
    // Names in any letter case: the family as typed, a program's file
    // extension as a package stores it (neither loaded before the build).
    const char* const upper = "#ifdef SHADER_VERTEX\n"
                              "float4 main(float3 a : ATTRIB0) : SV_Position { return float4(a, 1); }\n"
                              "#endif\n"
                              "#ifdef SHADER_PIXEL\n"
                              "float4 main(float4 p : SV_Position) : SV_Target { return 1; }\n"
                              "#endif\n";
    zuld3dtest::Env::Get().Mount("upper.zpf", {{"progs/test/Upper.SHADER", upper}});
    // Capitals on purpose: the build command has to accept the family in any letter case. The
    // usual spelling is put back straight after it.
    Cvar_Set("r_rhirenderfamily", "D3D11");
    Cmd_ExecuteString("buildDX11ShaderArchive");
    Cvar_Set("r_rhirenderfamily", "d3d11");
    const std::string file = zuld3dtest::Env::Get().dir->File("progs/dxShaders.bin");
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.good()) << app->printed << app->warnings;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string archive = bytes.str();
    std::vector<zulD3D11ArchiveProgram> programs;
    zulStr why;
    ASSERT_TRUE(zulD3D11Archive::Read((const u8*)archive.data(), archive.size(), programs, why))
        << why.CStr();
    bool sawDefault = false, sawBroken = false, sawUpper = false;
    for (const auto& p : programs)
    {
        sawDefault = sawDefault || p.name == "_default";
        sawBroken = sawBroken || p.name == "progs/test/broken";
        // Compared without regard to case, because the file was stored as Upper.SHADER and the
        // archive's spelling of the name is not what is being tested.
        sawUpper = sawUpper || strcasecmp(p.name.c_str(), "progs/test/upper") == 0;
    }
    EXPECT_TRUE(sawDefault);
    // A program that does not compile is left out, and the archive is still written with the
    // others.
    EXPECT_FALSE(sawBroken);
    EXPECT_TRUE(sawUpper) << app->printed << app->warnings;

    // Loaded at start-up in archive mode: no compiler, every program back.
    zuld3dtest::Env::Get().Mount("archive.zpf", {{"progs/dxShaders.bin", archive}});
    // Init reads the setting, so the cvar has to change before the call.
    Cvar_Set("d3d11_compileShaders", "0");
    app->printed.clear();
    shaders->Init();
    EXPECT_FALSE(shaders->CompilesShaders());
    EXPECT_EQ(app->printed.find("Compiling"), std::string::npos) << app->printed;
    zulRHIShader* red = shaders->LoadShader("progs/test/red");
    EXPECT_NE(red, shaders->DefaultShader());
    // In archive mode too, an unknown name gives the default program and not null.
    EXPECT_EQ(shaders->LoadShader("progs/test/absent"), shaders->DefaultShader());
    ExpectScene(zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight),
                "white quad from archive");

    // A damaged archive is refused with its reason; the sources build instead.
    std::string damaged = archive;
    // The offset is taken from the full size, before the cut on the next line. The loss of 24
    // bytes keeps the length a multiple of 8, so an odd length is not what gives the damage away.
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged.resize(damaged.size() - 24);
    // Mounted after the good archive under the same inner name, so this copy is the one found.
    zuld3dtest::Env::Get().Mount("damaged.zpf", {{"progs/dxShaders.bin", damaged}});
    app->warnings.clear();
    shaders->Init();
    EXPECT_NE(app->warnings.find("compiling the shaders from their sources"), std::string::npos)
        << app->warnings;
    // The cvar still says 0 here; the manager itself went over to compiling because the archive
    // was refused.
    EXPECT_TRUE(shaders->CompilesShaders());
    EXPECT_EQ(shaders->DefaultShader()->m_bError, 0);
    // Puts source compiling back for the tests that follow.
    Cvar_Set("d3d11_compileShaders", "1");
}

// Last: it leaves another back end running.
TEST_F(D3D11, ABackEndThatCannotStartFallsBackToTheNext)
{
    zulRHIGL::Context(); // the OpenGL adapter is linked in
    ASSERT_TRUE(zulRHI::HasAdapter("opengl"));
    // The scenes as this back end draws them, for OpenGL's pictures below.
    zulArray<u8> d3d[2];
    zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight);
    // Copied out at once, since the next scene draws over the same window.
    state->ReadBackBuffer(d3d[0]);
    zulScenes::RenderTargetToWindow(zuld3dtest::kWidth, zuld3dtest::kHeight);
    state->ReadBackBuffer(d3d[1]);
    // A default program whose HLSL stage does not compile: "d3d11" fails its
    // start, the OpenGL stage of the same file still serves the next one.
    std::ifstream in(std::string(ZUL_DEMO_PROGS) + "/default.shader", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Without this check an unreadable file would leave only the bad block, and OpenGL would then
    // fail as well.
    ASSERT_FALSE(bytes.str().empty());
    const std::string text = "#ifdef HLSL\nthis does not compile;\n#endif\n" + bytes.str();
    zuld3dtest::Env::Get().Mount("broken.zpf", {{"progs/default.shader", text}});
    Cvar_Set("r_rhirenderfamily", "d3d11");
    Cvar_Set("d3d11_compileShaders", "1");
    app->warnings.clear();
    app->printed.clear();
    // As the engine does before its back end changes.
    zulRenderer::OnRHIRelease();
    // Tries the family named by the cvar, and on failure moves on to the next one and writes its
    // name back to the cvar, as the checks below confirm.
    zulRHI::Initialize();
    EXPECT_NE(app->printed.find("Failed to initialize d3d11 - Default shader contains errors"),
              std::string::npos)
        << app->printed;
    EXPECT_NE(app->warnings.find("zulRHI::Initialize: Falling back to opengl..."), std::string::npos)
        << app->warnings;
    EXPECT_STREQ(r_rhirenderfamily.GetString(), "opengl");
    ASSERT_TRUE(zulRHI::cCtx->IsOpenGL());
    // The fall-back itself has been checked by now. Only the comparison of pictures needs a
    // working OpenGL, so the test is skipped here and not failed.
    if (!zulRHI::cCtx->m_bInitialised)
        GTEST_SKIP() << "OpenGL did not start under this Wine either: " << app->printed;

    // The same scenes on OpenGL give the same pictures, within a small
    // tolerance for the two rasterisers.
    zulRenderer::Restart();
    zulScenes::WhiteQuadOnBlack(zuld3dtest::kWidth, zuld3dtest::kHeight);
    zulArray<u8> gl[2];
    zulRHI::cState->ReadBackBuffer(gl[0]);
    zulScenes::RenderTargetToWindow(zuld3dtest::kWidth, zuld3dtest::kHeight);
    zulRHI::cState->ReadBackBuffer(gl[1]);
    for (int scene = 0; scene < 2; ++scene)
    {
        // Fatal, since the loop indexes both pictures with one counter.
        ASSERT_EQ(gl[scene].Length(), d3d[scene].Length()) << scene;
        u32 differing = 0;
        // Adds one for each byte that is more than 2 apart: 250 against 252 passes, 250 against
        // 253 counts. The total must be 0, so a single stray channel fails the scene.
        for (u32 i = 0; i < gl[scene].Length(); ++i)
            differing += std::abs((int)gl[scene][i] - (int)d3d[scene][i]) > 2;
        EXPECT_EQ(differing, 0u) << "scene " << scene;
    }
}
