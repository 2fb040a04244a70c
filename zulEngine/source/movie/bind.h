// The start-up wiring of zul_movie: the Theora movie player's engine slot
// (stopping the movie at shutdown). bind_zul_movie() is called, lowest layer
// first, by the program's start-up (app/bindLayers.cpp) and by the tests that
// need it; calling it again changes nothing.
#pragma once

void bind_zul_movie();

// Each file's share of the bind, called only by bind_zul_movie.
namespace zulBind
{
void MovieTheora();
} // namespace zulBind
