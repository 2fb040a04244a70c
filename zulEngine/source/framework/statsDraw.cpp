// The statistics overlay: group headings, shaded rows, names and the value
// column of each stat class.
#include "zulEngine/source/core/stats.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderFont.h"
#include "zulEngine/source/rendering/renderView.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Draws the statistics overlay from batched quads and font strings. DrawAll sets the screen
// matrices, fetches the font and walks the enabled groups; DrawStat paints one row, lets DrawValue
// choose the value's layout by the stat's dynamic type, and then recurses into the children. One y
// coordinate is passed along by reference, so each row begins where the one before it ended. Timer
// averages are gathered while drawing, so they advance only when their row is drawn.
const u8 kOrange[4] = {255, 128, 0, 255};
const u8 kGreen[4] = {0, 255, 0, 255};
const u8 kYellow[4] = {255, 255, 0, 255};
const u8 kRed[4] = {255, 0, 0, 255};
const u8 kWhite[4] = {255, 255, 255, 255};
const u8 kGrey[4] = {128, 128, 128, 192};

// Set by DrawAll before any row is drawn. While it is null, text is left out but the shaded rows
// still appear.
zulFont* s_font = nullptr;

f32 ViewportWidth()
{
    const i32* v = zulRHI::cState ? zulRHI::cState->GetViewport() : nullptr;
    return v ? (f32)v[2] : 0.0f;
}
f32 ViewportHeight()
{
    const i32* v = zulRHI::cState ? zulRHI::cState->GetViewport() : nullptr;
    return v ? (f32)v[3] : 0.0f;
}
f32 ValueColumn()
{
    // A fixed share of the width, so values line up whatever the indent of the name: 504 at a
    // width of 1920.
    return ViewportWidth() * 0.2625f;
}

void Text(const char* text, f32 x, f32 y, const u8* colour)
{
    if (s_font)
        zulFont::DrawString(s_font, text, x, y - 2, 1.0f, colour);
}

void DrawBatch()
{
    if (zul::cBatchedVertices->GetVertexCount() != 0)
        zul::cBatchedVertices->DrawTriangles();
}

void DrawValue(zulStatPerformanceTimer& stat, f32 y)
{
    double current;
    if (stat.m_bEnabled)
        current = stat.Value();
    else
    {
        // A timer that is switched off shows its last time, and clearing the sum makes the average
        // equal to it.
        current = stat.m_lastMs;
        stat.m_sumMs = 0;
        stat.m_count = 1;
    }
    stat.m_sumMs += current;
    // m_count already includes the current sample. At 100 the average starts afresh from this one,
    // so it spans at most 99 draws and follows changes in load.
    if (stat.m_count <= 0 || stat.m_count >= 100)
    {
        stat.m_sumMs = current;
        stat.m_count = 1;
    }
    const double average = stat.m_sumMs / stat.m_count;
    const f32 vx = ValueColumn();
    Text("Frame: ", vx, y, kGreen);
    Text(zulStatBase::Format("%fms", current), vx + 64, y, current < 16.0 ? kYellow : kRed);
    Text("Avg: ", vx + 176, y, kGreen);
    Text(zulStatBase::Format("%fms", average), vx + 240, y, average < 16.0 ? kYellow : kRed);
    // Counts the next sample ahead of time. After a restart at 10 ms the count becomes 2; a
    // following 20 ms gives 30 / 2 = 15.
    stat.m_count += 1;
}

void DrawValue(zulStatSimpleCounter& stat, f32 y)
{
    Text(zulStatBase::Format("%i", (int)stat.m_value), ValueColumn(), y, kYellow);
}

void DrawValue(zulStatSimpleFloatCounter& stat, f32 y)
{
    Text(zulStatBase::Format("%f", (double)stat.m_value), ValueColumn(), y, kYellow);
}

void DrawValue(zulStatMemoryCounter& stat, f32 y)
{
    Text("Usage: ", ValueColumn(), y, kGreen);
    Text(zulStats::MemoryText(stat.m_bytes), ValueColumn() + 64, y, kYellow);
}

void DrawValue(zulStatBitstreamCounter& stat, f32 y)
{
    Text("Usage: ", ValueColumn(), y, kGreen);
    Text(zulStats::BitstreamText(stat.m_bytes), ValueColumn() + 64, y, kYellow);
}

void DrawValue(zulStatMemoryBlock& stat, f32 y)
{
    zulRenderUtils::BindWhiteTexture();
    const f32 W = ViewportWidth() * 0.5625f;
    // The top 15 pixels of the row are left to the name; the bar takes half of the rest.
    const f32 h = (stat.m_rowHeight - 15) * 0.5f;
    zulBatchedVertices* batch = zul::cBatchedVertices;
    batch->AddQuad(32, y + 15, 0, W, h, 0, 0, 1, 1, kGrey);
    const f32 inner = W - 36;
    // An empty total would divide by zero, and a viewport 64 pixels wide or less leaves no inner
    // width (64 x 0.5625 - 36 = 0). Only the grey background is drawn then.
    if (stat.m_total != 0 && inner > 0)
    {
        u32 n = 0;
        for (const zulStatMemoryBlockEntry& b : stat.m_blocks)
        {
            // Width in proportion to size: at a viewport width of 1920, inner is 1044, and a block
            // holding a quarter of the total gets 261 pixels.
            const f32 w = (f32)((f64)b.size / (f64)stat.m_total * inner);
            if (w <= 0.0125f)
                continue;
            const f32 bx = (f32)((f64)b.offset / (f64)stat.m_total * inner) + 34;
            batch->AddQuad(bx, y + 17, 0, w - 1, h - 4, 0, 0, 1, 1, b.colour);
            // The block's last pixel column is white, so that neighbours of the same colour can be
            // told apart.
            batch->AddQuad(bx + w - 1, y + 17, 0, 1, h - 4, 0, 0, 1, 1, kWhite);
            // Each block adds two quads; drawing after every 1000 blocks keeps the batch bounded
            // however many there are.
            if (++n % 1000 == 0)
                DrawBatch();
        }
    }
    DrawBatch();
}

// The value column of a row: each stat record kind shows its own.
void DrawValue(zulStatBase* stat, f32 y)
{
    // A kind without a branch here shows its name but no value, so a new stat class needs both an
    // overload above and a branch in this chain.
    if (auto* timer = dynamic_cast<zulStatPerformanceTimer*>(stat))
        DrawValue(*timer, y);
    else if (auto* counter = dynamic_cast<zulStatSimpleCounter*>(stat))
        DrawValue(*counter, y);
    else if (auto* floatCounter = dynamic_cast<zulStatSimpleFloatCounter*>(stat))
        DrawValue(*floatCounter, y);
    else if (auto* memory = dynamic_cast<zulStatMemoryCounter*>(stat))
        DrawValue(*memory, y);
    else if (auto* bitstream = dynamic_cast<zulStatBitstreamCounter*>(stat))
        DrawValue(*bitstream, y);
    else if (auto* block = dynamic_cast<zulStatMemoryBlock*>(stat))
        DrawValue(*block, y);
}
} // namespace

void zulStatGroup::DrawAll()
{
    if (!zulRHI::cState)
        return;
    zulScopedProjection projection;
    zulScopedModelView modelView;
    zulRenderView::WriteScreenMatrices(zulRenderDraw::PixelOrtho(ViewportWidth(), ViewportHeight()),
                                       zulMatrix());
    bool any = false;
    for (auto& node : GetRegistry())
        any = any || node.value->m_bEnabled;
    if (!any)
        return;
    // Looked up each time: the fonts may have been destroyed (and made again)
    // since the last draw.
    s_font = zulFont::GetDefaultFont(12.0f);
    f32 y = 30;
    for (auto& node : GetRegistry())
    {
        zulStatGroup* group = node.value;
        if (!group->m_bEnabled)
            continue;
        if (!group->m_title.IsEmpty() && s_font)
        {
            s_font->SetText(group->m_title.CStr(), 0, (u64)-1);
            fontDrawInfo_s info;
            info.x = 32;
            info.y = y - 2;
            info.scale = s_font->GetScale();
            for (int c = 0; c < 4; ++c)
                info.colourTop[c] = info.colourBottom[c] = kOrange[c];
            s_font->DrawText(info);
        }
        // The heading's space is used up even when the group has no title or the font is missing.
        y += 15;
        for (zulStatBase* stat : group->m_stats)
        {
            // Children are reached only through DrawStat, so a disabled stat hides everything
            // below it as well.
            if (stat->IsEnabled())
                DrawStat(stat, 16, y);
        }
    }
}

void zulStatGroup::DrawStat(zulStatBase* stat, f32 x, f32& y)
{
    zulRenderUtils::BindWhiteTexture();
    const i32 row = (i32)stat->m_rowHeight;
    // Shading alternates by screen position, not by a row counter. With 15 pixel rows, y = 60
    // gives 4, which is even and lighter, and y = 75 gives 5, which is black. The zero test guards
    // the division.
    const u8 c = row != 0 && ((i32)y / row) % 2 == 0 ? 16 : 0;
    const u8 shade[4] = {c, c, c, 192};
    zul::cBatchedVertices->AddQuad(32, y, 0, ViewportWidth() * 0.5625f, stat->m_rowHeight, 0, 0, 1, 1, shade);
    // Drawn now so that the row's text comes after its shade and lies on top of it.
    DrawBatch();
    Text(stat->m_name.CStr(), x + 32, y, kGreen);
    DrawValue(stat, y);
    // Moved on before the children are drawn, so that they appear below their parent.
    y += stat->m_rowHeight;
    for (zulStatBase* child : stat->m_children)
    {
        // Each level shifts only the name by 16 pixels; the shade and the value column keep their
        // place.
        if (child->IsEnabled())
            DrawStat(child, x + 16, y);
    }
}
