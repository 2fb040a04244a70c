/*
 * Runs the network layer's bind by handing over to zulBind::Network.
 */
#include "zulEngine/source/network/bind.h"

void bind_zul_network()
{
    zulBind::Network();
}
