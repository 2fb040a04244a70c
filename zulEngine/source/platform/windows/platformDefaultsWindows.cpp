// Windows: Direct3D 11 and the system's MIDI device.
#include "zulEngine/source/platform/platformDefaults.h"

const char* zulPlatform::DefaultRenderFamily()
{
    return "d3d11";
}

const char* zulPlatform::DefaultMusicDriver()
{
    return "sysmidi";
}
