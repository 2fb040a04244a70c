// The texture atlas: the classic 8-bit art (object sprites, HUD bitmaps, the
// level's wall and floor texture slots) packed into a few large R8 textures,
// the pages, whose texels are palette indices. A mission queues the bitmaps
// it needs, packs them (shelf packer), composes the page images on the CPU
// with the 2D library and uploads them; the drawing code then asks where a
// bitmap lies (an entry: page, rectangle, page size) and binds its page.
// Besides the packed entries it keeps 64 temporary entries per render-command
// frame for bitmaps made during a frame (the bitmap cache), each with a small
// texture of its own, and two entries that stand for renderer views 4 and 5.
//
// Usage (mission load):  vd::cAtlas->Clear();
//        vd::cAtlas->QueueResourceBitmap(0, RES_REF(475, 0), 1); vd::cAtlas->Pack();
//        vd::cAtlas->ComposePages(zulTag_Mission); vd::cAtlas->Upload();
// Usage (drawing):       const vdAtlasEntry* e = vd::cAtlas->GetEntryMip(1, ref);
//        (main thread)   vd::cAtlas->BindEntry(e, 1);
// Limits are refused with a warning (null results), never written past.
#pragma once
#include <vector>

#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rendering/texture.h"

class zulMemoryTag;

struct vdAtlasEntry
{
    enum
    {
        KIND_TEMP = 0,
        KIND_BITMAP = 1,
        KIND_KEYED = 2,
        KIND_VIEW = 3,
    };
    i32 kind;
    i32 slot; // temp: record index; bitmap, keyed: page; view: auxiliary view 0 or 1
    i32 ref;
    i32 mip;
    i32 x, y;
    i32 width, height;
    i32 pageWidth, pageHeight;
};

class vdAtlas
{
public:
    virtual ~vdAtlas() = default;
    virtual const vdAtlasEntry* GetEntry(u32 ref) = 0;
    virtual const vdAtlasEntry* GetEntryMip(int mip, u32 ref) = 0;
    virtual void Upload() = 0;
    virtual void Reserved3() {}
    virtual void ClearPending() = 0;
    virtual void Pack() = 0;
    virtual int QueueResourceBitmap(int mip, u32 ref, int group) = 0;
    virtual int QueueBitmapKey(int texture, int level) = 0;
    virtual void ComposePages(zulMemoryTag& tag) = 0;
    virtual void SetTextureEntryValue(int texture, int level, u32 ref) = 0;
    virtual const vdAtlasEntry* GetTextureEntry(int texture, int level) = 0;
    virtual const vdAtlasEntry* GetTempEntry(int n) = 0;
    // Null when the frame's 64 temporary entries are used up.
    virtual const vdAtlasEntry* AddTemp(int n, const GfxBitmap* bitmap) = 0;
    virtual const vdAtlasEntry* GetEntryByIndex(int i) = 0;
    virtual void BindEntry(const vdAtlasEntry* entry, int unit) = 0;
    virtual void ResetTemp() = 0;
    virtual void Clear() = 0;
};

class vdAtlasLocal final : public vdAtlas
{
public:
    enum
    {
        MAX_FIXED_ATLAS_TEXTURES = 8192,
        MAX_TEMP_ATLAS_TEXTURES = 64,
        NUM_REFMAP_MIPS = 2,
        NUM_REFMAP_IDS = 3072,
        NUM_REFMAP_INDICES = 12288,
        KEYED_TEXTURES = 54,
        KEYED_LEVELS = 4,
        ENTRY_COUNT = MAX_FIXED_ATLAS_TEXTURES + 2 * MAX_TEMP_ATLAS_TEXTURES,
    };

    // A rectangle handed to the shelf packer; page is set by it.
    struct Rect
    {
        i32 pending;
        i32 x, y, width, height;
        i32 group;
        u32 ref;
        i32 page; // index into the page records of this pack
    };

    vdAtlasLocal();
    ~vdAtlasLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();

    const vdAtlasEntry* GetEntry(u32 ref) override;
    const vdAtlasEntry* GetEntryMip(int mip, u32 ref) override;
    void Upload() override;
    void ClearPending() override { m_pending.clear(); }
    void Pack() override;
    int QueueResourceBitmap(int mip, u32 ref, int group) override;
    int QueueBitmapKey(int texture, int level) override;
    void ComposePages(zulMemoryTag& tag) override;
    void SetTextureEntryValue(int texture, int level, u32 ref) override;
    const vdAtlasEntry* GetTextureEntry(int texture, int level) override;
    const vdAtlasEntry* GetTempEntry(int n) override;
    const vdAtlasEntry* AddTemp(int n, const GfxBitmap* bitmap) override;
    const vdAtlasEntry* GetEntryByIndex(int i) override;
    void BindEntry(const vdAtlasEntry* entry, int unit) override;
    void ResetTemp() override;
    void Clear() override;

    void PackPending(i32 pageWidth, i32 pageHeight);
    // The shelf packer: places every rectangle and returns the number of page
    // records it opened (rect.page indexes them). Rectangles are sorted by
    // group, then height and width (descending), then ref, and laid in that
    // order in rows, each row from the end where the last one came lower,
    // every rectangle resting on what is under it; a row's rest takes the
    // widest of the next rectangles that fit, and the last few, less than a
    // row, go where the content is lowest. Continues the open page of the
    // previous call when it has this call's size and there is room below its
    // content.
    int PackRects(std::vector<Rect>& rects, i32 pageWidth, i32 pageHeight);
    void CreatePageTextures();
    // Releases every page and temporary texture ("OnShutdown").
    void ReleaseTextures();

    int PageCount() const { return (int)m_pages.size(); }
    int FixedCount() const { return m_fixedCount; }
    int PendingCount() const { return (int)m_pending.size(); }
    int TempCount(int frame) const { return m_tempCount[frame & 1]; }
    const u8* PagePixels(int page) const { return m_pages[page].pixels; }
    zulTextureRenderResource* PageTexture(int page) const { return m_pages[page].texture.Get(); }
    zulRHITexture* TempTexture(int n) const;
    // The page size a Pack would use: the cvars, clamped to the device.
    static void PageSize(i32& width, i32& height);

private:
    struct Pending
    {
        GfxBitmap bitmap;
        u32 ref;
        u32 mip;
        u16 texture;
        u8 level;
        u8 group;
    };
    struct Page
    {
        u8* pixels = nullptr;
        i32 width = 0, height = 0;
        zulTextureRef texture;
    };
    struct Temp
    {
        i32 entry[2] = {-1, -1};
        const GfxBitmap* bitmap[2] = {};
        u8 dirty[2] = {};
        zulRefCountPtr<zulRHITexture> texture;
    };

    const vdAtlasEntry* Lookup(int mip, u32 ref) const;
    static int ExecutingFrame();
    static int RecordingFrame();

    vdAtlasEntry m_entries[ENTRY_COUNT] = {};
    i16 m_idTable[NUM_REFMAP_MIPS][NUM_REFMAP_IDS];
    // Items of each resource given pool indices, so lookups stay in range.
    u16 m_idCount[NUM_REFMAP_MIPS][NUM_REFMAP_IDS];
    i16 m_pool[NUM_REFMAP_INDICES];
    i16 m_refmapNext = 0;
    i32 m_keyed[KEYED_TEXTURES][KEYED_LEVELS];
    std::vector<Pending> m_pending;
    std::vector<Page> m_pages;
    std::vector<Temp> m_temp;
    // The next rectangles the packer looks at to fill a row's rest.
    static constexpr size_t kRestLookahead = 64;
    // Shelf packer state, kept between packs until Clear: the top of the
    // content on the last page (-1: no page open).
    i32 m_openTop = -1;
    u8 m_descending = 1;
    i32 m_fixedCount = 2;
    i32 m_textureCounter = 0;
    i32 m_tempCount[2] = {};
};

namespace vd
{
extern vdAtlasLocal* cAtlas;
} // namespace vd
