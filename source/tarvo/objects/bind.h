// The object store's part of the program's start-up wiring: the needed
// slots of its world calls for the start-up report, the object store's own
// functions in its world object hooks and critter calls, and its
// developer commands.
//
// Usage: bind_tarvo_objects();   // from BindLayers
#pragma once

void bind_tarvo_objects();
