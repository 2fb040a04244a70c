/*
 * Keeps track of which GPU program the game's drawing uses and binds again only when the wanted
 * mode or pixel type differs from the stored one. SelectFilterPrograms picks the linear or nearest
 * variants, which SetMode and SetScenePaletteOnly then bind, while SetPixelType takes its program
 * straight from the table. Indexed drawing gets its lookup table on unit 0 and leaves unit 1
 * current for the caller's texture. The stored values match the GPU only while other code leaves
 * the program alone, so code that binds the default program itself calls Reset afterwards.
 */
#include "source/present/vdRenderState.h"

#include "source/present/vdPalette.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/rendering/renderer.h"
#include "zulEngine/source/rendering/rendererEvents.h"
#include "zulEngine/source/rendering/textureManager.h"
#include "zulEngine/source/rhi/rhi.h"

namespace
{
// These are positions in s_programs and also the index TarvoProgram takes, so a new name needs its
// pointer at the same place there. kVox, for example, is 9 and must meet the tenth pointer, s_vox.
enum
{
    kYCbCr,
    kNearest,
    kLinear,
    kNearestMasked,
    kLinearMasked,
    kModelNearest,
    kModelLinear,
    kSceneNearest,
    kSceneLinear,
    kVox,
    kStar,
    kSceneNearestPalette,
    kSceneLinearPalette,
    kModelColour,
};

zulShader s_yCbCr("tarvoYCbCr"), s_nearest("tarvoNearest"), s_linear("tarvoLinear"),
    s_nearestMasked("tarvoNearestMasked"), s_linearMasked("tarvoLinearMasked"),
    s_modelNearest("tarvoModelNearest"), s_modelLinear("tarvoModelLinear"),
    s_sceneNearest("tarvoSceneNearest"), s_sceneLinear("tarvoSceneLinear"), s_vox("tarvoVox"),
    s_star("tarvoStar"), s_sceneNearestPalette("tarvoSceneNearestPalette"),
    s_sceneLinearPalette("tarvoSceneLinearPalette"), s_modelColour("tarvoModelColour");
zulShader* const s_programs[] = {&s_yCbCr,
                                 &s_nearest,
                                 &s_linear,
                                 &s_nearestMasked,
                                 &s_linearMasked,
                                 &s_modelNearest,
                                 &s_modelLinear,
                                 &s_sceneNearest,
                                 &s_sceneLinear,
                                 &s_vox,
                                 &s_star,
                                 &s_sceneNearestPalette,
                                 &s_sceneLinearPalette,
                                 &s_modelColour};

// With a null program, or one whose shader is not there, nothing is bound and the previous program
// stays in use.
void BindProgram(zulShader* program)
{
    if (zulRHIShader* shader = program ? program->Get() : nullptr)
        shader->Bind();
}
void BindDefaultProgram()
{
    if (zulRHI::cShaders)
        zulRHI::cShaders->BindDefaultShader();
}
// Has no null test of its own: callers check zulRHI::cState first.
void Unit(int unit)
{
    zulRHI::cState->SetTextureUnit(unit);
}
void BindWhite()
{
    zulTextureRenderResource* white =
        zul::cTextureManager ? zul::cTextureManager->FindTexture("_white") : nullptr;
    if (white)
        white->Bind();
}
// The palette programs: the light table on unit 0, unit 1 left current.
void PaletteProgram(zulShader* program)
{
    BindProgram(program);
    // BindShadeTextureB binds on the current unit, so unit 0 has to be chosen before it and unit 1
    // only after it.
    Unit(0);
    vd::cPalette->BindShadeTextureB();
    Unit(1);
}

vdRenderStateLocal s_renderState;
} // namespace

namespace vd
{
vdRenderStateLocal* cRenderState = &s_renderState;
zulShader& TarvoProgram(int index)
{
    // The index is not checked; it must be 0 to 13.
    return *s_programs[index];
}
} // namespace vd

vdRenderStateLocal::vdRenderStateLocal() = default;

void vdRenderStateLocal::InstallListeners()
{
    zulRenderer::Events().AddOnce("OnShutdown", this, &vdRenderStateLocal::OnShutdown);
}

// Changes only the stored values, not the GPU. A following SetMode(0) returns at once, so the
// default program must already be bound, as DrawView does before calling this. The chosen filter
// programs are kept.
void vdRenderStateLocal::Reset()
{
    m_mode = 0;
    m_pixelType = 0;
    m_filter = 0;
    m_paletteOnly = false;
}

void vdRenderStateLocal::OnShutdown()
{
    if (!zulRHI::cState)
        return;
    BindDefaultProgram();
    // The white texture takes the place of whatever the three units held; unit 2 is current
    // afterwards.
    for (int unit = 0; unit < 3; unit++)
    {
        Unit(unit);
        BindWhite();
    }
}

void vdRenderStateLocal::SetMode(int mode)
{
    if (mode == m_mode)
        return;
    const int previous = m_mode;
    m_mode = mode;
    if (!zulRHI::cState)
        return;
    switch (mode)
    {
        case 0:
            BindDefaultProgram();
            break;
        case 2:
            PaletteProgram(m_masked);
            break;
        case 3:
            PaletteProgram(m_model);
            break;
        case 9:
            // A package without the colour-only program draws with the full
            // one.
            PaletteProgram(s_programs[kModelColour]->Get() ? s_programs[kModelColour] : m_model);
            break;
        // Leaves white on unit 0, so drawing that binds no texture of its own samples plain white.
        case 4:
            BindDefaultProgram();
            Unit(0);
            BindWhite();
            break;
        case 5:
        case 6:
            // The scene program is bound afresh between the two scene modes.
            if (previous == 5 || previous == 6)
                BindDefaultProgram();
            PaletteProgram(SceneProgram());
            break;
        case 7:
            PaletteProgram(s_programs[kVox]);
            break;
        case 8:
            PaletteProgram(s_programs[kStar]);
            break;
        // Modes without a case, such as 1, use the default program with the caller's texture on
        // unit 0.
        default:
            BindDefaultProgram();
            Unit(0);
            break;
    }
}

// Takes 1 for linear and 2 for nearest; another value keeps the earlier choice. The pointers start
// as null, so this must run before modes 2, 3, 5 or 6 can bind a program. It binds nothing itself:
// a mode already set keeps its program until it is bound again.
void vdRenderStateLocal::SelectFilterPrograms(int filter)
{
    if (filter == 1)
    {
        m_scene = s_programs[kSceneLinear];
        m_scenePalette = s_programs[kSceneLinearPalette];
        m_model = s_programs[kModelLinear];
        m_masked = s_programs[kLinearMasked];
    }
    else if (filter == 2)
    {
        m_scene = s_programs[kSceneNearest];
        m_scenePalette = s_programs[kSceneNearestPalette];
        m_model = s_programs[kModelNearest];
        m_masked = s_programs[kNearestMasked];
    }
}

void vdRenderStateLocal::SetScenePaletteOnly(bool on)
{
    if (on == m_paletteOnly)
        return;
    m_paletteOnly = on;
    // Bound as SetMode binds it: the light table on unit 0, unit 1 current.
    if (zulRHI::cState && (m_mode == 5 || m_mode == 6))
        PaletteProgram(SceneProgram());
}

zulShader* vdRenderStateLocal::SceneProgram() const
{
    // A package without the light-table-only programs draws with the full one.
    const bool palette = m_paletteOnly && m_scenePalette && m_scenePalette->Get();
    return palette ? m_scenePalette : m_scene;
}

void vdRenderStateLocal::SetPixelType(int pixelType, int filter)
{
    if (pixelType == m_pixelType && filter == m_filter)
        return;
    m_pixelType = pixelType;
    m_filter = filter;
    // A zero type or filter is stored but binds nothing, so the next real pair counts as a change.
    if (pixelType == 0 || filter == 0 || !zulRHI::cState)
        return;
    if (pixelType == PXT_RGBA8)
    {
        BindDefaultProgram();
        Unit(0);
        return;
    }
    if (pixelType == PXT_YCBCR)
    {
        BindProgram(s_programs[kYCbCr]);
        Unit(0);
        return;
    }
    if (pixelType != PXT_IDX8)
        zulAssert(pixelType == PXT_IDX8);
    // Filter 1 gives linear and other values nearest. Colours come from the plain palette, table
    // 0, and not from the light table that PaletteProgram binds.
    BindProgram(s_programs[filter == 1 ? kLinear : kNearest]);
    Unit(0);
    vd::cPalette->BindTexture(0);
    Unit(1);
}
