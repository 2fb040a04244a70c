// Fonts: the FreeType library reference, the shared font-file cache, loading,
// glyph rendering and atlas packing, and the registry that reloads fonts
// after an RHI restart.
#include "zulEngine/source/rendering/renderFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rendering/textureManager.h"

// One font file held in memory and shared by the fonts that use it. The name is the upper-cased
// cache key, not the path as it was asked for.
struct fontFile_s
{
    // Counts the fonts using the file. Reaching zero does not free the record.
    std::atomic<i32> references{0};
    zulStr name;
    i64 size = 0;
    void* data = nullptr;
};

namespace
{
FT_Library g_ftLibrary = nullptr;
// Guarded by g_ftMutex together with the library handle: the first reference creates the library
// and the last one destroys it.
int g_FtLibraryReferences = 0;
std::mutex g_ftMutex;

void FtLibraryAddReference()
{
    std::lock_guard<std::mutex> lock(g_ftMutex);
    if (g_FtLibraryReferences == 0)
    {
        const FT_Error error = FT_Init_FreeType(&g_ftLibrary);
        if (error)
            zulPlatform::cApp->Error("FtLibraryAddReference: FreeType error (0x%x)", (unsigned)error);
    }
    ++g_FtLibraryReferences;
}

// Call only after the faces of the font are done, since the last release destroys the library they
// belong to.
void FtLibraryRelease()
{
    std::lock_guard<std::mutex> lock(g_ftMutex);
    zulAssert(g_FtLibraryReferences > 0);
    if (g_FtLibraryReferences <= 0)
        return;
    if (--g_FtLibraryReferences == 0)
    {
        FT_Done_FreeType(g_ftLibrary);
        g_ftLibrary = nullptr;
    }
}

// Font files by upper-cased path. Records stay cached for the process so a
// reload after an RHI restart finds its data again.
zulTMap<fontFile_s*, zulStr>& FileCache()
{
    // Allocated on first use and not deleted, so it can still be used while other statics are
    // destroyed.
    static auto* cache = new zulTMap<fontFile_s*, zulStr>;
    return *cache;
}
std::mutex g_fileCacheMutex;

// Returns the cached record with one more reference, reading the file on the first request. The
// caller gives the reference back with ReleaseFile.
fontFile_s* AcquireFile(const char* path)
{
    zulStr key(path);
    // Only the letters a to z are folded, so fonts/a.ttf and FONTS/A.TTF share one record.
    for (u64 i = 0; i < key.Length(); ++i)
    {
        if (key[i] >= 'a' && key[i] <= 'z')
            key[i] = char(key[i] - 'a' + 'A');
    }
    // Held during the read as well, so two threads asking for the same new file cannot both load
    // it and add it.
    std::lock_guard<std::mutex> lock(g_fileCacheMutex);
    fontFile_s* file = nullptr;
    if (!FileCache().Find(key.CStr(), file))
    {
        void* data = nullptr;
        const i64 size = zul::cPakFile ? zul::cPakFile->ReadFile(path, &data, zulTag_Static) : -1;
        // A missing or empty file is not cached, so a later request tries the read again.
        if (size <= 0)
        {
            if (data)
                zulTaggedMemory::Free(data, __FILE__, __LINE__);
            return nullptr;
        }
        file = new fontFile_s;
        file->name = key;
        file->size = size;
        file->data = data;
        FileCache().Add(key, file);
    }
    file->references.fetch_add(1);
    return file;
}

// Accepts null, so a font without a file needs no test.
void ReleaseFile(fontFile_s* file)
{
    if (file)
        file->references.fetch_sub(1);
}

// Spaces and other code points without ink. GetGlyph stores only their bearing and advance and
// gives them no room in the atlas.
bool IsBlank(u32 cp)
{
    return cp == 0x20 || cp == 0xA0 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// FreeType sizes count 64ths of a pixel. This rounds towards positive infinity: 65 gives 2 and 64
// gives 1, while a negative -288 (-4.5 pixels) gives -4.
i32 RoundUp(FT_Pos v)
{
    return (i32)((v + 63) >> 6);
}
// Rounds towards negative infinity: 127 gives 1 and -1 gives -1.
i32 RoundDown(FT_Pos v)
{
    return (i32)(v >> 6);
}

// The registry owns the fonts; as a render resource it reloads them when
// the RHI comes back.
class zulFontResources : public zulRenderResource
{
public:
    ~zulFontResources() override { DestroyAll(); }
    void InitRHI() override { ReloadFonts(); }

    void ReloadFonts()
    {
        static std::vector<zulFont*> scratch;
        scratch.clear();
        for (auto& node : fonts)
        {
            // Fonts that are not loaded are left out. The list is gathered before the first
            // reload, so the map is not being walked while fonts load.
            if (node.value->IsLoaded())
                scratch.push_back(node.value);
        }
        for (zulFont* font : scratch)
        {
            const zulStr path = font->GetPath();
            const zulStr name = font->GetName();
            // Loading begins with Unload, so the glyph cache and atlas start empty and fill again
            // on demand. The zulFont pointers stay valid, pointers to glyphs do not.
            font->LoadTrueTypeFont(path.CStr(), name, font->GetSize(), font->IsDistanceField(),
                                   font->GetFilter());
        }
    }

    // Pointers obtained from GetDefaultFont are dangling after this; the next call for a size
    // creates a new font.
    void DestroyAll()
    {
        for (auto& node : fonts)
            delete node.value;
        fonts.Clear();
    }

    zulTMap<zulFont*, zulStr> fonts;
};

zulFontResources& Registry()
{
    // Never destroyed: fonts hold textures whose owners outlive statics.
    static auto* registry = new zulGlobalRenderResource<zulFontResources>();
    return *registry;
}
} // namespace

const void* zulFont::GetFileData() const
{
    return m_file ? m_file->data : nullptr;
}

// One font is kept per size. The key is the default path without its extension plus the size, so
// 16 ends in _16.000000.
zulFont* zulFont::GetDefaultFont(f32 size)
{
    zulStr key(kDefaultFontPath);
    const char* dot = std::strrchr(kDefaultFontPath, '.');
    if (dot)
        key.Assign(kDefaultFontPath, (u64)(dot - kDefaultFontPath));
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "_%f", (double)size);
    key += suffix;
    zulFont* font = nullptr;
    if (Registry().fonts.Find(key.CStr(), font))
        return font;
    font = new zulFont;
    // The registry owns the font from here on, and DestroyAll deletes it.
    Registry().fonts.Add(key, font);
    font->LoadTrueTypeFont(kDefaultFontPath, key, size, true, 2);
    return font;
}

bool zulFont::LoadTrueTypeFont(const char* path, const zulStr& name, f32 size, bool distanceField, i32 filter)
{
    // Drops the previous faces, glyphs and pages, so the same object can be loaded again and
    // again.
    Unload();
    // The arguments may refer to this font's own path and name, which are assigned further down,
    // so copies are taken first.
    const zulStr pathCopy(path ? path : "");
    const zulStr nameCopy(name);
    fontFile_s* file = AcquireFile(pathCopy.CStr());
    if (m_file != file)
        ReleaseFile(m_file);
    m_file = file;
    m_filter = filter;
    m_distanceField = distanceField;
    if (!file)
    {
        zulPlatform::cApp->Warning("zulFont::LoadTrueTypeFont: Unable to load %s\n", pathCopy.CStr());
        return false;
    }
    // Taken only once the file is there. Setting m_kind to 2 right after it tells Unload that
    // there is a library reference to give back.
    FtLibraryAddReference();
    m_kind = 2;
    const FT_Byte* bytes = static_cast<const FT_Byte*>(file->data);
    // FreeType reads from these bytes without copying them, so the file data has to outlive both
    // faces. Each face has its own size and glyph slot, so loading a glyph in one does not
    // overwrite the slot of the other.
    FT_Error error = FT_New_Memory_Face(g_ftLibrary, bytes, (FT_Long)file->size, 0, &m_face);
    if (!error)
        error = FT_New_Memory_Face(g_ftLibrary, bytes, (FT_Long)file->size, 0, &m_measureFace);
    if (error)
        zulPlatform::cApp->Error("zulFont::LoadTrueTypeFont: FreeType error (0x%x)", (unsigned)error);
    m_path = pathCopy;
    m_name = nameCopy;
    m_size = size;

    if (FT_IS_SCALABLE(m_face))
    {
        // The size is passed in 64ths, and at 72 dpi a point equals a pixel: 16 becomes 1024 and
        // yields 16 pixels per em. The zero width means the same as the height.
        FT_Set_Char_Size(m_face, 0, (FT_F26Dot6)(size * 64), 0, 72);
        error = FT_Set_Char_Size(m_measureFace, 0, (FT_F26Dot6)(size * 64), 0, 72);
        if (error)
            zulPlatform::cApp->Error("zulFont::LoadTrueTypeFont: FreeType error (0x%x)", (unsigned)error);
        const FT_Size_Metrics& metrics = m_face->size->metrics;
        m_lineHeight = RoundUp(metrics.height);
        m_descender = RoundUp(metrics.descender);
        // Underline values are in font units; multiplying by y_scale turns them into 64ths of a
        // pixel before rounding.
        m_underlinePosition = RoundDown(FT_MulFix(m_face->underline_position, metrics.y_scale));
        m_underlineThickness = RoundDown(FT_MulFix(m_face->underline_thickness, metrics.y_scale));
    }
    else if (m_face->num_fixed_sizes > 0)
    {
        // Bitmap strikes only: the strike nearest the asked pixel size.
        FT_Int strike = 0;
        // The comparison is strict, so the earlier strike wins a tie: for size 14 with strikes of
        // 12 and 16, in that order, 12 is kept.
        for (FT_Int i = 1; i < m_face->num_fixed_sizes; ++i)
        {
            const f32 best = std::fabs(m_face->available_sizes[strike].y_ppem / 64.0f - size);
            if (std::fabs(m_face->available_sizes[i].y_ppem / 64.0f - size) < best)
                strike = i;
        }
        // Both faces must use the same strike, or their metrics would differ.
        error = FT_Select_Size(m_face, strike);
        if (!error)
            error = FT_Select_Size(m_measureFace, strike);
        if (error)
        {
            zulPlatform::cApp->Warning(
                "zulFont::LoadTrueTypeFont: %s: no usable bitmap size (FreeType error 0x%x)\n",
                pathCopy.CStr(), (unsigned)error);
            // Gives back the faces, the file and the library reference taken above.
            Unload();
            return false;
        }
        const FT_Bitmap_Size& bs = m_face->available_sizes[strike];
        const FT_Size_Metrics& metrics = m_face->size->metrics;
        // Falls back to the height of the strike when the scaled metrics have none.
        m_lineHeight = metrics.height > 0 ? RoundUp(metrics.height) : bs.height;
        m_descender = RoundUp(metrics.descender);
        m_underlinePosition = m_face->underline_position;
        m_underlineThickness = m_face->underline_thickness;
    }
    // A thin underline can round down to 0, for example 51 / 64 of a pixel, and would then vanish.
    if (m_underlineThickness < 1)
        m_underlineThickness = 1;

    m_pixels.assign((size_t)kPageSize * kPageSize * 4, 0);
    // Fills a block of 4 x 3 texels in the top left corner with opaque white: 16 bytes are 4 RGBA
    // texels. The cursor starts at x 4 with a row height of 3, so glyphs do not overwrite it. Only
    // the first page has this block.
    for (int y = 0; y < 3; ++y)
        std::memset(&m_pixels[(size_t)y * kPageSize * 4], 0xFF, 16);
    m_currentPage = 0;
    m_cursorX = 4;
    m_cursorY = 0;
    m_rowHeight = 3;
    // Makes the first FlushAtlas upload the white block even if no glyph was added.
    m_dirty = true;
    CreatePage("zulFont::LoadTrueTypeFont: failed to create texture");
    m_scale = 1.0f;
    return true;
}

void zulFont::CreatePage(const char* failure)
{
    char name[96];
    // The object's address and the page number keep the names of different fonts and pages apart.
    std::snprintf(name, sizeof(name), "zulFont_%p_atlas_%u", (void*)this, (unsigned)m_pages.size());
    zulTextureRenderResource* page =
        zul::cTextureManager->CreateTexture(name, kPageSize, kPageSize, RPF_RGBA8, 1, m_filter, 1);
    if (!page)
        zulPlatform::cApp->Error("%s", failure);
    // This reference is released by Unload.
    page->AddRef();
    m_pages.push_back(page);
}

// Can be called at any time, as only a loaded font has something to release. Faces go first,
// because they use the file data and the library. Path, name and size are kept. Glyph pointers
// handed out by GetGlyph become invalid.
void zulFont::Unload()
{
    if (m_kind == 2)
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_measureFace)
            FT_Done_Face(m_measureFace);
        m_face = m_measureFace = nullptr;
        for (zulTextureRenderResource* page : m_pages)
            page->Release();
        m_pages.clear();
        m_glyphs.ClearAll();
        m_advances.ClearAll();
        m_pixels.clear();
        // clear alone would keep the capacity, a whole page of RGBA texels.
        m_pixels.shrink_to_fit();
        ReleaseFile(m_file);
        m_file = nullptr;
        FtLibraryRelease();
    }
    m_kind = 0;
}

// Returns a cached glyph or renders it on first use. New texels are only in m_pixels at that
// point, so FlushAtlas has to run before the glyph is drawn.
bool zulFont::GetGlyph(u32 cp, fontGlyph_s*& out)
{
    out = m_glyphs.Find(cp);
    if (out)
        return true;
    if (m_kind != 2)
        return false;
    if (IsBlank(cp))
    {
        if (FT_Load_Char(m_face, cp, FT_LOAD_RENDER))
            return false;
        fontGlyph_s& g = m_glyphs.GetOrInsert(cp);
        g.bearing = (i16)(m_face->glyph->metrics.horiBearingX >> 6);
        g.advance = (i16)(m_face->glyph->metrics.horiAdvance >> 6);
        out = &g;
        return true;
    }
    AddGlyphs(&cp, 1);
    // If AddGlyphs skipped the character, this inserts an entry without texels, so later calls
    // find it at once and do not try to render it again.
    out = &m_glyphs.GetOrInsert(cp);
    return true;
}

// Renders each new code point and packs it into the current page from left to right in rows.
// Repeated code points and those FreeType cannot load are passed over.
void zulFont::AddGlyphs(const u32* codePoints, u32 count)
{
    if (m_kind != 2)
        return;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 cp = codePoints[i];
        if (m_glyphs.Find(cp))
            continue;
        if (FT_Load_Char(m_face, cp, FT_LOAD_RENDER))
            continue;
        const FT_GlyphSlot slot = m_face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Outlines render to a byte per pixel, strikes of bitmap fonts often
        // to a bit per pixel (most significant first); other kinds (colour,
        // sub-pixel) keep their advance but show no texels.
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        const bool drawable = mono || bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        const u32 w = drawable ? bitmap.width : 0;
        const u32 h = drawable ? bitmap.rows : 0;
        // A glyph must fit a page with its one-texel gap; larger ones draw
        // nothing rather than write outside the page.
        if (w + 1 > (u32)kPageSize || h + 1 > (u32)kPageSize)
            continue;
        // Starts a new row when the glyph and its gap do not fit. The step is the tallest glyph
        // met since the font was loaded, plus one: with a height of 20, row 0 is followed by row
        // 21.
        if (m_cursorX + w + 1 > (u32)kPageSize)
        {
            m_cursorX = 0;
            m_cursorY = (u16)(m_cursorY + m_rowHeight + 1);
        }
        if (m_cursorY + h + 1 > (u32)kPageSize)
        {
            // A fresh page starts from cleared texels: stale ones would
            // bleed into glyph edges under filtering.
            FlushAtlas();
            // Must stay equal to the index of the page CreatePage appends, as glyphs store this
            // number as their page.
            ++m_currentPage;
            CreatePage("zulFont::AddGlyphs: failed to create texture");
            std::fill(m_pixels.begin(), m_pixels.end(), 0);
            m_cursorX = 0;
            m_cursorY = 0;
        }
        if (h > m_rowHeight)
            m_rowHeight = (u16)h;
        const u8* src = bitmap.buffer;
        for (u32 y = 0; y < h; ++y)
        {
            // With a negative pitch the top row is last in memory: for 10 rows and a pitch of -8,
            // row 0 is at offset 72 and row 9 at 0.
            const u8* row =
                src + (bitmap.pitch >= 0 ? (i64)y * bitmap.pitch : (i64)(h - 1 - y) * -bitmap.pitch);
            u8* dst = &m_pixels[((size_t)(m_cursorY + y) * kPageSize + m_cursorX) * 4];
            for (u32 x = 0; x < w; ++x, dst += 4)
            {
                // A mono row holds eight texels per byte: x 10 is read from byte 1, bit 5.
                const u8 c = mono ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                // Colour is plain white wherever there is coverage, and the coverage itself goes
                // to alpha, so soft edges are not darkened twice by blending.
                dst[0] = dst[1] = dst[2] = c ? 255 : 0;
                dst[3] = c;
            }
        }
        fontGlyph_s& g = m_glyphs.GetOrInsert(cp);
        g.tx0 = m_cursorX;
        g.ty0 = m_cursorY;
        g.tx1 = (u16)(m_cursorX + w);
        g.ty1 = (u16)(m_cursorY + h);
        g.bx0 = 0;
        // The box is relative to the baseline with y downwards. A glyph of 12 rows with bitmap_top
        // 10 spans -10 to 2, so two rows hang below the baseline.
        g.by0 = (i16)-slot->bitmap_top;
        g.bx1 = (i16)w;
        g.by1 = (i16)(h - slot->bitmap_top);
        g.page = m_currentPage;
        // Shifting by 6 drops the fraction and leaves whole pixels.
        g.bearing = (i16)(slot->metrics.horiBearingX >> 6);
        g.advance = (i16)(slot->metrics.horiAdvance >> 6);
        // Leaves one empty texel after the glyph so that filtering does not pick up its neighbour.
        m_cursorX = (u16)(g.tx1 + 1);
        m_dirty = true;
    }
}

// Uploads the whole current page if it changed. Only the last page can be out of date, because
// AddGlyphs flushes a full page before it starts the next one and reuses m_pixels.
void zulFont::FlushAtlas()
{
    if (!m_dirty || m_pages.empty())
        return;
    m_dirty = false;
    zulRHITexture* texture = m_pages.back()->GetRHITexture();
    if (texture && texture->As2D())
        texture->As2D()->Update(m_pixels.data(), 0, 0, kPageSize, kPageSize, 0, 0);
}

void zulFonts::ReloadAll()
{
    Registry().ReloadFonts();
}

void zulFonts::DestroyAll()
{
    Registry().DestroyAll();
}
