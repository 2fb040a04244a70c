// Linux: Vulkan first (OpenGL is its fallback), the software FM synthesiser
// for music, as there is no MIDI-out device to play on.
#include "zulEngine/source/platform/platformDefaults.h"

const char* zulPlatform::DefaultRenderFamily()
{
    return "vulkan";
}

const char* zulPlatform::DefaultMusicDriver()
{
    return "opl3";
}
