/*
 * Passes start-up of this layer to its one step, RhiAdapter.
 */
#include "zulEngine/source/rhi/bind.h"

void bind_zul_rhi()
{
    zulBind::RhiAdapter();
}
