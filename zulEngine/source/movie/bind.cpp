/*
 * Forwards the movie layer's start-up binding to the Theora player's share.
 */
#include "zulEngine/source/movie/bind.h"

void bind_zul_movie()
{
    zulBind::MovieTheora();
}
