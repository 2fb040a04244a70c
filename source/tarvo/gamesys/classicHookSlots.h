// The needed slots of the classic game's neighbour tables (player interface
// hooks, physics terrain hooks, world object hooks), for the
// start-up report of slots still empty.
//
// Usage: declare_classic_hook_slots();   // from bind_tarvo_gamesys, once or more
#pragma once

void declare_classic_hook_slots();
