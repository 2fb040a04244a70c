/*
 * Passes the start-up call straight on to mfd_install_hooks.
 */
#include "source/tarvo/mfd/bind.h"

#include "source/tarvo/mfd/mfd.h"

void bind_tarvo_mfd()
{
    mfd_install_hooks();
}
