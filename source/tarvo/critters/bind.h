// The critters' part of the program's start-up wiring: their side of the
// critter calls and the object store's container and path slots.
//
// Usage: bind_tarvo_critters();   // from BindLayers
#pragma once

void bind_tarvo_critters();
