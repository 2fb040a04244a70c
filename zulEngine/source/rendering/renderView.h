// The camera block every GPU program reads ("RenderView", 944 bytes in std140
// layout) and the render view record it is computed from each frame. The
// game renderer owns one zulRenderView per eye of each view, fills the camera
// fields and calls SetupProjection and Update; Update derives the inverse,
// previous, rotation, clip and normal matrices and the frustum corner rays
// and uploads the block (as a render command when recording). Screen drawing
// overwrites only the first two matrices (projection and model-view).
//
// Usage:
//   view.fov = 90; view.zNear = 0.01f; view.zFar = 64; view.aspect = w / h;
//   view.SetupProjection();
//   view.Update();
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/math/plane.h"
#include "zulEngine/source/math/quat.h"
#include "zulEngine/source/math/vector.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rendering/uniformBuffer.h"

struct uniformMemberInfo_s;

// CPU image of the "RenderView" block; offsets fixed by std140.
struct cUniformBufferRenderView
{
    // Thirteen identity matrices, focal coordinates and corners zero.
    cUniformBufferRenderView();

    f32 uProjectionMatrix[16];
    f32 uModelViewMatrix[16];
    f32 uInverseProjectionMatrix[16];
    f32 uPrevProjection[16];
    f32 uInverseModelViewMatrix[16];
    f32 uPrevModelView[16];
    f32 uRotationMatrix[16];
    f32 uInverseRotationMatrix[16];
    f32 uTransposedRotationMatrix[16];
    f32 uClipMatrix[16];
    f32 uInverseClipMatrix[16];
    f32 uPrevClipMatrix[16];
    f32 uNormalMatrix[16];
    f32 uViewOrigin[3];
    f32 uViewWidth;
    f32 uViewHeight;
    f32 uZNear;
    f32 uZFar;
    f32 pad0;
    f32 uInvFocalCoords[2];
    f32 pad1[2];
    f32 uFrustumCorners[4][4];

    // Appends the twenty member descriptors in member order.
    static void GetMembers(zulArray<uniformMemberInfo_s>& members);
};

struct zulRenderView
{
    // Culling planes, extracted by the owner from the clip matrix.
    zulPlane planes[6];
    zulVec3 eyePosition;
    f32 focalX = 0.0f; // tan(fov / 2) * aspect
    f32 focalY = 0.0f; // tan(fov / 2)
    zulMatrix projection;
    zulMatrix modelView;
    zulMatrix rotation;
    zulMatrix clip; // modelView * projection
    zulMatrix prevProjection;
    zulMatrix prevModelView;
    zulMatrix prevClip;
    zulQuat orientation;
    f32 fov = 90.0f; // vertical, degrees
    f32 zNear = 0.01f;
    f32 zFar = 64.0f;
    f32 width = 0.0f;
    f32 height = 0.0f;
    f32 aspect = 1.0f;
    f32 frustumCorners[4][4] = {};

    // Right-handed perspective from fov, near, far and aspect (clip -1..1).
    void SetupProjection();
    // Fills the block for this view (and the frustum corners) and uploads it.
    void Update();
    // The block for this view without uploading it.
    void ComputeBlock(cUniformBufferRenderView& out);

    // The "RenderView" uniform buffer resource.
    static zulUniformBuffer<cUniformBufferRenderView>& UniformBuffer();
    // Main thread: writes projection (offset 0) and model-view (offset 64)
    // when the RHI buffer exists.
    static void WriteScreenMatrices(const zulMatrix& projection, const zulMatrix& modelView);
};

// The inverse of any invertible 4 x 4 matrix (the identity for a singular
// one); the camera block's inverse projection and inverse clip matrices need
// it, as zulMatrix::Invert handles affine matrices only.
zulMatrix zulMatrixInverseGeneral(const zulMatrix& m);

// Keep the block's projection or model-view for the scope and write it back
// at its end (read from the block's CPU copy).
class zulScopedBlockMatrix
{
public:
    explicit zulScopedBlockMatrix(u32 offset);
    ~zulScopedBlockMatrix();
    zulScopedBlockMatrix(const zulScopedBlockMatrix&) = delete;
    zulScopedBlockMatrix& operator=(const zulScopedBlockMatrix&) = delete;

private:
    u32 m_offset;
    bool m_bSaved = false;
    f32 m_saved[16];
};

class zulScopedProjection : public zulScopedBlockMatrix
{
public:
    zulScopedProjection() : zulScopedBlockMatrix(0) {}
};

class zulScopedModelView : public zulScopedBlockMatrix
{
public:
    zulScopedModelView() : zulScopedBlockMatrix(64) {}
};

class zulStatGroup;
class zulStatSimpleFloatCounter;

// The dynamic-resolution statistics ("stat resolutionscale"); nothing sets
// them yet, so the page shows zeros.
namespace zulResolutionScaleStats
{
zulStatGroup& Group();
zulStatSimpleFloatCounter& ActiveScale();
zulStatSimpleFloatCounter& TimeFraction();
zulStatSimpleFloatCounter& WidthPercentage();
zulStatSimpleFloatCounter& HeightPercentage();
} // namespace zulResolutionScaleStats
