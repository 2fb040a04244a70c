// The remote view: using a view object (a camera, a periscope) puts the main
// view on that object with a level eye until the player moves again; the
// physics driver ends it then, and the camera-reset hot key ends it too.
//
// Usage:
//   begin_object_view(id);           // by the object use
//   if (object_view_active()) ...    // free look and the view wares stay off
//   end_object_view();               // the player moved
//   camera_reset();                  // the detached camera back to the player
//   if (camera_follows_object(id)) ... // the object's move moves the view
#pragma once
#include "source/tarvo/objects/objects.h"

// Saves the view pitch, levels the eye and attaches the main view to the
// object; the interpolated viewpoint jumps with it.
void begin_object_view(ObjID id);
bool object_view_active();
// The main view follows the player again with the pitch saved when the
// remote view began; nothing when none is active.
void end_object_view();
// The main camera back to its default object (the player), ending a remote
// view.
void camera_reset();
// Whether the current camera follows the object (moving it moves the view).
bool camera_follows_object(ObjID id);
