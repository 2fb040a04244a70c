// The MFDs' part of the program's start-up wiring: their side of the player
// interface hooks.
//
// Usage: bind_tarvo_mfd();   // from BindLayers
#pragma once

void bind_tarvo_mfd();
