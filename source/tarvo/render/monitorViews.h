// Surveillance monitors: screens in the world showing what a level's
// camera object sees. Drawing a camera screen requests its camera for the
// frame; after the main view the game view frame renders at most two
// requested cameras into the two monitor views (each slot refreshing an
// unchanged camera every fourth frame, two slots taking turns), whose
// canvases the screens then show.
//
// Usage: create_monitor_views();                 // classic start-up
//        init_renderer_views();                  // and on each renderer rebuild
//        monitor_requests |= 1 << i;             // a camera screen drawn
//        render_monitor_views();                 // once per frame
#pragma once
#include "source/tarvo/objects/surveillanceLinks.h"
#include "source/tarvo/render/frsetup.h"

// Bit i: camera i is wanted this frame.
extern u8 monitor_requests;
// This frame's slot per camera (0 none, 1 or 2), the camera last shown per
// slot (index 1 and 2), the frame counter.
extern u8 monitor_slot_of[SURVEILLANCE_LINKS];
extern ObjID monitor_last_shown[3];
extern u32 monitor_frame_counter;
extern ViewRecord* monitor_views[2];
extern CameraRecord monitor_camera;

// The monitor views' side: 128 pixels, 64 on a small-memory machine.
i32 monitor_view_size();
void create_monitor_views();
void free_monitor_views();
// The game renderer's view contexts 4 and 5 for the monitor views.
void init_renderer_views();
void render_monitor_views();
// The canvas bitmap a camera's screen shows this frame; null when the
// camera got no slot.
GfxBitmap* monitor_bitmap(i32 camera);
