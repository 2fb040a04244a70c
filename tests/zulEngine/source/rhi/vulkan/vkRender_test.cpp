// Frames on the real driver: the front end's scenes drawn on "vulkan" and
// read back, render targets (clear, load, copy, depth and stencil, MSAA
// resolve), the render-pass, framebuffer and pipeline caches, and draws.
#include <cstring>
#include <string>
#include <vector>

#include "frontEndScenes.h"
#include "tests/support/assertRecorder.h"
#include "vkTestFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rhi/vulkan/rhiBuffersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiPipelineVK.h"
#include "zulEngine/source/rhi/vulkan/rhiQueryVK.h"
#include "zulEngine/source/rhi/vulkan/rhiRenderTargetVK.h"
#include "zulEngine/source/rhi/vulkan/rhiShadersVK.h"
#include "zulEngine/source/rhi/vulkan/rhiTextureVK.h"
#include "zulEngine/source/rhi/vulkan/vkCommandBuffer.h"
#include "zulEngine/source/rhi/vulkan/vkCvars.h"
#include "zulEngine/source/rhi/vulkan/vkDevice.h"
#include "zulEngine/source/rhi/vulkan/vkShaderCompiler.h"
#include "zulEngine/source/rhi/vulkan/vkStats.h"
#include "zulEngine/source/rhi/vulkan/vkSwapChain.h"

namespace
{
using vktest::GpuTest;

// A colour from a uniform over clip-space positions.
const char* const kFlat = R"(#ifdef SHADER_VERTEX
__in__ vec3 aPos;
void main() { gl_Position = vec4(aPos, 1.0); }
#endif
#ifdef SHADER_PIXEL
uniform vec4 uColour;
__out__ vec4 o;
void main() { o = uColour; }
#endif
)";

// Per-instance offset at location 1: the first instance must read element 0.
const char* const kInstanced = R"(#ifdef SHADER_VERTEX
__in__ vec3 aPos;
__in__ vec4 aColour;
__out__ vec4 vColour;
void main() { vColour = aColour; gl_Position = vec4(aPos, 1.0); }
#endif
#ifdef SHADER_PIXEL
__in__ vec4 vColour;
__out__ vec4 o;
void main() { o = vColour; }
#endif
)";

// A vertex-stage uniform (its own set) added to the texture of unit 0 (the
// fragment set).
const char* const kTinted = R"(#ifdef SHADER_VERTEX
__in__ vec3 aPos;
uniform vec4 uTint;
__out__ vec4 vTint;
void main() { vTint = uTint; gl_Position = vec4(aPos, 1.0); }
#endif
#ifdef SHADER_PIXEL
layout(__binding__) uniform sampler2D uTex;
__in__ vec4 vTint;
__out__ vec4 o;
void main() { o = texture(uTex, vec2(0.5)) + vTint; }
#endif
)";

class RenderTest : public GpuTest
{
protected:
    explicit RenderTest(bool ownDevice = false) : GpuTest(ownDevice) {}
    void SetUp() override
    {
        GpuTest::SetUp();
        if (IsSkipped())
            return;
        zulStr compiler;
        if (!zulVK::FindShaderCompiler(compiler))
            GTEST_SKIP() << "no SPIR-V compiler";
        vktest::MountEngineShaders(app);
        vktest::MountPackage(app, "vkrender.zpf",
                             {{"progs/test/flat.shader", kFlat},
                              {"progs/test/instanced.shader", kInstanced},
                              {"progs/test/tinted.shader", kTinted}});
        vk_compileShaders.SetInt(1);
        Start();
        try
        {
            shaders.Init();
        }
        catch (const zulException& e)
        {
            FAIL() << e.GetMessage();
        }
        m_prev[0] = zulRHI::cCtx;
        m_prev[1] = zulRHI::cState;
        m_prev[2] = zulRHI::cShaders;
        zulRHI::cCtx = &ctx;
        zulRHI::cState = &state;
        zulRHI::cShaders = &shaders;
        m_globals = true;
        w = (i32)ctx.SwapChain()->Width();
        h = (i32)ctx.SwapChain()->Height();
        state.BeginFrame();
    }
    void TearDown() override
    {
        // The front end's process-wide objects drop what this test's back
        // end made.
        if (m_rendererUp)
        {
            zulRenderer::Events().Broadcast("OnRestart");
            zulRenderer::OnRHIRelease();
        }
        shaders.Shutdown();
        vk_compileShaders.SetInt(0);
        if (m_globals)
        {
            zulRHI::cCtx = (zulRHIContext*)m_prev[0];
            zulRHI::cState = (zulRHIState*)m_prev[1];
            zulRHI::cShaders = (zulRHIShaderManager*)m_prev[2];
        }
        GpuTest::TearDown();
    }
    void StartRenderer()
    {
        zulRenderer::OnInit();
        m_rendererUp = true;
    }
    const u8* Pixel(const zulArray<u8>& pixels, int x, int y)
    {
        return pixels.Data() + ((size_t)y * w + x) * 4;
    }
    void ExpectPixel(const zulArray<u8>& pixels, int x, int y, const u8 (&rgba)[4], const char* what)
    {
        ASSERT_EQ(pixels.Length(), (u32)(w * h * 4));
        const u8* got = Pixel(pixels, x, y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(got[c], rgba[c], 2) << what << " at " << x << "," << y << " channel " << c;
    }
    void ExpectScene(const std::vector<zulScenePixel>& expect, const char* what)
    {
        zulArray<u8> pixels;
        state.ReadBackBuffer(pixels);
        for (const zulScenePixel& p : expect)
            ExpectPixel(pixels, p.x, p.y, p.rgba, what);
    }
    // A quad over part of clip space drawn with the current program.
    void DrawQuad(f32 x0, f32 y0, f32 x1, f32 y1, f32 z = 0.0f)
    {
        const f32 vertices[] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y1, z};
        const u16 indices[] = {0, 1, 2, 2, 1, 3};
        zulRefCountPtr<zulRHIBuffer> vb(state.CreateVertexBuffer(vertices, 4, 12, RBOU_STATIC));
        zulRefCountPtr<zulRHIBuffer> ib(state.CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
        const vertexAttribInfo_s attribs[] = {{0, RVF_FLOAT3, 0, 0}};
        state.DrawElements(RHIPRIM_TRIANGLES, vb.Get(), ib.Get(), attribs, 1, 0, 0);
    }
    zulRHIShaderVK* Flat(f32 r, f32 g, f32 b)
    {
        zulRHIShaderVK* s = static_cast<zulRHIShaderVK*>(shaders.LoadShader("progs/test/flat"));
        s->Bind();
        const f32 colour[4] = {r, g, b, 1.0f};
        s->SetUniformVec4("uColour", colour);
        return s;
    }
    i64 Count(const char* name) { return (i64)zulVK::Counter(name).m_value; }
    // What an off-screen pass of the game asks of the back end: a SIZE
    // square target with depth, stencil and a 4-sample resolve, cleared and
    // bound with the depth and stencil tests on, one flat quad drawn in it
    // under an occlusion and a timer query. Left bound; the caller ends it.
    struct QueriedTarget
    {
        zulRefCountPtr<zulRHIRenderTarget> target;
        zulRefCountPtr<zulRHI2DTexture> colour;
        zulRefCountPtr<zulRHIOcclusionQuery> query;
        zulRefCountPtr<zulRHITimerQuery> timer;
    };
    QueriedTarget DrawQueriedQuadOffScreen(i32 size)
    {
        QueriedTarget t;
        t.target = zulRefCountPtr<zulRHIRenderTarget>(state.CreateRenderTarget(size, size, RHICLEAR_ALL, 4));
        t.colour = zulRefCountPtr<zulRHI2DTexture>(
            state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, size, size, 4, 1, 1));
        t.target->SetAttachment(0, t.colour.Get(), 0, 0);
        state.BindRenderTargetAndClear(t.target.Get(), 0, 0, 0, 1, 15);
        state.SetDrawState(state.GetDrawState().SetViewport(0, 0, size, size));
        state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(true));
        state.SetDrawState(state.GetDrawState().SetStencilTestEnabled(true));
        Flat(1, 0, 0);
        t.query = zulRefCountPtr<zulRHIOcclusionQuery>(state.CreateOcclusionQuery());
        t.timer = zulRefCountPtr<zulRHITimerQuery>(state.CreateTimerQuery());
        t.timer->BeginQuery();
        t.query->BeginQuery();
        DrawQuad(-1, -1, 1, 1);
        t.query->EndQuery();
        t.timer->EndQuery();
        return t;
    }
    // Five quads of the tinted program: textures and the vertex uniform
    // change in turn, with a flush before the fourth.
    void DrawTintedQuads()
    {
        state.BindRenderTargetAndClear(state.BackBuffer(), 0, 0, 0, 1, 15);
        state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
        zulRHIShaderVK* s = static_cast<zulRHIShaderVK*>(shaders.LoadShader("progs/test/tinted"));
        ASSERT_FALSE(s->m_bError);
        EXPECT_EQ(s->m_samplerSets, 2u);
        s->Bind();
        const u8 redTexel[4] = {255, 0, 0, 255}, greenTexel[4] = {0, 255, 0, 255};
        zulRefCountPtr<zulRHI2DTexture> red(
            state.Create2DTexture(redTexel, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1));
        zulRefCountPtr<zulRHI2DTexture> green(
            state.Create2DTexture(greenTexel, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1));
        const f32 none[4] = {0, 0, 0, 0}, blue[4] = {0, 0, 1, 0};
        state.SetTextureUnit(0);
        s->SetUniformVec4("uTint", none);
        state.BindTexture(red.Get());
        DrawQuad(-1, -1, 0, 0);
        state.BindTexture(green.Get());
        DrawQuad(0, -1, 1, 0);
        s->SetUniformVec4("uTint", blue);
        DrawQuad(-1, 0, 0, 1);
        state.Flush();
        state.BindTexture(red.Get());
        DrawQuad(0, 0, 1, 1);
        state.BindTexture(green.Get());
        DrawQuad(0, 0, 0.5f, 0.5f);
    }

    int Asserts() const { return (int)rec.asserts.size(); }

    zultest::AssertRecorder rec;
    zulRHIShaderManagerVK shaders;
    i32 w = 0, h = 0;

private:
    void* m_prev[3] = {};
    bool m_globals = false;
    bool m_rendererUp = false;
};

// Render tests that change the window or the instance, or count what the
// device made since it was new.
class OwnDeviceRenderTest : public RenderTest
{
protected:
    OwnDeviceRenderTest() : RenderTest(true) {}
};
} // namespace

TEST_F(RenderTest, FrontEndScenesReadBack)
{
    StartRenderer();
    ExpectScene(zulScenes::WhiteQuadOnBlack(w, h), "white quad");
    state.SwapBuffers();
    state.EndFrame();
    state.BeginFrame();
    ExpectScene(zulScenes::RenderTargetToWindow(w, h), "render target");
    // Presented, the picture stays in the back buffer for the next frame
    // (the pass loads it).
    state.SwapBuffers();
    state.EndFrame();
    state.BeginFrame();
    ExpectScene({{0, 0, {255, 0, 0, 255}}}, "next frame");
    EXPECT_EQ(Asserts(), 0);
}

TEST_F(RenderTest, RenderPassesAndFramebuffersAreCachedByDescription)
{
    const i64 passes = Count("Render Passes"), framebuffers = Count("Frame Buffers");
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(32, 32, RHICLEAR_DEPTH, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 32, 32, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    // With and without a clear: two passes; another clear colour: no third.
    state.BindRenderTargetAndClear(rt.Get(), 1, 0, 0, 1, 15);
    const VkRenderPass clearing = static_cast<zulRHIRenderTargetVK*>(rt.Get())->RenderPass()->handle;
    state.BindRenderTargetAndClear(rt.Get(), 0, 1, 0, 1, 15);
    EXPECT_EQ(static_cast<zulRHIRenderTargetVK*>(rt.Get())->RenderPass()->handle, clearing);
    state.BindRenderTarget(rt.Get(), 15);
    EXPECT_NE(static_cast<zulRHIRenderTargetVK*>(rt.Get())->RenderPass()->handle, clearing);
    EXPECT_EQ(Count("Render Passes"), passes + 2);
    // The framebuffer depends on views and pass: two.
    EXPECT_EQ(Count("Frame Buffers"), framebuffers + 2);
    // Load when not clearing, for colour and depth.
    const renderTargetInfo_s& d = static_cast<zulRHIRenderTargetVK*>(rt.Get())->Description();
    EXPECT_EQ(d.attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(d.attachments[1].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(d.attachments[1].stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(d.hasDepth, 1);
    state.UnbindRenderTarget();
    EXPECT_EQ(state.BoundTarget(), state.BackBuffer());

    // A texture that goes takes its framebuffers with it.
    const u32 cached = zulVK::FramebufferCount();
    rt->DetachAttachment(0);
    tex = nullptr;
    EXPECT_EQ(zulVK::FramebufferCount(), cached - 2);

    // A mask of 0 is refused.
    const int before = Asserts();
    state.BindRenderTarget(rt.Get(), 0);
    EXPECT_EQ(Asserts(), before + 1);
    state.UnbindRenderTarget();
}

TEST_F(RenderTest, TargetsClearLoadCopyAndResolve)
{
    // Drawn, unbound, bound again without a clear: the drawing stays.
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(16, 16, 0, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    state.BindRenderTargetAndClear(rt.Get(), 0, 0, 1, 1, 15);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    Flat(0, 1, 0);
    DrawQuad(-1, -1, 0, 1); // left half green
    state.UnbindRenderTarget();
    state.BindRenderTarget(rt.Get(), 15);
    Flat(1, 0, 0);
    DrawQuad(0, -1, 1, 0); // one quarter red
    state.UnbindRenderTarget();
    std::vector<u8> pixels(16 * 16 * 4);
    rt->ReadAttachment(0, pixels.data());
    auto at = [&](int x, int y) { return pixels.data() + ((size_t)y * 16 + x) * 4; };
    EXPECT_EQ(at(2, 8)[1], 255) << "left half green";
    EXPECT_EQ(at(12, 2)[2], 255) << "top right stays blue";
    // The lower right quarter in the engine's bottom-up convention is drawn
    // red: rows counted from the top, it is the last rows.
    EXPECT_EQ(at(12, 13)[0], 255) << "bottom right red";
    EXPECT_EQ(at(12, 13)[2], 0);

    // CopyAttachment into another target's texture.
    zulRefCountPtr<zulRHIRenderTarget> other(state.CreateRenderTarget(16, 16, 0, 1));
    zulRefCountPtr<zulRHI2DTexture> copy(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    other->SetAttachment(0, copy.Get(), 0, 0);
    rt->CopyAttachment(0, other.Get(), 0, RHIATTACH_COLOR);
    const u8* copied = static_cast<const u8*>(copy->ReadPixels());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(std::memcmp(copied, pixels.data(), pixels.size()), 0);

    // A multisampled target resolves into its companion, which reads back.
    zulRefCountPtr<zulRHIRenderTarget> ms(state.CreateRenderTarget(16, 16, RHICLEAR_DEPTH, 4));
    zulRefCountPtr<zulRHI2DTexture> msTex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 4, 1, 1));
    ASSERT_GT(msTex->m_samples, 1);
    ms->SetAttachment(0, msTex.Get(), 0, 0);
    state.BindRenderTargetAndClear(ms.Get(), 1, 1, 0, 1, 15);
    EXPECT_EQ(static_cast<zulRHIRenderTargetVK*>(ms.Get())->Description().hasResolve, 1);
    state.UnbindRenderTarget();
    const u8* resolved = static_cast<const u8*>(msTex->ReadPixels());
    ASSERT_NE(resolved, nullptr);
    EXPECT_EQ(resolved[0], 255);
    EXPECT_EQ(resolved[1], 255);
    EXPECT_EQ(resolved[2], 0);
    EXPECT_EQ(Asserts(), 0);
}

TEST_F(RenderTest, DepthAndStencilDecideWhatIsDrawn)
{
    zulRefCountPtr<zulRHIRenderTarget> rt(
        state.CreateRenderTarget(16, 16, RHICLEAR_DEPTH | RHICLEAR_STENCIL, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    state.BindRenderTargetAndClear(rt.Get(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    // Depth: a near quad first, then a far one over everything: the far one
    // shows only where the near one is not.
    state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(true));
    state.SetDrawState(state.GetDrawState().SetDepthFunc(RHICMP_LEQUAL));
    Flat(0, 1, 0);
    DrawQuad(-1, -1, 0, 1, 0.2f);
    Flat(1, 0, 0);
    DrawQuad(-1, -1, 1, 1, 0.8f);
    state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(false));
    // Stencil: mark the top half, then draw blue where it is marked.
    state.SetDrawState(state.GetDrawState().SetStencilTestEnabled(true));
    state.SetDrawState(state.GetDrawState().SetColorWrite(false));
    state.SetDrawState(state.GetDrawState().SetStencilState(
        RHICMP_ALWAYS, RHICMP_ALWAYS, 1, 0xFF, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_REPLACE,
        RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_REPLACE));
    DrawQuad(-1, 0, 1, 1);
    state.SetDrawState(state.GetDrawState().SetColorWrite(true));
    state.SetDrawState(state.GetDrawState().SetStencilState(
        RHICMP_EQUAL, RHICMP_EQUAL, 1, 0xFF, RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP,
        RHISTENCIL_KEEP, RHISTENCIL_KEEP, RHISTENCIL_KEEP));
    Flat(0, 0, 1);
    DrawQuad(0, -1, 1, 1);
    state.SetDrawState(state.GetDrawState().SetStencilTestEnabled(false));
    state.UnbindRenderTarget();
    std::vector<u8> p(16 * 16 * 4);
    rt->ReadAttachment(0, p.data());
    auto at = [&](int x, int y) { return p.data() + ((size_t)y * 16 + x) * 4; };
    EXPECT_EQ(at(3, 12)[1], 255) << "near green kept";
    EXPECT_EQ(at(12, 12)[0], 255) << "far red where nothing was nearer";
    EXPECT_EQ(at(12, 3)[2], 255) << "blue where the stencil was marked";
    EXPECT_EQ(at(3, 3)[1], 255) << "left of the stencil quad untouched";
    // Clear through the bound pass: depth and stencil cleared too.
    state.BindRenderTarget(rt.Get(), 15);
    state.SetDrawState(state.GetDrawState().SetClearColor(1, 1, 1, 1));
    state.Clear(RHICLEAR_ALL);
    state.UnbindRenderTarget();
    rt->ReadAttachment(0, p.data());
    EXPECT_EQ(at(8, 8)[0], 255);
    EXPECT_EQ(at(8, 8)[2], 255);
    EXPECT_EQ(Asserts(), 0);
}

// A clear before anything is drawn in a pass begins the pass again
// clearing what it names and loading the rest; draws in it use the
// pipelines of the loading pass, and a clear after a draw clears in the
// pass.
TEST_F(RenderTest, AClearFirstInAPassBecomesItsLoadOperation)
{
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(16, 16, RHICLEAR_DEPTH, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    auto* vk = static_cast<zulRHIRenderTargetVK*>(rt.Get());
    state.BindRenderTargetAndClear(rt.Get(), 0, 0, 1, 1, 15);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(true));
    state.SetDrawState(state.GetDrawState().SetDepthFunc(RHICMP_LEQUAL));
    state.SetDrawState(state.GetDrawState().SetDepthWrite(true));
    Flat(0, 1, 0);
    DrawQuad(-1, -1, 0, 1, 0.2f); // left half green, near
    state.UnbindRenderTarget();
    const i64 pipelines = Count("Pipelines");

    state.BindRenderTarget(rt.Get(), 15);
    const VkRenderPass loading = vk->RenderPass()->handle;
    state.SetDrawState(state.GetDrawState().SetClearColor(1, 0, 0, 1));
    state.Clear(RHICLEAR_COLOR);
    const renderTargetInfo_s& d = vk->Description();
    EXPECT_EQ(d.attachments[0].loadOp, VK_ATTACHMENT_LOAD_OP_CLEAR);
    EXPECT_EQ(d.attachments[1].loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
    EXPECT_EQ(vk->RenderPass()->compatible->handle, loading);
    const VkRenderPass clearing = vk->RenderPass()->handle;
    Flat(1, 1, 0);
    DrawQuad(-1, -1, 1, 1, 0.6f); // yellow behind the kept green depth
    EXPECT_EQ(Count("Pipelines"), pipelines) << "the loading pass's pipeline";
    state.UnbindRenderTarget();
    std::vector<u8> p(16 * 16 * 4);
    rt->ReadAttachment(0, p.data());
    auto at = [&](int x, int y) { return p.data() + ((size_t)y * 16 + x) * 4; };
    EXPECT_EQ(at(3, 8)[0], 255) << "the cleared red where the kept depth hid the quad";
    EXPECT_EQ(at(3, 8)[1], 0);
    EXPECT_EQ(at(12, 8)[0], 255) << "yellow elsewhere";
    EXPECT_EQ(at(12, 8)[1], 255);

    state.BindRenderTarget(rt.Get(), 15);
    state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(false));
    DrawQuad(-1, -1, 1, 1);
    state.SetDrawState(state.GetDrawState().SetClearColor(0, 0, 1, 1));
    state.Clear(RHICLEAR_COLOR);
    EXPECT_EQ(vk->RenderPass()->handle, loading) << "drawn in: cleared in the pass";
    state.UnbindRenderTarget();
    rt->ReadAttachment(0, p.data());
    EXPECT_EQ(at(8, 8)[2], 255);
    EXPECT_EQ(at(8, 8)[1], 0);
    EXPECT_NE(clearing, loading);
    EXPECT_EQ(Asserts(), 0);
}

// Viewport and scissor are recorded only when they change within a pass:
// every change still reaches the next draw, and a pass begun again records
// them afresh.
TEST_F(RenderTest, EachDrawUsesTheViewportAndScissorSetBeforeIt)
{
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(16, 16, 0, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    state.BindRenderTargetAndClear(rt.Get(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
    Flat(1, 0, 0);
    DrawQuad(-1, -1, 1, 1);
    Flat(1, 0, 0);
    DrawQuad(-1, -1, 1, 1); // same viewport again
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 8, 16));
    Flat(0, 1, 0);
    DrawQuad(-1, -1, 1, 1);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(true));
    state.SetDrawState(state.GetDrawState().SetScissorRect(12, 0, 4, 16));
    Flat(0, 0, 1);
    DrawQuad(-1, -1, 1, 1);
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(false));
    state.SetDrawState(state.GetDrawState().SetViewport(4, 0, 4, 16));
    state.UnbindRenderTarget();
    state.BindRenderTarget(rt.Get(), 15);
    Flat(1, 1, 1);
    DrawQuad(-1, -1, 1, 1);
    state.UnbindRenderTarget();
    std::vector<u8> p(16 * 16 * 4);
    rt->ReadAttachment(0, p.data());
    const struct
    {
        int x;
        u8 rgb[3];
        const char* what;
    } cases[] = {{1, {0, 255, 0}, "left half's viewport"},
                 {5, {255, 255, 255}, "viewport kept into the pass begun again"},
                 {9, {255, 0, 0}, "whole target"},
                 {13, {0, 0, 255}, "scissor"}};
    for (const auto& c : cases)
        for (int y : {1, 8, 14})
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(p[((size_t)y * 16 + c.x) * 4 + k], c.rgb[k]) << c.what << " at " << c.x << "," << y;
    EXPECT_EQ(Asserts(), 0);
}

TEST_F(RenderTest, PipelinesAreMadeOncePerStateAndDroppedWithTheirShader)
{
    state.BindRenderTargetAndClear(state.BackBuffer(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    Flat(1, 1, 1);
    const i64 pipelines = Count("Pipelines");
    const i64 draws = Count("Draw Calls");
    DrawQuad(-1, -1, 0, 0);
    EXPECT_EQ(Count("Pipelines"), pipelines + 1);
    // Same state, another viewport and scissor: no new pipeline.
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, w / 2, h / 2));
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(true));
    state.SetDrawState(state.GetDrawState().SetScissorRect(0, 0, 8, 8));
    DrawQuad(-1, -1, 0, 0);
    state.SetDrawState(state.GetDrawState().SetScissorEnabled(false));
    EXPECT_EQ(Count("Pipelines"), pipelines + 1);
    // A line width is part of the key.
    state.SetDrawState(state.GetDrawState().SetLineWidth(2.0f));
    DrawQuad(-1, -1, 0, 0);
    EXPECT_EQ(Count("Pipelines"), pipelines + 2);
    state.SetDrawState(state.GetDrawState().SetLineWidth(1.0f));
    EXPECT_EQ(Count("Draw Calls"), draws + 3);

    // Vertex input beyond the key's limits is skipped, never written past.
    std::vector<vertexLayoutSet_s> sets(33);
    const vertexAttribInfo_s attrib = {0, RVF_FLOAT3, 0, 0};
    zulRefCountPtr<zulRHIBuffer> vb(state.CreateVertexBuffer(nullptr, 4, 12, RBOU_STATIC));
    for (vertexLayoutSet_s& s : sets)
        s = {&attrib, vb.Get(), 1};
    const int asserts = Asserts();
    state.DrawGeometry(RHIPRIM_TRIANGLES, sets.data(), 33, 3, 0);
    EXPECT_EQ(Asserts(), asserts + 1);
    EXPECT_EQ(Count("Draw Calls"), draws + 3);
    // An unknown attribute type too.
    const vertexAttribInfo_s unknown = {0, 99, 0, 0};
    state.DrawGeometry(RHIPRIM_TRIANGLES, sets.data(), 1, 3, 0);
    const vertexLayoutSet_s bad = {&unknown, vb.Get(), 1};
    state.DrawGeometry(RHIPRIM_TRIANGLES, &bad, 1, 3, 0);
    EXPECT_EQ(Count("Draw Calls"), draws + 4);

    // A shader's release drops its pipelines (their handles come back).
    zulRHIShaderVK* flat = static_cast<zulRHIShaderVK*>(shaders.LoadShader("progs/test/flat"));
    const u32 held = zulVK::PipelineCount();
    flat->Release();
    EXPECT_LT(zulVK::PipelineCount(), held);
}

TEST_F(RenderTest, UniformsAreCommittedWhenWrittenNotWhenOnlyATextureChanges)
{
    state.BindRenderTargetAndClear(state.BackBuffer(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    zulRHIUniformBufferVK* ub = Flat(1, 0, 0)->m_fragment.globalBuffer.Get();
    ASSERT_NE(ub, nullptr);
    DrawQuad(-1, -1, 0, 0);
    const VkBuffer red = ub->BufferInfo().buffer;
    // Only the texture changes: the version committed this frame serves.
    zulRefCountPtr<zulRHI2DTexture> tex(state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, 0, 4, 4, 1, 1, 1));
    state.SetTextureUnit(0);
    state.BindTexture(tex.Get());
    DrawQuad(0, -1, 1, 0);
    EXPECT_EQ(ub->BufferInfo().buffer, red);
    // A written uniform takes a new version; the earlier quads keep theirs.
    Flat(0, 1, 0);
    DrawQuad(-1, 0, 0, 1);
    EXPECT_NE(ub->BufferInfo().buffer, red);
    zulArray<u8> pixels;
    state.ReadBackBuffer(pixels);
    ASSERT_EQ(pixels.Length(), (u32)(w * h * 4));
    int reds = 0, greens = 0, blacks = 0;
    for (int qy : {h / 4, 3 * h / 4})
        for (int qx : {w / 4, 3 * w / 4})
        {
            const u8* p = Pixel(pixels, qx, qy);
            reds += p[0] > 250 && p[1] < 5;
            greens += p[1] > 250 && p[0] < 5;
            blacks += p[0] < 5 && p[1] < 5;
        }
    EXPECT_EQ(reds, 2);
    EXPECT_EQ(greens, 1);
    EXPECT_EQ(blacks, 1);
    EXPECT_EQ(Asserts(), 0);
}

// A draw that changes only textures rewrites and rebinds only the sampling
// set; the vertex set bound before keeps serving, within the pass and after
// a flush reopens it.
TEST_F(RenderTest, ATextureChangeKeepsTheOtherSetsBound)
{
    DrawTintedQuads();
    zulArray<u8> pixels;
    state.ReadBackBuffer(pixels);
    ASSERT_EQ(pixels.Length(), (u32)(w * h * 4));
    struct Case
    {
        int x, y;
        u8 r, g, b;
    };
    // Clip space's y grows upwards, rows downwards.
    const Case cases[] = {{w / 4, 3 * h / 4, 255, 0, 0},
                          {3 * w / 4, 3 * h / 4, 0, 255, 0},
                          {w / 4, h / 4, 0, 255, 255},
                          {7 * w / 8, h / 8, 255, 0, 255},
                          {5 * w / 8, 3 * h / 8, 0, 255, 255}};
    for (const Case& c : cases)
    {
        const u8* p = Pixel(pixels, c.x, c.y);
        EXPECT_NEAR(p[0], c.r, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p[1], c.g, 2) << c.x << "," << c.y;
        EXPECT_NEAR(p[2], c.b, 2) << c.x << "," << c.y;
    }
    EXPECT_EQ(Asserts(), 0);
}

// A flush may hand back the command buffer it waited for: recorded anew, it
// needs the descriptor sets bound again although nothing changed.
TEST_F(RenderTest, ADrawAfterAFlushBindsItsDescriptorsAgain)
{
    state.BindRenderTargetAndClear(state.BackBuffer(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    Flat(1, 0, 0);
    // The first flush makes the oldest command buffer the current one; the
    // next gets that one back.
    state.Flush();
    const i64 updates = Count("Descriptor Updates");
    DrawQuad(-1, -1, 0, 1);
    const zulVKCommandBuffer* before = ctx.ChosenDevice()->CommandBuffers()->m_pActiveCommandBuffer;
    state.Flush();
    EXPECT_EQ(ctx.ChosenDevice()->CommandBuffers()->m_pActiveCommandBuffer, before);
    DrawQuad(0, -1, 1, 1);
    EXPECT_EQ(Count("Descriptor Updates"), updates + 2);
    zulArray<u8> pixels;
    state.ReadBackBuffer(pixels);
    ASSERT_EQ(pixels.Length(), (u32)(w * h * 4));
    for (int x : {w / 4, 3 * w / 4})
    {
        const u8* p = Pixel(pixels, x, h / 2);
        EXPECT_GT(p[0], 250) << x;
        EXPECT_LT(p[1], 5) << x;
    }
}

TEST_F(RenderTest, TheFirstInstanceOfAPlainDrawIsZero)
{
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(8, 8, 0, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 8, 8, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    state.BindRenderTargetAndClear(rt.Get(), 0, 0, 0, 1, 15);
    state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 8, 8));
    state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
    shaders.LoadShader("progs/test/instanced")->Bind();
    const f32 positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const f32 colours[] = {0, 1, 0, 1, 1, 0, 0, 1}; // element 0 green, element 1 red
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    zulRefCountPtr<zulRHIBuffer> vb(state.CreateVertexBuffer(positions, 4, 12, RBOU_STATIC));
    zulRefCountPtr<zulRHIBuffer> cb(state.CreateVertexBuffer(colours, 2, 16, RBOU_STATIC));
    zulRefCountPtr<zulRHIBuffer> ib(state.CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
    const vertexAttribInfo_s pos = {0, RVF_FLOAT3, 0, 0};
    const vertexAttribInfo_s col = {1, RVF_FLOAT4, 0, 1};
    const vertexLayoutSet_s sets[] = {{&pos, vb.Get(), 1}, {&col, cb.Get(), 1}};
    state.DrawIndexedGeometry(RHIPRIM_TRIANGLES, sets, 2, ib.Get(), 0, 0);
    state.UnbindRenderTarget();
    std::vector<u8> p(8 * 8 * 4);
    rt->ReadAttachment(0, p.data());
    EXPECT_EQ(p[4 * 36 + 0], 0);
    EXPECT_EQ(p[4 * 36 + 1], 255);
    // Instanced from instance 1: red.
    state.BindRenderTarget(rt.Get(), 15);
    state.DrawInstancedIndexedGeometry(RHIPRIM_TRIANGLES, sets, 2, ib.Get(), 1, 0, 0, 1);
    state.UnbindRenderTarget();
    rt->ReadAttachment(0, p.data());
    EXPECT_EQ(p[4 * 36 + 0], 255);
    EXPECT_EQ(p[4 * 36 + 1], 0);
}

// A device and window of its own: the others draw into 160 x 120.
TEST_F(OwnDeviceRenderTest, AResizedWindowGetsANewBackBufferAndKeepsDrawing)
{
    StartRenderer();
    SDL_SetWindowSize(app.GetWindow(), 200, 150);
    for (int i = 0; i < 20; ++i)
    {
        SDL_PumpEvents();
        int ww = 0, hh = 0;
        SDL_GetWindowSize(app.GetWindow(), &ww, &hh);
        if (ww == 200)
            break;
        SDL_Delay(10);
    }
    state.Resize();
    w = (i32)ctx.SwapChain()->Width();
    h = (i32)ctx.SwapChain()->Height();
    EXPECT_EQ(state.BackBuffer()->m_width, w);
    state.BeginFrame();
    ExpectScene(zulScenes::WhiteQuadOnBlack(w, h), "white quad after resize");
    state.SwapBuffers();
    state.EndFrame();
}

// A device of its own: the pools it counts are those its queries filled.
TEST_F(OwnDeviceRenderTest, QueriesReadThePreviousFrameWithoutStalling)
{
    zulRefCountPtr<zulRHIRenderTarget> rt(state.CreateRenderTarget(16, 16, RHICLEAR_DEPTH, 1));
    zulRefCountPtr<zulRHI2DTexture> tex(
        state.Create2DTexture(nullptr, 1, 1, RPF_RGBA8, RTA_RENDERTARGET, 16, 16, 1, 1, 1));
    rt->SetAttachment(0, tex.Get(), 0, 0);
    zulRefCountPtr<zulRHIOcclusionQuery> hidden(state.CreateOcclusionQuery());
    zulRefCountPtr<zulRHIOcclusionQuery> visible(state.CreateOcclusionQuery());
    zulRefCountPtr<zulRHITimerQuery> timer(state.CreateTimerQuery());
    ASSERT_TRUE(hidden->IsSupported());
    // Nothing begun: no result, all ones, which reads as visible.
    EXPECT_FALSE(hidden->GetResult(0, false));
    EXPECT_EQ(hidden->m_sampleCount, ~0ull);
    for (int frame = 0; frame < 2; ++frame)
    {
        state.BindRenderTargetAndClear(rt.Get(), 0, 0, 0, 1, 15);
        state.SetDrawState(state.GetDrawState().SetViewport(0, 0, 16, 16));
        state.SetDrawState(state.GetDrawState().SetCullEnabled(false));
        state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(true));
        Flat(1, 1, 1);
        timer->BeginQuery();
        DrawQuad(-1, -1, 1, 1, 0.2f);
        // The first frame's Begin is taken; behind the near quad nothing
        // passes, in front of it everything does.
        hidden->BeginQuery();
        DrawQuad(-1, -1, 1, 1, 0.8f);
        hidden->EndQuery();
        visible->BeginQuery();
        DrawQuad(-1, -1, 0, 0, 0.1f);
        visible->EndQuery();
        timer->EndQuery();
        state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(false));
        state.UnbindRenderTarget();
        if (frame == 0)
        {
            // Once a frame: a second Begin is refused.
            app.warnings.clear();
            hidden->BeginQuery();
            EXPECT_NE(app.warnings.find("Attempted to begin the same query on the same frame"),
                      std::string::npos);
            // The frame has not completed: no wait, no result.
            EXPECT_FALSE(visible->GetResult(0, false));
            EXPECT_EQ(visible->m_sampleCount, ~0ull);
        }
        state.SwapBuffers();
        state.EndFrame();
        state.BeginFrame();
    }
    state.Finish();
    // The previous frame's results, read without waiting.
    // Occluded: at most the threshold samples passed; the covered fraction
    // is the count over the window's pixels.
    EXPECT_TRUE(hidden->GetResult(0, false));
    EXPECT_EQ(hidden->m_sampleCount, 0u);
    EXPECT_EQ(hidden->m_coveredFraction, 0.0f);
    EXPECT_FALSE(visible->GetResult(63, false));
    EXPECT_EQ(visible->m_sampleCount, 64u);
    const f32 pixels = (f32)zulPlatform::cApp->GetWindowWidth() * (f32)zulPlatform::cApp->GetWindowHeight();
    ASSERT_GT(pixels, 0.0f);
    EXPECT_FLOAT_EQ(visible->m_coveredFraction, 64.0f / pixels);
    EXPECT_TRUE(visible->GetResult(64, false));
    EXPECT_TRUE(visible->m_bOccluded);
    EXPECT_GE(timer->GetElapsedMs(), 0.0f);
    EXPECT_FALSE(timer->IsPending());

    // The 4097th occlusion query comes from a second pool. Recorded outside
    // a pass: inside one, each query breaks the back buffer's pass and takes
    // it up again (checked above), and the driver then runs 4097 passes.
    zulVKCommandBuffer* cb = ctx.ChosenDevice()->CommandBuffers()->m_pActiveCommandBuffer;
    ASSERT_EQ(cb->m_eState, zulVKCommandBuffer::STATE_INPASS);
    vkCmdEndRenderPass(cb->Handle());
    cb->m_eState = zulVKCommandBuffer::STATE_STARTED;
    const u32 pools = zulVK::QueryPoolCount(ctx.ChosenDevice(), VK_QUERY_TYPE_OCCLUSION);
    std::vector<zulRefCountPtr<zulRHIOcclusionQuery>> many;
    for (int i = 0; i < 4097; ++i)
    {
        many.emplace_back(state.CreateOcclusionQuery());
        many.back()->BeginQuery();
        many.back()->EndQuery();
    }
    EXPECT_GE(zulVK::QueryPoolCount(ctx.ChosenDevice(), VK_QUERY_TYPE_OCCLUSION), pools + 1);
    EXPECT_EQ(cb->m_eState, zulVKCommandBuffer::STATE_STARTED);
    state.Flush();
    state.Finish();
    EXPECT_EQ(Asserts(), 0);
}

namespace
{
// The same frames with the validation layer watching every call (an
// instance made with it: a device of its own).
class ValidatedRenderTest : public OwnDeviceRenderTest
{
protected:
    void SetUp() override
    {
        vk_enableDebugging.Set("1");
        RenderTest::SetUp();
    }
    void TearDown() override
    {
        RenderTest::TearDown();
        vk_enableDebugging.Set("0");
    }
    void ExpectNoReport()
    {
        // The layer's reports come as "VK Error" and "VK Warning" lines.
        for (const auto& line : app.coloured)
            EXPECT_EQ(line.second.find("VK "), std::string::npos) << line.second;
        for (const std::string& warning : app.warningList)
            EXPECT_EQ(warning.find("VK "), std::string::npos) << warning;
        EXPECT_EQ(app.printed.find("Validation"), std::string::npos);
    }
};
} // namespace

TEST_F(ValidatedRenderTest, AFrameRaisesNoValidationReport)
{
    ASSERT_TRUE(ctx.HasDebugCallback());
    StartRenderer();
    zulScenes::WhiteQuadOnBlack(w, h);
    zulScenes::RenderTargetToWindow(w, h);
    // Off-screen work with depth, stencil and a resolve, then the window.
    const QueriedTarget off = DrawQueriedQuadOffScreen(16);
    zulRHIOcclusionQuery* query = off.query.Get();
    state.Clear(RHICLEAR_ALL);
    state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(false));
    state.SetDrawState(state.GetDrawState().SetStencilTestEnabled(false));
    state.UnbindRenderTarget();
    zulArray<u8> pixels;
    state.ReadBackBuffer(pixels);
    state.SwapBuffers();
    state.EndFrame();
    state.BeginFrame();
    zulScenes::WhiteQuadOnBlack(w, h);
    query->BeginQuery();
    query->EndQuery();
    state.SwapBuffers();
    state.EndFrame();
    state.Finish();
    query->GetResult(0, true);
    EXPECT_NE(query->m_sampleCount, ~0ull);
    ExpectNoReport();
}

// Sets kept bound across texture-only draws are what the pipeline layout
// expects.
TEST_F(ValidatedRenderTest, TextureOnlyDrawsRaiseNoValidationReport)
{
    ASSERT_TRUE(ctx.HasDebugCallback());
    DrawTintedQuads();
    state.SwapBuffers();
    state.EndFrame();
    state.Finish();
    ExpectNoReport();
}

namespace
{
// Frames on a device whose every object is counted from its make to its
// destruction (a device of its own, made through the counting platform).
class CountedRenderTest : public OwnDeviceRenderTest
{
protected:
    void SetUp() override
    {
        zulVK::SetPlatform(&platform);
        OwnDeviceRenderTest::SetUp();
    }
    // What a frame of the game asks of the back end: textures, samplers and
    // uniforms, an off-screen target with depth, stencil and a resolve, one
    // of a new size, queries, and the window.
    void DrawFrame(i32 targetSize)
    {
        DrawTintedQuads();
        const QueriedTarget off = DrawQueriedQuadOffScreen(targetSize);
        state.SetDrawState(state.GetDrawState().SetDepthTestEnabled(false));
        state.SetDrawState(state.GetDrawState().SetStencilTestEnabled(false));
        state.UnbindRenderTarget();
        state.SwapBuffers();
        state.EndFrame();
        state.BeginFrame();
    }
    // The window made larger by a step and the swap chain made again for it.
    void GrowWindow()
    {
        int ww = 0, hh = 0;
        SDL_GetWindowSize(app.GetWindow(), &ww, &hh);
        SDL_SetWindowSize(app.GetWindow(), ww + 40, hh + 30);
        for (int i = 0; i < 20; ++i)
        {
            SDL_PumpEvents();
            int now = 0;
            SDL_GetWindowSize(app.GetWindow(), &now, &hh);
            if (now == ww + 40)
                break;
            SDL_Delay(10);
        }
        state.Resize();
        state.BeginFrame();
    }
    // Down as the program goes down: every object made is destroyed.
    void ShutDownCounted(const char* what)
    {
        state.Finish();
        shaders.Shutdown();
        ctx.Shutdown();
        EXPECT_EQ(platform.LiveObjects(), "") << what;
        EXPECT_EQ(platform.liveSurfaces, 0) << what;
    }

    vktest::HidingPlatform platform;
};
} // namespace

// Swap chains made again for a resized window, targets of a new size, and a
// start after a shutdown (the video restart) leave nothing behind.
TEST_F(CountedRenderTest, EveryObjectMadeIsDestroyedByShutdown)
{
    DrawFrame(16);
    // The pipelines and images of a frame are alive while it draws.
    EXPECT_GT(platform.live[vktest::HidingPlatform::kPipeline], 0);
    EXPECT_GT(platform.live[vktest::HidingPlatform::kImage], 0);
    GrowWindow();
    DrawFrame(32);
    GrowWindow();
    DrawFrame(16);
    ShutDownCounted("first shutdown");

    ctx.Init();
    state.Init();
    shaders.Init();
    state.BeginFrame();
    DrawFrame(24);
    ShutDownCounted("after a restart");
    EXPECT_EQ(Asserts(), 0);
}
