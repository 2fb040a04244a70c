/*
 * Forwards the social layer's start-up wiring to zulBind::Social.
 */
#include "zulEngine/source/social/bind.h"

void bind_zul_social()
{
    zulBind::Social();
}
