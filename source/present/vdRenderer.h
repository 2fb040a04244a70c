// The game's GPU renderer: seven views (vdContext), each a camera with one
// or two eyes (stereo) and per-eye render targets. The classic 3D view and
// the player interface select a view, set its camera from 16.16 values,
// submit faces and objects into the scene clusters between BeginViewDraw and
// EndViewDraw; FlushClusterGeometry then uploads the frame's geometry once
// and draws every view that received submissions into its own targets. The
// screen slices show a view's colour texture (vdDisplayTexture).
//
// Usage (game thread, per frame):
//   vd::cRenderer->BeginFrame();  vd::cRenderer->ResetClusters();
//   vdContext* v = vd::cRenderer->SelectView(0);
//   vd::cRenderer->SetViewSize(0, 0, 640, 480, 74.f); vd::cRenderer->CreateRenderTargets();  // once
//   vd::cRenderer->BeginViewDraw(); vd::cRenderer->SetCameraAngles(pos, angles);
//   ...vd::cSceneCluster->SetTexture(...); AddVertex(...); AddTriangle(...)...
//   vd::cRenderer->EndViewDraw();  vd::cRenderer->FlushClusterGeometry();
// Every RHI step runs through zul::cRenderCommands->Enqueue with its
// arguments by value (recorded on the game thread, at once otherwise).
#pragma once
#include "source/present/vdSliceSet.h"
#include "zulEngine/source/common/refCount.h"
#include "zulEngine/source/math/matrix.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rhi/rhiResources.h"

class zulRHIRenderTarget;
struct Point3d;
struct GfxBitmap;
struct vdAtlasEntry;

// The classic view's face offset record: axis 1 moves a placed face vertex
// along z, axis 2 along x, by the 16.16 offset.
struct vdFaceOffset
{
    u16 unused;
    i16 axis;
    i32 offset;
};

// An object's orientation for the object draws: its three angle bytes, and
// whether a flat picture shows from both sides. A default pose is upright.
struct vdObjectPose
{
    u8 pitch = 0;
    u8 heading = 0;
    u8 bank = 0;
    bool twoSided = false;
};

struct vdEye
{
    zulRenderView view;
    zulMatrix viewMatrix;
    f32 position[3] = {};
};

// One eye's targets: the colour texture is what Bind shows; with
// multisampling the scene goes to the multisample texture and is resolved.
struct vdEyeTargets
{
    zulRefCountPtr<zulRHIRenderTarget> target;
    zulRefCountPtr<zulRHIRenderTarget> resolve;
    zulRefCountPtr<zulRHITexture> colour;
    zulRefCountPtr<zulRHITexture> msaa;
};

class vdContext final : public vdDisplayTexture
{
public:
    vdContext();
    ~vdContext() override;
    int GetPixelKind() override { return 2; }
    void GetTexCoordRange(float u[2], float v[2]) override;
    void Bind() override { BindEye(0); }
    void BindEye(int eye) override;
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }

    vdEye eyes[2];
    vdEyeTargets targets[2];
    f32 cameraPosition[3] = {};
    f32 cameraAngles[3] = {};
    zulMatrix cameraRotation;
    zulMatrix axisFlip;
    zulMatrix cameraWorld;
    zulMatrix billboard;
    f32 fov = 0.f;
    i32 width = 0, height = 0;
    u8 stereo = 0;
    u8 needsDrawing = 0;
    i32 firstDraw = 0;
    i32 endDraw = 0;
    // Set when CreateRenderTargets asked for targets of the current size.
    u8 targetsRequested = 0;
    i32 targetWidth = 0, targetHeight = 0;
};

class vdRenderer
{
public:
    virtual ~vdRenderer() = default;
    virtual void BeginFrame() = 0;
    virtual bool IsSoftwareRenderer() = 0;
    virtual void GetNullHandle(u64* out) = 0;
    virtual void BindExtraView(int a) = 0;
    virtual void SliceCompositeNotify() {}
    virtual void SetViewSize(int x, int y, int width, int height, float fov) = 0;
    virtual void FovChanged(float) {}
    // Object drawing (vdRendererObjects.cpp). Positions are 16.16 triples;
    // the object's angles come from its pose.
    virtual void DrawPlayerMarkers() = 0;
    virtual void DrawShadedBox(const i32 corner[3], const i32 position[3], const vdObjectPose& pose,
                               int colour, i32 width, i32 depth, i32 height, int light) = 0;
    virtual void DrawTexturedBox(const vdAtlasEntry* textureA, const vdAtlasEntry* textureB,
                                 const i32 corner[3], const i32 position[3], const vdObjectPose& pose,
                                 i32 width, i32 depth, i32 height, int light, i32 heightOffset) = 0;
    virtual void DrawModel(int model, const i32 position[3], const vdObjectPose& pose, int flag,
                           int value) = 0;
    virtual void DrawShadedBitmap(const vdAtlasEntry* entry, const i32 position[3], const i32 offset[2],
                                  const vdObjectPose& pose, i32 width, i32 height, int unused,
                                  const GfxBitmap* bitmap, int shading, Point3d* const corners[4],
                                  int light) = 0;
    virtual void DrawBillboard(const vdAtlasEntry* entry, int unused, int translucent, const i32 position[3],
                               int light, i32 heightOffset, int doubleSize, int anchorX, int anchorY) = 0;
    virtual void DrawTetrahedron(int index, i32 size, const i32 position[3], int heading) = 0;
    virtual void DrawTetrahedronPair(int colour, i32 size, const i32 position[3], const i32 angles[3]) = 0;
    virtual void DrawVoxelObject(const i32 position[3], const vdObjectPose& pose, int voxel, int p0, int p1,
                                 int p2) = 0;
    virtual void AfterViewDrawing(int, void*) {}
    virtual void FlushClusterGeometry() = 0;
    // The face protocol (vdRendererFaces.cpp): a begin, one vertex per
    // corner, then the end with the vertex count (3 or 4). The wall, floor
    // and ceiling forms of a begin behave alike. Heights are 16.16; corners
    // 0-3 of the current tile; point numbers 0-3 name the classic view's
    // current points.
    virtual void AddPointVertex(int corner, i32 height, int point) = 0;
    virtual void AddFaceVertex(const Point3d* point, int corner, i32 height, const vdFaceOffset* offset) = 0;
    virtual void BeginTexturedFace(int flag) = 0;
    virtual void EndFaceWinding0(int count) = 0;
    virtual void BeginTexturedFaceFloor(int flag) = 0;
    virtual void EndFaceWinding1(int count) = 0;
    virtual void BeginTexturedFaceCeiling(int flag) = 0;
    virtual void EndFaceWinding2(int count) = 0;
    virtual void AddFlatPointVertex(int corner, i32 height, int point) = 0;
    virtual void AddFlatFaceVertex(const Point3d* point, int corner, i32 height,
                                   const vdFaceOffset* offset) = 0;
    virtual void BeginOutlineFace() = 0;
    virtual void OutlineWinding0(int count) = 0;
    virtual void BeginFlatFace() = 0;
    virtual void TrianglesWinding0(int count) = 0;
    virtual void BeginOutlineFaceFloor() = 0;
    virtual void OutlineWinding2(int count) = 0;
    virtual void BeginFlatFaceFloor() = 0;
    virtual void TrianglesWinding1(int count) = 0;
    virtual void BeginOutlineFaceCeiling() = 0;
    virtual void OutlineWinding2Ceiling(int count) = 0;
    virtual void BeginFlatFaceCeiling() = 0;
    virtual void TrianglesWinding2(int count) = 0;
    virtual void SetCameraMatrix(const i32 position[3], const f32 matrix[16]) = 0;
    virtual void Reserved42() {}
    virtual void SetCameraAngles(const i32 position[3], const u16 angles[3]) = 0;
    virtual void GetCameraValues(int eye, f32* x, f32* y, f32* z) = 0;
    virtual void Reserved45() {}
    virtual void GameStart() {}
    virtual void BeginViewDraw() = 0;
    virtual void EndViewDraw() = 0;
    virtual vdContext* SelectView(int view) = 0;
    virtual int Reserved50() { return 0; }
    virtual void AfterView(int) {}
    virtual bool Reserved52() { return false; }
    virtual void Reserved53() {}
    virtual void Reserved54() {}
    virtual void ResetClusters() = 0;
    virtual void Reserved56() {}
    virtual void SetModelPalette(int flag, const u32* table) = 0;
    virtual vdContext* GetView(int view) = 0;
    virtual void CreateRenderTargets() = 0;
    virtual void ReleaseRenderTargets() = 0;
    virtual void SetStereo(bool on) = 0;
};

class vdRendererLocal : public vdRenderer
{
public:
    enum
    {
        VIEW_COUNT = 7,
    };

    vdRendererLocal();
    ~vdRendererLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();

    void BeginFrame() override;
    bool IsSoftwareRenderer() override;
    void GetNullHandle(u64* out) override { *out = 0; }
    void BindExtraView(int a) override;
    void SetViewSize(int x, int y, int width, int height, float fov) override;
    void FlushClusterGeometry() override;
    void SetCameraMatrix(const i32 position[3], const f32 matrix[16]) override;
    void SetCameraAngles(const i32 position[3], const u16 angles[3]) override;
    void GetCameraValues(int eye, f32* x, f32* y, f32* z) override;
    void BeginViewDraw() override;
    void EndViewDraw() override;
    vdContext* SelectView(int view) override;
    void ResetClusters() override;
    void SetModelPalette(int flag, const u32* table) override;
    vdContext* GetView(int view) override;
    void CreateRenderTargets() override;
    void ReleaseRenderTargets() override;
    void SetStereo(bool on) override;
    void DrawPlayerMarkers() override;
    void DrawShadedBox(const i32 corner[3], const i32 position[3], const vdObjectPose& pose, int colour,
                       i32 width, i32 depth, i32 height, int light) override;
    void DrawTexturedBox(const vdAtlasEntry* textureA, const vdAtlasEntry* textureB, const i32 corner[3],
                         const i32 position[3], const vdObjectPose& pose, i32 width, i32 depth, i32 height,
                         int light, i32 heightOffset) override;
    void DrawModel(int model, const i32 position[3], const vdObjectPose& pose, int flag, int value) override;
    void DrawShadedBitmap(const vdAtlasEntry* entry, const i32 position[3], const i32 offset[2],
                          const vdObjectPose& pose, i32 width, i32 height, int unused,
                          const GfxBitmap* bitmap, int shading, Point3d* const corners[4],
                          int light) override;
    void DrawBillboard(const vdAtlasEntry* entry, int unused, int translucent, const i32 position[3],
                       int light, i32 heightOffset, int doubleSize, int anchorX, int anchorY) override;
    void DrawTetrahedron(int index, i32 size, const i32 position[3], int heading) override;
    void DrawTetrahedronPair(int colour, i32 size, const i32 position[3], const i32 angles[3]) override;
    void DrawVoxelObject(const i32 position[3], const vdObjectPose& pose, int voxel, int p0, int p1,
                         int p2) override;
    void AddPointVertex(int corner, i32 height, int point) override;
    void AddFaceVertex(const Point3d* point, int corner, i32 height, const vdFaceOffset* offset) override;
    void BeginTexturedFace(int flag) override { SelectPolyTexture(this, flag); }
    void EndFaceWinding0(int count) override { EmitPolyTriangles(count, 0); }
    void BeginTexturedFaceFloor(int flag) override { SelectPolyTexture(this, flag); }
    void EndFaceWinding1(int count) override { EmitPolyTriangles(count, 1); }
    void BeginTexturedFaceCeiling(int flag) override { SelectPolyTexture(this, flag); }
    void EndFaceWinding2(int count) override { EmitPolyTriangles(count, 2); }
    void AddFlatPointVertex(int corner, i32 height, int point) override;
    void AddFlatFaceVertex(const Point3d* point, int corner, i32 height, const vdFaceOffset* offset) override;
    void BeginOutlineFace() override { BeginLines(); }
    void OutlineWinding0(int count) override { EmitPolyOutline(count, 0); }
    void BeginFlatFace() override { BeginFlat(); }
    void TrianglesWinding0(int count) override { EmitPolyQuad(count, 0); }
    void BeginOutlineFaceFloor() override { BeginLines(); }
    void OutlineWinding2(int count) override { EmitPolyOutline(count, 2); }
    void BeginFlatFaceFloor() override { BeginFlat(); }
    void TrianglesWinding1(int count) override { EmitPolyQuad(count, 1); }
    void BeginOutlineFaceCeiling() override { BeginLines(); }
    void OutlineWinding2Ceiling(int count) override { EmitPolyOutline(count, 2); }
    void BeginFlatFaceCeiling() override { BeginFlat(); }
    void TrianglesWinding2(int count) override { EmitPolyQuad(count, 2); }
    virtual void SetAnimationTime();

    // The face protocol's steps, also called directly by the classic view.
    // Begins a textured face with the current texture's atlas entry.
    static void SelectPolyTexture(vdRendererLocal* renderer, int flag);
    // Ends a textured face: the centre split when it applies, else the
    // winding's one or two triangles (one-sided).
    static void EmitPolyTriangles(int count, int winding);
    static void EmitPolyOutline(int count, int winding);
    static void EmitPolyQuad(int count, int winding);
    // The four windings of six vertex numbers (the first four: perimeter).
    static const i32 kWindings[4][6];
    bool StarsInView() const { return m_starsInView != 0; }

    // The two halves of FlushClusterGeometry, as the game loop calls them:
    // the frame's geometry upload (a GPU step), then every view with new
    // submissions drawn.
    void UploadClusters();
    void DrawChangedViews();

    // Eye projection and view of eye e of the view (the calling thread).
    static void SetupEye(vdContext& view, int eye);
    void DrawView(vdContext& view);
    // Drops both eyes' targets (main thread).
    static void FreeViewTargets(vdContext* view);
    // The object matrix from a 16.16 position and three 16-bit angles.
    void SetObjectMatrix(const i32 position[3], i32 a, i32 b, i32 c);
    const zulMatrix& ObjectMatrix() const { return m_objectMatrix; }
    // The stars-in-view byte (the star background is drawn before the view).
    void SetStarsInView() { m_starsInView = 1; }

    vdContext* CurrentView() const { return m_current; }
    int Filter() const { return m_filter; }
    int Samples() const { return m_samples; }
    const u32* ModelPalette() const { return m_modelPalette; }
    // Back to the constructed state (tests, renderer restart).
    void Reset();

    // Matrices of the row-vector rule (element 4 * row + column).
    static zulMatrix RX(f32 a) { return Rotation(a, 1, 2); }
    static zulMatrix RY(f32 a) { return Rotation(a, 2, 0); }
    static zulMatrix RZ(f32 a) { return Rotation(a, 0, 1); }
    static zulMatrix T(f32 x, f32 y, f32 z);
    // The turn by a in the plane of axes i and j (i towards j).
    static zulMatrix Rotation(f32 a, int i, int j);

private:
    static void BeginLines();
    static void BeginFlat();
    // The current view with its camera moved to a position (16.16), null
    // while there is none.
    vdContext* PlaceCamera(const i32 position[3]);
    void SetEyes(vdContext& view);
    void Prime();
    void OnShutdown();

    vdContext m_views[VIEW_COUNT];
    vdContext* m_current = nullptr;
    i32 m_filter = 2;
    i32 m_samples = 1;
    u8 m_starsInView = 0;
    u8 m_software = 0;
    u8 m_stereo = 0;
    f32 m_fov = 0.f;
    f32 m_uiScaleX = 0.f, m_uiScaleY = 0.f;
    i32 m_windowWidth = 0, m_windowHeight = 0;
    zulMatrix m_objectMatrix;
    const u32* m_modelPalette = nullptr;
    u8 m_warnedUnsized = 0;
    u8 m_warnedShading = 0;
    u8 m_primed = 0;
};

namespace vd
{
extern vdRendererLocal* cRenderer;
// Installs the presentation for the classic libraries (vdPresentation):
// the UI element tests and rectangles, the cursor slice and sprite blending.
// The UI library's positions are layout units: its element test and element
// rectangle come in those units.
void InstallPresentation();
// Runs the call on the main thread: queued as a render command when the
// game thread renders, else at once.
void RunOnMainThread(void (*fn)());
// A 16.16 value as a float (integer part plus fraction).
inline f32 FixToFloat(i32 v)
{
    return (f32)(v >> 16) + (f32)(v & 0xFFFF) / 65536.f;
}
} // namespace vd
