/*
 * Forwards the tactile layer's start-up wiring to zulBind::Tactile.
 */
#include "zulEngine/source/tactile/bind.h"

void bind_zul_tactile()
{
    zulBind::Tactile();
}
