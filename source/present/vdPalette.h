// The game palette on the GPU: the 256-colour palette and every table the
// palette-lookup programs need (gamma-corrected palette, light tables per
// light level, tint tables and their grey variants), kept in two blocks so
// the game thread writes one frame's block while the main thread uploads
// the block of the frame it draws. It is the 2D library's renderer palette.
//
// Usage (game thread):  vd::cPalette->Set(0, 256, rgb);   // tables rebuilt
//        (main thread): vd::cPalette->Upload(); vd::cPalette->BindTexture(0);
// The game loop calls StartFrameBlock once, SwapFrameBlocks every tic and
// SelectRenderBlock every frame (a render command when the game thread
// records them).
#pragma once
#include <vector>
#include "source/libraries/2d/gfxcolour.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/rendering/texture.h"

// One frame's tables; colours are R, G, B, A bytes in memory.
struct vdPaletteBlock
{
    u32 raw[256];
    u32 gamma[256];       // texture 0
    u32 light[16][256];   // texture 1
    u32 lightBw[16][256]; // texture 2
    u32 filterTint[16][256];
    u32 greyFilterTint[16][256];
    u32 addTint[16][256];
    u32 greyAddTint[16][256];
    i32 blackAndWhite;
};
static_assert(sizeof(vdPaletteBlock) == 25089 * 4, "a palette block is 25089 words");

class vdPalette : public gfxRendererPalette
{
public:
    ~vdPalette() override = default;
    virtual void BindSolidIndexTexture() = 0;
    virtual void BindTexture(int n) = 0;
    virtual void BindFilterTintTexture() = 0;
    virtual void BindAddTintTexture() = 0;
    virtual void StartFrameBlock() = 0;
    virtual void SetTintEntry(int slot, i32 a, i32 b, u32 packed) = 0;
    virtual u8* GetLitColor(u8* out, int index, int light) = 0;
    virtual u8* GetLitColorAlt(u8* out, int index, int light) = 0;
    virtual void Init() = 0;
    virtual void ResetRemap() = 0;
    virtual void Upload() = 0;
    virtual void BindShadeTextureB() = 0;
    virtual u8* GetShadedColor(u8* out, int index, int light) = 0;
    virtual u8* GetShadedColorOfSet(u8* out, int set, int index, int light) = 0;
    virtual void SelectShadeSet() = 0;
    virtual void SetGamma(i32 gamma) = 0;
    virtual void SwapFrameBlocks() = 0;
    virtual void SelectRenderBlock() = 0;
};

class vdPaletteLocal final : public vdPalette
{
public:
    vdPaletteLocal();
    ~vdPaletteLocal() override;
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();

    void BindSolidIndexTexture() override;
    void BindTexture(int n) override;
    void BindFilterTintTexture() override;
    void BindAddTintTexture() override;
    void StartFrameBlock() override;
    void SetTintEntry(int slot, i32 a, i32 b, u32 packed) override;
    u8* GetLitColor(u8* out, int index, int light) override;
    u8* GetLitColorAlt(u8* out, int index, int light) override;
    void Init() override;
    void Get(int first, int count, u8* rgb) override;
    void Set(int first, int count, const u8* rgb) override;
    void ResetRemap() override;
    void Upload() override;
    void BindShadeTextureB() override;
    u8* GetShadedColor(u8* out, int index, int light) override;
    u8* GetShadedColorOfSet(u8* out, int set, int index, int light) override;
    void SelectShadeSet() override;
    void SetGamma(i32 gamma) override;
    void SwapFrameBlocks() override;
    void SelectRenderBlock() override;

    void BuildGammaTable();
    void BuildShadeTables();
    void BuildLuminanceTables();
    // Drops the GPU textures (renderer shutdown).
    void ReleaseTextures();

    // The classic shade tables (16 x 256 indices each, owned by the classic
    // code); null rows count as the identity.
    void SetShadeTables(const u8* colour, const u8* blackAndWhite);
    // The classic graphics state's current shade table, for SelectShadeSet.
    void SetCurrentShadeTable(const u8* table) { m_currentShade = table; }

    const vdPaletteBlock& WriteBlock() const { return *m_write; }
    const vdPaletteBlock& RenderBlock() const { return *m_render; }
    const vdPaletteBlock& Block(int i) const { return m_blocks[i & 1]; }
    int WriteIndex() const { return m_writeIndex; }
    bool Dirty() const { return m_dirty != 0; }
    const u8* GammaTable() const { return m_gammaTable; }
    const u8* FilterRemap() const { return m_filterRemap; }
    const u8* AddRemap() const { return m_addRemap; }
    zulTextureRenderResource* Texture(int n) const;
    zulRHITexture* SolidIndexTexture() const { return m_solidIndex.Get(); }
    // The 256 x 16 table a scene cluster of this palette table value binds,
    // as last uploaded (empty before the first upload); for scene captures.
    const std::vector<u32>& UploadedTable(i32 paletteTable) const;
    // The 256 x 1 palette the 8-bit pictures go through, as last uploaded.
    const std::vector<u32>& UploadedPalette() const { return m_textures[0].uploaded; }

private:
    struct TextureRecord
    {
        zulTextureRef texture;
        i32 width = 0;
        i32 height = 0;
        // What the GPU texture holds (Upload skips an unchanged table).
        const zulRHITexture* uploadedTo = nullptr;
        std::vector<u32> uploaded;
    };
    // Forgets what the GPU textures hold (they are made again).
    void ForgetUploads();
    const u32* TableOf(const vdPaletteBlock& block, int n) const;
    static u8* WriteColour(u8* out, u32 colour);

    i32 m_gamma = 0x10000;
    vdPaletteBlock m_blocks[2] = {};
    vdPaletteBlock* m_write = &m_blocks[0];
    vdPaletteBlock* m_render = &m_blocks[0];
    u8 m_dirty = 0;
    u8 m_writeIndex = 0;
    zulRefCountPtr<zulRHITexture> m_solidIndex;
    TextureRecord m_textures[7];
    u8 m_filterRemap[256] = {};
    u8 m_addRemap[256] = {};
    u8 m_gammaTable[256] = {};
    i32 m_textureCounter = 0;
    const u8* m_shade = nullptr;
    const u8* m_shadeBw = nullptr;
    const u8* m_currentShade = nullptr;
};

namespace vd
{
extern vdPaletteLocal* cPalette;
// Makes the palette the 2D library's renderer palette (done at start-up).
void ConnectPalette();
// The palette's render block chosen for this frame's draw: recorded as a
// render command when the game thread renders, else at once.
void SelectPaletteRenderBlock();
} // namespace vd
