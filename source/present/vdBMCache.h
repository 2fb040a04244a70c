// The bitmap cache: 8-bit bitmaps made while a frame is drawn (shaded or
// animated object images, noise) handed out from a fixed block of memory per
// render-command frame, each registered as a temporary atlas entry and found
// again by a 16-bit id within the same tic or frame. No heap allocation per
// bitmap: pixels come from the block by bumping an offset.
//
// Usage: const vdAtlasEntry* e; GfxBitmap* bm = vd::cBMCache->Add(&e, id, 0, 64, 32);
//        ...draw into bm...;  later: bm = vd::cBMCache->Find(&e, id);
//        game loop: Reset() every tic and every frame.
// A bitmap past the limits (64 a frame, 128 x 128, 1 MiB of pixels) is
// refused: the result is null.
#pragma once
#include <unordered_map>

#include "source/libraries/2d/gfx.h"
#include "zulEngine/source/common/ztypes.h"

struct vdAtlasEntry;

class vdBMCache
{
public:
    virtual ~vdBMCache() = default;
    virtual void Reset() = 0;
    virtual GfxBitmap* Add(const vdAtlasEntry** entry, u16 id, u16 flags, i32 width, i32 height) = 0;
    virtual GfxBitmap* Find(const vdAtlasEntry** entry, u16 id) = 0;
    virtual GfxBitmap* AddIndexed(const vdAtlasEntry** entry, u16 id, u16 flags, i32 width, i32 height) = 0;
    virtual GfxBitmap* FindAlias(const vdAtlasEntry** entry, u16 id) = 0;
    virtual GfxBitmap* GetBitmap(int n) = 0;
    virtual GfxBitmap* AllocUnmapped(const vdAtlasEntry** entry, int* number, u16 flags, i32 width,
                                     i32 height) = 0;
    virtual bool Contains(u16 id) = 0;
};

class vdBMCacheLocal final : public vdBMCache
{
public:
    enum
    {
        MAX_BMSIZE = 128,
        MAX_BITMAPS = 64,
        MAX_BITMAPMEM = 0x100000,
    };

    vdBMCacheLocal();
    ~vdBMCacheLocal() override;

    void Reset() override;
    GfxBitmap* Add(const vdAtlasEntry** entry, u16 id, u16 flags, i32 width, i32 height) override;
    GfxBitmap* Find(const vdAtlasEntry** entry, u16 id) override;
    GfxBitmap* AddIndexed(const vdAtlasEntry** entry, u16 id, u16 flags, i32 width, i32 height) override
    {
        return Add(entry, id, flags, width, height);
    }
    GfxBitmap* FindAlias(const vdAtlasEntry** entry, u16 id) override { return Find(entry, id); }
    GfxBitmap* GetBitmap(int n) override;
    GfxBitmap* AllocUnmapped(const vdAtlasEntry** entry, int* number, u16 flags, i32 width,
                             i32 height) override
    {
        return AllocBitmap(entry, number, flags, width, height);
    }
    bool Contains(u16 id) override;

    GfxBitmap* AllocBitmap(const vdAtlasEntry** entry, int* number, u16 flags, i32 width, i32 height);
    int BitmapCount() const { return m_current->numBitmaps; }
    i32 MemoryUsed() const { return m_current->memSize; }

private:
    struct Block
    {
        std::unordered_map<u16, int> map;
        GfxCanvas slots[MAX_BITMAPS];
        i32 numBitmaps = 0;
        u8* memory = nullptr;
        i32 memSize = 0;
    };
    Block m_blocks[2];
    Block* m_current = &m_blocks[0];
};

namespace vd
{
extern vdBMCacheLocal* cBMCache;
} // namespace vd
