// The layer order here is the one scripts/layers.txt checks: a library's
// bind may rely on the libraries below it being bound already.
#include "app/bindLayers.h"

#include "zulEngine/source/audio/bind.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/movie/bind.h"
#include "zulEngine/source/network/bind.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/rendering/bind.h"
#include "zulEngine/source/rhi/bind.h"
#include "zulEngine/source/rhi/d3d11/bind.h"
#include "zulEngine/source/rhi/opengl/bind.h"
#include "zulEngine/source/rhi/vulkan/bind.h"
#include "zulEngine/source/script/bind.h"
#include "zulEngine/source/social/bind.h"
#include "zulEngine/source/tactile/bind.h"

void BindLayers()
{
    // The engine, bottom first (zul_common and zul_math register nothing).
    bind_zul_core();
    bind_zul_platform();
    bind_zul_rhi();
    bind_zul_audio();
    bind_zul_network();
    bind_zul_tactile();
    bind_zul_social();
    bind_zul_rhi_opengl();
    bind_zul_rhi_vulkan();
    bind_zul_rhi_d3d11();
    bind_zul_rendering();
    bind_zul_framework();
    bind_zul_script();
    bind_zul_movie();

    // The classic libraries, the presentation, the game and the host.
}
