// The physics driver's part of the program's start-up wiring: the object
// store's collision slot.
//
// Usage: bind_tarvo_driver();   // from BindLayers
#pragma once

void bind_tarvo_driver();
