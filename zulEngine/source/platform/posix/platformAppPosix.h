// The live platform application on Linux: the SDL level with the POSIX
// overrides (the fatal end with exit code 3, standard-output logging).
#pragma once
#include "zulEngine/source/platform/sdl/platformAppSDL.h"

class zulPlatformAppSDLPosix : public zulPlatformAppSDL
{
public:
    [[noreturn]] void TerminateProcess() override;
};
