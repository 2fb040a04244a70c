/*
 * Draws the game's 3D views into off-screen targets, one per eye, and keeps each view's camera,
 * size and range of scene draws. BeginFrame compares the settings and window size with the last
 * ones seen and rebuilds what depends on them. For a view the order is SelectView, size and
 * stereo, CreateRenderTargets, camera, then BeginViewDraw and EndViewDraw around the code that
 * adds scene geometry. UploadClusters and DrawChangedViews then turn the marked views into GPU
 * work. That work goes through GpuStep, which may run it later, so it carries copies of changing
 * values and pointers only to storage that stays in place.
 */
#include "source/present/vdRenderer.h"

#include <cmath>

#include "source/present/impRenderer/sceneCapture.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/rtCache.h"
#include "zulEngine/source/rhi/rhi.h"

extern zulCvar r_antialiasing;
extern zulCvar r_filter;
extern zulCvar r_software;
extern zulCvar stereo_view;

namespace
{
constexpr f32 kPi = 3.14159265358979f;

zulCvar* FovCvar()
{
    // Looked up once, on the first call; a null result is kept too, so callers test for it.
    static zulCvar* fov = Cvar_Find("r_fov");
    return fov;
}

// With a command list the work runs later, after the caller has returned. It must therefore
// capture values or pointers to lasting objects, never references to locals, and must test GPU
// objects when it runs. Steps keep the order in which they are added.
template <class F> void GpuStep(F&& work)
{
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue(std::forward<F>(work));
    else
        work();
}

// Creates one eye's targets (main thread).
void CreateEyeTargets(vdEyeTargets* t, i32 width, i32 height, i32 samples, i32 filter)
{
    zulRHIState* rhi = zulRHI::cState;
    if (!rhi || width <= 0 || height <= 0)
        return;
    // A sample count below 1 is treated as 1, so both forms find the same cached target.
    const zulRenderTargetCacheKey key = {width, height, samples < 1 ? 1 : samples, 3, 0};
    zulRHIRenderTarget* target = zulRTCache::FindRenderTarget(key);
    // A cached target may still hold the textures of its last use. They are detached first, so
    // that no old attachment of another view stays on it.
    if (target)
        for (i32 i = 0; i < RHI_MAX_COLORATTACHMENTS; i++)
            target->DetachAttachment(i);
    else
    {
        target = rhi->CreateRenderTarget(width, height, 3, key.samples);
        zulRTCache::AddRenderTarget(key, target);
    }
    t->target = target;
    // The colour texture is made new and not taken from the cache, since it holds the finished
    // image that BindEye hands out for sampling.
    t->colour = rhi->Create2DTexture(nullptr, RHIWRAP_CLAMP, filter, RPF_RGBA8, RTA_RENDERTARGET, width,
                                     height, 1, 1, 1);
    // With more than one sample the scene is drawn into the multisampled texture, and the colour
    // texture sits on a second target that DrawView copies into. With one sample the scene is
    // drawn straight into the colour texture.
    if (samples > 1)
    {
        t->msaa = zulRTCache::GetTexture(width, height, samples, RPF_RGBA8, filter, 1);
        target->SetAttachment(0, t->msaa.Get(), 0, 0);
        t->resolve = zulRTCache::GetRenderTarget(width, height);
        t->resolve->SetAttachment(0, t->colour.Get(), 0, 0);
    }
    else
        target->SetAttachment(0, t->colour.Get(), 0, 0);
}

vdRendererLocal s_renderer;
} // namespace

namespace vd
{
vdRendererLocal* cRenderer = &s_renderer;
} // namespace vd

// ---------------------------------------------------------------------------

vdContext::vdContext()
{
    // Turns the second and third axes round, giving a diagonal of 1, -1, -1, 1. This relies on a
    // new zulMatrix being the identity, as Rotation and T do.
    axisFlip.m[5] = -1.f;
    axisFlip.m[10] = -1.f;
    for (vdEye& e : eyes)
    {
        e.view.fov = 74.f;
        e.view.zNear = 0.1f;
        e.view.zFar = 10000.f;
        e.view.width = 640.f;
        e.view.height = 480.f;
        e.view.aspect = e.view.width / e.view.height;
        // Half of the 74 degrees: tan 37 is about 0.754, and the 4:3 aspect makes focalX about
        // 1.005. SetupEye replaces these values before a view is drawn.
        e.view.focalY = std::tan(37.f * kPi / 180.f);
        e.view.focalX = e.view.aspect * e.view.focalY;
    }
}

vdContext::~vdContext()
{
    for (vdEyeTargets& t : targets)
        t = vdEyeTargets();
}

void vdContext::GetTexCoordRange(float u[2], float v[2])
{
    // Render-target images are stored bottom-up on OpenGL.
    const bool flip = zulRHI::cCtx && zulRHI::cCtx->IsOpenGL();
    // u runs from 0 to 1 in both cases; only v is turned round, from 1 to 0 on OpenGL.
    u[0] = 0.f;
    u[1] = 1.f;
    v[0] = flip ? 1.f : 0.f;
    v[1] = flip ? 0.f : 1.f;
}

void vdContext::BindEye(int eye)
{
    if (zulRHI::cState && eye >= 0 && eye < 2)
        zulRHI::cState->BindTexture(targets[eye].colour.Get());
}

// ---------------------------------------------------------------------------

zulMatrix vdRendererLocal::Rotation(f32 a, int i, int j)
{
    zulMatrix r;
    const f32 c = std::cos(a), s = std::sin(a);
    // Rows are the images of the axes, as vectors multiply from the left. A quarter turn with i =
    // 0 and j = 1 gives rows (0, 1) and (-1, 0), so the first axis moves onto the second.
    r.m[4 * i + i] = c;
    r.m[4 * i + j] = s;
    r.m[4 * j + i] = -s;
    r.m[4 * j + j] = c;
    return r;
}

zulMatrix vdRendererLocal::T(f32 x, f32 y, f32 z)
{
    zulMatrix t;
    // The offset is in the last row, so in a product the leftmost matrix is applied first.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    return t;
}

// The cvars may be constructed after this object: the cache is primed by
// the first BeginFrame.
vdRendererLocal::vdRendererLocal() = default;

void vdRendererLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdRendererLocal::OnShutdown);
}

// Reads the starting values once, so that the first BeginFrame does not take them for a change of
// renderer or stereo mode.
void vdRendererLocal::Prime()
{
    if (m_primed)
        return;
    m_primed = 1;
    m_software = r_software.GetBool();
    m_stereo = stereo_view.GetBool();
}

bool vdRendererLocal::IsSoftwareRenderer()
{
    // May be asked before the first BeginFrame. The answer is the stored value, so a changed cvar
    // shows only after the next BeginFrame.
    Prime();
    return m_software != 0;
}

vdRendererLocal::~vdRendererLocal() = default;

void vdRendererLocal::OnShutdown()
{
    for (vdContext& v : m_views)
        FreeViewTargets(&v);
}

void vdRendererLocal::Reset()
{
    for (int i = 0; i < VIEW_COUNT; i++)
    {
        FreeViewTargets(&m_views[i]);
        // Destroyed and built again in the same storage, so each view gets its defaults back while
        // its address stays the same.
        m_views[i].~vdContext();
        new (&m_views[i]) vdContext();
    }
    m_current = nullptr;
    m_filter = 2;
    m_samples = 1;
    m_starsInView = 0;
    // Cleared first, or Prime would return without reading the cvars again.
    m_primed = 0;
    Prime();
    // Zero differs from any usable field of view or scale, so the next BeginFrame sees a change
    // and sets things up again.
    m_fov = 0.f;
    m_uiScaleX = m_uiScaleY = 0.f;
    m_windowWidth = m_windowHeight = 0;
    m_objectMatrix = zulMatrix();
    m_modelPalette = nullptr;
    m_warnedUnsized = 0;
    m_warnedShading = 0;
}

// First gathers what has changed, storing each new value so it is acted on once, and then does the
// rebuilding in a fixed order: view setup, field of view, canvases, auxiliary views. Changes of
// layout or renderer ask for view setup only in loops 0 and 1, a stereo change in any loop.
void vdRendererLocal::BeginFrame()
{
    Prime();
    const i32 loop = vd::ClassicGame().ClassicCurrentLoop();
    const bool gameMode = loop == 0 || loop == 1;
    bool layout = false, softwareSwitch = false, viewSetup = false, fovChange = false;

    const f32 sx = vdUICoords::UIScaleX(), sy = vdUICoords::UIScaleY();
    const i32 w = vdUICoords::WindowWidth(), hh = vdUICoords::WindowHeight();
    if (sx != m_uiScaleX || sy != m_uiScaleY || w != m_windowWidth || hh != m_windowHeight)
    {
        m_uiScaleX = sx;
        m_uiScaleY = sy;
        m_windowWidth = w;
        m_windowHeight = hh;
        layout = true;
        viewSetup |= gameMode;
    }
    const u8 software = r_software.GetBool();
    if (software != m_software)
    {
        m_software = software;
        layout = softwareSwitch = true;
        viewSetup |= gameMode;
    }
    const f32 fov = FovCvar() ? FovCvar()->GetFloat() : 74.f;
    if (fov != m_fov)
    {
        m_fov = fov;
        fovChange = true;
    }
    const u8 stereo = stereo_view.GetBool();
    if (stereo != m_stereo)
    {
        m_stereo = stereo;
        viewSetup = true;
    }
    if (viewSetup)
    {
        vd::ClassicView().ClassicViewCanvasSetup();
        // The full setup stands in for the smaller field-of-view step, which is skipped. m_fov
        // already holds the new value, so the step does not follow next frame either.
        fovChange = false;
    }
    if (fovChange)
    {
        // Rounded up to whole degrees, so 74.2 becomes 75, while m_fov keeps the exact value for
        // the comparison. View 0 stays selected after this block.
        const i32 degrees = (i32)std::ceil(fov);
        vd::ClassicView().ClassicSetViewFov(degrees);
        SelectView(0);
        FovChanged((f32)degrees);
        vd::ClassicView().ClassicSetViewSliceScale();
    }
    vdClassicView& view = vd::ClassicView();
    // Invalidating comes before the validity test, so canvases dropped here can be made again in
    // the same frame. Outside loops 0 and 1 the remaking waits.
    if (layout)
        view.ClassicInvalidateCanvases();
    if (gameMode && !view.ClassicCanvasesValid())
        view.ClassicRecreateCanvases();
    if (softwareSwitch)
        view.ClassicSetupAuxViews();
}

void vdRendererLocal::BindExtraView(int a)
{
    if (a >= 0 && a < 2)
        m_views[4 + a].Bind();
}

// The first two arguments are ignored. The size changes the projection at once, but the targets
// keep their old size until CreateRenderTargets runs.
void vdRendererLocal::SetViewSize(int, int, int width, int height, float fov)
{
    if (!m_current)
        return;
    m_current->width = width;
    m_current->height = height;
    m_current->fov = fov;
}

// An index out of range leaves no view selected, and the setters that work on the current view
// then do nothing.
vdContext* vdRendererLocal::SelectView(int view)
{
    m_current = GetView(view);
    return m_current;
}

vdContext* vdRendererLocal::GetView(int view)
{
    return view >= 0 && view < VIEW_COUNT ? &m_views[view] : nullptr;
}

// Set this before CreateRenderTargets, which makes the second eye's targets only for a stereo
// view.
void vdRendererLocal::SetStereo(bool on)
{
    if (m_current)
        m_current->stereo = on;
}

void vdRendererLocal::SetModelPalette(int flag, const u32* table)
{
    if (flag == 0)
        m_modelPalette = table;
}

void vdRendererLocal::SetEyes(vdContext& v)
{
    const int count = v.stereo ? 2 : 1;
    for (int e = 0; e < count; e++)
    {
        // Eye 0 is moved by -0.025 and eye 1 by +0.025 along the camera's sideways axis, which is
        // the first column of its rotation. Without stereo, eye 0 sits at the camera and eye 1 is
        // not updated.
        const f32 shift = v.stereo ? ((f32)e - 0.5f) * 0.05f : 0.f;
        for (int k = 0; k < 3; k++)
            v.eyes[e].position[k] = v.cameraPosition[k] + shift * v.cameraRotation.m[4 * k];
    }
}

vdContext* vdRendererLocal::PlaceCamera(const i32 position[3])
{
    vdContext* v = m_current;
    if (v)
        for (int k = 0; k < 3; k++)
            v->cameraPosition[k] = vd::FixToFloat(position[k]);
    return v;
}

void vdRendererLocal::SetCameraAngles(const i32 position[3], const u16 angles[3])
{
    vdContext* v = PlaceCamera(position);
    if (!v)
        return;
    // A full turn is 65536 units, so 16384 becomes a quarter turn, pi / 2.
    for (int k = 0; k < 3; k++)
        v->cameraAngles[k] = (f32)angles[k] / 65536.f * 2.f * kPi;
    // The angles are negated because this matrix takes the world into the camera's frame. Yaw and
    // pitch are kept apart from roll for the billboard matrix below.
    const zulMatrix yx = RY(-v->cameraAngles[1]) * RX(-v->cameraAngles[0]);
    v->cameraRotation = yx * RZ(-v->cameraAngles[2]);
    v->cameraWorld = v->cameraRotation * v->axisFlip;
    // The inverse leaves out roll, so billboards face the camera but do not tilt with it.
    v->billboard = zulMatrixInverseGeneral(yx);
    // Comes last, because the eye offset is taken from the new rotation.
    SetEyes(*v);
}

void vdRendererLocal::SetCameraMatrix(const i32 position[3], const f32 matrix[16])
{
    vdContext* v = PlaceCamera(position);
    if (!v)
        return;
    v->cameraRotation = zulMatrix(matrix);
    v->axisFlip = zulMatrix();
    v->axisFlip.m[5] = v->axisFlip.m[10] = -1.f;
    v->cameraWorld = v->cameraRotation * v->axisFlip;
    // A ready-made matrix has no separate roll, so here billboards follow the whole rotation. The
    // stored camera angles are not changed.
    v->billboard = zulMatrixInverseGeneral(v->cameraRotation);
    SetEyes(*v);
}

void vdRendererLocal::GetCameraValues(int eye, f32* x, f32* y, f32* z)
{
    vdContext* v = m_current;
    if (!v)
        return;
    // A negative eye asks for the point between the eyes. With no view selected the outputs are
    // left untouched.
    const f32* p = eye < 0 ? v->cameraPosition : v->eyes[eye & 1].position;
    *x = p[0];
    *y = p[1];
    *z = p[2];
}

void vdRendererLocal::SetupEye(vdContext& v, int eye)
{
    vdEye& e = v.eyes[eye];
    zulRenderView& rv = e.view;
    rv.width = (f32)v.width;
    rv.height = (f32)v.height;
    rv.aspect = rv.width / rv.height;
    // The view's field of view is horizontal and is turned into a vertical one. At 90 degrees and
    // 640 x 480, tan 45 / 1.333 is 0.75, which gives about 73.7 degrees, focalY 0.75 and focalX 1.
    // The height must not be zero; DrawView checks that.
    const f32 vertical = 2.f * std::atan(std::tan(v.fov * kPi / 360.f) / rv.aspect) * 180.f / kPi;
    rv.fov = vertical;
    rv.focalY = std::tan(vertical * kPi / 360.f);
    rv.focalX = rv.focalY * rv.aspect;
    rv.zNear = 0.01f;
    rv.zFar = 64.f;
    // Read from left to right: move the eye to the origin, turn into the camera's frame, then flip
    // the axes.
    e.viewMatrix = T(-e.position[0], -e.position[1], -e.position[2]) * v.cameraRotation * v.axisFlip;
    // Needs the focal lengths and the near and far distances set above, and must run before the
    // clip matrix uses the projection.
    rv.SetupProjection();
    rv.eyePosition = zulVec3(e.position[0], e.position[1], e.position[2]);
    rv.modelView = e.viewMatrix;
    rv.rotation = v.cameraWorld;
    rv.clip = rv.modelView * rv.projection;
    const f32* M = rv.clip.m;
    // Each pair of planes is the clip matrix's fourth column minus and plus column j. A point is
    // inside when both w - x and w + x are not negative, and likewise for y and z.
    for (int j = 0; j < 3; j++)
    {
        rv.planes[2 * j] = zulPlane(M[3] - M[j], M[7] - M[4 + j], M[11] - M[8 + j], M[15] - M[12 + j]);
        rv.planes[2 * j + 1] = zulPlane(M[3] + M[j], M[7] + M[4 + j], M[11] + M[8 + j], M[15] + M[12 + j]);
    }
}

void vdRendererLocal::BeginViewDraw()
{
    vd::ClassicView().ClassicSetGpuSwitches(true, m_current && m_current->stereo);
    m_filter = r_filter.GetInt() == 1 ? 1 : 2;
    m_starsInView = 0;
    // The draw count before and after the scene code marks which part of the shared cluster list
    // belongs to this view.
    if (m_current)
        m_current->firstDraw = vd::cSceneCluster->GetDrawCount();
}

void vdRendererLocal::EndViewDraw()
{
    if (m_current)
    {
        m_current->needsDrawing = 1;
        // Comes before the count is read, so that a draw closed by it still falls within this
        // view's range.
        vd::cSceneCluster->Break();
        m_current->endDraw = vd::cSceneCluster->GetDrawCount();
    }
    if (m_starsInView)
        SetAnimationTime();
    vd::ClassicView().ClassicSetGpuSwitches(false, false);
}

void vdRendererLocal::SetAnimationTime()
{
    vdClassicGame& game = vd::ClassicGame();
    const u32 time = game.ClassicGameTime();
    const u8 flags = game.ClassicStateFlags();
    // The angle wraps at 65536. At time 1000 it is 200, or 3000 with flag 0x10; at time 30000 the
    // fast form gives 90000 - 65536 = 24464.
    const u16 rotation = (flags & 0x10) ? (u16)((time & 0xFFFF) * 3) : (u16)(time / 5);
    vd::cSceneCluster->SetAnimationTime(&rotation);
}

void vdRendererLocal::ResetClusters()
{
    vd::cSceneCluster->BeginFrame();
}

void vdRendererLocal::FlushClusterGeometry()
{
    UploadClusters();
    DrawChangedViews();
}

void vdRendererLocal::UploadClusters()
{
    GpuStep([] { vd::cSceneCluster->UploadFrameGeometry(); });
}

void vdRendererLocal::DrawChangedViews()
{
    // The views read this frame's palette and light tables: uploaded now,
    // not first by the slices' composite that follows.
    for (int i = 0; i < VIEW_COUNT; i++)
        if (m_views[i].needsDrawing)
        {
            // One upload serves however many views are drawn, so the loop stops at the first
            // marked one.
            GpuStep([] { vd::cPalette->Upload(); });
            break;
        }
    for (int i = 0; i < VIEW_COUNT; i++)
    {
        if (!m_views[i].needsDrawing)
            continue;
        // Cleared before drawing, so a view that DrawView skips is not tried again until
        // EndViewDraw marks it.
        m_views[i].needsDrawing = 0;
        SelectView(i);
        DrawView(m_views[i]);
    }
}

void vdRendererLocal::FreeViewTargets(vdContext* view)
{
    for (vdEyeTargets& t : view->targets)
        t = vdEyeTargets();
}

void vdRendererLocal::ReleaseRenderTargets()
{
    vdContext* v = m_current;
    if (!v)
        return;
    // Cleared at once, though the textures may be freed later, so DrawView skips the view from now
    // on. The step captures v because m_current can change before it runs.
    v->targetsRequested = 0;
    GpuStep([v] { FreeViewTargets(v); });
}

void vdRendererLocal::CreateRenderTargets()
{
    vdContext* v = m_current;
    if (!v)
        return;
    i32 level = r_antialiasing.GetInt();
    // Level 0 to 4 gives 1, 2, 4, 8 or 16 samples. Level 3 asks for 8, which a device limit of 4
    // cuts to 4; a limit of 0 means no cut.
    level = level < 0 ? 0 : (level > 4 ? 4 : level);
    i32 samples = 1 << level;
    const i32 limit = zulRHI::cCtx ? zulRHI::cCtx->GetMaxSamples() : 0;
    if (limit > 0 && samples > limit)
        samples = limit;
    m_samples = samples;
    GpuStep([v] { FreeViewTargets(v); });
    const i32 w = v->width, h = v->height, filter = m_filter;
    v->targetsRequested = w > 0 && h > 0;
    // The size is stored apart from the view's own, so the viewport fits the textures even if
    // SetViewSize is called later.
    v->targetWidth = w;
    v->targetHeight = h;
    const int eyes = v->stereo ? 2 : 1;
    for (int e = 0; e < eyes; e++)
    {
        vdEyeTargets* t = &v->targets[e];
        GpuStep([t, w, h, samples, filter] { CreateEyeTargets(t, w, h, samples, filter); });
    }
}

// For each eye, works out the matrices on the calling thread and then adds the GPU steps in order:
// bind and clear, set matrices, draw, resolve and restore.
void vdRendererLocal::DrawView(vdContext& v)
{
    if (v.width <= 0 || v.height <= 0 || !v.targetsRequested)
    {
        // Its matrices would be NaN and its targets empty.
        if (!m_warnedUnsized && zulPlatform::cApp)
            zulPlatform::cApp->Warning(
                "Renderer: view %d drawn before its size and targets were set, skipped\n",
                (int)(&v - m_views));
        m_warnedUnsized = 1;
        return;
    }
    const int eyes = v.stereo ? 2 : 1;
    const i32 samples = m_samples, filter = m_filter;
    const bool stars = m_starsInView != 0;
    vdContext* view = &v;
    for (int e = 0; e < eyes; e++)
    {
        SetupEye(v, e);
        const i32 w = v.targetWidth, h = v.targetHeight;
        GpuStep(
            [view, e, w, h, filter]
            {
                zulRHIState* rhi = zulRHI::cState;
                vdEyeTargets& t = view->targets[e];
                // Tested here and not before adding the step, because the targets may be made by a
                // step that was still waiting then.
                if (!rhi || !t.target)
                    return;
                rhi->BindRenderTarget(t.target.Get(), 15);
                // Scissoring off and depth writing on come before the clear, since both limit what
                // a clear touches.
                rhi->SetDrawState(rhi->GetDrawState()
                                      .SetScissorEnabled(false)
                                      .SetViewport(0, 0, w, h)
                                      .SetBlendFunc(RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA,
                                                    RHIBLEND_ZERO, RHIBLEND_ZERO)
                                      .SetDepthWrite(true));
                rhi->Clear(RHICLEAR_ALL);
                if (zulRHI::cShaders)
                    zulRHI::cShaders->BindDefaultShader();
                // The default program was just bound, so the stored mode is set to match it;
                // otherwise the first SetMode could take its program as already bound.
                vd::cRenderState->Reset();
                rhi->SetTextureUnit(0);
                if (t.colour)
                    t.colour->SetSamplerState(RHIWRAP_CLAMP, filter);
                vd::cRenderState->SelectFilterPrograms(filter);
            });
        v.eyes[e].view.Update();
        // Copied by value, so a camera moved for the next frame does not alter a step still
        // waiting.
        const zulMatrix viewMatrix = v.eyes[e].viewMatrix, cameraWorld = v.cameraWorld;
        GpuStep([viewMatrix, cameraWorld] { vd::cSceneCluster->SetViewMatrices(viewMatrix, cameraWorld); });
        if (stars)
            GpuStep([] { vd::cSceneCluster->Draw(); });
        const i32 first = v.firstDraw, end = v.endDraw;
        GpuStep([first, end] { vd::cSceneCluster->DrawRange(first, end); });
        // Has to come before the step that unbinds the target, so that it draws into this eye's
        // image.
        if (v.stereo)
            vd::cSlices->DrawStereoPass();
        GpuStep(
            [view, e, samples]
            {
                zulRHIState* rhi = zulRHI::cState;
                vdEyeTargets& t = view->targets[e];
                if (!rhi || !t.target)
                    return;
                rhi->UnbindRenderTarget();
                // Copies the multisampled image into the colour texture attached to the resolve
                // target; with one sample the image is already there.
                if (samples > 1 && t.resolve)
                    t.target->CopyAttachment(0, t.resolve.Get(), 0, RHIATTACH_COLOR);
                rhi->UnbindAllTextures();
                if (zulRHI::cShaders)
                    zulRHI::cShaders->BindDefaultShader();
                vd::cRenderState->Reset();
                rhi->ResetViewport();
                rhi->SetDrawState(rhi->GetDrawState().SetClearColor(0.f, 0.f, 0.f, 1.f));
            });
        // The classic 3D view (view 0) only.
        if (&v == &m_views[0] && end > first && vdSceneCapture::Due())
        {
            // Copies again, since the capture may be written after the view has changed.
            const zulMatrix projection = v.eyes[e].view.projection, modelView = v.eyes[e].view.modelView;
            GpuStep([view, e, projection, modelView, first, end, filter]
                    { vdSceneCapture::Write(view, e, projection, modelView, first, end, filter); });
        }
    }
}

void vdRendererLocal::SetObjectMatrix(const i32 p[3], i32 a, i32 b, i32 c)
{
    // The angles have 65536 units to a turn, so 16384 becomes pi / 2. The translation is the last
    // factor, so the object turns about its own origin before it is moved into place.
    const f32 k = kPi / 32768.f;
    m_objectMatrix = RZ(c * k) * RX(a * k) * RY(b * k) *
                     T(vd::FixToFloat(p[0]), vd::FixToFloat(p[1]), vd::FixToFloat(p[2]));
}
