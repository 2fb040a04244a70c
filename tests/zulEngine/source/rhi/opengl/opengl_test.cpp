// The "opengl" back end on Mesa: start-up, shadowed state, GLSL preparation,
// programs, render targets, queries and the front end's scenes read back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontEndScenes.h"
#include "glTestEnv.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/parser.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/opengl/glFunctions.h"
#include "zulEngine/source/rhi/opengl/glslTranslate.h"
#include "zulEngine/source/rhi/opengl/rhiContextGL.h"
#include "zulEngine/source/rhi/opengl/rhiResourcesGL.h"
#include "zulEngine/source/rhi/opengl/rhiShadersGL.h"
#include "zulEngine/source/rhi/opengl/rhiStateGL.h"
#include "zulEngine/source/rhi/shaderDefinition.h"

// windows.h (through the GL headers on Windows) renames it.
#undef GetMessage

namespace
{
// Fixture for the tests that need a live context. They share one back end, so state set by one
// test is still there for the next: SetUp resets only the warnings, the render target, the scissor
// test and the viewport. A test that changes a write mask, clear depth or entry point must put it
// back. Drawing goes through state and shaders, and ExpectScene or a direct GL query then checks
// what arrived.
class OpenGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zulgltest::Env& env = zulgltest::Env::Get();
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use state
        // and shaders without null checks.
        ASSERT_TRUE(env.started) << env.failure;
        app = env.app;
        // Warnings pile up in the shared app. Emptied here, a later find can only match text this
        // test caused.
        app->warnings.clear();
        state = zulRHIGL::State();
        shaders = zulRHIGL::Shaders();
        // The window as every test draws to it: passes of other tests leave
        // their target's viewport and scissor, as a caller sets its own.
        state->UnbindRenderTarget();
        // A draw state is set as a whole value: take the current one, change a field in the copy
        // and hand it back. Fields not named keep what they had.
        state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));
        state->ResetViewport();
    }
    // The window pixel at (x, y), y counted from the top.
    const u8* Pixel(const zulArray<u8>& pixels, int x, int y)
    {
        // Four bytes a pixel and no row padding: at width 64, pixel (1, 1) starts at byte (1 * 64
        // + 1) * 4 = 260. There is no range check, so x and y must lie inside the window.
        return pixels.Data() + ((size_t)y * zulgltest::kWidth + x) * 4;
    }
    // Reads the window once and compares each listed pixel, allowing 2 steps of 255 per channel
    // for rounding. It also fails on a GL error left by the caller's earlier calls, so it closes a
    // test as well as checking colours.
    void ExpectScene(const std::vector<zulScenePixel>& expect, const char* what)
    {
        zulArray<u8> pixels;
        state->ReadBackBuffer(pixels);
        // Must hold before Pixel indexes the data. The fatal check leaves only this helper; the
        // calling test carries on.
        ASSERT_EQ(pixels.Length(), (u32)(zulgltest::kWidth * zulgltest::kHeight * 4));
        for (const zulScenePixel& p : expect)
        {
            const u8* got = Pixel(pixels, p.x, p.y);
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(got[c], p.rgba[c], 2) << what << " at " << p.x << "," << p.y << " channel " << c;
        }
        EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR) << what;
    }

    zulgltest::GLApp* app = nullptr;
    zulRHIStateGL* state = nullptr;
    zulRHIShaderManagerGL* shaders = nullptr;
};

// Counts calls of one entry point while alive.
template <class Fn> struct CallCounter
{
    // Static because an entry point is a plain function pointer and its replacement can carry no
    // object. The type is the key, so two entry points with the same signature would share one
    // count. Nothing is automatic: a test saves the real pointer, zeroes the count, swaps the
    // pointer and later restores it.
    static int count;
    static Fn real;
};
template <class Fn> int CallCounter<Fn>::count = 0;
template <class Fn> Fn CallCounter<Fn>::real = nullptr;

using EnableFn = decltype(zulGL::Enable);
using StencilFuncFn = decltype(zulGL::StencilFuncSeparate);
// Passes the call on, so the driver's real state stays in step with the shadow while calls are
// counted.
void APIENTRY CountingEnable(GLenum cap)
{
    ++CallCounter<EnableFn>::count;
    CallCounter<EnableFn>::real(cap);
}
void APIENTRY CountingStencilFunc(GLenum face, GLenum func, GLint ref, GLuint mask)
{
    ++CallCounter<StencilFuncFn>::count;
    CallCounter<StencilFuncFn>::real(face, func, ref, mask);
}
} // namespace

TEST_F(OpenGL, StartsOnThreeTwoCoreWithItsCapabilities)
{
    // Checks the capabilities read at start-up.
    zulRHIContextGL* ctx = zulRHIGL::Context();
    EXPECT_TRUE(ctx->m_bInitialised);
    EXPECT_TRUE(ctx->IsOpenGL());
    EXPECT_TRUE(ctx->IsMesa()) << ctx->m_vendor.CStr();
    // Major and minor are joined into one number, 3.2 giving 32 and 4.5 giving 45, so one
    // comparison covers both.
    EXPECT_GE(ctx->m_versionMajor * 10 + ctx->m_versionMinor, 32);
    EXPECT_GT(ctx->m_maxTextureUnits, 0u);
    EXPECT_TRUE(ctx->m_bOcclusionQueries);
    EXPECT_GE(shaders->GLSLVersion(), 150);
    ASSERT_NE(shaders->DefaultShader(), nullptr);
    EXPECT_EQ(shaders->DefaultShader()->m_bError, 0);
    EXPECT_NE(std::string(app->GetWindowTitle()).find(" (OpenGL)"), std::string::npos);
    // A second start does not grow the title.
    const std::string title = app->GetWindowTitle();
    // Runs Init on a context that is already up; the title must not get a second " (OpenGL)".
    ctx->Init();
    EXPECT_EQ(title, app->GetWindowTitle());
}

TEST_F(OpenGL, VendorRules)
{
    // The NVIDIA name is compared whole but without regard to case: lower case matches, while a
    // trailing " Ltd" does not. The Mesa rule does regard case, as "mesa" is refused below.
    EXPECT_TRUE(zulGLVendor::IsNVIDIA("nvidia corporation"));
    EXPECT_FALSE(zulGLVendor::IsNVIDIA("NVIDIA Corporation Ltd"));
    EXPECT_TRUE(zulGLVendor::IsATI("ATI Technologies Inc."));
    EXPECT_TRUE(zulGLVendor::IsIntel("Intel Open Source Technology Center"));
    EXPECT_TRUE(zulGLVendor::IsMesa("Mesa/X.org"));
    EXPECT_FALSE(zulGLVendor::IsMesa("mesa"));
    EXPECT_TRUE(zulGLVendor::IsLimited("VMware, Inc."));
}

TEST_F(OpenGL, FrontEndScenesReadBack)
{
    ExpectScene(zulScenes::WhiteQuadOnBlack(zulgltest::kWidth, zulgltest::kHeight), "white quad");
    ExpectScene(zulScenes::RenderTargetToWindow(zulgltest::kWidth, zulgltest::kHeight), "render target");
    // This scene has no expected pixels here, so the error query that follows is its whole check.
    zulScenes::UploadFixedView(zulgltest::kWidth, zulgltest::kHeight);
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGL, ShadowedSettersReachTheDriverOnce)
{
    CallCounter<EnableFn>::real = zulGL::Enable;
    CallCounter<EnableFn>::count = 0;
    zulGL::Enable = &CountingEnable;
    // Blending is turned off first so that turning it on is a real change, whatever ran before.
    // The expected count of 2 is one call for blending and one for the depth test, which therefore
    // has to be off on entry.
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true));
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(true));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(true));
    // The real pointer goes back before the clean-up below, which then runs uncounted.
    zulGL::Enable = CallCounter<EnableFn>::real;
    EXPECT_EQ(CallCounter<EnableFn>::count, 2);
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(false));

    // Reference and mask are compared apart: 3 & 1 equals 1 & 1, yet the
    // GPU compares against another reference.
    CallCounter<StencilFuncFn>::real = zulGL::StencilFuncSeparate;
    CallCounter<StencilFuncFn>::count = 0;
    zulGL::StencilFuncSeparate = &CountingStencilFunc;
    const auto keep = RHISTENCIL_KEEP;
    state->SetDrawState(state->GetDrawState().SetStencilState(RHICMP_ALWAYS, RHICMP_ALWAYS, 1, 1, keep, keep,
                                                              keep, keep, keep, keep));
    // Kept as a base and not checked itself: if the shadow already held this stencil value, the
    // first set issues nothing. Only the differences from here on are certain.
    const int first = CallCounter<StencilFuncFn>::count;
    state->SetDrawState(state->GetDrawState().SetStencilState(RHICMP_ALWAYS, RHICMP_ALWAYS, 1, 1, keep, keep,
                                                              keep, keep, keep, keep));
    EXPECT_EQ(CallCounter<StencilFuncFn>::count, first);
    state->SetDrawState(state->GetDrawState().SetStencilState(RHICMP_ALWAYS, RHICMP_ALWAYS, 3, 1, keep, keep,
                                                              keep, keep, keep, keep));
    // Only the reference changed, from 1 to 3, and that costs two calls, one for each face.
    EXPECT_EQ(CallCounter<StencilFuncFn>::count, first + 2);
    zulGL::StencilFuncSeparate = CallCounter<StencilFuncFn>::real;

    // One value that changes several settings issues each of them once, the
    // same value again issues nothing, and a scissor box in a value that also
    // turns the test on takes effect whichever the caller filled first.
    state->SetDrawState(
        state->GetDrawState().SetBlendEnabled(false).SetDepthTestEnabled(false).SetScissorEnabled(false));
    CallCounter<EnableFn>::real = zulGL::Enable;
    CallCounter<EnableFn>::count = 0;
    zulGL::Enable = &CountingEnable;
    // The box is filled in while the value still has the scissor test off. Nothing reaches the
    // driver until SetDrawState gets the finished value, so the order of the setters cannot
    // matter.
    const zulRHIDrawState next = state->GetDrawState()
                                     .SetBlendEnabled(true)
                                     .SetScissorRect(1, 2, 3, 4)
                                     .SetDepthTestEnabled(true)
                                     .SetScissorEnabled(true);
    state->SetDrawState(next);
    state->SetDrawState(next);
    zulGL::Enable = CallCounter<EnableFn>::real;
    // One Enable each for blending, the depth test and the scissor test. Setting the same value a
    // second time adds none.
    EXPECT_EQ(CallCounter<EnableFn>::count, 3);
    GLint box[4] = {};
    // Asks the driver, not the shadow. The box arrives unflipped: y stays 2, where counting from
    // the other edge of a 48 pixel high window would give 48 - 2 - 4 = 42.
    zulGL::GetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 1);
    EXPECT_EQ(box[1], 2);
    EXPECT_EQ(box[2], 3);
    EXPECT_EQ(box[3], 4);
    EXPECT_TRUE(state->GetDrawState() == next);
    state->SetDrawState(
        state->GetDrawState().SetBlendEnabled(false).SetDepthTestEnabled(false).SetScissorEnabled(false));
}

// A start puts the driver in the start state every back end shares, whatever
// the previous run left: source-alpha blend factors, back faces culled, an
// opaque black clear.
TEST_F(OpenGL, InitStartsFromTheSharedStartState)
{
    // Each of these settings is moved away from its start value first; otherwise the checks below
    // would pass even if Init did nothing.
    state->SetDrawState(
        state->GetDrawState().SetBlendFunc(RHIBLEND_ONE, RHIBLEND_ZERO, RHIBLEND_ZERO, RHIBLEND_ZERO));
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetClearColor(1.0f, 0.0f, 0.0f, 0.0f));
    state->Init();
    zulRenderer::OnInit(); // the engine's uniform blocks again, as a start makes them
    const struct
    {
        GLenum name;
        GLint value;
    } expect[] = {{GL_BLEND_SRC_RGB, GL_SRC_ALPHA},
                  {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
                  {GL_CULL_FACE, GL_TRUE},
                  {GL_CULL_FACE_MODE, GL_BACK},
                  {GL_BLEND, GL_FALSE}};
    for (const auto& e : expect)
    {
        // Starts at -1, which none of these queries returns, so a query that fails shows up as a
        // mismatch.
        GLint value = -1;
        zulGL::GetIntegerv(e.name, &value);
        EXPECT_EQ(value, e.value) << std::hex << e.name;
    }
    GLfloat clear[4] = {};
    zulGL::GetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // Red was 1 and alpha 0 before Init, so these two channels show that the clear colour was
    // really replaced.
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGL, ClearCoversTheWholeAreaAndKeepsTheScissor)
{
    // GL limits a clear to the scissor box. With a 4 by 4 box at the origin, the corner pixel
    // checked at the end turns green only if Clear lifts the scissor for its own duration.
    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(true));
    state->SetDrawState(state->GetDrawState().SetScissorRect(0, 0, 4, 4));
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 1.0f, 0.0f, 1.0f));
    state->Clear(RHICLEAR_ALL);
    // Read after the clear: the small box must still be in the driver, or the shadow would no
    // longer match it.
    GLint box[4] = {};
    zulGL::GetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 4);
    EXPECT_EQ(box[3], 4);
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));
    ExpectScene({{zulgltest::kWidth - 1, zulgltest::kHeight - 1, {0, 255, 0, 255}}}, "clear");
}

TEST_F(OpenGL, ClearWritesTheNamedBuffersWhateverTheWriteMasks)
{
    // Fills the buffers with black and depth 1 while writes are on. The second clear uses blue,
    // 0.25 and 7, so a buffer it failed to reach is told apart by its old content.
    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    state->SetDrawState(state->GetDrawState().SetClearDepth(1.0f));
    state->Clear(RHICLEAR_ALL);
    // Writes off, as after drawing a scene that does not write depth.
    state->SetDrawState(state->GetDrawState().SetColorWrite(false));
    state->SetDrawState(state->GetDrawState().SetDepthWrite(false));
    state->SetDrawState(state->GetDrawState().SetStencilWriteMask(0));
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 1.0f, 1.0f));
    state->SetDrawState(state->GetDrawState().SetClearDepth(0.25f));
    state->SetDrawState(state->GetDrawState().SetClearStencil(7));
    state->Clear(RHICLEAR_ALL);

    f32 depth = 0.0f;
    u8 stencil = 0;
    // Depth and stencil are read straight from the bound window framebuffer. The tolerance on
    // depth allows for its rounding to the buffer's own precision.
    zulGL::ReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    zulGL::ReadPixels(1, 1, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    EXPECT_EQ(stencil, 7);
    // The masks are as the state set them.
    GLint depthMask = -1, stencilMask = -1, colourMask[4] = {-1, -1, -1, -1};
    // Clear has to open the masks to write and then close them again. The driver is asked because
    // the shadow alone would not show a mask left open.
    zulGL::GetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
    zulGL::GetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    zulGL::GetIntegerv(GL_COLOR_WRITEMASK, colourMask);
    EXPECT_EQ(depthMask, 0);
    EXPECT_EQ(stencilMask, 0);
    // The OR is zero only if all four channels are off; a value left at -1 by a failed query would
    // also make it non-zero.
    EXPECT_EQ(colourMask[0] | colourMask[1] | colourMask[2] | colourMask[3], 0);
    state->SetDrawState(state->GetDrawState().SetColorWrite(true));
    state->SetDrawState(state->GetDrawState().SetDepthWrite(true));
    state->SetDrawState(state->GetDrawState().SetStencilWriteMask(0xFF));
    state->SetDrawState(state->GetDrawState().SetClearStencil(0));
    // The state is shared by the tests that follow, in any order.
    state->SetDrawState(state->GetDrawState().SetClearDepth(1.0f));
    ExpectScene({{zulgltest::kWidth - 1, zulgltest::kHeight - 1, {0, 0, 255, 255}}}, "clear");
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

// Drops the named shaders from the manager at the end of a test, so a later
// load compiles (and warns) again instead of finding this test's.
struct ForgetShaders
{
    zulRHIShaderManagerGL* shaders;
    std::vector<const char*> names;
    // Runs on every way out of the test, including a fatal check. Each name is looked up just
    // before its delete because two names may mean one program: "broken" and "Broken" do, and
    // pointers gathered in advance would delete it twice.
    ~ForgetShaders()
    {
        for (const char* name : names)
            delete shaders->FindShader(name);
    }
};

TEST_F(OpenGL, MissingSourceBorrowsTheDefaultWithoutOwningIt)
{
    // Declared first so that it covers each load below, even when a check ends the test early.
    const ForgetShaders forget{
        shaders, {"progs/test/nothere", "progs/test/vertexonly", "progs/test/broken", "progs/test/Broken"}};
    zulRHIShaderGL* shader = static_cast<zulRHIShaderGL*>(shaders->LoadShader("progs/test/nothere"));
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shaders->LoadShader("progs/test/nothere"), shader);
    EXPECT_EQ(shader->m_program, shaders->DefaultShader()->m_program);
    EXPECT_NE(app->warnings.find("zulRHIShaderManagerGL::Compile: progs/test/nothere.shader not found"),
              std::string::npos);
    // The number is saved before the release, because the borrower's own field need not be valid
    // afterwards.
    const u32 program = shaders->DefaultShader()->m_program;
    shader->Release();
    // The default program survives its borrower's release.
    GLint linked = 0;
    // A deleted program would leave linked at 0 and raise a GL error, so this pair of checks
    // catches a release that took the default program with it.
    zulGL::GetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);

    // A stage that preprocesses to nothing is not found either: the program
    // runs on the default's objects.
    zulRHIShaderGL* vertexOnly = static_cast<zulRHIShaderGL*>(shaders->LoadShader("progs/test/vertexonly"));
    // Unlike a failed link, a missing stage leaves the error flag at 0: the borrowed program is
    // usable.
    EXPECT_EQ(vertexOnly->m_program, shaders->DefaultShader()->m_program);
    EXPECT_EQ(vertexOnly->m_bError, 0);
    // A link failure is handed out with its error flag, which users test.
    zulRHIShader* broken = shaders->LoadShader("progs/test/broken");
    EXPECT_NE(broken->m_bError, 0);
    EXPECT_NE(app->warnings.find("zulShaderObj::Link: see log for shader compiler error"), std::string::npos);
    // Names differing only in letter case are one program, as the packages
    // and the archives hold one file for them.
    EXPECT_EQ(shaders->LoadShader("progs/test/Broken"), broken);
    // The default is made current before the destructor of forget deletes the shaders loaded here.
    shaders->BindDefaultShader();
}

TEST_F(OpenGL, ProgramClipDistancesAndUniformsDraw)
{
    zulRHIShaderGL* red = static_cast<zulRHIShaderGL*>(shaders->LoadShader("progs/test/red"));
    ASSERT_EQ(red->m_bError, 0);
    // The flags come from the indices named in the source. The shader writes only gl_ClipDistance
    // [ 1 ], spaces included, so entry 1 is set and entry 0 is not.
    EXPECT_FALSE(red->m_clipDistances[0]);
    EXPECT_TRUE(red->m_clipDistances[1]);
    // Bound twice on purpose: binding the program that is already current must still report
    // success.
    red->Bind();
    EXPECT_TRUE(red->Bind());
    // Binding the program switches on the clip distances it writes. A distance that is written but
    // not enabled would have no effect.
    EXPECT_EQ(state->m_clipEnabled[1], 1);
    const f32 colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // The test sets only the colour. A uniform starts at zero after linking, and a plane of zeros
    // gives each vertex the distance 0, which is not clipped.
    red->SetUniformVec4("uColour", colour);
    // An unknown name must be harmless: its location is -1, and GL ignores a write to location -1
    // without raising an error.
    red->SetUniformVec4("uNotThere", colour);
    EXPECT_EQ(red->GetUniformLocation("uNotThere"), -1);

    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f));
    state->Clear(RHICLEAR_ALL);
    // Culling, blending and the depth test are switched off so that neither winding, old content
    // nor old depth can affect the red pixels.
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(false));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(false));
    // Four corners of clip space, three floats or 12 bytes each, so the quad covers the window
    // without a matrix. The six indices make two triangles that share the edge between corners 1
    // and 2.
    const f32 vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    zulRefCountPtr<zulRHIBuffer> vb(state->CreateVertexBuffer(vertices, 4, 12, RBOU_STATIC));
    zulRefCountPtr<zulRHIBuffer> ib(state->CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
    const vertexAttribInfo_s attribs[] = {{0, RVF_FLOAT3, 0, 0}};
    state->DrawElements(RHIPRIM_TRIANGLES, vb.Get(), ib.Get(), attribs, 1, 0, 0);
    ExpectScene({{1, 1, {255, 0, 0, 255}}, {zulgltest::kWidth - 2, zulgltest::kHeight - 2, {255, 0, 0, 255}}},
                "red program");
    shaders->BindDefaultShader();
    // Leaving the program must switch its clip distance off again, or later programs that never
    // write it would be clipped by undefined values.
    EXPECT_EQ(state->m_clipEnabled[1], 0);
}

TEST_F(OpenGL, ReadAttachmentGivesTheTopRowFirst)
{
    const u8 texels[4 * 2 * 4] = {
        10, 0, 0, 255, 11, 0, 0, 255, 12, 0, 0, 255, 13, 0, 0, 255, // bottom row (GL order)
        20, 0, 0, 255, 21, 0, 0, 255, 22, 0, 0, 255, 23, 0, 0, 255,
    };
    // Red numbers the texels, 10 to 13 in the first row uploaded and 20 to 23 in the second, so
    // one byte tells which row it came from.
    zulRefCountPtr<zulRHITexture> tex(state->Create2DTexture(texels, RHIWRAP_CLAMP, RHIFILTER_NEAREST,
                                                             RPF_RGBA8, RTA_RENDERTARGET, 4, 2, 1, 1, 1));
    zulRefCountPtr<zulRHIRenderTarget> target(state->CreateRenderTarget(4, 2, 1, 1));
    target->SetAttachment(0, tex.Get(), 0, 0);
    EXPECT_TRUE(static_cast<zulRHIRenderTargetGL*>(target.Get())->m_bComplete);
    u8 out[32] = {};
    target->ReadAttachment(0, out);
    // A row is 4 pixels of 4 bytes, so byte 16 starts the second row. The upload's last row comes
    // out first: 20 at byte 0, then 10 at byte 16.
    EXPECT_EQ(out[0], 20);
    EXPECT_EQ(out[16], 10);
    const u8* back = static_cast<const u8*>(tex->ReadPixels());
    ASSERT_NE(back, nullptr);
    // Reading the texture itself does not flip: byte 0 is the first texel uploaded.
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

// The flags choose what a copy takes: depth alone leaves the colour, colour
// alone leaves the depth.
TEST_F(OpenGL, CopyAttachmentTakesWhatItsFlagsName)
{
    struct Target
    {
        zulRefCountPtr<zulRHITexture> colour;
        zulRefCountPtr<zulRHIRenderTarget> target;
    };
    // Builds a 4 by 4 target with a colour texture and a depth buffer, then fills both with a
    // clear. The clear depth it sets stays in the shared state, which is why the test sets 1 again
    // at the end.
    auto make = [&](f32 red, f32 depth)
    {
        Target t;
        t.colour = zulRefCountPtr<zulRHITexture>(state->Create2DTexture(
            nullptr, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, RTA_RENDERTARGET, 4, 4, 1, 1, 1));
        t.target = zulRefCountPtr<zulRHIRenderTarget>(state->CreateRenderTarget(4, 4, RHICLEAR_DEPTH, 1));
        t.target->SetAttachment(0, t.colour.Get(), 0, 0);
        state->SetDrawState(state->GetDrawState().SetClearDepth(depth));
        state->BindRenderTarget(t.target.Get(), 1);
        state->SetDrawState(state->GetDrawState().SetClearColor(red, 0.0f, 0.0f, 1.0f));
        state->Clear(RHICLEAR_COLOR | RHICLEAR_DEPTH);
        state->UnbindRenderTarget();
        return t;
    };
    // Reads depth through GL directly, binding the target's framebuffer for reading behind the
    // state's back.
    auto depthOf = [&](const Target& t)
    {
        zulGL::BindFramebuffer(GL_READ_FRAMEBUFFER,
                               static_cast<zulRHIRenderTargetGL*>(t.target.Get())->m_frameBufferID);
        GLfloat depth = -1.0f;
        zulGL::ReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        // Puts the window's framebuffer back, since the direct bind above did not go through the
        // state.
        state->BindDefaultFramebuffer();
        return depth;
    };
    auto redOf = [&](const Target& t)
    {
        u8 pixels[4 * 4 * 4] = {};
        t.target->ReadAttachment(0, pixels);
        return pixels[0];
    };
    // The source holds red 255 and depth 0.25, and both destinations start with the opposite, red
    // 0 and depth 1. Each copy must change one value and leave the other. The source is checked
    // first so that a bad clear is not taken for a bad copy.
    const Target source = make(1.0f, 0.25f);
    ASSERT_EQ(redOf(source), 255);
    ASSERT_FLOAT_EQ(depthOf(source), 0.25f);
    const Target depthOnly = make(0.0f, 1.0f);
    // Depth alone: the destination goes from 1 to 0.25 while its red stays 0.
    source.target->CopyAttachment(0, depthOnly.target.Get(), 0, RHIATTACH_DEPTH);
    EXPECT_FLOAT_EQ(depthOf(depthOnly), 0.25f);
    EXPECT_EQ(redOf(depthOnly), 0);
    const Target colourOnly = make(0.0f, 1.0f);
    // Colour alone: red goes from 0 to 255 while depth stays 1.
    source.target->CopyAttachment(0, colourOnly.target.Get(), 0, RHIATTACH_COLOR);
    EXPECT_FLOAT_EQ(depthOf(colourOnly), 1.0f);
    EXPECT_EQ(redOf(colourOnly), 255);
    state->SetDrawState(state->GetDrawState().SetClearDepth(1.0f));
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(OpenGL, QueriesNeverHangAndTheBufferLocksZeroWhatIsDiscarded)
{
    zulRefCountPtr<zulRHIOcclusionQuery> query(state->CreateOcclusionQuery());
    EXPECT_TRUE(query->IsSupported());
    // The covered fraction is over the window's pixels as the video mode
    // set them.
    app->SetRecordedWindowSize(zulgltest::kWidth, zulgltest::kHeight);
    // Never begun: nothing to read, which reads as visible.
    EXPECT_FALSE(query->GetResult(0, false));
    // A marker apart from 0, so "no result yet" is not mistaken for "no sample passed".
    EXPECT_EQ(query->m_sampleCount, zulRHIOcclusionQuery::kNoSampleCount);
    // Nothing drawn: no sample passed, occluded at threshold 0.
    query->BeginQuery();
    query->EndQuery();
    // GetResult answers whether the object is hidden: the sample count is at or below the
    // threshold, here 0 <= 0.
    EXPECT_TRUE(query->GetResult(0, true));
    EXPECT_EQ(query->m_sampleCount, 0u);
    EXPECT_EQ(query->m_coveredFraction, 0.0f);
    // A drawn quad passes (the count of an any-samples query is 1): visible
    // at threshold 0, occluded at 1, from the one result read.
    shaders->LoadShader("progs/test/red")->Bind();
    state->UnbindRenderTarget();
    state->SetDrawState(state->GetDrawState().SetCullEnabled(false));
    state->SetDrawState(state->GetDrawState().SetDepthTestEnabled(false));
    // The count is still 0 from the empty query above; the new result has to replace it.
    query->BeginQuery();
    const f32 vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    const u16 indices[] = {0, 1, 2, 2, 1, 3};
    zulRefCountPtr<zulRHIBuffer> vb(state->CreateVertexBuffer(vertices, 4, 12, RBOU_STATIC));
    zulRefCountPtr<zulRHIBuffer> ib(state->CreateIndexBuffer(indices, 6, 2, RBOU_STATIC));
    const vertexAttribInfo_s attribs[] = {{0, RVF_FLOAT3, 0, 0}};
    state->DrawElements(RHIPRIM_TRIANGLES, vb.Get(), ib.Get(), attribs, 1, 0, 0);
    query->EndQuery();
    shaders->BindDefaultShader();
    EXPECT_FALSE(query->GetResult(0, true));
    EXPECT_EQ(query->m_sampleCount, 1u);
    // The fraction divides the count by the window's 64 * 48 = 3072 pixels. The quad fills the
    // window, but the count is 1, so the result is 1/3072 and not 1.
    EXPECT_FLOAT_EQ(query->m_coveredFraction, 1.0f / (zulgltest::kWidth * zulgltest::kHeight));
    // The same count of 1 against threshold 1: 1 <= 1 reads as hidden.
    EXPECT_TRUE(query->GetResult(1, false));
    EXPECT_TRUE(query->m_bOccluded);
    zulRefCountPtr<zulRHITimerQuery> timer(state->CreateTimerQuery());
    // A timer that was never begun reports 0 at once.
    EXPECT_EQ(timer->GetElapsedMs(), 0.0f);

    // 16 elements of 4 bytes make 64 bytes. The lock asks for 32 of them from offset 16, and the
    // pointer it returns is already at that offset, so p[0] is byte 16 of the buffer.
    zulRefCountPtr<zulRHIBuffer> buffer(state->CreateVertexBuffer(nullptr, 16, 4, RBOU_DYNAMIC));
    u8* p = static_cast<u8*>(buffer->Lock(2, true, 32, 16));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p[i], 0) << i;
    buffer->Unlock();
    // An access code the buffer does not know gives null and leaves nothing mapped, so no Unlock
    // follows and no GL error is raised.
    EXPECT_EQ(buffer->Lock(7, false, 0, 0), nullptr);
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

namespace
{
// How the last buffer lock mapped: 'd' the whole buffer invalidated, 'u'
// unsynchronised, 's' synchronised (a wait for the draws that read it).
char s_mapKind = 0;
decltype(zulGL::MapBufferRange) s_realMapRange = nullptr;
decltype(zulGL::MapBuffer) s_realMap = nullptr;
// Invalidation is tested first, so a mapping that carries both flags counts as 'd'.
void* APIENTRY RecordingMapRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    s_mapKind = (access & GL_MAP_INVALIDATE_BUFFER_BIT) ? 'd'
                : (access & GL_MAP_UNSYNCHRONIZED_BIT)  ? 'u'
                                                        : 's';
    return s_realMapRange(target, offset, length, access);
}
// This older call has no flag to skip the wait, so it is always recorded as synchronised.
void* APIENTRY RecordingMap(GLenum target, GLenum access)
{
    s_mapKind = 's';
    return s_realMap(target, access);
}
} // namespace

// A write lock past everything written since the last discard appends:
// nothing drawn since reads there, so it must not wait for the draws queued
// (the batcher locks once per quad of the window's composite). Any other
// lock still synchronises, and every lock leaves the bytes it was given.
TEST_F(OpenGL, BufferLocksAppendingAfterADiscardDoNotWait)
{
    // One lock and the mapping it must produce. A size of 0 means the rest of the buffer.
    struct Step
    {
        i32 access;
        bool discard;
        u32 size, offset;
        char kind;
    };
    // Each case follows the end of what was written since the last discard. After a discard that
    // writes 0 to 32, a lock at 16 lies inside and waits, while one at 32 starts at the end and
    // does not. Without a discard no range is known to be unused, so all locks wait. A read-write
    // lock waits even past the end, yet it moves the end on: written up to 32, the next lock at 32
    // appends.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"batches of a frame", {{1, true, 16, 0, 'd'}, {1, false, 16, 16, 'u'}, {1, false, 8, 32, 'u'}}},
        {"the next frame discards again",
         {{1, true, 16, 0, 'd'}, {1, false, 16, 16, 'u'}, {1, true, 8, 0, 'd'}}},
        {"a range written since the discard",
         {{1, true, 32, 0, 'd'}, {1, false, 16, 16, 's'}, {1, false, 8, 32, 'u'}}},
        {"never discarded", {{1, false, 16, 16, 's'}, {1, false, 16, 32, 's'}}},
        {"the whole buffer", {{1, true, 0, 0, 'd'}, {1, false, 16, 16, 's'}}},
        {"read-write after a discard",
         {{1, true, 16, 0, 'd'}, {2, false, 16, 16, 's'}, {1, false, 8, 32, 'u'}}},
    };
    s_realMapRange = zulGL::MapBufferRange;
    s_realMap = zulGL::MapBuffer;
    for (const auto& c : cases)
    {
        // A new buffer for each case, so that no written range carries over from the one before.
        zulRefCountPtr<zulRHIBuffer> buffer(state->CreateVertexBuffer(nullptr, 16, 4, RBOU_DYNAMIC));
        u8 expect[64] = {};
        // Marks start at 1, which leaves 0 in expect to mean "never written". Each step has its
        // own mark, so a lock that lands at the wrong offset is noticed.
        u8 mark = 1;
        for (const Step& step : c.steps)
        {
            // The recorders are in place only for the Lock call. They come out before the fatal
            // check, which would otherwise leave them installed for the tests that follow.
            zulGL::MapBufferRange = &RecordingMapRange;
            zulGL::MapBuffer = &RecordingMap;
            s_mapKind = 0;
            u8* p = static_cast<u8*>(buffer->Lock(step.access, step.discard, step.size, step.offset));
            zulGL::MapBufferRange = s_realMapRange;
            zulGL::MapBuffer = s_realMap;
            ASSERT_NE(p, nullptr) << c.what;
            EXPECT_EQ(s_mapKind, step.kind) << c.what << ", lock at " << step.offset;
            // The whole-buffer case passes size 0 at offset 0, which gives 64 - 0 = 64 bytes to
            // fill.
            const u32 size = step.size ? step.size : 64 - step.offset;
            std::memset(p, mark, size);
            std::memset(expect + step.offset, mark++, size);
            buffer->Unlock();
        }
        const u8* back = static_cast<const u8*>(buffer->Lock(0, false, 0, 0));
        ASSERT_NE(back, nullptr) << c.what;
        // An invalidated buffer's bytes outside what was written are undefined.
        for (int i = 0; i < 64; ++i)
            if (expect[i])
                EXPECT_EQ(back[i], expect[i]) << c.what << " at " << i;
        buffer->Unlock();
    }
    EXPECT_EQ(zulGL::GetError(), (GLenum)GL_NO_ERROR);
}

// ---------------------------------------------------------------------------
// GLSL preparation (no GL needed).

namespace
{
// Runs one source text through the translator and returns its text and the names it collected.
// Version 150 with real uniform blocks is the default.
zulGLSLStage Translate(const std::string& text, i32 version = 150, bool emulateBlocks = false)
{
    zulParser* parser = zulParser::GetPool().Take();
    // Errors become exceptions, which the tests of malformed input wait for.
    parser->SetThrowOnError(true);
    // The lexer gets its own copy with the terminating null, while the length passed to it leaves
    // the null out.
    char* copy = static_cast<char*>(ZUL_MALLOC(text.size() + 1, zulTag_Static));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    zulLexer* lex = parser->PushLexer("test.shader", copy, text.size());
    zulGLSLStage out;
    try
    {
        zulGLSL::TranslateSource(lex, version, out, emulateBlocks);
    }
    catch (...)
    {
        // The parser goes back to the pool on this path too, and the same exception then travels
        // on to the test.
        zulParser::ReleaseToPool(parser);
        throw;
    }
    zulParser::ReleaseToPool(parser);
    return out;
}
} // namespace

TEST(GLSLTranslate, DialectWords)
{
    // The gaps in the expected text are exact. A rewritten word is followed by one space and then
    // by the source's own gap, so "mat4" with three spaces after it gets 1 + 3 = 4. For a sampler
    // the name is read as well, which moves the doubled gap to the semicolon. Only whole words are
    // replaced: "var_inside" stays.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"var_in vec2 a;\nvar_out vec4 b;", "in vec2 a;\nout vec4 b;"},
        {"texture2D(t, uv) + texture(t, uv)", "texture2D(t, uv) + texture(t, uv)"},
        {"var_inside = 1;", "var_inside = 1;"},
        {"uniform   mat4   uM;", "uniform mat4    uM;"},
        {"uniform  sampler2D   uTex ;", "uniform sampler2D uTex  ;"},
        {"a;\r\nb;", "a;\nb;"},
        {"gl_ClipDistance [ 2 ] = 1.0;", "gl_ClipDistance[2] = 1.0;"},
        {"v.xy", "v.xy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Translate(c.in).text, c.out) << c.in;
    // Version 120 has no in and out for these variables, so the same word becomes "varying".
    EXPECT_EQ(Translate("var_in vec2 a;", 120).text, "varying vec2 a;");
}

TEST(GLSLTranslate, SamplersAndClipDistances)
{
    // Sampler names are collected in source order, whatever the sampler type; the vec4 between
    // them is left out.
    zulGLSLStage s = Translate("uniform sampler2D uA;\nuniform vec4 uC;\nuniform samplerCube uB;\n"
                               "gl_ClipDistance[0] = 1.0; gl_ClipDistance[5] = 0.0;");
    EXPECT_EQ(s.samplers, (std::vector<std::string>{"uA", "uB"}));
    EXPECT_TRUE(s.clipDistances[0]);
    EXPECT_FALSE(s.clipDistances[1]);
    // The index must be a plain number in square brackets, as the flags are gathered while
    // translating, when the value of a variable such as i is unknown.
    EXPECT_THROW(Translate("gl_ClipDistance(1)"), zulException);
    EXPECT_THROW(Translate("gl_ClipDistance[i]"), zulException);
    EXPECT_THROW(Translate("gl_ClipDistance[1;"), zulException);
    // The lexer's expectation message: the found and the expected token type.
    try
    {
        // Caught by hand because EXPECT_THROW cannot look at the message. If nothing is thrown,
        // the next line reports it.
        Translate("\n\n   gl_ClipDistance(1)");
        ADD_FAILURE() << "accepted";
    }
    catch (const zulException& e)
    {
        EXPECT_NE(std::string(e.GetMessage()).find("Expected [, but found: ( (13 : 15)"), std::string::npos)
            << e.GetMessage();
    }
}

// Without uniform buffers a block becomes loose uniforms (line breaks kept)
// and its name is collected; other uniforms read as before.
TEST(GLSLTranslate, EmulatedBlocks)
{
    zulGLSLStage s = Translate("layout(std140) uniform Pixel\n{\n    int uA;\n    vec4 uB[2];\n};\n"
                               "layout ( std140 ) uniform View { mat4 uM; };\n"
                               "uniform sampler2D uT;\nuniform vec4 uC;\n",
                               150, true);
    // The first block's heading and brace vanish but their two line breaks stay, so line numbers
    // in compiler messages still fit the source. Each member gets its own "uniform". The second
    // block stands on one line and leaves only its spaces.
    EXPECT_EQ(s.text, "\n\n    uniform int uA;\n    uniform vec4 uB[2];\n\n"
                      " uniform mat4 uM; \n"
                      "uniform sampler2D uT;\nuniform vec4 uC;\n");
    EXPECT_EQ(s.blocks, (std::vector<std::string>{"Pixel", "View"}));
    EXPECT_EQ(s.samplers, (std::vector<std::string>{"uT"}));
    // With uniform buffers the block stays.
    zulGLSLStage real = Translate("layout(std140) uniform Pixel { int uA; };", 150, false);
    // The second space after Pixel is the source's own, following the one written after the name.
    EXPECT_EQ(real.text, "layout(std140) uniform Pixel  { int uA; };");
    EXPECT_TRUE(real.blocks.empty());
    // Two blocks that cannot be made loose: one that never closes, and one with an instance name,
    // whose members would be used as x.uA and have no counterpart among loose uniforms.
    EXPECT_THROW(Translate("uniform Pixel { int uA;", 150, true), zulException);
    EXPECT_THROW(Translate("uniform Pixel { int uA; } x;", 150, true), zulException);
}

TEST(ShaderDefinition, NamesAndMacroLists)
{
    // The extension is appended without looking for one already there, so callers pass names
    // without it, as the LoadShader calls above do.
    EXPECT_STREQ(zulShaderDefinition::SourceFile("progs/a.shader").CStr(), "progs/a.shader.shader");
    // Here all three flags are set and only AMD is written as the vendor. The next check sets the
    // last flag alone and gets NVIDIA, so AMD comes first when both apply.
    EXPECT_STREQ(zulShaderDefinition::OpenGLMacros(RSS_VERTEX, 460, true, true, true).CStr(),
                 "SHADER_VERTEX GLSL_VERSION=460 EMULATE_UNIFORM_BUFFERS AMD");
    EXPECT_STREQ(zulShaderDefinition::OpenGLMacros(RSS_FRAGMENT, 150, false, false, true).CStr(),
                 "SHADER_PIXEL GLSL_VERSION=150 NVIDIA");
    EXPECT_STREQ(zulShaderDefinition::VulkanMacros(RSS_FRAGMENT, false, false).CStr(),
                 "SHADER_PIXEL GLSL_VERSION=450 VULKAN");
    EXPECT_STREQ(zulShaderDefinition::D3D11Macros(RSS_VERTEX).CStr(), "SHADER_VERTEX HLSL");
    // The version line leads because GLSL allows no other directive or code before it.
    EXPECT_STREQ(zulGLSL::Prelude(RSS_VERTEX).CStr(),
                 "#version 150\n#extension GL_ARB_explicit_attrib_location : enable\n\n"
                 "#extension GL_ARB_enhanced_layouts : enable\n\n"
                 "#extension GL_ARB_separate_shader_objects : enable\n\n");
}

// Unbinding names its texture: a unit that holds another one keeps it.
TEST_F(OpenGL, UnbindingLeavesAUnitHoldingAnotherTexture)
{
    const u8 texel[4] = {1, 2, 3, 255};
    zulRefCountPtr<zulRHITexture> a(
        state->Create2DTexture(texel, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1));
    zulRefCountPtr<zulRHITexture> b(
        state->Create2DTexture(texel, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_RGBA8, 0, 1, 1, 1, 1, 1));
    // Asks the driver what the current unit holds, so the answer does not depend on the shadow
    // under test. SetTextureUnit must come first to choose the unit.
    auto bound = []
    {
        GLint name = -1;
        zulGL::GetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return name;
    };
    state->SetTextureUnit(1);
    state->BindTexture(a.Get());
    const GLint nameA = bound();
    // The name must not be 0, or the later comparisons could not tell "still bound" from
    // "unbound".
    ASSERT_NE(nameA, 0);
    state->UnbindTexture(b.Get());
    EXPECT_EQ(bound(), nameA) << "b is not on the unit";
    state->SetTextureUnit(0);
    // Unit 0 is current while a sits on unit 1. Unbinding acts on the current unit only, so a
    // stays where it is.
    state->UnbindTexture(a.Get());
    state->SetTextureUnit(1);
    EXPECT_EQ(bound(), nameA) << "a is on another unit";
    state->UnbindTexture(a.Get());
    EXPECT_EQ(bound(), 0);
    // The unit is empty again: binding a once more reaches the driver.
    state->BindTexture(a.Get());
    // This holds only if the unbind emptied the shadow as well. With a still noted there, the bind
    // would be skipped as unchanged and the driver would go on reporting 0.
    EXPECT_EQ(bound(), nameA);
    state->UnbindAllTextures();
}
