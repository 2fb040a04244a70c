/*
 * Holds the 256-colour palette, derives light and tint tables from it and sends them to the GPU as
 * seven textures. Set and SetGamma change the colours in the write block, then rebuild the shade
 * tables and, from those, the luminance tables. There are two blocks: changes go to m_write, while
 * Upload and the shade and tint binds read m_render. SwapFrameBlocks carries changes across,
 * guided by m_dirty. Upload keeps a copy of what each texture last received and skips tables that
 * have not changed.
 */
#include "source/present/vdPalette.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/libraries/fixedpoint/fix.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/rendering/renderCommandList.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// Red goes in the lowest byte, so Pack(1, 2, 3, 255) is 0xFF030201.
u32 Pack(u32 r, u32 g, u32 b, u32 a)
{
    return r | g << 8 | b << 16 | a << 24;
}
u32 Channel(u32 c, int shift)
{
    return (c >> shift) & 0xFF;
}
// Uses the brightest of the three channels as the grey value, divided by two for each step of
// shift. Alpha is kept.
u32 Grey(u32 c, int shift)
{
    u32 v = std::max(Channel(c, 0), std::max(Channel(c, 8), Channel(c, 16))) >> shift;
    return Pack(v, v, v, c >> 24);
}
// Looked up on each call, so a changed setting shows at the next table rebuild. A missing variable
// counts as off.
bool DosShadeTable()
{
    zulCvar* cvar = Cvar_Find("dos_shade_table");
    return cvar && cvar->GetBool();
}
// Clamps a palette range taken from file data to 0..256.
void ClampRange(int& first, int& count)
{
    // first is clamped before count, which depends on it: first 250 with count 10 leaves 6
    // entries.
    first = std::min(std::max(first, 0), 256);
    count = std::min(std::max(count, 0), 256 - first);
}
// The level is bits 8 to 11 of the light value, so 0x0A80 is level 10. The mask keeps it a valid
// row for any input.
int Level(int light)
{
    return (light >> 8) & 15;
}

vdPaletteLocal s_palette;
} // namespace

namespace vd
{
vdPaletteLocal* cPalette = &s_palette;
}

vdPaletteLocal::vdPaletteLocal()
{
    BuildGammaTable();
    ResetRemap();
}

void vdPaletteLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdPaletteLocal::ReleaseTextures);
    // A restart makes the GPU textures again: their contents are gone.
    zulRenderer::Events().AddOnce("OnRestart", this, &vdPaletteLocal::ForgetUploads);
}

// The renderer's "OnShutdown" has released the textures by now.
vdPaletteLocal::~vdPaletteLocal()
{
    // The global pointer is cleared only if it still refers to this object.
    if (gfx_renderer_palette == this)
        gfx_renderer_palette = nullptr;
}

void vdPaletteLocal::ReleaseTextures()
{
    for (TextureRecord& record : m_textures)
        record.texture = nullptr;
    m_solidIndex = nullptr;
    ForgetUploads();
}

// An empty record matches no table, so the next Upload sends everything again.
void vdPaletteLocal::ForgetUploads()
{
    for (TextureRecord& record : m_textures)
    {
        record.uploadedTo = nullptr;
        record.uploaded.clear();
    }
}

zulTextureRenderResource* vdPaletteLocal::Texture(int n) const
{
    return n >= 0 && n < 7 ? m_textures[n].texture.Get() : nullptr;
}

// The table numbers used by the bind calls and by Upload. Table 0 has one row of 256 colours; the
// rest have 16 rows, one per light level, stored without gaps. The grey tints are two places after
// their coloured forms.
const u32* vdPaletteLocal::TableOf(const vdPaletteBlock& block, int n) const
{
    switch (n)
    {
        case 0:
            return block.gamma;
        case 1:
            return &block.light[0][0];
        case 2:
            return &block.lightBw[0][0];
        case 3:
            return &block.filterTint[0][0];
        case 4:
            return &block.addTint[0][0];
        case 5:
            return &block.greyFilterTint[0][0];
        default:
            return &block.greyAddTint[0][0];
    }
}

u8* vdPaletteLocal::WriteColour(u8* out, u32 colour)
{
    out[0] = (u8)colour;
    out[1] = (u8)(colour >> 8);
    out[2] = (u8)(colour >> 16);
    out[3] = (u8)(colour >> 24);
    return out;
}

void vdPaletteLocal::BindSolidIndexTexture()
{
    if (m_solidIndex)
        zulRHI::cState->BindTexture(m_solidIndex.Get());
}

void vdPaletteLocal::BindTexture(int n)
{
    if (n < 0 || n > 6)
        return;
    if (m_textures[n].texture)
        m_textures[n].texture->Bind();
}

void vdPaletteLocal::BindFilterTintTexture()
{
    BindTexture(m_render->blackAndWhite ? 5 : 3);
}

void vdPaletteLocal::BindAddTintTexture()
{
    BindTexture(m_render->blackAndWhite ? 6 : 4);
}

void vdPaletteLocal::BindShadeTextureB()
{
    BindTexture(m_render->blackAndWhite ? 2 : 1);
}

// Returns the copy of what was last sent, not the current block. It is empty if nothing has been
// uploaded since ForgetUploads.
const std::vector<u32>& vdPaletteLocal::UploadedTable(i32 paletteTable) const
{
    const int bw = m_render->blackAndWhite ? 1 : 0;
    // 2 selects the add tint, 3 the filter tint and other values the shade table, each in its grey
    // form when the render block is black and white.
    const int n = paletteTable == 2 ? 4 + 2 * bw : paletteTable == 3 ? 3 + 2 * bw : 1 + bw;
    return m_textures[n].uploaded;
}

void vdPaletteLocal::StartFrameBlock()
{
    const bool recording = zul::cRenderCommands && zul::cRenderCommands->IsEnabled();
    const int k = recording ? (zul::cRenderCommands->GetFrameIndex() ^ 1) : 0;
    m_write = m_render = &m_blocks[k];
    m_writeIndex = (u8)k;
    // The block starts out blank, so the palette has to be set again afterwards. m_dirty makes the
    // next change of index copy it to the other block.
    std::memset(m_write, 0, sizeof(vdPaletteBlock));
    m_dirty = 1;
    m_write->blackAndWhite = 0;
    Init();
}

void vdPaletteLocal::SwapFrameBlocks()
{
    const bool recording = zul::cRenderCommands && zul::cRenderCommands->IsEnabled();
    const int k = recording ? zul::cRenderCommands->GetFrameIndex() : 0;
    // Taken before m_writeIndex changes, as it is the source of the copy.
    vdPaletteBlock* previous = &m_blocks[m_writeIndex];
    m_write = &m_blocks[k];
    // Dirty stays set until the change has reached the other block: with two
    // tics in one frame (or none) the index does not change and nothing is
    // copied yet.
    if (m_dirty && k != m_writeIndex)
    {
        std::memcpy(m_write, previous, sizeof(vdPaletteBlock));
        m_dirty = 0;
    }
    m_writeIndex = (u8)k;
}

// While commands are recorded, drawing uses the block that is not being written: frame index 0
// writes block 0 and reads block 1. Without recording both are block 0.
void vdPaletteLocal::SelectRenderBlock()
{
    const bool recording = zul::cRenderCommands && zul::cRenderCommands->IsEnabled();
    const int k = recording ? (zul::cRenderCommands->GetFrameIndex() ^ 1) : 0;
    m_render = &m_blocks[k];
}

void vdPaletteLocal::Init()
{
    ForgetUploads();
    for (int n = 0; n < 7; n++)
    {
        TextureRecord& record = m_textures[n];
        record.texture = nullptr;
        char name[32];
        // The counter is not reset here, so textures made by a repeated Init get new names.
        std::snprintf(name, sizeof(name), "PalTex%d", m_textureCounter++);
        record.width = 256;
        record.height = n == 0 ? 1 : 16;
        // Without a texture manager or RHI the records stay null, and binding and uploading skip
        // them.
        if (zul::cTextureManager && zulRHI::cState)
            record.texture = zul::cTextureManager->CreateTexture(name, record.width, record.height, RPF_RGBA8,
                                                                 RHIWRAP_CLAMP, 1, 1);
    }
    m_solidIndex = nullptr;
    if (!zulRHI::cState)
        return;
    zul::cRenderCommands->Enqueue(
        [this]
        {
            u8 texels[16];
            // A 4 by 4 single-channel texture with the value 2 in every texel. It exists only once
            // the queued command has run, so the bind checks for null.
            std::memset(texels, 2, sizeof(texels));
            m_solidIndex = zulRHI::cState->Create2DTexture(texels, RHIWRAP_CLAMP, RHIFILTER_NEAREST, RPF_R8,
                                                           0, 4, 4, 1, 1, 1);
        });
}

// Returns the gamma-corrected colours, not those passed to Set. The buffer needs 3 bytes per
// entry.
void vdPaletteLocal::Get(int first, int count, u8* rgb)
{
    ClampRange(first, count);
    for (int i = 0; i < count; i++)
    {
        const u32 c = m_write->gamma[first + i];
        rgb[3 * i] = (u8)Channel(c, 0);
        rgb[3 * i + 1] = (u8)Channel(c, 8);
        rgb[3 * i + 2] = (u8)Channel(c, 16);
    }
}

void vdPaletteLocal::Set(int first, int count, const u8* rgb)
{
    ClampRange(first, count);
    for (int i = 0; i < count; i++)
    {
        const u8 r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        m_write->raw[first + i] = Pack(r, g, b, 255);
        m_write->gamma[first + i] = Pack(m_gammaTable[r], m_gammaTable[g], m_gammaTable[b], 255);
    }
    // Entry 0 always has alpha 0, whichever range was set.
    m_write->raw[0] &= 0x00FFFFFF;
    m_write->gamma[0] &= 0x00FFFFFF;
    m_dirty = 1;
    // The order matters, because the luminance tables read the light table built here.
    BuildShadeTables();
    BuildLuminanceTables();
}

// Until SetTintEntry changes an entry, each index adds its own colour and filters with the colour
// of index 0.
void vdPaletteLocal::ResetRemap()
{
    for (int i = 0; i < 256; i++)
    {
        m_filterRemap[i] = 0;
        m_addRemap[i] = (u8)i;
    }
}

// Keeps the pointers, not copies, so the tables must outlive their use here. Each is read as 16
// rows of 256 bytes, and a null stands for no remapping. The change takes effect when the shade
// tables are next built.
void vdPaletteLocal::SetShadeTables(const u8* colour, const u8* blackAndWhite)
{
    m_shade = colour;
    m_shadeBw = blackAndWhite;
}

void vdPaletteLocal::BuildGammaTable()
{
    for (int i = 0; i < 256; i++)
    {
        // Maps 0 to 255 onto 0 to 1.0 in 16.16 fixed point: 255 gives exactly 65536 and 128 gives
        // 32896. The 0x8000 below rounds the result to the nearest byte.
        const fix x = (fix)((i * 65536) / 255);
        const fix p = fix_pow(x, m_gamma);
        m_gammaTable[i] = (u8)(((i64)p * 255 + 0x8000) >> 16);
    }
}

void vdPaletteLocal::SetGamma(i32 gamma)
{
    m_gamma = gamma;
    BuildGammaTable();
    for (int i = 0; i < 256; i++)
    {
        // Starts from the raw colours, so repeated gamma changes do not add up. Alpha comes along,
        // which keeps entry 0 transparent.
        const u32 c = m_write->raw[i];
        m_write->gamma[i] = Pack(m_gammaTable[Channel(c, 0)], m_gammaTable[Channel(c, 8)],
                                 m_gammaTable[Channel(c, 16)], c >> 24);
    }
    m_dirty = 1;
    BuildShadeTables();
    BuildLuminanceTables();
}

void vdPaletteLocal::BuildShadeTables()
{
    vdPaletteBlock& b = *m_write;
    auto shade = [](const u8* table, int level, int j) { return table ? table[level * 256 + j] : (u8)j; };
    const bool dos = DosShadeTable();
    for (int level = 0; level < 16; level++)
        for (int j = 0; j < 256; j++)
        {
            b.lightBw[level][j] = b.gamma[shade(m_shadeBw, level, j)];
            if (dos)
            {
                // With the setting on, each level has its own row in the shade table and no
                // darkening is calculated.
                b.light[level][j] = b.gamma[shade(m_shade, level, j)];
                continue;
            }
            // Otherwise only row 0 is used, to find the base colour, and the level darkens that.
            const int k = shade(m_shade, 0, j);
            // Indices 3 to 7 and 11 to 31 keep full brightness at every light level.
            if ((j >= 3 && j <= 7) || (j >= 11 && j <= 31))
            {
                b.light[level][j] = b.gamma[k];
                continue;
            }
            const u32 c = b.raw[k];
            // Darkens the raw channel in a straight line and applies gamma afterwards. A channel
            // of 200 at level 5 becomes 200 * 10 / 15 = 133 before gamma; level 15 takes it to 0.
            auto dark = [&](int shift) { return m_gammaTable[Channel(c, shift) * (15 - level) / 15]; };
            b.light[level][j] = Pack(dark(0), dark(8), dark(16), c >> 24);
        }
    m_dirty = 1;
}

void vdPaletteLocal::BuildLuminanceTables()
{
    vdPaletteBlock& b = *m_write;
    for (int level = 0; level < 16; level++)
        for (int i = 0; i < 256; i++)
        {
            // Index 0 has no effect: white leaves a multiplied colour as it is, and black adds
            // nothing.
            const u32 filter = i == 0 ? 0xFFFFFFFFu : b.light[level][m_filterRemap[i]];
            const u32 add = i == 0 ? 0xFF000000u : b.light[level][m_addRemap[i]];
            b.filterTint[level][i] = filter;
            b.greyFilterTint[level][i] = Grey(filter, 0);
            b.addTint[level][i] = add;
            // The grey add tint is an eighth as bright, so 200 becomes 25, while the grey filter
            // keeps full brightness.
            b.greyAddTint[level][i] = Grey(add, 3);
        }
    m_dirty = 1;
}

// Finds the palette entries nearest in use for one slot's filter and add colours. a and b are
// 16.16 fractions, and packed holds three 10-bit channels at bits 0, 11 and 22. Only the remap
// tables change, so the tints follow at the next BuildLuminanceTables.
void vdPaletteLocal::SetTintEntry(int slot, i32 a, i32 b, u32 packed)
{
    if (slot < 0 || slot > 255)
        return;
    if (!gfx_inverse_table)
        gfx_build_inverse_table();
    const i64 one = 0x10000;
    // The three weights add up to 1.0. With a = 0.25 and b = 0.5, bPrime is 0.75 * 0.5 = 0.375 and
    // w is the remaining 0.375.
    const i64 bPrime = ((one - a) * (i64)b) >> 16;
    const i64 w = one - bPrime - a;
    u32 filter5[3], add5[3];
    const int shifts[3] = {0, 11, 22};
    for (int ch = 0; ch < 3; ch++)
    {
        const i64 v = (i64)((packed >> shifts[ch]) & 0x3FF) << 12;
        i64 f = 4 * ((((v * bPrime) >> 16) & ~(i64)63) + w * 64);
        i64 d = 4 * ((v * a) >> 16);
        // The clamp matters at the top: with a and b both 0, f reaches 0x1000000, one past 24
        // bits, and would wrap to 0 in the 5-bit result.
        f = std::min<i64>(std::max<i64>(f, 0), 0xFFFFFF);
        d = std::min<i64>(std::max<i64>(d, 0), 0xFFFFFF);
        filter5[ch] = (u32)(f >> 19) & 31;
        add5[ch] = (u32)(d >> 19) & 31;
    }
    m_filterRemap[slot] = gfx_inverse5(filter5[0], filter5[1], filter5[2]);
    m_addRemap[slot] = gfx_inverse5(add5[0], add5[1], add5[2]);
}

// Writes four bytes, red first, to out. It reads the write block, which may be ahead of what the
// GPU shows.
u8* vdPaletteLocal::GetLitColor(u8* out, int index, int light)
{
    const int i = index & 255, level = Level(light);
    return WriteColour(out,
                       m_write->blackAndWhite ? m_write->greyAddTint[level][i] : m_write->addTint[level][i]);
}

u8* vdPaletteLocal::GetLitColorAlt(u8* out, int index, int light)
{
    const int i = index & 255, level = Level(light);
    return WriteColour(out, m_write->blackAndWhite ? m_write->greyFilterTint[level][i]
                                                   : m_write->filterTint[level][i]);
}

u8* vdPaletteLocal::GetShadedColor(u8* out, int index, int light)
{
    return GetShadedColorOfSet(out, m_write->blackAndWhite ? 1 : 0, index, light);
}

u8* vdPaletteLocal::GetShadedColorOfSet(u8* out, int set, int index, int light)
{
    const int i = index & 255, level = Level(light);
    return WriteColour(out, set ? m_write->lightBw[level][i] : m_write->light[level][i]);
}

// Both sets of tables are always built, so switching only needs the flag. m_dirty is raised on a
// real change so that the flag reaches the other block too.
void vdPaletteLocal::SelectShadeSet()
{
    const i32 flag = m_currentShade != nullptr && m_currentShade != m_shade ? 1 : 0;
    if (m_write->blackAndWhite != flag)
        m_dirty = 1;
    m_write->blackAndWhite = flag;
}

void vdPaletteLocal::Upload()
{
    if (!zulRHI::cState)
        return;
    for (int n = 0; n < 7; n++)
    {
        TextureRecord& record = m_textures[n];
        zulRHI2DTexture* texture = record.texture && record.texture->GetRHITexture()
                                       ? record.texture->GetRHITexture()->As2D()
                                       : nullptr;
        if (!texture)
            continue;
        // The 3D views upload before they draw and the slices again before
        // they composite: a table the texture already holds is not sent
        // again (that would wait for the views' draws that read it).
        const u32* table = TableOf(*m_render, n);
        const size_t count = (size_t)record.width * (size_t)record.height;
        // The texture pointer is compared as well, since a new texture has none of the old
        // contents.
        if (record.uploadedTo == texture && record.uploaded.size() == count &&
            std::memcmp(record.uploaded.data(), table, count * 4) == 0)
            continue;
        texture->Update(table, 0, 0, record.width, record.height, 0, 0);
        record.uploadedTo = texture;
        // Recorded right after the update, for the comparison above and for UploadedTable.
        record.uploaded.assign(table, table + count);
    }
}
