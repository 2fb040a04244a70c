// The "RenderView" block: its layout and member list, the per-view
// projection and the per-frame derivation and upload; the render-view
// settings.
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rendering/bind.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rhi/rhiResources.h"

// Turns a camera record into the "RenderView" uniform block and sends it to the GPU buffer, and
// lets screen drawing borrow the first two matrices of that block. After a lens field changes,
// SetupProjection must run before Update, because ComputeBlock copies the stored projection and
// does not rebuild it. Update fills a block on the stack and enqueues its upload, while
// WriteScreenMatrices and zulScopedBlockMatrix write to the buffer directly. These paths share one
// static buffer and skip the write when its RHI object is absent. The bind function at the end
// registers the cvars and creates the resolution statistics.
static_assert(sizeof(cUniformBufferRenderView) == 944, "RenderView block size");
// Thirteen matrices of 64 bytes end at 832. The origin takes 12 bytes, so uViewWidth packs in
// right behind it at 844. A change to the struct has to keep these offsets and the list in
// GetMembers in step.
static_assert(offsetof(cUniformBufferRenderView, uViewOrigin) == 832, "std140 offset");
static_assert(offsetof(cUniformBufferRenderView, uViewWidth) == 844, "std140 offset");
static_assert(offsetof(cUniformBufferRenderView, uZFar) == 856, "std140 offset");
// uZFar ends at 860, so pad0 moves this pair to 864, a multiple of 8. In the same way pad1 moves
// the corners from 872 to 880, a multiple of 16.
static_assert(offsetof(cUniformBufferRenderView, uInvFocalCoords) == 864, "std140 offset");
static_assert(offsetof(cUniformBufferRenderView, uFrustumCorners) == 880, "std140 offset");

// At 179 degrees the half angle is still under 90, where the tangent that SetupProjection takes of
// a view's fov has its pole.
zulCvar r_fov(zulCvar::kListed, "r_fov", "74.0", "Field of view", CVF_FLOAT | CVF_ARCHIVE | CVF_PERUSER, 1.0f,
              179.0f, true);
zulCvar r_resolutionscale(
    zulCvar::kListed, "r_resolutionscale", "0",
    "Enable resolution scaling - can either be at a fixed scale or dynamically adjust based "
    "on performance",
    CVF_INT | CVF_ARCHIVE);
zulCvar r_resolutionscale_fixedscale(
    zulCvar::kListed, "r_resolutionscale_fixedscale", "1.0",
    "Forces the resolution to scale at this value (ignored if dynamic scaling is "
    "enabled)",
    CVF_FLOAT | CVF_ARCHIVE, 0.1f, 1.0f, true);
zulCvar r_resolutionscale_targetdrawtime(
    zulCvar::kListed, "r_resolutionscale_targetdrawtime", "1.125",
    "The targeted session draw time before downscaling the resolution (Note: "
    "use the statrhi command to see the session draw time)",
    CVF_FLOAT | CVF_ARCHIVE);
zulCvar r_resolutionscale_gooddrawtime(
    zulCvar::kListed, "r_resolutionscale_gooddrawtime", "0.9",
    "The required time in which the session draw time must fall under in order "
    "to upscale the resolution (Note: use the statrhi command to see the session "
    "draw time)",
    CVF_FLOAT | CVF_ARCHIVE);
zulCvar r_resolutionscale_lowerspeed(zulCvar::kListed, "r_resolutionscale_lowerspeed", "0.1",
                                     "Sets how fast to downscale the resolution", CVF_FLOAT | CVF_ARCHIVE);
zulCvar r_resolutionscale_increasespeed(zulCvar::kListed, "r_resolutionscale_increasespeed", "0.1",
                                        "Sets how fast to upscale the resolution", CVF_FLOAT | CVF_ARCHIVE);
zulCvar r_resolutionscale_numframesbeforeraising(zulCvar::kListed, "r_resolutionscale_numframesbeforeraising",
                                                 "200",
                                                 "Number of frames to wait before increasing resolution when "
                                                 "performance is good",
                                                 CVF_INT | CVF_ARCHIVE);
// The default wait is a tenth of the one for raising, 20 frames against 200, so the settings
// favour a quick drop and a slow recovery.
zulCvar
    r_resolutionscale_numframesbeforelowering(zulCvar::kListed, "r_resolutionscale_numframesbeforelowering",
                                              "20",
                                              "Number of frames to wait before decreasing resolution when "
                                              "performance is bad",
                                              CVF_INT | CVF_ARCHIVE);
zulCvar r_resolutionscale_aggressive(zulCvar::kListed, "r_resolutionscale_aggressive", "0",
                                     "If enabled, resolution scale will adjust aggressively",
                                     CVF_BOOL | CVF_ARCHIVE);

namespace
{
// Its m_buffer can be null, so code that writes through it tests the pointer first.
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferRenderView>> s_renderViewBuffer("RenderView");

void CopyMatrix(f32 (&out)[16], const zulMatrix& m)
{
    // out is a reference to an array, so sizeof gives the full 64 bytes; a plain pointer parameter
    // would give the size of a pointer.
    std::memcpy(out, m.m, sizeof(out));
}

// The upper-left 3 x 3 block transposed; row 3 and column 3 unchanged.
zulMatrix Transpose3x3(const zulMatrix& m)
{
    // Starting from a copy carries over row 3 and column 3, and reading from m means no element is
    // overwritten before it is used. For r = 0 and c = 1, element 4 of m lands in element 1 of t.
    zulMatrix t = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[r * 4 + c] = m.m[c * 4 + r];
    return t;
}

// Runs from the command that Update enqueues. The buffer is looked up and tested here, at
// execution, because it may have changed since the command was recorded.
void Upload(const cUniformBufferRenderView& block)
{
    zulUniformBuffer<cUniformBufferRenderView>& ub = zulRenderView::UniformBuffer();
    if (ub.m_buffer)
        ub.m_buffer->Update(&block, 0, 0);
}
} // namespace

cUniformBufferRenderView::cUniformBufferRenderView()
{
    // Clears the padding as well, so no undefined bytes are uploaded.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    const zulMatrix identity;
    // Pointers to whole arrays keep the 16-element type that CopyMatrix needs. A matrix left out
    // of this list would stay all zeros instead of identity.
    f32(*matrices[])[16] = {&uProjectionMatrix, &uModelViewMatrix,        &uInverseProjectionMatrix,
                            &uPrevProjection,   &uInverseModelViewMatrix, &uPrevModelView,
                            &uRotationMatrix,   &uInverseRotationMatrix,  &uTransposedRotationMatrix,
                            &uClipMatrix,       &uInverseClipMatrix,      &uPrevClipMatrix,
                            &uNormalMatrix};
    for (auto* m : matrices)
        CopyMatrix(*m, identity);
}

// The order and the shapes must match the struct. The two pads have no descriptor, since the
// alignment given for the member after each of them already accounts for the gap.
void cUniformBufferRenderView::GetMembers(zulArray<uniformMemberInfo_s>& members)
{
    static const char* const matrices[] = {
        "uProjectionMatrix", "uModelViewMatrix",        "uInverseProjectionMatrix",
        "uPrevProjection",   "uInverseModelViewMatrix", "uPrevModelView",
        "uRotationMatrix",   "uInverseRotationMatrix",  "uTransposedRotationMatrix",
        "uClipMatrix",       "uInverseClipMatrix",      "uPrevClipMatrix",
        "uNormalMatrix"};
    for (const char* name : matrices)
        members.Add(uniformMemberInfo_s(name, RUT_FLOAT, 16, 4, 4, 1));
    // Alignment 16 but only three components: the fourth slot is free for uViewWidth, whose
    // alignment is 4.
    members.Add(uniformMemberInfo_s("uViewOrigin", RUT_FLOAT, 16, 3, 1, 1));
    members.Add(uniformMemberInfo_s("uViewWidth", RUT_FLOAT, 4, 1, 1, 1));
    members.Add(uniformMemberInfo_s("uViewHeight", RUT_FLOAT, 4, 1, 1, 1));
    members.Add(uniformMemberInfo_s("uZNear", RUT_FLOAT, 4, 1, 1, 1));
    members.Add(uniformMemberInfo_s("uZFar", RUT_FLOAT, 4, 1, 1, 1));
    members.Add(uniformMemberInfo_s("uInvFocalCoords", RUT_FLOAT, 8, 2, 1, 1));
    // An array of four 4-component vectors, 64 bytes, which closes the block at 944.
    members.Add(uniformMemberInfo_s("uFrustumCorners", RUT_FLOAT, 16, 4, 1, 4));
}

// Builds the matrix of cofactors, already transposed, and divides it by the determinant. Unlike an
// affine inverse it assumes nothing about the last row or column, which a perspective matrix
// needs.
zulMatrix zulMatrixInverseGeneral(const zulMatrix& in)
{
    const f32* m = in.m;
    f32 inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row: inv[0], inv[4], inv[8] and inv[12] are the cofactors of m[0] to
    // m[3], so the determinant costs only four more products.
    const f32 det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // A NaN or infinite determinant also yields the identity, so callers cannot tell a failed
    // inverse from a real identity. A tiny nonzero determinant still passes and gives very large
    // elements.
    if (det == 0.0f || !std::isfinite(det))
        return zulMatrix();
    const f32 scale = 1.0f / det;
    zulMatrix out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] * scale;
    return out;
}

// Writes only the projection member; clip, focalX and focalY keep their values and have to be
// brought up to date by the caller. zNear and aspect must not be zero and zFar must differ from
// zNear, or the divisions below break down.
void zulRenderView::SetupProjection()
{
    // Dividing by 360 instead of 180 halves the angle while converting it to radians: a fov of 90
    // gives tan(45 degrees) = 1.
    const f32 t = std::tan(fov * 3.1415927f / 360.0f);
    const f32 n = zNear, f = zFar, a = aspect;
    const f32 top = t * n, bottom = -t * n, right = t * n * a, left = -t * n * a;
    projection = zulMatrix();
    // A default matrix is the identity, and its 1 in element 15 would be added to w. With
    // everything zeroed, element 11 alone makes w equal to -z.
    for (f32& e : projection.m)
        e = 0.0f;
    projection.m[0] = 2.0f * n / (right - left);
    projection.m[5] = 2.0f * n / (top - bottom);
    // The frustum is symmetric, so this element and the next come out as 0.
    projection.m[8] = (right + left) / (right - left);
    projection.m[9] = (top + bottom) / (top - bottom);
    // Together with element 14 this maps z = -n to depth -1 and z = -f to depth 1 after the divide
    // by w. With n = 0.01 and f = 64 the two elements are about -1.0003 and -0.0200.
    projection.m[10] = -(f + n) / (f - n);
    projection.m[11] = -1.0f;
    projection.m[14] = -2.0f * f * n / (f - n);
}

// Has a side effect on the view: it rewrites frustumCorners. The rotation, clip and previous
// matrices are copied as they stand, so they must be current before the call.
void zulRenderView::ComputeBlock(cUniformBufferRenderView& block)
{
    block = cUniformBufferRenderView();

    // The order is left-top, right-top, left-bottom, right-bottom.
    const f32 corners[4][2] = {{-focalX, focalY}, {focalX, focalY}, {-focalX, -focalY}, {focalX, -focalY}};
    const zulMatrix r(orientation);
    for (int i = 0; i < 4; ++i)
    {
        const f32 cx = corners[i][0], cy = corners[i][1];
        // Row 1 of the orientation is the view direction, at weight 1, with rows 0 and 2 as the
        // sideways and upward offsets. With an identity orientation and both focal values 1,
        // corner 0 is (-1, 1, 1). The rays are not normalised, so each reaches a plane one unit
        // ahead.
        for (int j = 0; j < 3; ++j)
            frustumCorners[i][j] = cx * r.m[0 * 4 + j] + 1.0f * r.m[1 * 4 + j] + cy * r.m[2 * 4 + j];
        frustumCorners[i][3] = 1.0f;
    }

    CopyMatrix(block.uProjectionMatrix, projection);
    CopyMatrix(block.uModelViewMatrix, modelView);
    CopyMatrix(block.uRotationMatrix, rotation);
    CopyMatrix(block.uClipMatrix, clip);
    CopyMatrix(block.uPrevProjection, prevProjection);
    CopyMatrix(block.uPrevModelView, prevModelView);
    CopyMatrix(block.uPrevClipMatrix, prevClip);
    // Perspective matrices are not affine: Invert would drop element 11.
    CopyMatrix(block.uInverseProjectionMatrix, zulMatrixInverseGeneral(projection));
    // A clip matrix that cannot be inverted leaves the identity here.
    CopyMatrix(block.uInverseClipMatrix, zulMatrixInverseGeneral(clip));
    CopyMatrix(block.uInverseModelViewMatrix, modelView.Invert());
    CopyMatrix(block.uInverseRotationMatrix, rotation.Invert());
    const zulMatrix transposedRotation = Transpose3x3(rotation);
    CopyMatrix(block.uTransposedRotationMatrix, transposedRotation);
    // The inverse transpose of the model-view's 3 x 3 block, combined with the transposed
    // rotation. If both blocks hold the same pure rotation, the factors cancel and the 3 x 3 part
    // is the identity.
    CopyMatrix(block.uNormalMatrix, Transpose3x3(modelView).Invert() * transposedRotation);
    block.uViewOrigin[0] = eyePosition.x;
    block.uViewOrigin[1] = eyePosition.y;
    block.uViewOrigin[2] = eyePosition.z;
    block.uViewWidth = width;
    block.uViewHeight = height;
    block.uZNear = zNear;
    block.uZFar = zFar;
    // The half-angle tangents go in directly, with no reciprocal taken: 1.5 and 1 for a fov of 90
    // and an aspect of 1.5.
    block.uInvFocalCoords[0] = focalX;
    block.uInvFocalCoords[1] = focalY;
    std::memcpy(block.uFrustumCorners, frustumCorners, sizeof(block.uFrustumCorners));
}

void zulRenderView::Update()
{
    cUniformBufferRenderView block;
    ComputeBlock(block);
    // The block is captured by value because the command may run after this function has returned.
    // The view itself is not captured, so it can be changed for the next frame straight away.
    zul::cRenderCommands->Enqueue([block] { Upload(block); });
}

zulUniformBuffer<cUniformBufferRenderView>& zulRenderView::UniformBuffer()
{
    return s_renderViewBuffer;
}

// Only the first 128 bytes change. The inverse, clip and other matrices keep the values of the
// last upload and do not match what is written here.
void zulRenderView::WriteScreenMatrices(const zulMatrix& projection, const zulMatrix& modelView)
{
    zulUniformBuffer<cUniformBufferRenderView>& ub = UniformBuffer();
    if (!ub.m_buffer)
        return;
    ub.m_buffer->Update(projection.m, 0, 64);
    ub.m_buffer->Update(modelView.m, 64, 64);
}

// offset is in bytes and must leave room for 64 bytes inside the block. Without a buffer or CPU
// copy nothing is saved, and m_bSaved stays false.
zulScopedBlockMatrix::zulScopedBlockMatrix(u32 offset) : m_offset(offset)
{
    zulUniformBuffer<cUniformBufferRenderView>& ub = zulRenderView::UniformBuffer();
    const void* data = ub.m_buffer ? ub.m_buffer->GetData() : nullptr;
    if (!data)
        return;
    std::memcpy(m_saved, static_cast<const u8*>(data) + offset, sizeof(m_saved));
    m_bSaved = true;
}

zulScopedBlockMatrix::~zulScopedBlockMatrix()
{
    zulUniformBuffer<cUniformBufferRenderView>& ub = zulRenderView::UniformBuffer();
    // m_saved is uninitialised unless m_bSaved is set. The buffer is tested again because it may
    // have gone during the scope. Nested scopes restore from the inside out, so the outermost
    // value wins.
    if (m_bSaved && ub.m_buffer)
        ub.m_buffer->Update(m_saved, m_offset, sizeof(m_saved));
}

zulStatGroup& zulResolutionScaleStats::Group()
{
    static zulStatGroup group("Resolution Scale", "resolutionscale");
    return group;
}
zulStatSimpleFloatCounter& zulResolutionScaleStats::ActiveScale()
{
    // Calling Group() here constructs the group before the counter that points to it, whichever
    // accessor is called first, and so the group is also destroyed after the counter.
    static zulStatSimpleFloatCounter stat("Active Scale", &Group());
    return stat;
}
zulStatSimpleFloatCounter& zulResolutionScaleStats::TimeFraction()
{
    static zulStatSimpleFloatCounter stat("Time Fraction", &Group());
    return stat;
}
zulStatSimpleFloatCounter& zulResolutionScaleStats::WidthPercentage()
{
    static zulStatSimpleFloatCounter stat("Width Percentage", &Group());
    return stat;
}
zulStatSimpleFloatCounter& zulResolutionScaleStats::HeightPercentage()
{
    static zulStatSimpleFloatCounter stat("Height Percentage", &Group());
    return stat;
}

void zulBind::RenderView()
{
    // The cvars above are all in this list; a new one has to be added here too.
    Cvar_Register({&r_fov, &r_resolutionscale, &r_resolutionscale_fixedscale,
                   &r_resolutionscale_targetdrawtime, &r_resolutionscale_gooddrawtime,
                   &r_resolutionscale_lowerspeed, &r_resolutionscale_increasespeed,
                   &r_resolutionscale_numframesbeforeraising, &r_resolutionscale_numframesbeforelowering,
                   &r_resolutionscale_aggressive});
    // The group and its counters are listed from the start, in this order.
    zulResolutionScaleStats::ActiveScale();
    zulResolutionScaleStats::TimeFraction();
    zulResolutionScaleStats::WidthPercentage();
    zulResolutionScaleStats::HeightPercentage();
}
