// TrueType fonts for the engine's overlays (console, statistics): one face
// at one pixel size, glyphs rendered by FreeType on first use and packed
// into 512 x 512 RGBA8 atlas pages, measured and drawn as Windows-1252 text
// (renderText.cpp). Fonts live in one registry that reloads them after an
// RHI restart; font files are read once and shared between sizes.
//
// Usage:
//   zulFont* font = zulFont::GetDefaultFont(16.0f);          // main thread
//   zulFont::DrawString(font, "hello", 10, 20, 1.0f, white);
//   float w, h; font->MeasureString("hello", 1.0f, (u64)-1, w, h);  // any thread
#pragma once
#include <atomic>
#include <vector>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rendering/texture.h"

struct FT_FaceRec_;

#pragma pack(push, 1)
struct fontGlyph_s
{
    u16 tx0, ty0, tx1, ty1;
    i16 bx0, by0, bx1, by1;
    u16 page;
    i16 bearing;
    i16 advance;
};
#pragma pack(pop)
static_assert(sizeof(fontGlyph_s) == 22, "glyph record layout");

// Entries by 32-bit code point in blocks of 256 with a presence mask; a
// one-entry cache of the last block sits in front of the block map, taken
// with a try-lock so that two threads never fight over it.
template <class T> class zulSparseArray
{
public:
    struct Block
    {
        T entries[256];
        u32 mask[8];
    };
    zulSparseArray() = default;
    ~zulSparseArray()
    {
        for (auto& node : m_blocks)
            delete node.value;
    }
    zulSparseArray(const zulSparseArray&) = delete;
    zulSparseArray& operator=(const zulSparseArray&) = delete;

    T* Find(u32 cp)
    {
        Block* b = FindBlock(cp >> 8, false);
        const u32 e = cp & 0xFF;
        return b && (b->mask[e >> 5] & (1u << (e & 31))) ? &b->entries[e] : nullptr;
    }
    T& GetOrInsert(u32 cp)
    {
        Block* b = FindBlock(cp >> 8, true);
        const u32 e = cp & 0xFF;
        if (!(b->mask[e >> 5] & (1u << (e & 31))))
        {
            b->entries[e] = T();
            b->mask[e >> 5] |= 1u << (e & 31);
        }
        return b->entries[e];
    }
    // Clears every presence bit; blocks stay allocated.
    void ClearAll()
    {
        for (auto& node : m_blocks)
            for (u32& w : node.value->mask)
                w = 0;
    }

private:
    Block* FindBlock(u64 key, bool create)
    {
        u32 expected = 0;
        const bool locked = m_cacheLock.compare_exchange_strong(expected, 1);
        if (locked && m_cacheBlock && m_cacheKey == key)
        {
            Block* b = m_cacheBlock;
            m_cacheLock.store(0);
            return b;
        }
        Block* b = nullptr;
        m_blocks.Find(key, b);
        if (!b && create)
        {
            b = new Block();
            m_blocks.Add(key, b);
        }
        if (locked)
        {
            if (b)
            {
                m_cacheKey = key;
                m_cacheBlock = b;
            }
            m_cacheLock.store(0);
        }
        return b;
    }

    zulTMap<Block*, u64> m_blocks;
    std::atomic<u32> m_cacheLock{0};
    u64 m_cacheKey = 0;
    Block* m_cacheBlock = nullptr;
};

struct fontFile_s;

// A draw request (renderText.cpp).
struct fontDrawInfo_s
{
    i32 alignment = 0; // 0 left, 1 centred on x, 2 ending at x
    f32 x = 0, y = 0;
    f32 scale = 1.0f;
    bool underline = false;
    bool shadow = false;
    f32 shadowOffsetX = 1.0f, shadowOffsetY = 1.0f;
    u8 colourTop[4] = {255, 255, 255, 255};
    u8 colourBottom[4] = {255, 255, 255, 255};
    u8 shadowColourTop[4] = {0, 0, 0, 255};
    u8 shadowColourBottom[4] = {0, 0, 0, 255};
};

class zulFont
{
public:
    static constexpr i32 kPageSize = 512;
    static constexpr const char* kDefaultFontPath = "fonts/FreeUniversal-Regular.ttf";

    zulFont() = default;
    ~zulFont() { Unload(); }
    zulFont(const zulFont&) = delete;
    zulFont& operator=(const zulFont&) = delete;

    // The engine font at a pixel size, from the registry or loaded now; an
    // empty font when the file cannot be loaded.
    static zulFont* GetDefaultFont(f32 size);
    // Draws one line in one colour (slot 0, main thread).
    static void DrawString(zulFont* font, const char* text, f32 x, f32 y, f32 scale, const u8* colour);

    bool LoadTrueTypeFont(const char* path, const zulStr& name, f32 size, bool distanceField, i32 filter);
    void Unload();

    // Main thread: the record, rendering the glyph when missing.
    bool GetGlyph(u32 cp, fontGlyph_s*& out);
    void AddGlyphs(const u32* codePoints, u32 count);
    void FlushAtlas();

    // Text (renderText.cpp). Slot 1 belongs to the game thread, slot 0 to
    // every other thread.
    void SetText(const char* text, i32 slot, u64 maxChars);
    void MeasureString(const char* text, f32 scale, u64 maxChars, f32& width, f32& height);
    void GetTextSize(f32 scale, i32 slot, f32& width, f32& height);
    f32 MeasureLines(f32 scale, i32 slot);
    bool GetGlyphAdvance(u32 cp, i32 slot, i16& advance);
    void DrawText(const fontDrawInfo_s& info);
    // The code point of a Windows-1252 byte.
    static u32 DecodeByte(u8 b);

    bool IsLoaded() const { return m_kind == 2; }
    i32 GetLineHeight() const { return IsLoaded() ? m_lineHeight : 0; }
    i32 GetDescender() const { return m_descender; }
    f32 GetScale() const { return m_scale; }
    f32 GetSize() const { return m_size; }
    bool IsDistanceField() const { return m_distanceField; }
    i32 GetFilter() const { return m_filter; }
    u32 GetPageCount() const { return (u32)m_pages.size(); }
    zulTextureRenderResource* GetPage(u32 index) const
    {
        return index < m_pages.size() ? m_pages[index] : nullptr;
    }
    const u8* GetPixels() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    u16 GetCursorX() const { return m_cursorX; }
    u16 GetCursorY() const { return m_cursorY; }
    const zulStr& GetPath() const { return m_path; }
    const zulStr& GetName() const { return m_name; }
    // Bytes of the shared file record; 0 without one.
    const void* GetFileData() const;

private:
    void CreatePage(const char* failure);
    void BindPage(u16 page);

    std::vector<zulTextureRenderResource*> m_pages;
    zulSparseArray<fontGlyph_s> m_glyphs;
    zulSparseArray<i16> m_advances;
    i32 m_kind = 0;
    i32 m_filter = 1;
    zulStr m_path;
    zulStr m_name;
    bool m_distanceField = false;
    FT_FaceRec_* m_face = nullptr;
    FT_FaceRec_* m_measureFace = nullptr;
    i32 m_lineHeight = 0;
    i32 m_descender = 0;
    i32 m_underlinePosition = 0;
    i32 m_underlineThickness = 1;
    f32 m_size = 0;
    std::vector<u32> m_text[2];
    std::vector<f32> m_lineWidths[2];
    f32 m_scale = 1.0f;
    u16 m_currentPage = 0;
    u16 m_cursorX = 0;
    u16 m_cursorY = 0;
    u16 m_rowHeight = 3;
    std::vector<u8> m_pixels;
    bool m_dirty = false;
    fontFile_s* m_file = nullptr;
};

namespace zulFonts
{
// Reloads every loaded font (after an RHI restart); the registry's InitRHI.
void ReloadAll();
// Destroys every font of the registry (tests, shutdown).
void DestroyAll();
} // namespace zulFonts
