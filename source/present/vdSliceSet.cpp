/*
 * Composes the window picture from a table of slices, each a placed quad, beam or line, backed by
 * double-buffered bitmaps or renderer views. Drawing code fills a canvas and marks its bitmap
 * dirty, UpdateTextures sends changed pixels to the texture, and Composite places the visible
 * slices in sorted order and records their draws. FlipBuffers moves each canvas to the current
 * frame's buffer, since a recorded upload may still read the other. Recorded uploads hold raw
 * buffer pointers, so commands are flushed before buffers are freed. LayoutHud sets up the slices
 * and the order.
 */
#include "source/present/vdSliceSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "source/host/vdGameHooks.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/impRenderer/sceneCapture.h"
#include "source/present/vdUICoords.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rendering/uniformBuffer.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// A fixed place for a slice: an anchor of vdUICoords and an offset from it, which PlaceSlice
// multiplies by the anchor's scale.
struct Placement
{
    i32 anchor, offsetX, offsetY;
    // With 0 the slice keeps its source size in pixels, while its offset is still scaled.
    u8 scaleSize;
};
// Indexed by a slice's placement. PlaceSlice treats placement 0 as free placing and does not read
// that row, and it replaces the offsets of row 14 with those from ViewOffset.
Placement s_placements[vdSliceSetLocal::PLACEMENT_COUNT] = {
    {0, 0, 0, 1},       {1, 6, 13, 1},   {2, 16, 10, 1}, {2, 1, 20, 1}, {3, 16, 10, 1}, {3, 1, 20, 1},
    {1, 4, 0, 1},       {1, 6, 134, 1},  {4, 8, 10, 1},  {5, 6, 10, 1}, {6, 0, 0, 1},   {7, 0, 2, 1},
    {8, 0, 2, 1},       {9, 10, 0, 1},   {10, 0, 0, 1},  {11, 0, 0, 1}, {12, 0, 0, 1},  {1, 6, 13, 0},
    {2, 16, 10, 0},     {3, 16, 10, 0},  {1, 6, 14, 1},  {13, 0, 0, 1}, {14, 0, 0, 1},  {15, 0, 0, 1},
    {16, -128, -70, 1}, {2, 90, 164, 1},
};

// Kind 0 marks a type that cannot be uploaded, and callers must drop it before asking for its byte
// size.
int KindOfType(u8 type)
{
    switch (type)
    {
        case GFX_BMT_FLAT8:
            return 1;
        case GFX_BMT_FLAT32:
            return 2;
        case GFX_BMT_FLAT32B:
            return 3;
        default:
            return 0;
    }
}
int BytesOfKind(int kind)
{
    return kind == 1 ? 1 : 4;
}
bool Recording()
{
    return zul::cRenderCommands && zul::cRenderCommands->IsEnabled();
}
// Runs what has been recorded so far, so that memory a queued upload reads can be freed
// afterwards.
void Flush()
{
    if (zul::cRenderCommands && zulRHI::cState)
        zul::cRenderCommands->FlushCommands();
}
bool StereoView()
{
    // The cvar is looked up by name on each call, and a missing one counts as off.
    zulCvar* cvar = Cvar_Find("stereo_view");
    return cvar && cvar->GetBool();
}
void ColourOf(int index, u8 out[4])
{
    vd::cPalette->GetShadedColorOfSet(out, 0, index, 0);
}

vdSliceSetLocal s_slices;
} // namespace

namespace vd
{
vdSliceSetLocal* cSlices = &s_slices;
}

// The two pixel buffers are owned here, whereas the canvas pointer is only borrowed.
vdSoftTexture::~vdSoftTexture()
{
    delete[] buffers[0];
    delete[] buffers[1];
}

// Gives the part of the texture the picture fills, since a texture may be wider or taller than its
// picture: 320 pixels in a 324 texel row end at u = 0.988. A size of 0 is replaced by 1 to avoid a
// division by zero.
void vdSoftTexture::GetTexCoordRange(float u[2], float v[2])
{
    const float tw = textureWidth > 0 ? (float)textureWidth : 1.f;
    const float th = textureHeight > 0 ? (float)textureHeight : 1.f;
    // The whole bitmap on every back end: OpenGL samples texel centres as
    // Direct3D 11 and Vulkan do, and a half-texel inset would squeeze the
    // bitmap by one texel (lines at the edges drawn thinner, art moved).
    u[0] = v[0] = 0.f;
    u[1] = width / tw;
    v[1] = height / th;
}

void vdSoftTexture::Bind()
{
    if (texture)
        texture->Bind();
    else if (zulTextures::Default())
        zulTextures::Default()->Bind();
}

vdSliceSetLocal::vdSliceSetLocal()
{
    for (int i = 0; i < SLICE_COUNT; i++)
        m_order[i] = i;
}

// Textures must go when the renderer shuts down. The pixel buffers and canvases outlast it.
void vdSliceSetLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdSliceSetLocal::ReleaseTextures);
}

vdSliceSetLocal::~vdSliceSetLocal() = default;

void vdSliceSetLocal::ReleaseTextures()
{
    // A renderer that starts again builds its draw states again.
    m_lineStateWarm = false;
    // A recorded composite holds the textures too.
    vdSceneCapture::ForgetComposite();
    for (vdSoftTexture& t : m_bitmaps)
    {
        // With the reference and the flag cleared, GrowTexture makes a new texture at the next
        // upload. The pixels themselves stay in the buffers.
        t.texture = nullptr;
        t.textureValid = 0;
    }
}

// Returns the whole set to its empty state. The flush has to come first, because queued uploads
// point into the buffers deleted below.
void vdSliceSetLocal::Reset()
{
    Flush();
    for (vdSoftTexture& t : m_bitmaps)
    {
        delete[] t.buffers[0];
        delete[] t.buffers[1];
        t.buffers[0] = t.buffers[1] = nullptr;
        t.texture = nullptr;
        t.canvas = nullptr;
        t.pixelKind = 1;
        t.resourceRef = 0;
        t.width = t.height = t.textureWidth = t.textureHeight = 0;
        t.textureValid = t.dirty = t.dirtyFrame = t.buffersDiffer = t.redrawnWhole = 0;
        t.bufferBytes = 0;
        // Assigning a new vector gives the memory back, which clear() would not do.
        t.uploaded = std::vector<u8>();
    }
    for (int i = 0; i < SLICE_COUNT; i++)
    {
        m_slices[i] = vdSlice();
        m_order[i] = i;
    }
    m_orderCount = 0;
    m_main = NO_MAIN_SLICE;
    m_beams.clear();
    m_lines.clear();
    m_hasBeam = m_hasLine = false;
    m_lineStateWarm = false;
    m_area = {};
    m_scrollAccumulator = m_scrollOffset = 0;
    m_scroll = 0;
    m_frameRequest = 0;
    m_anchor[0] = m_anchor[1] = m_anchor[2] = 0.f;
}

// Turns a slice number into its entry. A number out of range asserts and then gives null, which
// callers must test; the setters below do nothing in that case.
vdSlice* vdSliceSetLocal::S(int n)
{
    if (n < 0 || n >= SLICE_COUNT)
    {
        zulAssert(n >= 0 && n < SLICE_COUNT);
        return nullptr;
    }
    return &m_slices[n];
}

vdSoftTexture* vdSliceSetLocal::B(int b)
{
    if (b < 0 || b >= BITMAP_COUNT)
    {
        zulAssert(b >= 0 && b < BITMAP_COUNT);
        return nullptr;
    }
    return &m_bitmaps[b];
}

void vdSliceSetLocal::SetFrameRect(i32 x0, i32 y0, i32 x1, i32 y1)
{
    m_frame[0] = (float)x0;
    m_frame[1] = (float)y0;
    m_frame[2] = (float)x1;
    m_frame[3] = (float)y1;
}

void vdSliceSetLocal::SetPosition(int n, float x, float y)
{
    if (vdSlice* s = S(n))
    {
        s->x = x;
        s->y = y;
    }
}
// SortDrawOrder starts at depth 0, so a slice with a negative depth is left out of the drawing. A
// new depth takes effect at the next sort.
void vdSliceSetLocal::SetDepth(int n, i32 depth)
{
    if (vdSlice* s = S(n))
        s->depth = depth;
}
void vdSliceSetLocal::SetBitmapIndex(int n, i32 source)
{
    // A number outside the range falls back to the renderer view as the source.
    if (vdSlice* s = S(n))
        s->source = source >= 0 && source <= SOURCE_VIEW ? source : SOURCE_VIEW;
}
void vdSliceSetLocal::SetColor(int n, u32 rgba)
{
    // The lowest byte is red, so 0x80FFFFFF gives white with an alpha of 128.
    if (vdSlice* s = S(n))
        for (int i = 0; i < 4; i++)
            s->colour[i] = (u8)(rgba >> (8 * i));
}
void vdSliceSetLocal::SetBlendEnabled(int n, bool on)
{
    if (vdSlice* s = S(n))
        s->blend = on;
}
void vdSliceSetLocal::Show(int n)
{
    if (vdSlice* s = S(n))
        s->visible = 1;
}
void vdSliceSetLocal::Hide(int n)
{
    if (vdSlice* s = S(n))
        s->visible = 0;
}
// An id above 0 makes PlaceSlice read that coordinate or scale from vdUICoords instead of from the
// slice's own fields. The ids matter only while the slice has no fixed placement.
void vdSliceSetLocal::SetUIValueIds(int n, i32 x, i32 y, i32 scaleX, i32 scaleY)
{
    if (vdSlice* s = S(n))
    {
        s->valueIdX = x;
        s->valueIdY = y;
        s->valueIdScaleX = scaleX;
        s->valueIdScaleY = scaleY;
    }
}
void vdSliceSetLocal::SetRegion(int n, i32 placement)
{
    if (vdSlice* s = S(n))
        s->placement = placement >= 0 && placement < PLACEMENT_COUNT ? placement : 0;
}
void vdSliceSetLocal::MarkDirty(int b)
{
    if (vdSoftTexture* t = B(b))
    {
        t->dirty = 1;
        // Remembers which of the two buffers holds the new drawing, so that BindOwnFrameBuffer can
        // find it again.
        t->dirtyFrame = m_drawFrame;
        // Makes the next FlipBuffers carry the picture over to the other buffer.
        t->buffersDiffer = 1;
    }
}
// For a bitmap whose canvas is repainted completely each frame: FlipBuffers then skips copying the
// old picture. A canvas drawn only in parts must not be marked, or its unchanged parts would come
// from an older picture.
void vdSliceSetLocal::SetRedrawnWhole(int b)
{
    if (vdSoftTexture* t = B(b))
        t->redrawnWhole = 1;
}
// Loads a bitmap from a resource reference, whose upper 16 bits are the resource id. The same
// reference again costs nothing.
void vdSliceSetLocal::SetResourceBitmap(int b, i32 ref)
{
    vdSoftTexture* t = B(b);
    if (!t || t->resourceRef == ref)
        return;
    const bool exists = ref != 0 && ResExists((ResId)((u32)ref >> 16));
    // Items of a compound resource are only 4-byte aligned: copy the header.
    if (const void* item = exists ? ResGetRefPtr((ResRef)ref) : nullptr)
    {
        GfxBitmap bm;
        std::memcpy(&bm, item, sizeof bm);
        UploadBitmap(b, &bm);
    }
    // Stored even when nothing was found, so a missing resource is not looked up again until the
    // reference changes. The old picture stays in that case.
    t->resourceRef = ref;
}
void vdSliceSetLocal::HideAll()
{
    for (vdSlice& s : m_slices)
        s.visible = 0;
}
void vdSliceSetLocal::AddOverlayA(float x0, float y0, float x1, float y1, i32 colour, u8 wide)
{
    m_beams.push_back({x0, y0, x1, y1, colour, wide});
    // The oldest queued beam is the one drawn. The copy keeps it on show once the list is empty.
    m_lastBeam = m_beams.front();
    m_hasBeam = true;
}
void vdSliceSetLocal::AddOverlayB(float x0, float y0, float x1, float y1, i32 colour)
{
    m_lines.push_back({x0, y0, x1, y1, colour});
    m_lastLine = m_lines.front();
    m_hasLine = true;
}
// The pivot is given in source pixels, and PlaceSlice scales it along with the slice.
void vdSliceSetLocal::SetPivot(int n, float x, float y)
{
    if (vdSlice* s = S(n))
    {
        s->pivotX = x;
        s->pivotY = y;
    }
}
void vdSliceSetLocal::SetScale(int n, float x, float y)
{
    if (vdSlice* s = S(n))
    {
        s->scaleX = x;
        s->scaleY = y;
    }
}
// Axes 0 and 1 choose the unit of the position, 2 and 3 that of the width and height. Systems 3
// and 4 on axis 0 make PlaceSlice fit the slice to the window instead.
void vdSliceSetLocal::SetAxisUnits(int n, int axis, i32 system, i32 sub)
{
    vdSlice* s = S(n);
    if (!s || axis < 0 || axis > 3)
        return;
    // Both numbers index the factor table in m_units, so they are held to its 5 systems and 3
    // variants.
    s->unitSystem[axis] = std::min(std::max(system, 0), 4);
    s->unitSub[axis] = std::min(std::max(sub, 0), 2);
}
void vdSliceSetLocal::SetScroll(u8 on, i32 delta)
{
    m_scroll = on;
    // Deltas add up only while scrolling is on. Switching it off keeps the sum, so scrolling goes
    // on from there later.
    if (on)
        m_scrollAccumulator += delta;
}
void vdSliceSetLocal::SetScrollable(int n, u8 flag)
{
    if (vdSlice* s = S(n))
        s->scrollable = flag;
}
void vdSliceSetLocal::SetMainSlice(int n)
{
    m_main = n >= 0 && n < SLICE_COUNT ? n : NO_MAIN_SLICE;
}
void vdSliceSetLocal::SetUseScreenArea(int n, u8 flag)
{
    if (vdSlice* s = S(n))
        s->useArea = flag;
}
// Kind 1 draws the beam, kind 2 the line, and other kinds the slice's picture.
void vdSliceSetLocal::SetDrawKind(int n, i32 kind)
{
    if (vdSlice* s = S(n))
        s->drawKind = kind;
}
void vdSliceSetLocal::SetFixedSize(int n, u8 flag)
{
    if (vdSlice* s = S(n))
        s->fixedSize = flag;
}
void vdSliceSetLocal::SetViewIndex(int n, i32 view)
{
    // View 7 stands for none: SourceOf finds no source for it.
    if (vdSlice* s = S(n))
        s->view = view >= 0 && view < 7 ? view : 7;
}
void vdSliceSetLocal::SetView(int view, vdDisplayTexture* texture)
{
    // A texture set here takes the place of the renderer's own view of that number; null brings
    // the renderer's view back.
    if (view >= 0 && view < 7)
        m_views[view] = texture;
}

// Lists the slices from the lowest depth to the highest, so later ones cover earlier ones. Within
// a depth, slices of the group that ended the previous depth come first, then the rest by number.
int vdSliceSetLocal::SortDrawOrder()
{
    int count = 0;
    i32 maxDepth = -1;
    for (const vdSlice& s : m_slices)
        maxDepth = std::max(maxDepth, s.depth);
    i32 group = 2;
    for (i32 depth = 0; depth <= maxDepth; depth++)
    {
        // The group is fixed for both passes of this depth, while the variable itself moves on
        // with each slice. If depth 5 ended in group 1, the group 1 slices of depth 6 lead.
        const i32 first = group;
        for (int pass = 0; pass < 2; pass++)
            for (int n = 0; n < SLICE_COUNT; n++)
            {
                const vdSlice& s = m_slices[n];
                if (s.depth != depth || (pass == 0) != (s.group == first))
                    continue;
                // A slice matches one depth and one of the two passes, so it is entered at most
                // once and the count cannot outgrow the array.
                m_order[count++] = n;
                group = s.group;
            }
    }
    m_orderCount = count;
    return count;
}

// Chooses which of the two buffers this frame uses. While commands are recorded a frame index of 1
// gives draw buffer 1 and other buffer 0.
void vdSliceSetLocal::SetFrameBytes()
{
    const int f = zul::cRenderCommands ? zul::cRenderCommands->GetFrameIndex() : 0;
    m_drawFrame = (u8)f;
    m_otherFrame = (u8)(Recording() ? f ^ 1 : f);
    // Equal numbers mean that nothing is being recorded, so uploads need no second buffer and
    // buffer 0 serves every frame.
    if (m_drawFrame == m_otherFrame)
        m_drawFrame = m_otherFrame = 0;
}

// Points the canvas at the buffer that was current when the bitmap was last marked dirty, which
// may not be this frame's.
void vdSliceSetLocal::BindOwnFrameBuffer(int b)
{
    vdSoftTexture* t = B(b);
    if (t && t->canvas && t->buffers[t->dirtyFrame & 1])
        t->canvas->bm.bits = t->buffers[t->dirtyFrame & 1];
}

void vdSliceSetLocal::BindCurrentFrameBuffer(int b)
{
    vdSoftTexture* t = B(b);
    if (t && t->canvas && t->buffers[m_drawFrame & 1])
        t->canvas->bm.bits = t->buffers[m_drawFrame & 1];
}

// Moves a pointer from either buffer to the same offset in the one the canvas uses now: 100 bytes
// into buffer 0 becomes 100 bytes into buffer 1. The pointer must lie in one of the two, because
// anything outside buffer 0 is measured from buffer 1.
void vdSliceSetLocal::RebaseBufferPointer(int b, u8*& pointer)
{
    vdSoftTexture* t = B(b);
    if (!t || !t->canvas || !t->buffers[0])
        return;
    const size_t size = (size_t)t->height * t->canvas->bm.row;
    const u8* from =
        pointer >= t->buffers[0] && pointer < t->buffers[0] + size ? t->buffers[0] : t->buffers[1];
    pointer = t->canvas->bm.bits + (pointer - from);
}

// Gives a classic canvas two zeroed 8-bit buffers and ties it to bitmap b. The canvas is not owned
// and must live until ReleaseCanvas or Reset.
void vdSliceSetLocal::CreateCanvas(GfxCanvas* canvas, int b, i32 pitch, i32 width, i32 height)
{
    vdSoftTexture* t = B(b);
    if (!t || pitch <= 0 || height <= 0)
        return;
    // A recorded upload may still read the old buffers.
    if (t->buffers[0] || t->buffers[1])
        Flush();
    delete[] t->buffers[0];
    delete[] t->buffers[1];
    const size_t size = (size_t)pitch * height;
    t->buffers[0] = new u8[size]();
    t->buffers[1] = new u8[size]();
    t->bufferBytes = size;
    t->buffersDiffer = 0;
    t->redrawnWhole = 0;
    t->pixelKind = 1;
    t->width = width;
    t->height = height;
    // The texture is as wide as the pitch, so whole rows go up in one piece. GetTexCoordRange then
    // cuts the picture back to its width.
    t->textureWidth = pitch;
    t->textureHeight = height;
    t->textureValid = 0;
    t->canvas = canvas;
    // The canvas begins on buffer 0, and FlipBuffers moves it to the right one each frame.
    canvas_init(canvas, t->buffers[0], GFX_BMT_FLAT8, pitch, width, height);
}

void vdSliceSetLocal::ReleaseCanvas(int b)
{
    vdSoftTexture* t = B(b);
    if (!t || (!t->buffers[0] && !t->buffers[1]))
        return;
    // A recorded upload may still read the buffers.
    Flush();
    delete[] t->buffers[0];
    delete[] t->buffers[1];
    t->buffers[0] = t->buffers[1] = nullptr;
    t->bufferBytes = 0;
    t->buffersDiffer = 0;
    // The canvas outlives its buffers, so its pixel pointer must not go on pointing into freed
    // memory.
    if (t->canvas)
        t->canvas->bm.bits = nullptr;
    t->canvas = nullptr;
    t->textureValid = 0;
}

// Has to run before a frame's drawing starts, because it moves each canvas to the buffer of that
// frame.
void vdSliceSetLocal::FlipBuffers()
{
    SetFrameBytes();
    for (vdSoftTexture& t : m_bitmaps)
    {
        u8* to = t.buffers[m_drawFrame & 1];
        if (!t.canvas || !to)
            continue;
        // The classic code draws only what changed since it last drew (a
        // panel's one changed line): the buffer of this frame first takes
        // the picture drawn into the other one. That buffer is only read
        // now, by the upload the main thread runs; this one is free, its
        // upload ran a frame ago.
        u8* from = t.canvas->bm.bits;
        // The copy is made only from one of the bitmap's own buffers: a canvas may be pointed
        // elsewhere for a while, and bufferBytes says nothing about the size of that memory.
        if (from != to && t.buffersDiffer && !t.redrawnWhole &&
            (from == t.buffers[0] || from == t.buffers[1]))
        {
            std::memcpy(to, from, t.bufferBytes);
            // Both buffers now hold the same picture, and no further copy is needed until
            // MarkDirty reports new drawing.
            t.buffersDiffer = 0;
        }
        t.canvas->bm.bits = to;
    }
}

// Makes sure the texture has the right pixel kind and at least the given size. It grows but does
// not shrink, so a smaller picture reuses the texture and fills only part of it.
void vdSliceSetLocal::GrowTexture(vdSoftTexture& t, i32 rowPixels, i32 height, i32 kind)
{
    if (kind != t.pixelKind)
        t.textureValid = 0;
    t.pixelKind = kind;
    if (!t.texture || t.textureWidth < rowPixels || t.textureHeight < height)
    {
        if (t.textureWidth < rowPixels || t.textureHeight < height)
            t.textureValid = 0;
        // The width is rounded up to a multiple of four: 321 becomes 324.
        t.textureWidth = std::max(t.textureWidth, (rowPixels + 3) & ~3);
        t.textureHeight = std::max(t.textureHeight, height);
    }
    // Both are tested, so a texture that could not be made last time is tried again.
    if (t.textureValid && t.texture)
        return;
    char name[32];
    std::snprintf(name, sizeof(name), "RQ%d", m_textureCounter++);
    t.texture = nullptr;
    // The kept copy described the old texture. Emptying it makes the callers send the full picture
    // to the new one.
    t.uploaded.clear();
    if (zul::cTextureManager && zulRHI::cState)
        t.texture = zul::cTextureManager->CreateTexture(name, t.textureWidth, t.textureHeight,
                                                        kind == 1 ? RPF_R8 : RPF_RGBA8, RHIWRAP_CLAMP,
                                                        RHIFILTER_NEAREST, 1);
    t.textureValid = 1;
}

namespace
{
// Brings kept up to date with now, a block at a time: one pass that reads
// both and writes only the blocks that changed. True when any did.
bool CopyChanges(u8* kept, const u8* now, size_t bytes)
{
    constexpr size_t kBlock = 4096;
    bool changed = false;
    for (size_t at = 0; at < bytes; at += kBlock)
    {
        // The last block may be shorter: 10000 bytes are compared as 4096, 4096 and 1808.
        const size_t n = std::min(kBlock, bytes - at);
        if (std::memcmp(kept + at, now + at, n) != 0)
        {
            std::memcpy(kept + at, now + at, n);
            changed = true;
        }
    }
    return changed;
}
} // namespace

// Sends one dirty bitmap to its texture, provided its pixels really changed. SetFrameBytes must
// have chosen the frame's buffer before, and b must be a valid index, since it is not checked
// here.
void vdSliceSetLocal::UpdateSliceTexture(int b)
{
    vdSoftTexture& t = m_bitmaps[b];
    if (!t.dirty)
        return;
    if (!t.canvas)
    {
        // A dirty bitmap without pixels has nothing to show.
        zulAssert(t.canvas != nullptr);
        t.dirty = 0;
        return;
    }
    const GfxBitmap& bm = t.canvas->bm;
    const int kind = KindOfType(bm.type);
    if (kind == 0)
    {
        t.dirty = 0;
        return;
    }
    // Counts the whole row including its padding, because the upload takes the buffer as it lies
    // in memory.
    const i32 rowPixels = bm.row / BytesOfKind(kind);
    GrowTexture(t, rowPixels, bm.h, kind);
    zulTextureRef texture = t.texture;
    const u8* pixels = t.buffers[m_drawFrame & 1];
    const i32 h = bm.h;
    // Cleared before the early returns below, so a picture that cannot be sent now waits for the
    // next MarkDirty.
    t.dirty = 0;
    if (!texture || !pixels)
        return;
    const size_t bytes = (size_t)bm.row * h;
    const u32 discards = zul::cRenderCommands->GetDiscardCount();
    // The kept copy can be compared only if it has the same row length and size and no recorded
    // commands were discarded since, as the upload it stands for might be among them.
    if (t.uploadedRowPixels == rowPixels && t.uploadedDiscards == discards && t.uploaded.size() == bytes)
    {
        // The comparison also brings the kept copy up to date, so it matches the upload recorded
        // below.
        if (!CopyChanges(t.uploaded.data(), pixels, bytes))
            return;
    }
    else
        t.uploaded.assign(pixels, pixels + bytes);
    t.uploadedRowPixels = rowPixels;
    t.uploadedDiscards = discards;
    // The command holds a raw pointer into the frame's buffer. That buffer must neither be freed
    // nor drawn on before the command has run, which the flushes and the two buffers ensure.
    zul::cRenderCommands->Enqueue(
        [texture, pixels, rowPixels, h]
        {
            zulRHITexture* rhi = texture->GetRHITexture();
            if (rhi && rhi->As2D())
                rhi->As2D()->Update(pixels, 0, 0, rowPixels, h, 0, 0);
        });
}

void vdSliceSetLocal::UpdateTextures()
{
    // The frame's buffer number has to be current before the loop reads the pixels through it.
    SetFrameBytes();
    for (int b = 0; b < BITMAP_COUNT; b++)
        UpdateSliceTexture(b);
}

// Sends a bitmap whose pixels belong to the caller. They are copied row by row without padding, so
// the caller may change or free them as soon as this returns.
void vdSliceSetLocal::UploadBitmap(int b, const GfxBitmap* bitmap)
{
    vdSoftTexture* t = B(b);
    if (!t || !bitmap || !bitmap->bits)
        return;
    const int kind = KindOfType(bitmap->type);
    if (kind == 0 || bitmap->w <= 0 || bitmap->h <= 0)
        return;
    const int bpp = BytesOfKind(kind);
    const i32 w = bitmap->w, h = bitmap->h;
    const size_t rowBytes = (size_t)w * bpp;
    t->width = w;
    t->height = h;
    // The texture can be larger than the picture: 17 pixels sit in a 20 texel row and are shown up
    // to u = 0.85. A texture made anew here also empties the kept copy, which forces the upload.
    GrowTexture(*t, w, h, kind);
    // The cursor's picture is handed over every tick, nearly always the one
    // the texture already holds: that one is not sent again.
    const u32 discards = zul::cRenderCommands->GetDiscardCount();
    bool same =
        t->uploadedRowPixels == w && t->uploadedDiscards == discards && t->uploaded.size() == rowBytes * h;
    // Rows are compared one at a time because the source may have padding between them, while the
    // kept copy has none.
    for (i32 y = 0; same && y < h; y++)
        same = std::memcmp(t->uploaded.data() + (size_t)y * rowBytes, bitmap->bits + (size_t)y * bitmap->row,
                           rowBytes) == 0;
    if (same)
        return;
    // Shared with the recorded command, which keeps the pixels alive until it has run.
    std::shared_ptr<std::vector<u8>> packed = std::make_shared<std::vector<u8>>(rowBytes * h);
    for (i32 y = 0; y < h; y++)
        std::memcpy(packed->data() + (size_t)y * rowBytes, bitmap->bits + (size_t)y * bitmap->row, rowBytes);
    zulTextureRef texture = t->texture;
    if (texture)
    {
        // The copy is kept only when a texture exists to receive it; otherwise it would claim an
        // upload that was not made.
        t->uploaded = *packed;
        t->uploadedRowPixels = w;
        t->uploadedDiscards = discards;
    }
    else
        t->uploaded.clear();
    if (texture)
        zul::cRenderCommands->Enqueue(
            [texture, packed, w, h]
            {
                zulRHITexture* rhi = texture->GetRHITexture();
                if (rhi && rhi->As2D())
                    rhi->As2D()->Update(packed->data(), 0, 0, w, h, 0, 0);
            });
}

void vdSliceSetLocal::SetWindowSize(i32 W, i32 H)
{
    m_width = W;
    m_height = H;
    float* u = m_units;
    // Entries 0 to 3 hold the window and layout sizes, 4 to 18 the horizontal factors and 19 to 33
    // the vertical ones, each block as 5 systems of 3 variants.
    u[0] = (float)W;
    u[1] = (float)H;
    u[2] = 640.f;
    u[3] = 480.f;
    // System 0 is pixels, 1 is 320 by 200 and 2 is 640 by 480. Variant 0 stretches each axis by
    // itself, 1 uses the height's scale for both and 2 the width's. A 1920 by 1080 window gives
    // system 2 the horizontal factors 3, 2.25, 3 and the vertical ones 2.25, 2.25, 3.
    const float fx[5][3] = {
        {1, 1, 1}, {W / 320.f, H / 200.f, W / 320.f}, {W / 640.f, H / 480.f, W / 640.f}, {}, {}};
    const float fy[5][3] = {
        {1, 1, 1}, {H / 200.f, H / 200.f, W / 320.f}, {H / 480.f, H / 480.f, W / 640.f}, {}, {}};
    std::memcpy(u + 4, fx, sizeof(fx));
    std::memcpy(u + 19, fy, sizeof(fy));
}

// Finds what a slice shows: its bitmap, or for a view a texture set with SetView before the
// renderer's own. Null means there is nothing to draw.
vdDisplayTexture* vdSliceSetLocal::SourceOf(const vdSlice& s)
{
    if (s.source >= 0 && s.source < BITMAP_COUNT)
        return &m_bitmaps[s.source];
    if (s.source == SOURCE_VIEW && s.view >= 0 && s.view < 7)
        return m_views[s.view] ? m_views[s.view] : vd::cRenderer->GetView(s.view);
    return nullptr;
}

// Takes the size from the source before placing, since the source can change between frames.
// Without a source the old size stays.
void vdSliceSetLocal::RefreshSize(vdSlice& s)
{
    if (s.fixedSize)
        return;
    if (vdDisplayTexture* src = SourceOf(s))
    {
        s.width = (float)src->GetWidth();
        s.height = (float)src->GetHeight();
    }
}

// Works out a slice's window rectangle in one of three ways: fitted to the window, at a fixed
// placement, or from its own position and units. Callers refresh the size first, because each way
// depends on it.
vdSliceRect vdSliceSetLocal::PlaceSlice(int n)
{
    const vdSlice& s = m_slices[n];
    const float W = (float)m_width, H = (float)m_height;
    const int fit = s.unitSystem[0];
    if (fit == 3 || fit == 4)
    {
        float w = W, h = H;
        if (fit == 3 && s.width > 0 && s.height > 0)
        {
            // Keeps the proportions and touches two window edges: 320 by 200 in a 1920 by 1080
            // window would need a height of 1200, so the width becomes 1728 instead, with 96
            // pixels free on each side.
            if (H >= W * s.height / s.width)
                h = W * s.height / s.width;
            else
                w = H * s.width / s.height;
        }
        else if (fit == 4)
        {
            // Picks the smaller of the two 640 by 480 scales, so the layout fits entirely: 2.25
            // for a 1920 by 1080 window. The slice is then centred at that scale.
            const float k = 640.f <= 480.f * W / H ? H / 480.f : W / 640.f;
            w = k * s.width;
            h = k * s.height;
        }
        return {(W - w) / 2.f, (H - h) / 2.f, w, h};
    }
    float x, y, w, h;
    if (s.placement > 0 && s.placement < PLACEMENT_COUNT)
    {
        // A copy, so the view offset written for placement 14 does not change the table.
        Placement p = s_placements[s.placement];
        if (s.placement == 14)
            vdUICoords::ViewOffset(p.offsetX, p.offsetY);
        const vdUIAnchor& a = vdUICoords::Anchor(p.anchor);
        w = s.width * (p.scaleSize ? a.scaleX : 1.f);
        h = s.height * (p.scaleSize ? a.scaleY : 1.f);
        // From the right or the bottom the offset runs inwards, and the slice's own size is taken
        // off as well, so its far edge keeps the distance.
        x = a.fromRight ? W - a.x - p.offsetX * a.scaleX - w : p.offsetX * a.scaleX + a.x;
        y = a.fromBottom ? H - a.y - p.offsetY * a.scaleY - h : p.offsetY * a.scaleY + a.y;
    }
    else
    {
        auto value = [](i32 id, float own)
        {
            if (id <= 0 || id >= vdUICoords::VALUE_COUNT)
                return own;
            // Positions read through an id are cut to whole pixels.
            return (float)(i32)(vdUICoords::GetValue640(id) * vdUICoords::GetScale(id));
        };
        x = value(s.valueIdX, s.x);
        y = value(s.valueIdY, s.y);
        auto factor = [&](int axis, bool vertical)
        {
            const int system = std::min(std::max(s.unitSystem[axis], 0), 4);
            const int sub = std::min(std::max(s.unitSub[axis], 0), 2);
            // For a vertical axis with system 2 and variant 1 this reads entry 4 + 15 + 6 + 1 =
            // 26.
            return m_units[4 + (vertical ? 15 : 0) + system * 3 + sub];
        };
        const float sx = s.valueIdScaleX > 0 ? vdUICoords::GetScale(s.valueIdScaleX) : s.scaleX;
        const float sy = s.valueIdScaleY > 0 ? vdUICoords::GetScale(s.valueIdScaleY) : s.scaleY;
        x *= factor(0, false);
        y *= factor(1, true);
        w = s.width * factor(2, false) * sx;
        h = s.height * factor(3, true) * sy;
    }
    // The pivot becomes a fraction of the source size, so it scales with the slice: pivot 8 of 16
    // pixels moves a slice drawn 48 wide 24 to the left. An empty size gives no shift.
    const float px = s.width > 0 ? s.pivotX / s.width : 0.f;
    const float py = s.height > 0 ? s.pivotY / s.height : 0.f;
    return {x - px * w, y - py * h, w, h};
}

void vdSliceSetLocal::Composite()
{
    // Without a back end (a program started with none) there is no window
    // to draw on.
    if (!zulRHI::cState)
        return;
    const i32 W = vdUICoords::WindowWidth(), H = vdUICoords::WindowHeight();
    // Placing and drawing below read the stored window size and the factors made from it, so this
    // has to come first.
    SetWindowSize(W, H);
    if (StereoView())
        DrawStereo();
    else
        DrawMono();
    // The 8-bit quads leave unit 1 current; what draws after the composite
    // (the console, the cursor) binds its texture on unit 0.
    zul::cRenderCommands->Enqueue([] { zulRHI::cState->SetTextureUnit(0); });
}

namespace
{
// One quad of the composite, recorded on the drawing thread and drawn where
// render commands run.
struct QuadOp
{
    zulTextureRef texture;  // a slice bitmap's texture
    vdDisplayTexture* view; // or a renderer view
    float x, y, w, h, z;
    float u[2], v[2];
    u8 colour[4];
    u8 blend;
    i32 pixelKind;
    // Scroll wrap: 0 none, else the two strips of the screen area.
    i32 scroll;
    i32 eye = -1; // a stereo half: the view's eye
    // The screen area for the scroll strips, with the window height needed to turn top-down
    // positions into the bottom-up scissor rectangle.
    float areaY, areaH, windowH, areaX, areaW;
};

void BindQuadTexture(QuadOp& op)
{
    // Indexed pictures are bound on unit 1 and colour pictures on unit 0. A texture wins over a
    // view when both are set, as they can be in DrawStereo.
    zulRHI::cState->SetTextureUnit(op.pixelKind == PXT_IDX8 ? 1 : 0);
    if (op.texture)
        op.texture->Bind();
    else if (op.view && op.eye >= 0)
        op.view->BindEye(op.eye);
    else if (op.view)
        op.view->Bind();
}

// The quad drawn yShift lower, inside the scissor rectangle (x, y, width,
// height, bottom-up) when one is given.
void DrawQuad(QuadOp& op, float yShift, const i32* scissor = nullptr)
{
    if (scissor)
        zulRHI::cState->SetDrawState(
            zulRHI::cState->GetDrawState().SetScissorRect(scissor[0], scissor[1], scissor[2], scissor[3]));
    if (vdSceneCapture::Recording())
    {
        vdCaptureQuad q;
        q.texture = op.texture;
        q.view = op.view;
        // The view's size is recorded only when the view is what gets drawn.
        if (op.view && !op.texture)
            q.viewWidth = op.view->GetWidth(), q.viewHeight = op.view->GetHeight();
        q.palette = op.pixelKind == PXT_IDX8;
        q.blend = op.blend != 0;
        std::memcpy(q.colour, op.colour, 4);
        q.x = op.x, q.y = op.y + yShift, q.width = op.w, q.height = op.h;
        std::memcpy(q.u, op.u, sizeof q.u);
        std::memcpy(q.v, op.v, sizeof q.v);
        if (scissor)
            std::memcpy(q.scissor, scissor, sizeof q.scissor);
        vdSceneCapture::AddQuad(q);
    }
    zul::cBatchedVertices->AddQuad(op.x, op.y + yShift, op.z, op.w, op.h, op.u[0], op.v[0], op.u[1], op.v[1],
                                   op.colour);
    // Drawn at once instead of gathered, because the next quad may need another texture, blend
    // state or scissor rectangle.
    zul::cBatchedVertices->DrawTriangles();
}

void RunQuad(QuadOp& op)
{
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(op.blend != 0));
    vd::cRenderState->SetPixelType(op.pixelKind, 2);
    BindQuadTexture(op);
    if (op.scroll == 0)
    {
        DrawQuad(op, 0.f);
        return;
    }
    // The picture wraps vertically inside the screen area: the top strip of
    // height offset shows the bottom of the image.
    const float offset = (float)op.scroll;
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetScissorEnabled(true));
    // With an area 200 high at the top of a 200 high window and an offset of 50, the picture is
    // drawn 150 higher inside the top 50 rows. The second draw then puts it 50 lower inside the
    // other 150.
    const i32 top[4] = {(i32)op.areaX, (i32)(op.windowH - (op.areaY + offset)), (i32)op.areaW, (i32)offset};
    DrawQuad(op, -(op.areaH - offset), top);
    const i32 rest[4] = {(i32)op.areaX, (i32)(op.windowH - (op.areaY + op.areaH)), (i32)op.areaW,
                         (i32)(op.areaH - offset)};
    DrawQuad(op, offset, rest);
    // The scissor must be off again, or later quads would be cut to the last strip.
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetScissorEnabled(false));
}

// Prepares the window for one composite. It runs as a render command before the slices, whose
// commands rely on the viewport, projection, palette and blend function set here.
void BeginPass(i32 W, i32 H)
{
    vdSceneCapture::BeginComposite(W, H);
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetClearColor(0.f, 0.f, 0.f, 0.f));
    zulRHI::cState->Clear(RHICLEAR_ALL);
    vd::cRenderState->SetPixelType(0, 0);
    vd::cPalette->Upload();
    zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetViewport(0, 0, W, H));
    zulRenderDraw::SetViewportOrtho();
    // With no depth test, the draw order alone decides which slice covers which.
    zulRHI::cState->SetDrawState(
        zulRHI::cState->GetDrawState().SetDepthTestEnabled(false).SetBlendEnabled(true).SetBlendFunc(
            RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO));
}

float DepthZ(i32 depth)
{
    // Maps depths 0 to 255 onto -1 to just under 1; depth 128 gives 0.
    return (depth - 128) / 128.f;
}
} // namespace

void vdSliceSetLocal::DrawTextureSlice(vdSlice& s, const vdSliceRect& r)
{
    vdDisplayTexture* src = SourceOf(s);
    if (!src)
        return;
    // The command runs later, when the slice may already have changed, so everything it needs is
    // copied.
    auto op = std::make_shared<QuadOp>();
    if (s.source < BITMAP_COUNT)
        op->texture = m_bitmaps[s.source].texture;
    else
        op->view = src;
    // The corner is set on a whole pixel while the size keeps its fraction.
    op->x = std::floor(r.x);
    op->y = std::floor(r.y);
    op->w = r.width;
    op->h = r.height;
    op->z = DepthZ(s.depth);
    src->GetTexCoordRange(op->u, op->v);
    std::memcpy(op->colour, s.colour, 4);
    op->blend = s.blend;
    op->pixelKind = src->GetPixelKind();
    // Only slices marked scrollable wrap. 0 sends RunQuad down its plain path.
    op->scroll = m_scroll && m_scrollOffset != 0 && s.scrollable ? m_scrollOffset : 0;
    op->areaX = m_area.x;
    op->areaY = m_area.y;
    op->areaW = m_area.width;
    op->areaH = m_area.height;
    op->windowH = (float)m_height;
    zul::cRenderCommands->Enqueue([op] { RunQuad(*op); });
}

// Draws the beam as three strips side by side, a bright core between two edges that blend into the
// outer colour. Its end points are relative to the slice's rectangle.
void vdSliceSetLocal::DrawBeam(vdSlice& s, const vdSliceRect& r)
{
    if (!m_hasBeam)
        return;
    const vdBeamItem b = m_beams.empty() ? m_lastBeam : m_beams.front();
    const float x0 = r.x + b.x0, y0 = r.y + b.y0, x1 = r.x + b.x1, y1 = r.y + b.y1;
    const float dx = x1 - x0, dy = std::fabs(y1 - y0);
    const float len = std::sqrt(dx * dx + dy * dy);
    // A beam of no length gets a zero direction instead of a division by zero, so its corners fall
    // together.
    const float nx = len > 0 ? dy / len : 0.f, ny = len > 0 ? -dx / len : 0.f;
    const float sc = m_height / 200.f;
    // Half widths in units of a 200 row screen. At a window height of 1080 the scale is 5.4, so a
    // narrow beam reaches 2.7 and 8.1 pixels from its middle and a wide one 8.1 and 13.5.
    const float inner = (b.wide ? 1.5f : 0.5f) * sc, outer = (b.wide ? 2.5f : 1.5f) * sc;
    struct Beam
    {
        float p[8][2];
        u8 outerColour[4], innerColour[4];
        float z;
        u8 blend;
    } beam;
    const float side[4] = {-outer, -inner, inner, outer};
    for (int i = 0; i < 4; i++)
    {
        // Points 0 to 3 lie across the start and 4 to 7 across the end, in the same order from
        // side to side.
        beam.p[i][0] = x0 + side[i] * nx;
        beam.p[i][1] = y0 + side[i] * ny;
        beam.p[4 + i][0] = x1 + side[i] * nx;
        beam.p[4 + i][1] = y1 + side[i] * ny;
    }
    ColourOf(b.colour + 5, beam.outerColour);
    ColourOf(b.colour + 1, beam.innerColour);
    beam.z = DepthZ(s.depth);
    beam.blend = s.blend;
    zul::cRenderCommands->Enqueue(
        [beam]
        {
            zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(beam.blend != 0));
            vd::cRenderState->SetPixelType(PXT_IDX8, 2);
            vd::cPalette->BindSolidIndexTexture();
            for (int i = 0; i < 8; i++)
            {
                // The first and last point of each row are the outer ones, so the colour runs from
                // edge to core within a strip.
                const bool isOuter = (i & 3) == 0 || (i & 3) == 3;
                zul::cBatchedVertices->AddVertex(beam.p[i][0], beam.p[i][1], beam.z, 0.5f, 0.5f,
                                                 isOuter ? beam.outerColour : beam.innerColour);
            }
            const int tris[6][3] = {{0, 4, 5}, {0, 5, 1}, {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}};
            for (const auto& t : tris)
                zul::cBatchedVertices->AddTriangle(t[0], t[1], t[2]);
            zul::cBatchedVertices->DrawTriangles();
        });
}

namespace
{
struct LineDraw
{
    float x0, y0, x1, y1, z;
    u8 colour[4];
};

// Blending is switched off here because earlier slices may have left it on. The solid texture lets
// the vertex colour alone decide the line's colour.
void EnqueueLine(const LineDraw& line)
{
    zul::cRenderCommands->Enqueue(
        [line]
        {
            zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(false));
            vd::cRenderState->SetPixelType(PXT_IDX8, 2);
            vd::cPalette->BindSolidIndexTexture();
            zul::cBatchedVertices->AddLine(line.x0, line.y0, line.z, line.x1, line.y1, line.z, line.colour);
            zul::cBatchedVertices->DrawLines();
        });
}
} // namespace

void vdSliceSetLocal::DrawLine(vdSlice& s, const vdSliceRect& r)
{
    // Until a line has been added there is no stored copy to fall back on.
    if (!m_hasLine)
        return;
    const vdLineItem l = m_lines.empty() ? m_lastLine : m_lines.front();
    LineDraw line = {r.x + l.x0, r.y + l.y0, r.x + l.x1, r.y + l.y1, DepthZ(s.depth), {}};
    ColourOf(l.colour, line.colour);
    EnqueueLine(line);
}

void vdSliceSetLocal::WarmLineState()
{
    // The overlay line is the only slice drawn as lines, and play shows it
    // first mid-game: its draw state then cost that frame the drivers' build
    // of it (a pipeline, and llvmpipe's and lavapipe's compiles on the first
    // draw, a frame two to four times the others). A line wholly left of and
    // above the window, drawn with the game view's first slices, builds it
    // before play and lights no pixel.
    if (m_lineStateWarm || m_main >= SLICE_COUNT || !m_slices[m_main].visible)
        return;
    m_lineStateWarm = true;
    // For a window 1920 wide the line runs from x = -3856 to -3848, well outside it.
    const float x = -2.f * (float)m_width - 16.f, y = -2.f * (float)m_height - 16.f;
    EnqueueLine({x, y, x + 8.f, y, DepthZ(128), {}});
}

void vdSliceSetLocal::DrawFrameOutline()
{
    if (!m_frameRequest)
        return;
    // The request is used up by one composite, so an outline that should stay must be asked for
    // again each frame.
    m_frameRequest = 0;
    const float t = m_height / 200.f;
    const float x0 = m_frame[0], y0 = m_frame[1], x1 = m_frame[2], y1 = m_frame[3];
    // The four bars are laid like a pinwheel, each covering one corner, and do not overlap. The
    // blend below inverts what is there, so a spot covered twice would turn back.
    struct Quads
    {
        float q[4][4];
    } quads = {{{x0 - t, y0 - t, t, y1 - y0 + t},
                {x0 - t, y1, x1 - x0 + t, t},
                {x1, y0, t, y1 - y0 + t},
                {x0, y0 - t, x1 - x0 + t, t}}};
    zul::cRenderCommands->Enqueue(
        [quads]
        {
            static const u8 white[4] = {255, 255, 255, 255};
            // White times one minus the colour already there gives its inverse, which stays
            // visible on light and dark pictures alike.
            zulRHI::cState->SetDrawState(
                zulRHI::cState->GetDrawState().SetDepthTestEnabled(false).SetBlendEnabled(true).SetBlendFunc(
                    RHIBLEND_ONE_MINUS_OTHER_COLOR, RHIBLEND_ZERO, RHIBLEND_ZERO, RHIBLEND_ZERO));
            vd::cRenderState->SetPixelType(0, 0);
            zulRHI::cShaders->BindDefaultShader();
            zulRHI::cState->SetTextureUnit(0);
            if (zulTextureRenderResource* w = zul::cTextureManager->FindTexture("_white"))
                w->Bind();
            for (const auto& q : quads.q)
                zul::cBatchedVertices->AddQuad(q[0], q[1], -1.f, q[2], q[3], 0.f, 0.f, 1.f, 1.f, white);
            zul::cBatchedVertices->DrawTriangles();
            // The slices switch blending on and off without setting its function, so the usual one
            // has to be put back.
            zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendFunc(
                RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO));
        });
}

void vdSliceSetLocal::DrawMono()
{
    const i32 W = m_width, H = m_height;
    zul::cRenderCommands->Enqueue([W, H] { BeginPass(W, H); });
    // The main slice is placed before the loop because slices marked for the screen area and the
    // scroll wrap use its rectangle. While it is hidden the last area stays in force.
    if (m_main < SLICE_COUNT && m_slices[m_main].visible)
    {
        RefreshSize(m_slices[m_main]);
        m_area = PlaceSlice(m_main);
    }
    WarmLineState();
    // No wrap below an area height of 1 (before the main slice shows, or a
    // minimised window); negative accumulators wrap into 0..height-1.
    m_scrollOffset = 0;
    const i32 areaH = (i32)m_area.height;
    if (m_scroll && m_scrollAccumulator != 0 && m_main < SLICE_COUNT && areaH >= 1)
        m_scrollOffset = ((m_scrollAccumulator % areaH) + areaH) % areaH;
    // Walks the sorted list, so the order in which commands are recorded is the order in which
    // slices cover each other.
    for (int i = 0; i < m_orderCount; i++)
    {
        vdSlice& s = m_slices[m_order[i]];
        RefreshSize(s);
        // Notes the visibility as of this composite, before the checks that may still skip the
        // slice.
        s.drawn = s.visible;
        if (!s.visible)
            continue;
        if (s.drawKind == 0)
        {
            // A bitmap whose texture has not been made yet is passed over.
            if (s.source < BITMAP_COUNT && !m_bitmaps[s.source].textureValid)
                continue;
            if (!SourceOf(s))
                continue;
        }
        const vdSliceRect r = s.useArea ? m_area : PlaceSlice(m_order[i]);
        if (s.drawKind == 1)
            DrawBeam(s, r);
        else if (s.drawKind == 2)
            DrawLine(s, r);
        else
            DrawTextureSlice(s, r);
    }
    DrawFrameOutline();
}

// Shows slice 3, which LayoutHud makes the main slice, once per eye in the left and right half of
// the window. The other slices are drawn by DrawStereoPass.
void vdSliceSetLocal::DrawStereo()
{
    const i32 W = m_width, H = m_height;
    zul::cRenderCommands->Enqueue([W, H] { BeginPass(W, H); });
    vdSlice& s = m_slices[3];
    if (s.source < BITMAP_COUNT)
    {
        UpdateSliceTexture(s.source);
        if (!m_bitmaps[s.source].textureValid)
            return;
    }
    RefreshSize(s);
    vdDisplayTexture* src = SourceOf(s);
    if (!s.visible || !src)
        return;
    for (int eye = 0; eye < 2; eye++)
    {
        auto op = std::make_shared<QuadOp>();
        if (s.source < BITMAP_COUNT)
            op->texture = m_bitmaps[s.source].texture;
        op->view = src;
        op->eye = eye;
        // In a 1920 wide window eye 0 covers 0 to 960 and eye 1 the rest.
        op->x = eye * (W / 2.f);
        op->y = 0.f;
        op->w = W / 2.f;
        op->h = (float)H;
        op->z = DepthZ(s.depth);
        src->GetTexCoordRange(op->u, op->v);
        std::memcpy(op->colour, s.colour, 4);
        op->blend = s.blend;
        op->pixelKind = src->GetPixelKind();
        op->scroll = 0;
        zul::cRenderCommands->Enqueue([op] { RunQuad(*op); });
    }
}

// Sets the slices' starting positions, depths, sources and units. The position in each row counts
// only for slices without a fixed placement.
void vdSliceSetLocal::LayoutHud()
{
    struct Row
    {
        int slice, source, depth, blend;
        float x, y;
    };
    static const Row rows[] = {
        {33, 31, 0, 0, 0, 0},     {32, 30, 0, 0, 0, 0},      {3, 3, 2, 0, 0, 0},
        {24, 32, 3, 0, 0, 0},     {4, 23, 5, 1, 0, 0},       {5, 4, 6, 1, 0, 0},
        {6, 5, 7, 1, 16, 333},    {7, 6, 7, 1, 474, 333},    {8, 7, 7, 1, 1, 326},
        {9, 8, 7, 1, 627, 326},   {13, 12, 7, 1, 8, 57},     {14, 13, 7, 1, 600, 57},
        {10, 9, 7, 1, 174, 347},  {11, 10, 7, 1, 172, 470},  {18, 17, 7, 1, 368, 0},
        {15, 14, 7, 1, 20, 2},    {16, 15, 7, 1, 282, 2},    {17, 16, 7, 1, 0, 0},
        {12, 11, 8, 1, 174, 331}, {19, 18, 8, 0, 16, 333},   {21, 20, 8, 0, 474, 333},
        {20, 19, 9, 0, 174, 331}, {22, 21, 10, 1, 174, 452}, {23, 22, 10, 1, 174, 452},
        {30, 28, 11, 1, 0, 0},    {25, 32, 11, 0, 0, 0},     {28, 26, 12, 1, 0, 0},
        {29, 27, 12, 1, 0, 0},    {31, 29, 13, 1, 0, 0},     {2, 2, 14, 0, 0, 0},
        {1, 1, 15, 1, 0, 0},      {0, 0, 16, 1, 192, 170},   {26, 24, 17, 0, 60, 30},
        {27, 25, 18, 1, 0, 0},
    };
    for (const Row& r : rows)
    {
        SetPosition(r.slice, r.x, r.y);
        SetDepth(r.slice, r.depth);
        SetBlendEnabled(r.slice, r.blend != 0);
        SetColor(r.slice, r.slice == 28 || r.slice == 29 ? 0x80FFFFFFu : 0xFFFFFFFFu);
        for (int axis = 0; axis < 4; axis++)
            SetAxisUnits(r.slice, axis, 0, 0);
        // Slices 24 and 25 draw the beam and the line, which have no picture, so their source
        // number is not applied.
        if (r.slice != 24 && r.slice != 25)
            SetBitmapIndex(r.slice, r.source);
    }
    vdUICoords::InitValues();
    static const int regions[][2] = {{10, 1},  {6, 2},   {8, 3},   {7, 4},   {9, 5},   {11, 6},
                                     {12, 7},  {13, 8},  {14, 9},  {17, 10}, {16, 11}, {15, 12},
                                     {18, 13}, {32, 16}, {26, 21}, {1, 22},  {2, 23},  {21, 19},
                                     {19, 18}, {20, 17}, {22, 20}, {0, 24},  {23, 25}, {5, 15}};
    for (const auto& r : regions)
        SetRegion(r[0], r[1]);
    // These slices also have a region above, and PlaceSlice prefers the region. The ids come into
    // play only when a slice's region is set back to 0.
    static const int ids[][5] = {{6, 6, 8, 9, 10},     {7, 7, 8, 9, 10},    {19, 7, 8, 0, 0},
                                 {21, 6, 8, 0, 0},     {20, 24, 37, 0, 0},  {10, 24, 25, 32, 33},
                                 {8, 11, 14, 13, 15},  {9, 12, 14, 13, 15}, {13, 27, 26, 30, 34},
                                 {14, 28, 26, 30, 34}, {11, 24, 35, 32, 36}};
    for (const auto& v : ids)
        SetUIValueIds(v[0], v[1], v[2], v[3], v[4]);
    // Both size factors are the window height over 480, so slice 27 keeps its proportions on wide
    // windows.
    SetAxisUnits(27, 2, 2, 1);
    SetAxisUnits(27, 3, 2, 0);
    // The pointer lives in 640 by 480 layout units stretched over the window
    // (vdUICoords), so the cursor is placed in the same units: it is drawn
    // where the pointer acts on any window size.
    SetAxisUnits(27, 0, 2, 0);
    SetAxisUnits(27, 1, 2, 0);
    // The sort has to follow the loop that sets the depths. The calls after it do not touch depth,
    // so the order stays right.
    SortDrawOrder();
    // Fits slice 33 to the whole window with its proportions kept.
    SetAxisUnits(33, 0, 3, 0);
    SetMainSlice(3);
    for (int n : {3, 30, 4})
        SetScrollable(n, 1);
    for (int n : {3, 31, 28, 29, 24, 25, 30})
        SetUseScreenArea(n, 1);
    SetDrawKind(24, 1);
    SetDrawKind(25, 2);
    // Placement 14 takes its offset from ViewOffset each time. Slice 3 is the main slice, so this
    // also sets the screen area the other slices share.
    SetRegion(3, 14);
}

namespace
{
// The texture size the stereo programs read ("SlicePixel"; 0, 0 for a view).
struct cUniformBufferSlicePixel
{
    // Two integers and padding make 16 bytes, the step in which uniform blocks are laid out.
    i32 uTextureWidth, uTextureHeight, pad[2];
    static void GetMembers(zulArray<uniformMemberInfo_s>& members)
    {
        members.Add(uniformMemberInfo_s("uTextureWidth", 1, 4, 1, 1, 1));
        members.Add(uniformMemberInfo_s("uTextureHeight", 1, 4, 1, 1, 1));
    }
};
zulGlobalRenderResource<zulUniformBuffer<cUniformBufferSlicePixel>> s_slicePixel("SlicePixel");

struct StereoQuad
{
    zulTextureRef texture;
    vdDisplayTexture* view;
    float x, y, z, w, h;
    float u[2], v[2];
    u8 colour[4];
    u8 blend;
    i32 pixelKind;
    i32 textureWidth, textureHeight;
};
} // namespace

// Keeps the panels still while the viewer moves a little and brings them along after a larger
// move.
void vdSliceSetLocal::UpdateStereoAnchor(const float p[3])
{
    const float dx = p[0] - m_anchor[0], dy = p[1] - m_anchor[1], dz = p[2] - m_anchor[2];
    // The limit is a squared distance, so about 2.65 units. A moved anchor lies at 4 + 0.25 + 0.25
    // = 4.5 from the viewer, below the limit, so it does not move again at once.
    if (dx * dx + dy * dy + dz * dz > 7.f)
    {
        m_anchor[0] = p[0] - 2.f;
        m_anchor[1] = p[1] - 0.5f;
        m_anchor[2] = p[2] + 0.5f;
    }
}

// Draws the slices as panels in the scene at the anchor from UpdateStereoAnchor. The bitmaps must
// be up to date beforehand, as nothing is uploaded here.
void vdSliceSetLocal::DrawStereoPass()
{
    if (m_main < SLICE_COUNT && m_slices[m_main].visible)
    {
        RefreshSize(m_slices[m_main]);
        m_area = PlaceSlice(m_main);
    }
    zul::cRenderCommands->Enqueue(
        []
        {
            // Every pixel passes the depth comparison, so the panels are not hidden by the scene
            // and cover each other in draw order.
            zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetDepthFunc(RHICMP_ALWAYS));
            vd::cRenderState->SetPixelType(0, 0);
        });
    for (int i = 0; i < m_orderCount; i++)
    {
        const int n = m_order[i];
        // Slice 3 is the view itself, which DrawStereo shows.
        if (n == 3)
            continue;
        vdSlice& s = m_slices[n];
        RefreshSize(s);
        s.drawn = s.visible;
        // Beams and lines have no panel form and are left out.
        if (!s.visible || s.drawKind != 0)
            continue;
        vdDisplayTexture* src = SourceOf(s);
        if (!src || (s.source < BITMAP_COUNT && !m_bitmaps[s.source].textureValid))
            continue;
        const vdSliceRect r = s.useArea ? m_area : PlaceSlice(n);
        StereoQuad q = {};
        if (s.source < BITMAP_COUNT)
        {
            q.texture = m_bitmaps[s.source].texture;
            q.textureWidth = m_bitmaps[s.source].textureWidth;
            q.textureHeight = m_bitmaps[s.source].textureHeight;
        }
        else
            q.view = src;
        // 1080 pixels make one scene unit, so a rectangle 1920 wide becomes about 1.78 units.
        // Positions are cut to whole pixels first.
        q.x = m_anchor[0] + std::floor(r.x) / 1080.f;
        q.y = m_anchor[1] + std::floor(r.y) / 1080.f;
        q.z = m_anchor[2];
        q.w = r.width / 1080.f;
        q.h = r.height / 1080.f;
        src->GetTexCoordRange(q.u, q.v);
        std::memcpy(q.colour, s.colour, 4);
        q.blend = s.blend;
        q.pixelKind = src->GetPixelKind();
        zul::cRenderCommands->Enqueue(
            [q]() mutable
            {
                zulRHI::cState->SetDrawState(zulRHI::cState->GetDrawState().SetBlendEnabled(q.blend != 0));
                vd::cRenderState->SetPixelType(q.pixelKind, 1);
                zulRHI::cState->SetTextureUnit(q.pixelKind == PXT_IDX8 ? 1 : 0);
                if (q.texture)
                    q.texture->Bind();
                else if (q.view)
                    q.view->Bind();
                // The block is filled just before its quad is drawn, because all the panels share
                // one buffer.
                cUniformBufferSlicePixel block = {q.textureWidth, q.textureHeight, {0, 0}};
                if (s_slicePixel.m_buffer)
                    s_slicePixel.m_buffer->Update(&block, 0, sizeof(block));
                zul::cBatchedVertices->AddQuad(q.x, q.y, q.z, q.w, q.h, q.u[0], q.v[0], q.u[1], q.v[1],
                                               q.colour);
                zul::cBatchedVertices->DrawTriangles();
            });
    }
}
