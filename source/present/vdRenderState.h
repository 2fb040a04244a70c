// The game's GPU program state: which program a drawing mode uses, the
// linear or nearest program set for the texture filter, and the program for
// the pixel type of the texture 2D drawing samples. Drawing code calls
// SetMode or SetPixelType before every draw (both return at once when
// nothing changes) and then binds its own texture on the unit left current
// (unit 1 for the programs that look indices up in the palette on unit 0).
//
// Usage: vd::cRenderState->SelectFilterPrograms(2);
//        vd::cRenderState->SetPixelType(PXT_IDX8, 2);  // palette on unit 0
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulShader;

enum
{
    PXT_IDX8 = 1,
    PXT_RGBA8 = 2,
    PXT_YCBCR = 3,
};

class vdRenderState
{
public:
    virtual ~vdRenderState() = default;
    virtual void SetMode(int mode) = 0;
    virtual void SelectFilterPrograms(int filter) = 0;
    virtual void SetPixelType(int pixelType, int filter) = 0;
};

class vdRenderStateLocal final : public vdRenderState
{
public:
    vdRenderStateLocal();
    // Subscribes to the renderer's restart and shutdown events (from the
    // library's bind; a second call adds nothing).
    void InstallListeners();
    void SetMode(int mode) override;
    void SelectFilterPrograms(int filter) override;
    void SetPixelType(int pixelType, int filter) override;
    // Default program, then the white texture on units 0, 1 and 2.
    void OnShutdown();

    // Scene modes 5 and 6: the program for faces that are all looked up in
    // the light tables (no renderer-view images, no plain colours), which
    // skips the per-pixel choice between the three kinds; rebinds at once
    // when a scene mode is current.
    void SetScenePaletteOnly(bool on);

    int Mode() const { return m_mode; }
    // Forgets the stored mode and pixel type (renderer restart, tests).
    void Reset();

private:
    zulShader* SceneProgram() const;

    i32 m_mode = 0;
    zulShader* m_scene = nullptr;
    zulShader* m_scenePalette = nullptr;
    bool m_paletteOnly = false;
    zulShader* m_model = nullptr;
    zulShader* m_masked = nullptr;
    i32 m_pixelType = 0;
    i32 m_filter = 0;
};

namespace vd
{
extern vdRenderStateLocal* cRenderState;
// The fourteen palette programs, in declaration order: "progs/tarvoYCbCr",
// "progs/tarvoNearest", "progs/tarvoLinear", "progs/tarvoNearestMasked",
// "progs/tarvoLinearMasked", "progs/tarvoModelNearest",
// "progs/tarvoModelLinear", "progs/tarvoSceneNearest",
// "progs/tarvoSceneLinear", "progs/tarvoVox", "progs/tarvoStar",
// "progs/tarvoSceneNearestPalette", "progs/tarvoSceneLinearPalette",
// "progs/tarvoModelColour".
zulShader& TarvoProgram(int index);
} // namespace vd
