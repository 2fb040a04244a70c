/*
 * Passes start-up to BackEndD3D11, which has an empty body on posix.
 */
#include "zulEngine/source/rhi/d3d11/bind.h"

void bind_zul_rhi_d3d11()
{
    zulBind::BackEndD3D11();
}
