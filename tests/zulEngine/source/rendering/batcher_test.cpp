// The geometry batcher on the recording back end: per-frame reset, growth
// after an overflowing frame, the capacity limits of each add, what reaches
// the draw (never an index past the uploaded vertices, never a zero-count
// draw) and the buffers after a restart.
#include <string>
#include <vector>

#include "rendererFixture.h"

namespace
{
using rendertest::RendererTest;

const u8 kRed[4] = {255, 0, 0, 255};

class BatcherTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        NextFrame();
        // A new frame's first add resets (and, after an overflow, grows) the batch.
        b.CheckFrame();
    }
    zulBatchedVertices& b = *zul::cBatchedVertices;

    void FillVertices(u32 count)
    {
        for (u32 i = 0; i < count; ++i)
            b.AddVertex((f32)i, 0, 0, 0, 0, kRed);
    }
    // Indices of the last draw.
    std::vector<u32> DrawnIndices(u32 first, u32 count)
    {
        const u32* idx = reinterpret_cast<const u32*>(rhi.state.lastIndexBuffer->bytes.data());
        return std::vector<u32>(idx + first, idx + first + count);
    }
};

TEST_F(BatcherTest, QuadsUploadAndDrawTheirRange)
{
    b.AddQuad(10, 20, 0, 4, 2, 0, 0, 1, 1, kRed);
    b.DrawTriangles();
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed);
    b.DrawTriangles();
    EXPECT_EQ(rhi.Calls("Draw"), (std::vector<std::string>{"DrawElements 0 6 0", "DrawElements 0 6 6"}));
    EXPECT_EQ(DrawnIndices(0, 12), (std::vector<u32>{0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7}));
    const zulBatchedVertex* v =
        reinterpret_cast<const zulBatchedVertex*>(rhi.state.lastVertexBuffer->bytes.data());
    EXPECT_EQ(v[3].x, 14.0f);
    EXPECT_EQ(v[3].y, 22.0f);
    EXPECT_EQ(v[3].u, 1.0f);
    EXPECT_EQ(v[3].r, 255);
    EXPECT_EQ(rhi.state.lastVertexBuffer->m_stride, 24u);
    EXPECT_EQ(rhi.state.lastIndexBuffer->GetElementCount(), 0xC000u);
}

TEST_F(BatcherTest, RepeatedDrawsAndShortBatches)
{
    b.AddVertex(0, 0, 0, 0, 0, kRed);
    b.AddVertex(1, 0, 0, 0, 0, kRed);
    b.DrawTriangles(); // two pending vertices: nothing
    EXPECT_TRUE(rhi.Calls("Draw").empty());
    // Nothing drawn yet this frame: an empty draw issues nothing at all.
    NextFrame();
    b.DrawTriangles();
    EXPECT_TRUE(rhi.Calls("Draw").empty());
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed);
    b.DrawTriangles();
    b.DrawTriangles(); // the same batch again
    EXPECT_EQ(rhi.Calls("Draw"), (std::vector<std::string>{"DrawElements 0 6 0", "DrawElements 0 6 0"}));
    b.AddLine(0, 0, 0, 1, 1, 1, kRed);
    b.DrawLines();
    EXPECT_EQ(rhi.Calls("Draw").back(), "DrawElements 1 2 6");
    EXPECT_EQ(DrawnIndices(6, 2), (std::vector<u32>{4, 5}));
}

TEST_F(BatcherTest, CapacityLimitsOfEachAdd)
{
    const u32 vcap = b.GetVertexCapacity(), icap = b.GetIndexCapacity();
    FillVertices(vcap - 5);
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed); // vertex count capacity - 5: accepted
    EXPECT_FALSE(b.HasOverflowed());
    EXPECT_EQ(b.GetVertexCount(), vcap - 1);
    NextFrame();
    FillVertices(vcap - 4);
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed); // capacity - 4: refused
    EXPECT_TRUE(b.HasOverflowed());
    EXPECT_EQ(b.GetVertexCount(), vcap - 4);

    NextFrame(); // the overflowing frame doubles both arrays
    b.CheckFrame();
    EXPECT_EQ(b.GetVertexCapacity(), 2 * vcap);
    EXPECT_EQ(b.GetIndexCapacity(), 2 * icap);
}

TEST_F(BatcherTest, TriangleIndexBoundaries)
{
    FillVertices(3);
    // Reach exactly capacity - 4 with lines (2 indices each) and triangles.
    const u32 icap = b.GetIndexCapacity();
    while (b.GetIndexCount() + 3 <= icap - 4)
        b.AddTriangle(0, 1, 2);
    while (b.GetIndexCount() < icap - 4)
        b.AddLine(0, 0, 0, 1, 1, 1, kRed);
    ASSERT_EQ(b.GetIndexCount(), icap - 4);
    b.AddTriangle(0, 1, 2);
    EXPECT_FALSE(b.HasOverflowed());
    EXPECT_EQ(b.GetIndexCount(), icap - 1);
    NextFrame();
    FillVertices(3);
    while (b.GetIndexCount() + 3 <= icap - 3)
        b.AddTriangle(0, 1, 2);
    while (b.GetIndexCount() < icap - 3)
        b.AddLine(0, 0, 0, 1, 1, 1, kRed);
    ASSERT_EQ(b.GetIndexCount(), icap - 3);
    b.AddTriangle(0, 1, 2);
    EXPECT_TRUE(b.HasOverflowed());
    EXPECT_EQ(b.GetIndexCount(), icap - 3);
}

TEST_F(BatcherTest, OverflowKeepsWhatFitAndNeverIndexesRefusedVertices)
{
    const u32 vcap = b.GetVertexCapacity();
    FillVertices(vcap + 1);
    EXPECT_EQ(b.GetVertexCount(), vcap);
    EXPECT_TRUE(b.HasOverflowed());
    const u32 indices = b.GetIndexCount();
    // Lines and triangles over vertices that no longer fit add no indices.
    b.AddLine(0, 0, 0, 1, 1, 1, kRed);
    b.AddTriangle(0, 1, (i32)vcap);
    EXPECT_EQ(b.GetIndexCount(), indices);
    b.AddTriangle(0, 1, 2);
    b.DrawTriangles();
    for (u32 i : DrawnIndices(0, b.GetIndexCount()))
        EXPECT_LT(i, vcap);

    NextFrame();
    b.CheckFrame();
    EXPECT_EQ(b.GetVertexCapacity(), 2 * vcap);
    EXPECT_EQ(b.GetIndexCapacity(), 3 * vcap);
    EXPECT_EQ(b.GetVertexCount(), 0u);
    FillVertices(2 * vcap);
    EXPECT_FALSE(b.HasOverflowed());
}

TEST_F(BatcherTest, RestartDropsTheBuffersAndTheNextDrawMakesNewOnesAtCurrentSize)
{
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed);
    b.DrawTriangles();
    zulRenderer::OnRHIRelease();
    zulRenderer::Restart();
    rhi.ClearLog();
    EXPECT_EQ(b.GetVertexCount(), 0u);
    b.AddQuad(0, 0, 0, 1, 1, 0, 0, 1, 1, kRed);
    b.DrawTriangles();
    const std::string vertexBuffer = "CreateVertexBuffer " + std::to_string(b.GetVertexCapacity()) + " 24 1";
    EXPECT_EQ(rhi.Calls("Create"),
              (std::vector<std::string>{vertexBuffer, "CreateIndexBuffer " +
                                                          std::to_string(b.GetIndexCapacity()) + " 4 1"}));
}
} // namespace
