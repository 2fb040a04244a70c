/*
 * Passes the host layer's start-up on to the statistics registration.
 */
#include "source/host/bind.h"

#include "source/host/vdGameHooks.h"
#include "source/host/vdStats.h"

void bind_lib_host()
{
    vd::RegisterTarvoStats();
}
