// Direct3D 11 is Windows's own: on this target the "d3d11" back end is not
// built, so its bind adds no adapter and its table row keeps no factory.
#include "zulEngine/source/rhi/d3d11/bind.h"

void zulBind::BackEndD3D11() {}
