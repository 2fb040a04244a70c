// The object system's set-up when a game is first started or loaded: the
// physics body table emptied, the derived type tables built, the type
// icons forgotten until the art is read, and the frame counts of critters
// drawn from several views taken from their art. The object properties
// themselves are read by the mission load before any game starts.
//
// Usage: init_object_system();   // once, at the first game load
#pragma once
#include "zulEngine/source/common/ztypes.h"

i32 init_object_system();
// Critters with more than one view per animation: each animation's frame
// count becomes the item count of its art (view 6 for the two walking
// animations); art that is not loaded leaves the count as it was.
void set_critter_frame_counts();
