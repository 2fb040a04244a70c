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
#include "app/testReport.h"
#include "source/enhanced/bind.h"
#include "source/enhanced/menu/bind.h"
#include "source/host/bind.h"
#include "source/libraries/snd/bind.h"
#include "source/libraries/ui/bind.h"
#include "source/present/bind.h"
#include "source/tarvo/critters/bind.h"
#include "source/tarvo/driver/bind.h"
#include "source/tarvo/gamesys/bind.h"
#include "source/tarvo/mfd/bind.h"
#include "source/tarvo/neural/bind.h"
#include "source/tarvo/objects/bind.h"
#include "source/tarvo/render/bind.h"
#include "source/tarvo/sound/bind.h"
#include "source/tarvo/utils/bind.h"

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
    bind_lib_host();
    bind_lib_ui();
    bind_lib_snd();
    bind_lib_present();
    bind_tarvo_sound();
    bind_tarvo_objects();
    bind_tarvo_critters();
    bind_tarvo_driver();
    bind_tarvo_gamesys();
    bind_tarvo_utils();
    bind_tarvo_render();
    bind_tarvo_mfd();
    bind_tarvo_neural();
    bind_lib_enhanced();
    bind_lib_menu();
    // The program's own state report for the app runs.
    BindTestReport();
}
