// Text of the overlays: Windows-1252 decoding into a font's text slots,
// measuring by lines, and drawing as batched glyph quads per atlas page with
// alignment, underline, shadow and a vertical colour gradient.
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderFont.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// 0x80..0x9F of Windows-1252; the five unassigned bytes keep their value.
const u32 kHighControls[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                               0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

zulShader s_distanceField("distanceField");

i32 CallerSlot()
{
    return zul::InGameThread() ? 1 : 0;
}
} // namespace

u32 zulFont::DecodeByte(u8 b)
{
    // Outside 0x80..0x9F a Windows-1252 byte equals its Unicode code point, so 0xE9 passes through
    // while 0x80 becomes 0x20AC.
    return b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : b;
}

void zulFont::SetText(const char* text, i32 slot, u64 maxChars)
{
    // Masking keeps the index within the two slots. The old text is dropped first, so a null
    // string leaves the slot empty.
    std::vector<u32>& out = m_text[slot & 1];
    out.clear();
    if (!text)
        return;
    for (u64 i = 0; i < maxChars && text[i]; ++i)
        out.push_back(DecodeByte((u8)text[i]));
}

void zulFont::MeasureString(const char* text, f32 scale, u64 maxChars, f32& width, f32& height)
{
    // Each slot has its own text and width buffers, so the game thread can measure without
    // disturbing slot 0. The call replaces the slot's text: on slot 0 it must not come between
    // SetText and DrawText.
    const i32 slot = CallerSlot();
    SetText(text, slot, maxChars);
    GetTextSize(scale, slot, width, height);
}

void zulFont::GetTextSize(f32 scale, i32 slot, f32& width, f32& height)
{
    width = height = 0;
    if (!IsLoaded())
        return;
    // MeasureLines has to run first because it refills the width list whose size gives the line
    // count. Two lines at line height 20 and scale 1.5 give a height of 60.
    width = MeasureLines(scale, slot);
    height = (f32)m_lineWidths[slot & 1].size() * (f32)m_lineHeight * scale;
}

bool zulFont::GetGlyphAdvance(u32 cp, i32 slot, i16& advance)
{
    if (!IsLoaded())
        return false;
    // Slot 0 takes the advance from the atlas glyph, which GetGlyph may have to render and which
    // belongs to the main thread. The other slot stays off the atlas and uses m_measureFace with
    // its own cache, m_advances.
    if (slot == 0)
    {
        fontGlyph_s* glyph = nullptr;
        if (!GetGlyph(cp, glyph))
            return false;
        advance = glyph->advance;
        return true;
    }
    if (i16* known = m_advances.Find(cp))
    {
        advance = *known;
        return true;
    }
    if (FT_Load_Char(m_measureFace, cp, FT_LOAD_RENDER))
        return false;
    // FreeType gives the metric in 1/64 pixel, so 704 >> 6 yields 11 pixels. Failed loads return
    // earlier and are not cached, so they are tried again on the next call.
    advance = (i16)(m_measureFace->glyph->metrics.horiAdvance >> 6);
    m_advances.GetOrInsert(cp) = advance;
    return true;
}

f32 zulFont::MeasureLines(f32 scale, i32 slot)
{
    slot &= 1;
    std::vector<f32>& widths = m_lineWidths[slot];
    widths.clear();
    f32 sum = 0, widest = 0;
    for (u32 cp : m_text[slot])
    {
        if (cp == '\n')
        {
            widths.push_back(sum);
            widest = std::max(widest, sum);
            sum = 0;
            continue;
        }
        if (cp == '\r')
            continue;
        i16 advance = 0;
        if (GetGlyphAdvance(cp, slot, advance))
            sum += advance * scale;
    }
    // The last line has no newline to close it, so it is added here; n newlines give n + 1 widths
    // and empty text gives a single 0. Advances 10 and 12, a newline, then 8 at scale 2 store 44
    // and 16 and return 44.
    widths.push_back(sum);
    return std::max(widest, sum);
}

void zulFont::BindPage(u16 page)
{
    zulRHI::cState->SetTextureUnit(0);
    if (page < m_pages.size())
        m_pages[page]->Bind();
}

void zulFont::DrawText(const fontDrawInfo_s& info)
{
    if (!IsLoaded())
        return;
    // Fills the slot 0 widths that alignment and underlines read below, from the text an earlier
    // SetText put in slot 0.
    MeasureLines(info.scale, 0);
    const std::vector<f32>& widths = m_lineWidths[0];
    zulRHIState* state = zulRHI::cState;
    zulRHIShader* distanceField =
        m_distanceField && m_filter != 2 && s_distanceField.IsInitialised() ? s_distanceField.Get() : nullptr;
    if (distanceField && !distanceField->m_bError)
        distanceField->Bind();
    else
        zulRHI::cShaders->BindDefaultShader();
    state->SetDrawState(state->GetDrawState().SetBlendEnabled(true).SetBlendFunc(
        RHIBLEND_SRC_ALPHA, RHIBLEND_ONE_MINUS_SRC_ALPHA, RHIBLEND_ZERO, RHIBLEND_ZERO));

    const f32 scale = info.scale;
    const f32 L = m_lineHeight * scale;
    // B is the distance from the top of a line to its baseline: line height 20 and descender -4 at
    // scale 1 give 16. H is half the underline's thickness.
    const f32 B = (m_lineHeight + m_descender) * scale;
    const f32 H = m_underlineThickness * 0.5f * scale;
    const f32 pageW = (f32)kPageSize, pageH = (f32)kPageSize;
    zulBatchedVertices* batch = zul::cBatchedVertices;
    u16 current = 0;
    bool pending = false;

    auto flush = [&]()
    {
        if (!pending)
            return;
        // FlushAtlas comes before the draw because GetGlyph may have rendered new glyphs while
        // these quads were being collected.
        FlushAtlas();
        BindPage(current);
        if (batch->GetVertexCount() != 0)
            batch->DrawTriangles();
        pending = false;
    };
    auto quad =
        [&](f32 x0, f32 y0, f32 x1, f32 y1, f32 u0, f32 v0, f32 u1, f32 v1, const u8* top, const u8* bottom)
    {
        batch->CheckFrame();
        // Triangle indices count from the vertices already pending, so b is read before the four
        // are added. With b = 8 the triangles are 8, 10, 9 and 9, 10, 11, sharing the diagonal.
        // The top colour goes on the upper two vertices, so the gradient spans each quad rather
        // than the whole text.
        const i32 b = (i32)batch->GetPendingVertexCount();
        batch->AddVertex(x0, y0, 0, u0, v0, top);
        batch->AddVertex(x1, y0, 0, u1, v0, top);
        batch->AddVertex(x0, y1, 0, u0, v1, bottom);
        batch->AddVertex(x1, y1, 0, u1, v1, bottom);
        batch->AddTriangle(b + 0, b + 2, b + 1);
        batch->AddTriangle(b + 1, b + 2, b + 3);
        pending = true;
    };
    auto aligned = [&](f32 x, f32 width) {
        // With x = 100 and a width of 40, a line starts at 100, 80 or 60 for alignment 0, 1 or 2.
        return info.alignment == 1 ? x - width * 0.5f : info.alignment == 2 ? x - width : x;
    };

    const int passes = info.shadow ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass)
    {
        // The shadow goes first so that the text pass is drawn over it.
        const bool shadowPass = info.shadow && pass == 0;
        const f32 ox = shadowPass ? info.shadowOffsetX : 0;
        const f32 oy = shadowPass ? info.shadowOffsetY : 0;
        const u8* top = shadowPass ? info.shadowColourTop : info.colourTop;
        const u8* bottom = shadowPass ? info.shadowColourBottom : info.colourBottom;
        size_t line = 0;
        f32 pen = std::floor(aligned(info.x + ox, widths.empty() ? 0 : widths[0]));
        f32 baseline = std::floor(info.y + oy + B);
        auto underline = [&]()
        {
            if (!info.underline)
                return;
            // The underline samples page 0, and a batch is drawn with one bound page, so quads
            // waiting on another page must go out first.
            if (current != 0)
                flush();
            current = 0;
            // The quad is centred on the underline position: baseline 100, position -3 and H = 1
            // at scale 1 cover y 102 to 104. All four corners share one texture coordinate, so the
            // bar takes a single spot of the page.
            const f32 y0 = baseline - m_underlinePosition * scale - H;
            const f32 w = line < widths.size() ? widths[line] : 0;
            const f32 t = 2.0f / 511.0f;
            quad(pen, y0, pen + w, y0 + 2 * H, t, t, t, t, top, bottom);
        };
        underline();
        for (u32 cp : m_text[0])
        {
            if (cp == '\n')
            {
                ++line;
                pen = aligned(info.x + ox, line < widths.size() ? widths[line] : 0);
                baseline += L;
                underline();
                continue;
            }
            fontGlyph_s* g = nullptr;
            // A glyph that cannot be had moves the pen by nothing, just as MeasureLines adds
            // nothing for it.
            if (!GetGlyph(cp, g))
                continue;
            pen += g->bearing * scale;
            // A glyph with an empty box, such as a space, adds no quad but still advances the pen.
            if (g->bx1 != g->bx0)
            {
                if (g->page != current && pending)
                    flush();
                current = g->page;
                quad(pen + g->bx0 * scale, baseline + g->by0 * scale, pen + g->bx1 * scale,
                     baseline + g->by1 * scale, g->tx0 / pageW, g->ty0 / pageH, g->tx1 / pageW,
                     g->ty1 / pageH, top, bottom);
            }
            // The bearing was already added before the quad, so the net step is the advance:
            // bearing 1 and advance 10 at scale 2 move 2, then 18, matching the 20 that
            // MeasureLines counted.
            pen += (g->advance - g->bearing) * scale;
        }
    }
    // Quads are otherwise flushed only on a page change, so the last page's are still waiting
    // here.
    flush();
    zulRHI::cShaders->BindDefaultShader();
}

void zulFont::DrawString(zulFont* font, const char* text, f32 x, f32 y, f32 scale, const u8* colour)
{
    if (!font || !text || !*text)
        return;
    font->SetText(text, 0, (u64)-1);
    fontDrawInfo_s info;
    info.x = x;
    info.y = y;
    // The font's own scale is multiplied in here but not in MeasureString, so a caller matching
    // the two passes scale * GetScale() when measuring.
    info.scale = scale * font->GetScale();
    for (int c = 0; c < 4; ++c)
        info.colourTop[c] = info.colourBottom[c] = colour[c];
    font->DrawText(info);
}
