// The presentation's part of the program's start-up wiring: its settings (the
// game's display, view and interface options, the atlas size, the scene
// capture), the game hook table's renderer, palette, atlas, slice and
// UI-coordinate slots, the 2D library's renderer palette, the UI coordinates'
// start, and the GPU resource owners' subscriptions to the renderer's restart
// and shutdown events.
//
// Usage: bind_lib_present();   // from BindLayers, after bind_lib_host
#pragma once

void bind_lib_present();
// The settings alone (a part of bind_lib_present), for the tests of the
// libraries above that bind only what they run and read options by name.
void bind_lib_present_settings();

// Each file's share of the bind, called only by the binds above.
namespace vd
{
void RegisterRendererSettings();
void RegisterAtlasSettings();
void RegisterSceneCaptureSettings();
void RegisterUICoordsSettings();
// Every owner of GPU resources (palette, atlas, slices, model, star and voxel
// buffers, scene cluster, render state, renderer) hears the renderer's
// restart and shutdown; each subscribes once however often this runs.
void InstallRendererListeners();
} // namespace vd
