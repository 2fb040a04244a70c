// Screen drawing and the front-end scenes on the recording back end: the
// letterbox rectangle, the viewport quad's texture flip and the restored
// camera block, the render screen mapping, the box index buffer, and the
// call sequence of the scenes the back ends run for real.
#include <cstring>
#include <string>
#include <vector>

#include "frontEndScenes.h"
#include "rendererFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/debugShapes.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderView.h"

namespace
{
using rendertest::RendererTest;

// The fixture starts a frame before each test and reads results back from memory rather than from
// the log alone: vertices from the vertex buffer last used and matrices from the camera's uniform
// block. Both helpers return pointers into live data, so what they show can change with the next
// draw or update.
class DrawTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        NextFrame();
    }
    // The four vertices of the last drawn quad.
    const zulBatchedVertex* LastQuad()
    {
        const zulBatchedVertex* v =
            reinterpret_cast<const zulBatchedVertex*>(rhi.state.lastVertexBuffer->bytes.data());
        // Quads are appended to the batch, so the last one is the final four vertices. At least
        // one quad must have been drawn, or the pointer would lie before the buffer.
        return v + zul::cBatchedVertices->GetVertexCount() - 4;
    }
    const f32* Block() { return static_cast<const f32*>(zulRenderView::UniformBuffer().m_buffer->GetData()); }
};

zulCvar* WindowCvar(const char* name)
{
    // The result is null for an unknown name, so the test registers missing cvars before it calls
    // this.
    zulCvar* c = Cvar_Find(name);
    return c;
}

TEST_F(DrawTest, LetterboxKeepsTheSourceAspectCentred)
{
    // The window size comes from v_width and v_height, which the window code
    // owns; this test program has its own pair.
    if (!Cvar_Find("v_width"))
    {
        // They are static so that they outlive this block and later lookups by name still find a
        // live object.
        static zulCvar v_width("v_width", "1024", "", CVF_INT);
        static zulCvar v_height("v_height", "768", "", CVF_INT);
    }
    struct Case
    {
        int W, H;
        float sw, sh;
        float x, y, w, h;
    };
    // The smaller scale decides. In a 1920 by 1080 window a 4:3 source fills the height, 1080 *
    // 640 / 480 = 1440 wide, with (1920 - 1440) / 2 = 240 at the left. In a 1280 by 1024 window a
    // 16:9 source fills the width, 720 high, with (1024 - 720) / 2 = 152 above.
    const Case cases[] = {{1920, 1080, 640, 480, 240, 0, 1440, 1080},
                          {1280, 1024, 1920, 1080, 0, 152, 1280, 720}};
    for (const Case& c : cases)
    {
        WindowCvar("v_width")->SetInt(c.W);
        WindowCvar("v_height")->SetInt(c.H);
        zulRenderDraw::DrawLetterboxedQuad(c.sw, c.sh);
        const zulBatchedVertex* q = LastQuad();
        EXPECT_EQ(q[0].x, c.x);
        EXPECT_EQ(q[0].y, c.y);
        // Vertex 0 is the top-left corner and vertex 3 the bottom-right, so their difference is
        // the size.
        EXPECT_EQ(q[3].x - q[0].x, c.w);
        EXPECT_EQ(q[3].y - q[0].y, c.h);
    }
}

TEST_F(DrawTest, ViewportQuadFlipsVOnOpenGLAndRestoresTheCameraBlock)
{
    rhi.state.SetDrawState(rhi.state.GetDrawState().SetViewport(0, 0, 200, 100));
    float before[32];
    // The values are all different, so a float that is not put back, or lands in the wrong place,
    // shows in the comparison.
    for (int i = 0; i < 32; ++i)
        before[i] = (float)i;
    zulRenderView::UniformBuffer().m_buffer->Update(before, 0, sizeof(before));
    for (bool gl : {false, true})
    {
        rhi.context.openGL = gl;
        zulRenderDraw::DrawViewportQuad();
        const zulBatchedVertex* q = LastQuad();
        // OpenGL has the texture origin at the bottom, so the top edge has to sample v = 1 there
        // and v = 0 elsewhere.
        EXPECT_EQ(q[0].v, gl ? 1.0f : 0.0f); // top edge
        EXPECT_EQ(q[2].v, gl ? 0.0f : 1.0f); // bottom edge
        EXPECT_EQ(q[3].x, 200.0f);
        EXPECT_EQ(q[3].y, 100.0f);
        EXPECT_EQ(0, std::memcmp(Block(), before, sizeof(before)));
    }
    rhi.context.openGL = false;
    // Two quads leave one entry, since setting a state to the value it already has is not logged.
    EXPECT_EQ(rhi.Calls("SetDepthFunc"), std::vector<std::string>{"SetDepthFunc 6"});
}

TEST_F(DrawTest, ViewportOrthoWritesPixelSpaceMatrices)
{
    rhi.state.SetDrawState(rhi.state.GetDrawState().SetViewport(0, 0, 400, 200));
    zulRenderDraw::SetViewportOrtho();
    const f32* b = Block();
    const zulMatrix identity;
    // The block holds two matrices of 16 floats. The first is the identity, 64 bytes, and the
    // second starts at float 16.
    EXPECT_EQ(0, std::memcmp(b, identity.m, 64));
    // Pixel x 400 maps to 400 * 2 / 400 - 1 = 1. The negative y scale puts pixel row 0 at +1 and
    // row 200 at -1, so y runs downwards.
    EXPECT_FLOAT_EQ(b[16 + 0], 2.0f / 400.0f);
    EXPECT_FLOAT_EQ(b[16 + 5], -2.0f / 200.0f);
    EXPECT_FLOAT_EQ(b[16 + 12], -1.0f);
    EXPECT_FLOAT_EQ(b[16 + 13], 1.0f);
}

TEST_F(DrawTest, RenderScreenFitsTheVirtualSizeAndConvertsBothWays)
{
    rhi.state.SetDrawState(rhi.state.GetDrawState().SetViewport(0, 0, 1600, 900));
    zulRenderScreenLocal& screen = static_cast<zulRenderScreenLocal&>(*zul::cRenderScreen);
    // The scale is the smaller of 1600 / 640 = 2.5 and 900 / 480 = 1.875, so the width is 640 *
    // 1.875 = 1200 and the left bar (1600 - 1200) / 2 = 200.
    screen.SetVirtualSize(640, 480); // pillar-boxed: 1200 x 900 at x 200
    f32 x = 0, y = 0, w = 640, h = 480;
    screen.VirtualToWindow(x, y, w, h);
    EXPECT_FLOAT_EQ(x, 200.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(w, 1200.0f);
    EXPECT_FLOAT_EQ(h, 900.0f);
    f32 px = 800, py = 450;
    // The way back takes off the bar first and then the scale: (800 - 200) / 1.875 = 320 and 450 /
    // 1.875 = 240.
    screen.WindowToVirtual(px, py);
    EXPECT_FLOAT_EQ(px, 320.0f);
    EXPECT_FLOAT_EQ(py, 240.0f);
    // The matrix puts virtual (0, 0) at the rectangle's top-left in clip space.
    const zulMatrix& m = screen.GetMatrix();
    EXPECT_FLOAT_EQ(0 * m.m[0] + m.m[12], -1.0f + 2.0f * 200.0f / 1600.0f);
    // The picture fills the whole height, so virtual y 480 falls on the bottom edge of clip space.
    EXPECT_FLOAT_EQ(480 * m.m[5] + m.m[13], -1.0f);
}

TEST_F(DrawTest, BoxIndexBufferIsStaticWith36ShortIndices)
{
    zulRHIBuffer* ib = zulDebugShapes::BoxIndexBuffer().m_indexBuffer.Get();
    ASSERT_NE(ib, nullptr);
    // 36 indices of two bytes, three for each of the box's twelve triangles, take 72 bytes.
    EXPECT_EQ(ib->m_size, 72u);
    EXPECT_EQ(ib->m_stride, 2u);
    EXPECT_EQ(ib->m_usageType, RBOU_STATIC);
    const u16* idx = reinterpret_cast<const u16*>(static_cast<zultest::RecordingBuffer*>(ib)->bytes.data());
    EXPECT_EQ((std::vector<u16>(idx, idx + 6)), (std::vector<u16>{0, 1, 3, 4, 7, 5}));
}

TEST_F(DrawTest, ScenesIssueTheirDrawsInOrder)
{
    zulScenes::WhiteQuadOnBlack(64, 32);
    EXPECT_EQ(rhi.Calls("Bind"), (std::vector<std::string>{"BindDefaultShader", "BindTexture 4x4"}));
    EXPECT_EQ(rhi.Calls("Draw"), std::vector<std::string>{"DrawElements 0 6 0"});
    const zulBatchedVertex* q = LastQuad();
    EXPECT_EQ(q[3].x, 32.0f);

    rhi.ClearLog();
    const std::vector<zulScenePixel> expect = zulScenes::RenderTargetToWindow(64, 32);
    EXPECT_EQ(expect.size(), 2u);
    const std::vector<std::string> calls = rhi.Calls();
    auto at = [&](const std::string& e) { return std::find(calls.begin(), calls.end(), e) - calls.begin(); };
    EXPECT_LT(at("BindRenderTarget 64 15"), at("SetClearColor 1 0 0 1"));
    // The clear has to come before the unbind, or it would colour the window instead of the
    // target.
    EXPECT_LT(at("SetClearColor 1 0 0 1"), at("UnbindRenderTarget"));
    EXPECT_LT(at("UnbindRenderTarget"), at("BindTexture 64x32"));
    EXPECT_LT(at("BindTexture 64x32"), at("DrawElements 0 6 6"));
    // A missing entry yields the log's size as its position. This check shows that the last step
    // is present, and the strict comparisons above then prove the same for the steps before it.
    EXPECT_NE(at("DrawElements 0 6 6"), (long)calls.size());
}
} // namespace
