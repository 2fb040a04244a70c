// The console's overlay: the panel (three quads in static buffers built from
// the window size), the version lines, the input line with its caret, the
// scroll-back and the frame-rate counter.
#include <cstdio>

#include "zulEngine/source/framework/console.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/renderDraw.h"
#include "zulEngine/source/rendering/renderFont.h"
#include "zulEngine/source/rendering/renderResource.h"
#include "zulEngine/source/rhi/rhi.h"

// Draws the console overlay once per call of Draw, straight over whatever the frame already holds.
// Draw first puts the render state into a known 2D setup, then adds the frame rate, and stops
// early when the console isn't open, apart from the scroll-back if con_alwaysShowConsole asks for
// it. When it is open, the panel goes down first and the text follows, since later draws cover
// earlier ones. The panel comes from static buffers, while all text is positioned afresh from the
// window size. The scroll-back is read from a ring shared with printing threads, under
// m_linesMutex.
extern zulCvar con_alwaysShowConsole;
extern zulCvar con_showfps;

namespace
{
// Must agree with the Percent argument of PanelVertices (68): the text is placed by this value,
// the quads by that one.
constexpr f32 kPanelFraction = 0.68f;
const u8 kWhite[4] = {255, 255, 255, 255};
const u8 kRed[4] = {255, 0, 0, 255};
const u8 kYellow[4] = {255, 255, 0, 255};

// The panel's 18 indices: two triangles per quad.
class zulConsolePanelIndexBuffer : public zulRenderResource
{
public:
    void InitRHI() override
    {
        u16 indices[18];
        for (u16 q = 0; q < 3; ++q)
        {
            // Each quad owns four consecutive vertices. For q = 1, a is 4 and the indices are 4,
            // 5, 6 and 6, 5, 7, two triangles sharing the edge 5-6.
            const u16 a = (u16)(4 * q);
            const u16 quad[6] = {a, (u16)(a + 1), (u16)(a + 2), (u16)(a + 2), (u16)(a + 1), (u16)(a + 3)};
            for (int i = 0; i < 6; ++i)
                indices[q * 6 + i] = quad[i];
        }
        m_buffer = zulRHI::cState->CreateIndexBuffer(indices, 18, 2, RBOU_STATIC);
    }
    void ReleaseRHI() override { m_buffer.Release(); }
    zulRefCountPtr<zulRHIBuffer> m_buffer;
};

// Background and two lines, from the window size; rebuilt on a resize.
template <u8 BR, u8 BG, u8 BB, u8 BA, u8 LR, u8 LG, u8 LB, u8 LA, int Percent>
class zulConsolePanelVertexBuffer : public zulRenderResource
{
public:
    void InitRHI() override
    {
        f32 W, H;
        zulRenderDraw::WindowSize(W, H);
        const f32 P = H * (f32)Percent / 100.0f;
        const u8 background[4] = {BR, BG, BB, BA};
        const u8 line[4] = {LR, LG, LB, LA};
        zulBatchedVertex v[12];
        // With H = 1000, P is 680: the background covers 0 to 684, and the one-pixel lines start
        // at 663 and 684.
        Quad(v, W, 0, P + 4, background);
        Quad(v + 4, W, P - 17, P - 16, line);
        Quad(v + 8, W, P + 4, P + 5, line);
        m_buffer = zulRHI::cState->CreateVertexBuffer(v, 12, sizeof(zulBatchedVertex), RBOU_STATIC);
    }
    void ReleaseRHI() override { m_buffer.Release(); }
    void OnResize() override
    {
        // The vertices hold pixel positions, so a new window size needs a new buffer.
        ReleaseRHI();
        InitRHI();
    }
    zulRefCountPtr<zulRHIBuffer> m_buffer;

private:
    // Top-right, top-left, bottom-right, bottom-left.
    static void Quad(zulBatchedVertex* v, f32 W, f32 top, f32 bottom, const u8* c)
    {
        const f32 xs[4] = {W, 0, W, 0};
        const f32 ys[4] = {top, top, bottom, bottom};
        for (int i = 0; i < 4; ++i)
            v[i] = {xs[i], ys[i], 0, xs[i] == W ? 1.0f : 0.0f, 0, c[0], c[1], c[2], c[3]};
    }
};

typedef zulConsolePanelVertexBuffer<10, 16, 5, 192, 32, 192, 64, 255, 68> PanelVertices;

zulGlobalRenderResource<zulConsolePanelIndexBuffer> s_panelIndices;
PanelVertices* s_panelVertices = nullptr;

void DrawPanel()
{
    // Created on the first draw of an open console, then kept for later frames.
    if (!s_panelVertices)
        s_panelVertices = new zulGlobalRenderResource<PanelVertices>();
    // A buffer is null before its InitRHI and after its ReleaseRHI; the panel is then left out,
    // but the text is still drawn.
    if (!s_panelVertices->m_buffer || !s_panelIndices.m_buffer)
        return;
    zulRenderUtils::BindWhiteTexture();
    zulRHI::cState->DrawElements(RHIPRIM_TRIANGLES, s_panelVertices->m_buffer.Get(),
                                 s_panelIndices.m_buffer.Get(), zulBatchedVertices::s_layout, 3, 18, 0);
}

void Colour(const zulColor& c, u8* out)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}
} // namespace

void zulConsole::DrawLines(f32 P)
{
    if (!m_font)
        return;
    const f32 L = (f32)m_font->GetLineHeight();
    // Copied under the lock so that printing threads may go on.
    std::lock_guard<std::mutex> lock(m_linesMutex);
    const u32 n = m_lineCount;
    const u32 s = m_scroll;
    // Also keeps the unsigned n - s below from wrapping round to a huge count.
    if (n == 0 || s >= n)
        return;
    // Starts one line height above the input line and works upwards, newest line first, until y
    // drops below 0.
    f32 y = P - 2 * L;
    const u32 ringSize = n < kLines ? n : kLines;
    for (u32 drawn = 0; drawn < n - s && y >= 0; ++drawn, y -= 0.75f * L)
    {
        // m_writeIndex is one past the newest line. Adding ringSize after the first remainder
        // handles negatives: with ringSize 4, m_writeIndex 1 and s 0, the slots are 0, then -1
        // which becomes 3, then 2.
        const u32 index =
            (u32)(((i64)m_writeIndex - (i64)s - 1 - (i64)drawn) % (i64)ringSize + ringSize) % ringSize;
        // An empty line draws nothing but still takes its row, as the loop header moves y.
        if (!m_lines[index][0])
            continue;
        u8 c[4];
        Colour(m_colours[index], c);
        zulFont::DrawString(m_font, m_lines[index], 0, y + 3, m_font->GetScale(), c);
    }
}

void zulConsole::Draw()
{
    zulRHIState* state = zulRHI::cState;
    if (!state)
        return;
    zulRenderDraw::SetViewportOrtho();
    zulRHI::cShaders->BindDefaultShader();
    zulRenderUtils::SetDefaultRaster();
    zulRenderUtils::SetAlphaBlend();
    zulRenderUtils::ResetDepthStencil();
    state->ResetScissorRect();
    // Scissoring left on by earlier drawing would clip the overlay.
    state->SetDrawState(state->GetDrawState().SetScissorEnabled(false));

    f32 W, H;
    zulRenderDraw::WindowSize(W, H);
    const f32 P = H * kPanelFraction;
    if (con_showfps.GetBool())
    {
        // The cast gives null for an engine of another type, which then shows 0.
        auto* engine = dynamic_cast<zulEngineLocal*>(zul::cEngine);
        char text[32];
        std::snprintf(text, sizeof(text), "fps: %i", engine ? engine->GetFPS() : 0);
        zulFont::DrawString(m_font, text, W - 72, 28, 1.0f, kWhite);
    }
    if (m_state != STATE_OPEN)
    {
        if (con_alwaysShowConsole.GetBool())
            DrawLines(P);
        return;
    }
    DrawPanel();
    if (m_font)
    {
        const f32 scale = m_font->GetScale();
        char text[128];
        f32 w = 0, h = 0;
        std::snprintf(text, sizeof(text), "%s %i.%i (%s)", "Zul Engine", 3, 9, "ulmaren");
        // A length of -1 becomes the largest u64, so the whole string is measured; w then sets the
        // text 8 pixels in from the right edge.
        m_font->MeasureString(text, scale, (u64)-1, w, h);
        zulFont::DrawString(m_font, text, W - w - 8, P - 57, 1.0f, kRed);
        std::snprintf(text, sizeof(text), "%s %i.%i.%i", "Vantor Deep EE", 1, 2, 16);
        m_font->MeasureString(text, scale, (u64)-1, w, h);
        zulFont::DrawString(m_font, text, W - w - 8, P - 40, 1.0f, kYellow);

        const f32 L = (f32)m_font->GetLineHeight();
        const f32 y = P - L + 3;
        zulFont::DrawString(m_font, "> ", 0, y, 1.0f, kWhite);
        if (m_caretVisible)
        {
            // 16 is where the input text starts, after the prompt. The caret moves on by the width
            // of the first m_cursor characters, so a width of 24 puts it at 40.
            f32 caretX = 16;
            if (m_cursor > 0)
            {
                m_font->MeasureString(m_input.CStr(), scale, m_cursor, w, h);
                caretX += w;
            }
            zulFont::DrawString(m_font, "_", caretX, y, 1.0f, kWhite);
        }
        zulFont::DrawString(m_font, m_input.CStr(), 16, y, 1.0f, kWhite);
    }
    DrawLines(P);
}
