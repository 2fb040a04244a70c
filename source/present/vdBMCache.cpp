/*
 * Hands out bitmaps from two blocks; Reset picks one by the parity of the recording frame and
 * empties it. AllocBitmap takes the next slot and pixels of that block and registers the bitmap
 * with the atlas, and Add also files it under an id for Find and Contains. A bitmap lasts until
 * Reset next picks its block.
 */
#include "source/present/vdBMCache.h"

#include <cstdlib>

#include "source/present/vdAtlas.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"

namespace
{
int RecordingFrame()
{
    return zul::cRenderCommands ? zul::cRenderCommands->GetFrameIndex() & 1 : 0;
}

vdBMCacheLocal s_cache;
} // namespace

namespace vd
{
vdBMCacheLocal* cBMCache = &s_cache;
} // namespace vd

vdBMCacheLocal::vdBMCacheLocal()
{
    for (Block& b : m_blocks)
    {
        b.memory = static_cast<u8*>(std::calloc(MAX_BITMAPMEM, 1));
        b.map.reserve(MAX_BITMAPS);
    }
}

vdBMCacheLocal::~vdBMCacheLocal()
{
    for (Block& b : m_blocks)
        std::free(b.memory);
}

// Only the bookkeeping is emptied; the old pixels stay in the block's memory.
void vdBMCacheLocal::Reset()
{
    m_current = &m_blocks[RecordingFrame()];
    m_current->map.clear();
    m_current->memSize = 0;
    m_current->numBitmaps = 0;
}

GfxBitmap* vdBMCacheLocal::AllocBitmap(const vdAtlasEntry** entry, int* number, u16 flags, i32 width,
                                       i32 height)
{
    Block& S = *m_current;
    const int n = S.numBitmaps;
    // Rows are padded to a multiple of 4: for a width of 30 the canvas is made 32 wide.
    const i32 w = (width + 3) & ~3;
    // Checked before anything is handed out; a block filled exactly is fine.
    if (width <= 0 || height <= 0 || width > MAX_BMSIZE || height > MAX_BMSIZE || n >= MAX_BITMAPS ||
        S.memSize + w * height > MAX_BITMAPMEM || !S.memory)
    {
        if (zulPlatform::cApp)
            zulPlatform::cApp->Warning(
                "Bitmap cache: bitmap %d of %d x %d refused (limits 64, 128 x 128, 1 MiB)\n", n, (int)width,
                (int)height);
        // entry and number keep their old values here, so callers must test the result first.
        return nullptr;
    }
    GfxCanvas& c = S.slots[n];
    canvas_init(&c, S.memory + S.memSize, GFX_BMT_FLAT8, w, w, height);
    c.bm.flags = flags;
    if (number)
        *number = n;
    S.memSize += w * height;
    // The slot number doubles as the temporary entry number, so Find gets both from one map value.
    const vdAtlasEntry* e = vd::cAtlas->AddTemp(n, &c.bm);
    if (entry)
        *entry = e;
    S.numBitmaps++;
    return &c.bm;
}

GfxBitmap* vdBMCacheLocal::Add(const vdAtlasEntry** entry, u16 id, u16 flags, i32 width, i32 height)
{
    int n = -1;
    GfxBitmap* bm = AllocBitmap(entry, &n, flags, width, height);
    // A repeated id still uses up a slot: the caller gets the new bitmap, later Finds the first.
    if (bm)
        m_current->map.emplace(id, n); // keeps the first bitmap of an id
    return bm;
}

GfxBitmap* vdBMCacheLocal::Find(const vdAtlasEntry** entry, u16 id)
{
    auto it = m_current->map.find(id);
    if (it == m_current->map.end())
        return nullptr;
    if (entry)
        *entry = vd::cAtlas->GetTempEntry(it->second);
    return &m_current->slots[it->second].bm;
}

GfxBitmap* vdBMCacheLocal::GetBitmap(int n)
{
    return n >= 0 && n < m_current->numBitmaps ? &m_current->slots[n].bm : nullptr;
}

bool vdBMCacheLocal::Contains(u16 id)
{
    return m_current->map.count(id) != 0;
}
