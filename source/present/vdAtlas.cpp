#include "source/present/vdAtlas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/present/bind.h"
#include "source/present/vdRenderer.h"
#include "source/libraries/2d/gfx.h"
#include "source/libraries/2d/gfxcolour.h"
#include "source/libraries/2d/gfxtables.h"
#include "source/libraries/res/res.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
zulCvar r_atlas_width(zulCvar::kListed, "r_atlas_width", "4096", "Texture Atlas Width", CVF_INT | CVF_ARCHIVE,
                      512.f, 16384.f, true);
zulCvar r_atlas_height(zulCvar::kListed, "r_atlas_height", "2048", "Texture Atlas Height",
                       CVF_INT | CVF_ARCHIVE, 512.f, 16384.f, true);

void Warn(const char* format, u32 a = 0, u32 b = 0, u32 c = 0, u32 d = 0)
{
    if (zulPlatform::cApp)
        zulPlatform::cApp->Warning(format, a, b, c, d);
}

// The bitmap record of a resource item (copied: items are only 4-aligned)
// and the resource's item count. Missing or unloaded resources and bad
// indices end the program with the resource library's own messages (the
// art a mission lists must exist).
GfxBitmap ResolveBitmap(u32 ref, u16* count)
{
    const ResId id = (ResId)(ref >> 16);
    u8* block = (u8*)ResGetPtr(id);
    const u8* item = block;
    if (!(res_desc_table[id].flags & RES_FLAG_COMPOUND))
    {
        if ((u16)ref != 0)
            ResGetRefPtr(ref); // reports the bad index
        *count = 1;
    }
    else
    {
        std::memcpy(count, block, sizeof(*count));
        item = (const u8*)ResGetRefPtr(ref);
    }
    GfxBitmap bm;
    std::memcpy(&bm, item, sizeof(bm));
    return bm;
}

vdAtlasLocal s_atlas;
} // namespace

namespace vd
{
vdAtlasLocal* cAtlas = &s_atlas;
} // namespace vd

vdAtlasLocal::vdAtlasLocal()
{
    std::memset(m_idTable, 0xFF, sizeof(m_idTable));
    std::memset(m_idCount, 0, sizeof(m_idCount));
    std::memset(m_pool, 0xFF, sizeof(m_pool));
    std::memset(m_keyed, 0xFF, sizeof(m_keyed));
    m_pending.reserve(64);
    Clear();
}

void vdAtlasLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdAtlasLocal::ReleaseTextures);
}

vdAtlasLocal::~vdAtlasLocal() = default;

int vdAtlasLocal::RecordingFrame()
{
    return zul::cRenderCommands ? zul::cRenderCommands->GetFrameIndex() & 1 : 0;
}

int vdAtlasLocal::ExecutingFrame()
{
    if (!zul::cRenderCommands)
        return 0;
    const int f = zul::cRenderCommands->GetFrameIndex() & 1;
    return zul::cRenderCommands->IsEnabled() ? f ^ 1 : f;
}

void vdAtlasLocal::ReleaseTextures()
{
    for (Page& p : m_pages)
        p.texture = nullptr;
    for (Temp& t : m_temp)
        t.texture = nullptr;
}

void vdAtlasLocal::Clear()
{
    ReleaseTextures();
    m_pages.clear();
    m_temp.clear();
    m_pending.clear();
    m_refmapNext = 0;
    std::memset(m_idTable, 0xFF, sizeof(m_idTable));
    std::memset(m_idCount, 0, sizeof(m_idCount));
    std::memset(m_pool, 0xFF, sizeof(m_pool));
    std::memset(m_keyed, 0xFF, sizeof(m_keyed));
    for (vdAtlasEntry& e : m_entries)
    {
        e.ref = 0;
        e.mip = 0;
    }
    // Entries 0 and 1 stand for the renderer's auxiliary views 4 and 5.
    for (int i = 0; i < 2; i++)
        m_entries[i] = {vdAtlasEntry::KIND_VIEW, i, 0, 0, 0, 0, 128, 128, 128, 128};
    m_fixedCount = 2;
    m_tempCount[0] = m_tempCount[1] = 0;
    m_openTop = -1;
    m_descending = 1;
}

int vdAtlasLocal::QueueResourceBitmap(int mip, u32 ref, int group)
{
    u16 count = 0;
    const GfxBitmap bm = ResolveBitmap(ref, &count);
    m_pending.push_back({bm, ref, (u32)mip, 0, 0xFF, (u8)group});
    return (int)m_pending.size();
}

int vdAtlasLocal::QueueBitmapKey(int texture, int level)
{
    if (texture < 0 || texture >= KEYED_TEXTURES || level < 0 || level >= KEYED_LEVELS)
    {
        Warn("Atlas: texture slot %d level %d is outside 54 x 4, not queued\n", (u32)texture, (u32)level);
        return (int)m_pending.size();
    }
    m_pending.push_back({GfxBitmap{}, 0, 0, (u16)texture, (u8)level, 0});
    return (int)m_pending.size();
}

void vdAtlasLocal::PageSize(i32& width, i32& height)
{
    width = r_atlas_width.GetInt();
    height = r_atlas_height.GetInt();
    const i32 limit = zulRHI::cCtx ? zulRHI::cCtx->GetMaxTextureSize() : 0;
    if (limit > 0)
    {
        width = std::min(width, limit);
        height = std::min(height, limit);
    }
}

void vdAtlasLocal::Pack()
{
    i32 w = 0, h = 0;
    PageSize(w, h);
    PackPending(w, h);
    m_pending.clear();
}

int vdAtlasLocal::PackRects(std::vector<Rect>& rects, i32 W, i32 H)
{
    const bool down = m_descending != 0;
    std::stable_sort(rects.begin(), rects.end(),
                     [down](const Rect& a, const Rect& b)
                     {
                         const i64 ka[3] = {a.group, (i64)a.height * 1024 + a.width, (i64)a.ref};
                         const i64 kb[3] = {b.group, (i64)b.height * 1024 + b.width, (i64)b.ref};
                         for (int k = 0; k < 3; k++)
                             if (ka[k] != kb[k])
                                 return down ? ka[k] > kb[k] : ka[k] < kb[k];
                         return false;
                     });
    // Not a plain shelf packer, which places each rectangle in the sorted
    // order at the shelf's floor, left to right, and starts a shelf at the
    // full height of the last one's tallest rectangle, leaving the room over
    // a shelf's shorter rectangles empty. Here:
    // - a rectangle rests on the highest content under it, not the shelf's floor;
    // - each row starts from the end where the last row came lower, not always x 0;
    // - a row's rest too narrow for the next rectangle takes the widest of the
    //   next kRestLookahead of its group that fit, out of the sorted order
    //   (the group order holds: the search stops at the group's end);
    // - the last rectangles, fewer than the row's rest holds, go where the
    //   content is lowest;
    // - a later pack goes on below the content's top, on a page of its own size.
    // Entries are still numbered in the sorted order (PackPending).
    int records = 0;
    bool open = false;
    // The page's content top over each column: a rectangle rests on the
    // highest one under it, so the rows above a shelf of falling heights
    // fill the room over its shorter rectangles.
    std::vector<i32> top((size_t)std::max(W, 1), 0);
    if (m_openTop >= 0)
    {
        // Only a page of this pack's size can take its rectangles: one of
        // another size (the settings changed) is left as it is. A pack goes
        // on below everything the earlier ones placed.
        const Page& last = m_pages.back();
        if (!rects.empty() && last.width == W && last.height == H && H - m_openTop >= rects[0].height)
        {
            records++;
            open = true;
            std::fill(top.begin(), top.end(), m_openTop);
        }
    }
    std::vector<u8> placed(rects.size(), 0);
    i64 remaining = 0; // width of the rectangles not yet placed
    for (const Rect& r : rects)
        remaining += r.width;
    // The row being filled: `used` columns from its starting side, which is
    // the left (dir 1) or the right (dir -1).
    i32 used = 0, dir = 1;
    // Columns past the page's sides are not kept (PackPending leaves out
    // the rectangles wider than a page).
    auto floorUnder = [&top, W](i32 x, i32 w)
    {
        i32 y = 0;
        for (i32 c = std::max(x, 0); c < std::min(x + w, W); c++)
            y = std::max(y, top[c]);
        return y;
    };
    auto rowX = [&](i32 w) { return dir > 0 ? used : W - used - w; };
    auto place = [&](size_t i, i32 x, i32 y)
    {
        Rect& r = rects[i];
        for (i32 c = std::max(x, 0); c < std::min(x + r.width, W); c++)
            top[c] = y + r.height;
        r.x = x;
        r.y = y;
        r.page = records - 1;
        placed[i] = 1;
        remaining -= r.width;
    };
    for (size_t i = 0; i < rects.size(); i++)
    {
        if (placed[i])
            continue;
        const Rect& r = rects[i];
        // The last rectangles, fewer than the row's rest holds, go where the
        // content is lowest (the leftmost such place): its top stays level,
        // which leaves the most room below for a later pack.
        if (open && remaining <= W - used)
        {
            i32 bestX = -1, bestY = 0;
            for (i32 x = 0; x + r.width <= W; x++)
            {
                if (x > 0 && top[x] == top[x - 1])
                    continue; // a place inside a level stretch is no lower than its start
                const i32 y = floorUnder(x, r.width);
                if (bestX < 0 || y < bestY)
                    bestX = x, bestY = y;
            }
            if (bestX >= 0 && bestY + r.height <= H)
            {
                place(i, bestX, bestY);
                continue;
            }
        }
        if (open && used + r.width > W)
        {
            // The row's rest goes to the widest of the next rectangles of the
            // group that fit there (they are nearly as tall), again and again.
            for (;;)
            {
                size_t best = 0;
                i32 bestW = 0;
                for (size_t j = i + 1, looked = 0; j < rects.size() && looked < kRestLookahead; j++)
                {
                    if (placed[j])
                        continue;
                    looked++;
                    const Rect& c = rects[j];
                    if (c.group != r.group)
                        break;
                    if (c.width > bestW && used + c.width <= W &&
                        floorUnder(rowX(c.width), c.width) + c.height <= H)
                        best = j, bestW = c.width;
                }
                if (!bestW)
                    break;
                const i32 x = rowX(bestW);
                place(best, x, floorUnder(x, bestW));
                used += bestW;
            }
            // The next row starts from the lower end: its tallest rectangles
            // go over the last row's shortest.
            used = 0;
            dir = top.front() <= top.back() ? 1 : -1;
        }
        i32 x = rowX(r.width), y = open ? floorUnder(x, r.width) : 0;
        if (!open || y + r.height > H)
        {
            records++;
            open = true;
            Page page;
            page.width = W;
            page.height = H;
            m_pages.push_back(std::move(page));
            std::fill(top.begin(), top.end(), 0);
            used = 0;
            dir = 1;
            x = y = 0;
        }
        place(i, x, y);
        used += r.width;
    }
    if (open)
        m_openTop = *std::max_element(top.begin(), top.end());
    return records;
}

void vdAtlasLocal::PackPending(i32 W, i32 H)
{
    std::vector<Rect> rects;
    rects.reserve(m_pending.size());
    for (size_t i = 0; i < m_pending.size(); i++)
    {
        const Pending& p = m_pending[i];
        if (p.level >= 128)
            continue; // a resource bitmap (0xFF) is handled below
        const i32 side = 128 >> p.level;
        rects.push_back({(i32)i, 0, 0, side, side, p.group, 0, -1});
    }
    for (size_t i = 0; i < m_pending.size(); i++)
    {
        const Pending& p = m_pending[i];
        if (p.level < 128)
            continue;
        const i32 w = (i32)p.bitmap.w << p.mip, h = (i32)p.bitmap.h << p.mip;
        if (w > W || h > H || w < 0 || h < 0)
        {
            // Composing it would write past the page.
            Warn("Atlas: bitmap %08X (%d x %d) is larger than a page, not packed\n", p.ref, (u32)w, (u32)h);
            continue;
        }
        rects.push_back({(i32)i, 0, 0, w, h, p.group, p.ref, -1});
    }
    if (rects.empty())
        return;
    const int records = PackRects(rects, W, H);
    const int firstPage = (int)m_pages.size() - records;
    std::vector<u8> touched(m_pages.size(), 0);
    bool full = false;
    for (const Rect& r : rects)
    {
        const Pending& p = m_pending[r.pending];
        if (m_fixedCount >= MAX_FIXED_ATLAS_TEXTURES)
        {
            if (!full)
                Warn("Atlas: more than 8192 entries, the rest is not packed\n");
            full = true;
            continue;
        }
        const int page = firstPage + r.page;
        const i32 e = m_fixedCount;
        vdAtlasEntry& entry = m_entries[e];
        const bool keyed = p.level < 128;
        entry = {keyed ? vdAtlasEntry::KIND_KEYED : vdAtlasEntry::KIND_BITMAP,
                 page,
                 (i32)p.ref,
                 (i32)p.mip,
                 r.x,
                 r.y,
                 r.width,
                 r.height,
                 m_pages[page].width,
                 m_pages[page].height};
        m_fixedCount++;
        touched[page] = 1;
        if (keyed)
        {
            m_keyed[p.texture][p.level] = e;
            continue;
        }
        if (p.ref == 0)
            continue;
        const u32 id = p.ref >> 16, index = p.ref & 0xFFFF;
        if (p.mip >= NUM_REFMAP_MIPS || id >= NUM_REFMAP_IDS)
        {
            Warn("Atlas: bitmap %08X at mip %d cannot be looked up (ids below 3072, mips 0-1)\n", p.ref,
                 p.mip);
            continue;
        }
        if (m_idTable[p.mip][id] < 0)
        {
            u16 count = 0;
            ResolveBitmap(p.ref & 0xFFFF0000u, &count);
            if ((i32)m_refmapNext + count > NUM_REFMAP_INDICES)
            {
                Warn("Atlas: no lookup room left for resource %04X (12288 items)\n", id);
                continue;
            }
            m_idTable[p.mip][id] = m_refmapNext;
            m_idCount[p.mip][id] = count;
            m_refmapNext = (i16)(m_refmapNext + count);
        }
        if (index < m_idCount[p.mip][id])
            m_pool[m_idTable[p.mip][id] + index] = (i16)e;
    }
    for (size_t i = 0; i < touched.size(); i++)
        if (touched[i])
            m_pages[i].texture = nullptr;
}

const vdAtlasEntry* vdAtlasLocal::Lookup(int mip, u32 ref) const
{
    const u32 id = ref >> 16, index = ref & 0xFFFF;
    if (mip < 0 || mip >= NUM_REFMAP_MIPS || id >= NUM_REFMAP_IDS)
        return nullptr;
    const i32 start = m_idTable[mip][id];
    if (start < 0 || index >= m_idCount[mip][id])
        return nullptr;
    const i32 e = m_pool[start + index];
    return e >= 0 ? &m_entries[e] : nullptr;
}

const vdAtlasEntry* vdAtlasLocal::GetEntry(u32 ref)
{
    return Lookup(0, ref);
}

const vdAtlasEntry* vdAtlasLocal::GetEntryMip(int mip, u32 ref)
{
    const vdAtlasEntry* e = Lookup(mip, ref);
    if (!e && mip != 0)
        e = Lookup(0, ref);
    return e;
}

void vdAtlasLocal::SetTextureEntryValue(int texture, int level, u32 ref)
{
    if (texture < 0 || texture >= KEYED_TEXTURES || level < 0 || level >= KEYED_LEVELS)
        return;
    if (m_keyed[texture][level] >= 0)
        m_entries[m_keyed[texture][level]].ref = (i32)ref;
}

const vdAtlasEntry* vdAtlasLocal::GetTextureEntry(int texture, int level)
{
    if (texture < 0 || texture >= KEYED_TEXTURES)
        return nullptr;
    level = std::max(0, std::min(level, KEYED_LEVELS - 1));
    for (int l = level; l < KEYED_LEVELS; l++)
        if (m_keyed[texture][l] >= 0)
            return &m_entries[m_keyed[texture][l]];
    for (int l = level - 1; l >= 0; l--)
        if (m_keyed[texture][l] >= 0)
            return &m_entries[m_keyed[texture][l]];
    return nullptr;
}

const vdAtlasEntry* vdAtlasLocal::GetTempEntry(int n)
{
    if (n < 0 || n >= MAX_TEMP_ATLAS_TEXTURES)
        return nullptr;
    return &m_entries[MAX_FIXED_ATLAS_TEXTURES + MAX_TEMP_ATLAS_TEXTURES * RecordingFrame() + n];
}

const vdAtlasEntry* vdAtlasLocal::GetEntryByIndex(int i)
{
    return i >= 0 && i < ENTRY_COUNT ? &m_entries[i] : nullptr;
}

const vdAtlasEntry* vdAtlasLocal::AddTemp(int n, const GfxBitmap* bitmap)
{
    const int c = RecordingFrame();
    if (n < 0 || n >= MAX_TEMP_ATLAS_TEXTURES || !bitmap)
        return nullptr;
    if (m_tempCount[c] >= MAX_TEMP_ATLAS_TEXTURES)
    {
        Warn("Atlas: more than 64 temporary bitmaps in a frame\n");
        return nullptr;
    }
    if ((int)m_temp.size() < n + 1)
        m_temp.resize(n + 1);
    Temp& t = m_temp[n];
    t.bitmap[c] = bitmap;
    t.dirty[c] = 1;
    const i32 e = MAX_FIXED_ATLAS_TEXTURES + MAX_TEMP_ATLAS_TEXTURES * c + m_tempCount[c];
    m_tempCount[c]++;
    m_entries[e] = {vdAtlasEntry::KIND_TEMP, n, 0, 0, 0, 0, bitmap->w, bitmap->h, bitmap->w, bitmap->h};
    t.entry[c] = e;
    return &m_entries[e];
}

void vdAtlasLocal::ResetTemp()
{
    m_tempCount[RecordingFrame()] = 0;
}

zulRHITexture* vdAtlasLocal::TempTexture(int n) const
{
    return n >= 0 && n < (int)m_temp.size() ? m_temp[n].texture.Get() : nullptr;
}

void vdAtlasLocal::BindEntry(const vdAtlasEntry* entry, int unit)
{
    if (!entry || !zulRHI::cState)
        return;
    zulRHI::cState->SetTextureUnit(unit);
    switch (entry->kind)
    {
        case vdAtlasEntry::KIND_TEMP:
        {
            if (entry->slot < 0 || entry->slot >= (int)m_temp.size())
                return;
            Temp& t = m_temp[entry->slot];
            const int r = ExecutingFrame();
            const GfxBitmap* bm = t.bitmap[r];
            if (t.dirty[r] && bm && bm->bits)
            {
                if (!t.texture || t.texture->m_width != bm->w || t.texture->m_height != bm->h)
                    t.texture = zulRHI::cState->Create2DTexture(nullptr, RHIWRAP_CLAMP, RHIFILTER_NEAREST,
                                                                RPF_R8, 0, bm->w, bm->h, 1, 1, 1);
                std::vector<u8> packed;
                const u8* pixels = bm->bits;
                if (bm->row != bm->w)
                {
                    packed.resize((size_t)bm->w * bm->h);
                    for (i32 y = 0; y < bm->h; y++)
                        std::memcpy(&packed[(size_t)y * bm->w], bm->bits + (size_t)y * bm->row, bm->w);
                    pixels = packed.data();
                }
                if (t.texture && t.texture->As2D())
                    t.texture->As2D()->Update(pixels, 0, 0, bm->w, bm->h, 0, 0);
                t.dirty[r] = 0;
            }
            zulRHI::cState->BindTexture(t.texture.Get());
            return;
        }
        case vdAtlasEntry::KIND_BITMAP:
        case vdAtlasEntry::KIND_KEYED:
        {
            zulTextureRenderResource* tex = entry->slot >= 0 && entry->slot < (int)m_pages.size()
                                                ? m_pages[entry->slot].texture.Get()
                                                : nullptr;
            if (tex)
                tex->Bind();
            else if (zul::cTextureManager)
                if (zulTextureRenderResource* d = zul::cTextureManager->FindTexture("_default"))
                    d->Bind();
            return;
        }
        case vdAtlasEntry::KIND_VIEW:
            if (vd::cRenderer)
                vd::cRenderer->BindExtraView(entry->slot);
            return;
        default:
            return;
    }
}

void vdAtlasLocal::ComposePages(zulMemoryTag& tag)
{
    GfxCanvas* previous = gfx_cur_canvas;
    std::vector<GfxCanvas> canvases(m_pages.size());
    for (size_t i = 0; i < m_pages.size(); i++)
    {
        Page& p = m_pages[i];
        p.pixels = (u8*)ZUL_MALLOC((size_t)p.width * p.height, tag);
        std::memset(p.pixels, 0, (size_t)p.width * p.height);
        canvas_init(&canvases[i], p.pixels, GFX_BMT_FLAT8, p.width, p.width, p.height);
    }
    std::vector<u8> scratch;
    for (i32 e = 2; e < m_fixedCount; e++)
    {
        const vdAtlasEntry& entry = m_entries[e];
        if (entry.ref == 0 || entry.slot < 0 || entry.slot >= (int)m_pages.size())
            continue;
        u16 count = 0;
        GfxBitmap item = ResolveBitmap((u32)entry.ref, &count);
        GfxBitmap* bm = &item;
        GfxCanvas& canvas = canvases[entry.slot];
        // Pages hold palette indices: only the 8-bit bitmap types draw there.
        if (bm->type != GFX_BMT_FLAT8 && bm->type != GFX_BMT_RLE8 && bm->type != GFX_BMT_TRANS8)
        {
            Warn("Atlas: bitmap %08X has type %d, not an 8-bit bitmap, not drawn\n", (u32)entry.ref,
                 bm->type);
            continue;
        }
        // Keyed slots take whatever texture the level names: clip to the slot.
        if (bm->w > entry.width >> entry.mip || bm->h > entry.height >> entry.mip)
        {
            Warn("Atlas: bitmap %08X does not fit its %d x %d slot, not drawn\n", (u32)entry.ref,
                 (u32)entry.width, (u32)entry.height);
            continue;
        }
        canvas_select(&canvas);
        if (entry.mip == 1)
        {
            // The bitmap drawn at twice its size, rows blended; a packed
            // bitmap is first drawn flat.
            GfxBitmap flat = *bm;
            if (bm->type != GFX_BMT_FLAT8)
            {
                scratch.assign((size_t)bm->w * bm->h, 0);
                GfxCanvas tmp;
                canvas_init(&tmp, scratch.data(), GFX_BMT_FLAT8, bm->w, bm->w, bm->h);
                canvas_select(&tmp);
                GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, 0, 0);
                canvas_select(&canvas);
                flat.bits = scratch.data();
                flat.type = GFX_BMT_FLAT8;
                flat.row = (u16)bm->w;
            }
            u8* dest = canvas.bm.bits + (size_t)entry.y * canvas.bm.row + entry.x;
            if (gfx_blend_table && flat.h >= 2)
            {
                GfxBlendDest d = {dest, canvas.bm.row};
                bitmap_double_blend(&flat, &d);
            }
            else
                for (i32 y = 0; y < 2 * flat.h; y++)
                    for (i32 x = 0; x < 2 * flat.w; x++)
                        dest[(size_t)y * canvas.bm.row + x] = flat.bits[(size_t)(y / 2) * flat.row + x / 2];
        }
        else
            GFX_ENTRY(CANVAS_OP_BITMAP_CLIPPED + 2 * bm->type, GfxBitmapFn)(bm, entry.x, entry.y);
    }
    // The page canvases go away with this call: none may stay current.
    if (previous)
        canvas_select(previous);
    else
        gfx_cur_canvas = nullptr;
}

void vdAtlasLocal::CreatePageTextures()
{
    for (Page& p : m_pages)
    {
        if (!p.texture)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "AtlasTex%d", m_textureCounter++);
            if (zul::cTextureManager && zulRHI::cState)
                p.texture = zul::cTextureManager->CreateTexture(name, p.width, p.height, RPF_R8,
                                                                RHIWRAP_CLAMP, RHIFILTER_NEAREST, 1);
        }
        zulRHITexture* rhi = p.texture ? p.texture->GetRHITexture() : nullptr;
        if (p.pixels && rhi && rhi->As2D())
            rhi->As2D()->Update(p.pixels, 0, 0, p.width, p.height, 0, 0);
        p.pixels = nullptr;
    }
}

void vdAtlasLocal::Upload()
{
    if (zul::cRenderCommands)
        zul::cRenderCommands->Enqueue([this] { CreatePageTextures(); });
    else
        CreatePageTextures();
}

void vd::RegisterAtlasSettings()
{
    Cvar_Register({&r_atlas_width, &r_atlas_height});
}
