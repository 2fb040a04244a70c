// The "RenderView" block: its std140 layout and member list, the projection,
// the derived matrices (the inverse projection and inverse clip matrices are
// true inverses), the frustum corners, the upload path and the settings.
#include <cmath>
#include <cstring>
#include <string>

#include "frontEndScenes.h"
#include "rendererFixture.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderView.h"

namespace
{
using rendertest::RendererTest;

// Goes through the sixteen elements one by one with an absolute tolerance. EXPECT rather than
// ASSERT lets a wrong matrix report each bad element together with its index.
void ExpectNear(const zulMatrix& a, const zulMatrix& b, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

TEST(RenderViewBlock, MembersDescribeTheStd140Layout)
{
    zulArray<uniformMemberInfo_s> members;
    cUniformBufferRenderView::GetMembers(members);
    ASSERT_EQ(members.Length(), 20u);
    // Walk the descriptors with the std140 rules and compare with the struct.
    u32 offset = 0;
    // Thirteen 64-byte matrices fill 0 to 831. The three-float origin at 832 ends at 844, and the
    // scalar after it takes the fourth slot of the same 16-byte row.
    const u32 expected[] = {0,   64,  128, 192, 256, 320, 384, 448, 512, 576,
                            640, 704, 768, 832, 844, 848, 852, 856, 864, 880};
    for (u32 i = 0; i < members.Length(); ++i)
    {
        const uniformMemberInfo_s& m = members[i];
        // A matrix counts as an array of its vectors, so its start is rounded to 16 as well.
        const bool array = m.arrayCount > 1 || m.vectors > 1;
        const u32 align = array ? 16u : (u32)m.bytesPerVector;
        // Rounds up to the next multiple of align: the two floats at 864 end at 872, and (872 +
        // 15) / 16 * 16 gives 880 for the last array.
        offset = (offset + align - 1) / align * align;
        EXPECT_EQ(offset, expected[i]) << m.name.CStr();
        EXPECT_EQ(m.type, RUT_FLOAT);
        // Array elements are 16 bytes apart, whereas a lone vector advances only by its
        // components. That is why uViewOrigin aligns to 16 yet moves the offset by just 12.
        offset += array ? 16u * (u32)(m.vectors * m.arrayCount) : (u32)(m.components * 4);
    }
    // The last member adds 4 * 16 to 880, so the struct has to be 944 bytes with no tail padding.
    EXPECT_EQ(offset, (u32)sizeof(cUniformBufferRenderView));
    EXPECT_STREQ(members[13].name.CStr(), "uViewOrigin");
    EXPECT_EQ(members[13].bytesPerVector, 16);
    EXPECT_EQ(members[13].components, 3);
    EXPECT_EQ(members[19].arrayCount, 4);
}

TEST(RenderViewBlock, ProjectionOfTheGameCamera)
{
    zulRenderView view;
    view.fov = 90.0f;
    view.aspect = 1.0f;
    view.zNear = 0.01f;
    view.zFar = 64.0f;
    view.SetupProjection();
    EXPECT_NEAR(view.projection.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(view.projection.m[5], 1.0f, 1e-6f);
    // Elements 10 and 14 are -(far + near) / (far - near) = -64.01 / 63.99 and -2 * far * near /
    // (far - near) = -1.28 / 63.99.
    EXPECT_NEAR(view.projection.m[10], -1.0003126f, 1e-6f);
    EXPECT_EQ(view.projection.m[11], -1.0f);
    EXPECT_NEAR(view.projection.m[14], -0.020003125f, 1e-8f);
    EXPECT_EQ(view.projection.m[15], 0.0f);
}

TEST(RenderViewBlock, DerivedMatricesAndCorners)
{
    zulRenderView view;
    view.fov = 74.0f;
    view.aspect = 1.5f;
    view.SetupProjection();
    view.focalX = 0.75f;
    view.focalY = 0.5f;
    view.modelView.RotateZ(0.7f);
    view.modelView.RotateX(0.2f);
    view.rotation = view.modelView;
    // The model-view stands on the left of the product, the same order UploadFixedView uses.
    // Swapping the factors gives a different clip matrix.
    view.clip = view.modelView * view.projection;
    cUniformBufferRenderView block;
    view.ComputeBlock(block);

    const zulMatrix identity;
    ExpectNear(zulMatrix(block.uInverseProjectionMatrix) * view.projection, identity, 1e-4f,
               "inverse projection");
    ExpectNear(zulMatrix(block.uInverseClipMatrix) * view.clip, identity, 1e-3f, "inverse clip");
    // A model-view without translation inverts to its transpose.
    ExpectNear(zulMatrix(block.uInverseModelViewMatrix), view.modelView.Transpose(), 1e-6f,
               "inverse model-view");
    ExpectNear(zulMatrix(block.uTransposedRotationMatrix), view.rotation.Transpose(), 1e-6f,
               "transposed rotation");
    // Identity orientation: corners (-fx, 1, fy), (fx, 1, fy), (-fx, 1, -fy), (fx, 1, -fy).
    const float corners[4][4] = {
        {-0.75f, 1, 0.5f, 1}, {0.75f, 1, 0.5f, 1}, {-0.75f, 1, -0.5f, 1}, {0.75f, 1, -0.5f, 1}};
    // The corners stay axis-aligned although modelView and rotation were turned above, so they do
    // not come from those two matrices. The comparison is bytewise and allows no rounding.
    EXPECT_EQ(0, std::memcmp(block.uFrustumCorners, corners, sizeof(corners)));
    EXPECT_EQ(block.uInvFocalCoords[0], 0.75f);
}

TEST_F(RendererTest, UpdateUploadsTheWholeBlockAtOnceOrFromTheGameThread)
{
    const zulRenderView view = zulScenes::UploadFixedView(640, 480);
    // This pointer is read again after the second upload, so the test relies on the buffer keeping
    // its storage between updates.
    const u8* data = static_cast<const u8*>(zulRenderView::UniformBuffer().m_buffer->GetData());
    cUniformBufferRenderView expected;
    zulRenderView copy = view;
    copy.ComputeBlock(expected);
    EXPECT_EQ(0, std::memcmp(data, &expected, sizeof(expected)));
    float origin[3], widthHeight[2], focal[2];
    // The offsets are those checked in the layout test: origin at 832, width and height at 844 and
    // 848, focal pair at 864.
    std::memcpy(origin, data + 832, 12);
    std::memcpy(widthHeight, data + 844, 8);
    std::memcpy(focal, data + 864, 8);
    EXPECT_EQ(origin[2], 3.0f);
    EXPECT_EQ(widthHeight[0], 640.0f);
    EXPECT_EQ(widthHeight[1], 480.0f);
    EXPECT_EQ(focal[0], view.focalX);

    // On the game thread the block travels in a command.
    zulRenderView other = view;
    other.width = 320.0f;
    OnGameThread([&] { other.Update(); });
    float width;
    std::memcpy(&width, data + 844, 4);
    // The game thread has finished by now, yet the old width must remain until the recorded
    // command is executed.
    EXPECT_EQ(width, 640.0f);
    RunRecorded();
    std::memcpy(&width, data + 844, 4);
    EXPECT_EQ(width, 320.0f);
}

TEST(RenderViewSettings, FieldOfViewIsClamped)
{
    zultest::ScopedRecordingApp app;
    // Copied into a std::string so that the value outlives the Cvar_Set calls below and can be
    // restored.
    const std::string old = Cvar_Find("r_fov")->GetString();
    Cvar_Set("r_fov", "0");
    // Limits of 1 and 179 keep tan(fov / 2) away from zero at 0 degrees and from its pole at 180.
    EXPECT_EQ(Cvar_Find("r_fov")->GetFloat(), 1.0f);
    Cvar_Set("r_fov", "200");
    EXPECT_EQ(Cvar_Find("r_fov")->GetFloat(), 179.0f);
    Cvar_Set("r_fov", old.c_str());
    EXPECT_NE(Cvar_Find("r_resolutionscale_numframesbeforelowering"), nullptr);
}
} // namespace
