// The layer order here is the one scripts/layers.txt checks: a library's
// bind may rely on the libraries below it being bound already.
#include "app/bindLayers.h"

void BindLayers()
{
    // The engine, bottom first.

    // The classic libraries, the presentation, the game and the host.
}
