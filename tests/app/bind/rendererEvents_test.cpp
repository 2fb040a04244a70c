// The renderer's events in the start-up wiring: nothing subscribes before the
// binds run (no static constructor does), and after BindLayers, run twice,
// every owner of GPU resources hears the restart and shutdown it needs
// exactly once, so a restart or a shutdown reaches each of them once.
#include "app/bindLayers.h"

#include <gtest/gtest.h>

#include "source/libraries/2d/gfxcolour.h"
#include "source/present/impRenderer/sceneCluster.h"
#include "source/present/vdAtlas.h"
#include "source/present/vdModelManager.h"
#include "source/present/vdPalette.h"
#include "source/present/vdRenderState.h"
#include "source/present/vdRenderer.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdStarManager.h"
#include "source/present/vdVoxManager.h"
#include "tests/support/stateReset.h"
#include "zulEngine/source/rendering/batchedVertices.h"
#include "zulEngine/source/rendering/rendererEvents.h"

namespace
{
// Both the count before the binds and the comparison of two BindLayers runs go over these names,
// so an event missing here is covered by neither.
const char* const kRendererEvents[] = {"OnInit",       "OnRestart",  "OnPostRestart", "OnResize",
                                       "OnRHIRelease", "OnShutdown", "OnPostFrame"};

// Walks the event's callback list. With a null object every callback counts; otherwise only those
// bound to exactly that address.
int Listeners(const char* event, const void* object = nullptr)
{
    int count = 0;
    zulDelegateMap::CallbackPtr c = zulRenderer::Events().FindFirst(event);
    while (c.IsValid())
    {
        count += !object || c->GetObject() == object;
        // The link is copied out first, so the assignment to c does not read through the pointer
        // it is replacing.
        zulDelegateMap::CallbackPtr next = c->m_pNext;
        c = next;
    }
    return count;
}

// Taken by the shared entry before the first test, once the static objects
// exist and before anything binds.
int s_listenersBeforeBinds = -1;
// Like the -1 above, true is a failing value: if the snapshot never ran, the first test fails
// instead of passing on defaults.
bool s_paletteBeforeBinds = true;
void TakeListenersBeforeBinds()
{
    // The sum must start from 0: left at -1, a single early listener would add up to 0 and go
    // unnoticed.
    s_listenersBeforeBinds = 0;
    for (const char* event : kRendererEvents)
        s_listenersBeforeBinds += Listeners(event);
    s_paletteBeforeBinds = gfx_renderer_palette != nullptr;
}
// The variable exists for its initialiser, which registers the snapshot during static
// initialisation.
[[maybe_unused]] const bool s_listenersTaken = zultest::AddBind(&TakeListenersBeforeBinds);
} // namespace

// Reads the snapshot, not the live events, so the result holds even if a test that calls
// BindLayers ran earlier in the process.
TEST(BindLayers, NothingHearsTheRendererBeforeTheBinds)
{
    EXPECT_EQ(s_listenersBeforeBinds, 0);
    EXPECT_FALSE(s_paletteBeforeBinds) << "the 2D library's renderer palette was set before the binds";
}

TEST(BindLayers, EveryOwnerOfGpuResourcesHearsTheRendererOnce)
{
    BindLayers();
    // Holds the totals after the first BindLayers. A bind that simply added itself again would
    // raise its event's total in the second run, say from 5 to 6.
    int before[sizeof(kRendererEvents) / sizeof(kRendererEvents[0])];
    for (int i = 0; i < (int)(sizeof(kRendererEvents) / sizeof(kRendererEvents[0])); ++i)
        before[i] = Listeners(kRendererEvents[i]);
    BindLayers();
    for (int i = 0; i < (int)(sizeof(kRendererEvents) / sizeof(kRendererEvents[0])); ++i)
        EXPECT_EQ(Listeners(kRendererEvents[i]), before[i]) << kRendererEvents[i];

    struct Case
    {
        const char* event;
        const void* object;
        const char* name;
    };
    // Built after the binds, so it takes the owners' pointers as they stand then.
    const Case cases[] = {
        {"OnShutdown", vd::cAtlas, "atlas"},
        {"OnShutdown", vd::cModelManager, "models"},
        {"OnShutdown", vd::cPalette, "palette"},
        {"OnShutdown", vd::cRenderState, "render state"},
        {"OnShutdown", vd::cRenderer, "renderer"},
        {"OnShutdown", vd::cSlices, "slices"},
        {"OnShutdown", vd::cStarManager, "stars"},
        {"OnShutdown", vd::cVoxManager, "voxels"},
        {"OnShutdown", vd::cSceneCluster, "scene cluster"},
        {"OnRestart", vd::cModelManager, "models"},
        {"OnRestart", vd::cPalette, "palette"},
        {"OnRestart", vd::cStarManager, "stars"},
        {"OnRestart", vd::cVoxManager, "voxels"},
        {"OnRestart", vd::cSceneCluster, "scene cluster"},
        {"OnRestart", zul::cBatchedVertices, "batcher"},
        {"OnPostRestart", vd::cModelManager, "models"},
        {"OnPostRestart", vd::cStarManager, "stars"},
        {"OnPostRestart", vd::cVoxManager, "voxels"},
    };
    // A count of 0 means the owner was not bound, 2 that it was bound twice.
    for (const Case& c : cases)
        EXPECT_EQ(Listeners(c.event, c.object), 1) << c.name << " on " << c.event;
    EXPECT_EQ(gfx_renderer_palette, vd::cPalette);
}
