// Screen slices: the classic 8-bit screens reach the window as 34 layers,
// each showing one CPU bitmap (or a renderer view) at its own place, scale,
// depth and colour. The classic code draws into canvases over one of a
// bitmap's two pixel buffers (one per render-command frame), marks the
// bitmap dirty, and the frame uploads dirty bitmaps and composites every
// visible slice over the window.
//
// Usage: vd::cSlices->CreateCanvas(&canvas, 1, 640, 640, 480);   // bitmap 1
//        ...draw into canvas...; vd::cSlices->MarkDirty(1); vd::cSlices->Show(1);
//        game loop: FlipBuffers each tic; UpdateTextures and Composite each frame.
// A canvas keeps its picture across frames: FlipBuffers carries what was
// drawn into one buffer over to the other before the canvas moves there.
#pragma once
#include <cstddef>
#include <vector>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rendering/texture.h"

struct GfxBitmap;
struct GfxCanvas;

// Anything the compositor can bind as a texture (slice bitmaps, views).
class vdDisplayTexture
{
public:
    virtual ~vdDisplayTexture() = default;
    virtual int GetPixelKind() = 0;
    virtual void GetTexCoordRange(float u[2], float v[2]) = 0;
    virtual void Bind() = 0;
    virtual void BindEye(int eye) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
};

struct vdSlice
{
    float x = 0, y = 0;
    float width = 0, height = 0;
    float pivotX = 0, pivotY = 0;
    u8 colour[4] = {255, 255, 255, 255};
    float scaleX = 1, scaleY = 1;
    i32 depth = 0;
    i32 valueIdX = 0, valueIdY = 0;
    i32 valueIdScaleX = 0, valueIdScaleY = 0;
    i32 placement = 0;
    i32 unitSub[4] = {};
    i32 unitSystem[4] = {};
    i32 source = 32;
    i32 view = 7;
    i32 group = 2;
    u8 drawn = 0;
    u8 visible = 0;
    u8 blend = 0;
    u8 scrollable = 0;
    u8 fixedSize = 0;
    u8 useArea = 0;
    i32 drawKind = 0;
};

class vdSoftTexture final : public vdDisplayTexture
{
public:
    ~vdSoftTexture() override;
    int GetPixelKind() override { return pixelKind; }
    void GetTexCoordRange(float u[2], float v[2]) override;
    void Bind() override;
    void BindEye(int) override { Bind(); }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }

    zulTextureRef texture;
    u8* buffers[2] = {};
    GfxCanvas* canvas = nullptr;
    i32 pixelKind = 1;
    i32 resourceRef = 0;
    i32 width = 0, height = 0;
    i32 textureWidth = 0, textureHeight = 0;
    u8 textureValid = 0;
    u8 dirty = 0;
    u8 dirtyFrame = 0;
    // Marked dirty since the two pixel buffers last held the same picture.
    // The classic code redraws only what changed: the buffer a canvas moves
    // to must first get what was drawn into the other one.
    u8 buffersDiffer = 0;
    // Its owner redraws the whole canvas whenever it draws: what the other
    // buffer holds is never carried over.
    u8 redrawnWhole = 0;
    size_t bufferBytes = 0; // of each buffer
    // The texels the texture holds, as last uploaded from the pixel
    // buffers (empty: unknown). The classic code marks most bitmaps dirty
    // every frame while redrawing the same pixels; an upload is a
    // synchronous copy on some back ends, so an unchanged one is skipped.
    std::vector<u8> uploaded;
    i32 uploadedRowPixels = 0;
    // The render commands' discard count when it was recorded: a discard
    // since then may have dropped the upload or remade the texture.
    u32 uploadedDiscards = 0;
};

struct vdBeamItem
{
    float x0, y0, x1, y1;
    i32 colour;
    u8 wide;
};

struct vdLineItem
{
    float x0, y0, x1, y1;
    i32 colour;
};

// A placed rectangle: top-left and drawn size.
struct vdSliceRect
{
    float x, y, width, height;
};

class vdSliceSetLocal
{
public:
    enum
    {
        SLICE_COUNT = 34,
        BITMAP_COUNT = 32,
        SOURCE_VIEW = 32,
        NO_MAIN_SLICE = 34,
        PLACEMENT_COUNT = 26,
    };

    vdSliceSetLocal();
    ~vdSliceSetLocal();
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();

    void Composite();
    void SetFrameRect(i32 x0, i32 y0, i32 x1, i32 y1);
    void SetCompositeFlag(u8 flag) { m_frameRequest = flag; }
    // The outline the next composite draws (window pixels) and its request.
    const float* FrameRect() const { return m_frame; }
    u8 CompositeFlag() const { return m_frameRequest; }
    void SetPosition(int n, float x, float y);
    void SetDepth(int n, i32 depth);
    void SetBitmapIndex(int n, i32 source);
    void SetColor(int n, u32 rgba);
    void SetBlendEnabled(int n, bool on);
    void Show(int n);
    void Hide(int n);
    void SetUIValueIds(int n, i32 x, i32 y, i32 scaleX, i32 scaleY);
    void SetRegion(int n, i32 placement);
    void MarkDirty(int b);
    // Bitmap b's canvas is cleared and drawn whole each time it is drawn
    // (a view-sized overlay): its buffers need not carry each other's
    // picture. Until its canvas is made again.
    void SetRedrawnWhole(int b);
    void SetResourceBitmap(int b, i32 ref);
    void SetBitmap(int b, const GfxBitmap* bitmap) { UploadBitmap(b, bitmap); }
    void HideAll();
    void AddOverlayA(float x0, float y0, float x1, float y1, i32 colour, u8 wide);
    void AddOverlayB(float x0, float y0, float x1, float y1, i32 colour);
    void ClearOverlayA() { m_beams.clear(); }
    void ClearOverlayB() { m_lines.clear(); }
    int SortDrawOrder();
    void SetPivot(int n, float x, float y);
    void SetScale(int n, float x, float y);
    void SetAxisUnits(int n, int axis, i32 system, i32 sub);
    // Negative deltas are fine: the offset wraps into 0..height-1.
    void SetScroll(u8 on, i32 delta);
    void BindOwnFrameBuffer(int b);
    void BindCurrentFrameBuffer(int b);
    void SetScrollable(int n, u8 flag);
    void SetMainSlice(int n);
    void SetUseScreenArea(int n, u8 flag);
    void SetDrawKind(int n, i32 kind);
    void SetFixedSize(int n, u8 flag);
    void SetViewIndex(int n, i32 view);
    void UpdateTextures();
    void DrawMono();
    // Only the 3D view, as two halves (one per eye).
    void DrawStereo();
    // Inside a stereo view's eye (the renderer's DrawView): the HUD slices as
    // quads in the view's space, placed from the stereo anchor.
    void DrawStereoPass();
    // Moves the stereo anchor near the camera when it is more than sqrt(7)
    // units away.
    void UpdateStereoAnchor(const float position[3]);
    const float* StereoAnchor() const { return m_anchor; }
    void RebaseBufferPointer(int b, u8*& pointer);

    // Gives bitmap b two zeroed buffers and points the canvas at buffer 0.
    void CreateCanvas(GfxCanvas* canvas, int b, i32 pitch, i32 width, i32 height);
    // Frees bitmap b's two buffers; its canvas is left without pixels, so
    // that an owner that makes its canvas on first use makes it again.
    void ReleaseCanvas(int b);
    void UploadBitmap(int b, const GfxBitmap* bitmap);
    void FlipBuffers();
    void LayoutHud();

    // Renderer views shown by slices whose source is 32 (views 0-6).
    void SetView(int view, vdDisplayTexture* texture);
    // The top-left and drawn size of slice n by the placement rules.
    vdSliceRect PlaceSlice(int n);
    // Rewrites the unit table for a window size.
    void SetWindowSize(i32 width, i32 height);
    // Drops the textures (renderer shutdown).
    void ReleaseTextures();
    // Back to the constructed state: buffers freed, slices as built (tests,
    // a new game).
    void Reset();

    const vdSlice& Slice(int n) const { return m_slices[n]; }
    vdSoftTexture& Bitmap(int b) { return m_bitmaps[b]; }
    const int* DrawOrder() const { return m_order; }
    int DrawOrderCount() const { return m_orderCount; }
    const vdSliceRect& ScreenArea() const { return m_area; }
    i32 ScrollOffset() const { return m_scrollOffset; }
    int DrawFrame() const { return m_drawFrame; }

private:
    vdSlice* S(int n);
    vdSoftTexture* B(int b);
    void SetFrameBytes();
    void UpdateSliceTexture(int b);
    void GrowTexture(vdSoftTexture& t, i32 rowPixels, i32 height, i32 kind);
    void RefreshSize(vdSlice& s);
    vdDisplayTexture* SourceOf(const vdSlice& s);
    void DrawTextureSlice(vdSlice& s, const vdSliceRect& r);
    void DrawBeam(vdSlice& s, const vdSliceRect& r);
    void DrawLine(vdSlice& s, const vdSliceRect& r);
    // Once the game view shows: the overlay line's draw state built by a
    // line off the window (see the body).
    void WarmLineState();
    void DrawFrameOutline();

    float m_units[34] = {};
    int m_order[SLICE_COUNT] = {};
    int m_orderCount = 0;
    int m_main = NO_MAIN_SLICE;
    vdSlice m_slices[SLICE_COUNT];
    vdSoftTexture m_bitmaps[BITMAP_COUNT];
    i32 m_textureCounter = 0;
    u8 m_drawFrame = 0, m_otherFrame = 0;
    std::vector<vdBeamItem> m_beams;
    std::vector<vdLineItem> m_lines;
    vdBeamItem m_lastBeam = {};
    vdLineItem m_lastLine = {};
    bool m_hasBeam = false, m_hasLine = false;
    bool m_lineStateWarm = false;
    vdDisplayTexture* m_views[7] = {};
    vdSliceRect m_area = {};
    i32 m_scrollAccumulator = 0, m_scrollOffset = 0;
    u8 m_scroll = 0;
    float m_frame[4] = {};
    u8 m_frameRequest = 0;
    i32 m_width = 0, m_height = 0;
    float m_anchor[3] = {};
};

namespace vd
{
extern vdSliceSetLocal* cSlices;
} // namespace vd
