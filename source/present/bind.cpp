/*
 * Runs the presentation's start-up steps in a fixed order: settings first, then the hooks, the
 * palette and the UI coordinates, and last the GPU resource owners' event subscriptions.
 */
#include "source/present/bind.h"

#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdUICoords.h"
#include "source/present/vdVoxManager.h"

void bind_lib_present_settings()
{
    vd::RegisterRendererSettings();
    vd::RegisterAtlasSettings();
    vd::RegisterSceneCaptureSettings();
    vd::RegisterUICoordsSettings();
}

void vd::InstallRendererListeners()
{
    // Each call goes through a global object pointer, so these must all point at their objects
    // before this runs.
    vd::cAtlas->InstallListeners();
    vd::cModelManager->InstallListeners();
    vd::cPalette->InstallListeners();
    vd::cRenderState->InstallListeners();
    vd::cRenderer->InstallListeners();
    vd::cSlices->InstallListeners();
    vd::cStarManager->InstallListeners();
    vd::cVoxManager->InstallListeners();
    vd::cSceneCluster->InstallListeners();
}

void bind_lib_present()
{
    // The settings come first, so the steps below run with the cvars already registered.
    bind_lib_present_settings();
    vd::InstallPresentation();
    vd::ConnectPalette();
    vd::RegisterUICoords();
    vd::InstallRendererListeners();
}
