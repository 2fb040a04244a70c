// The process entry on Windows. SDL's entry stub (WinMain in SDL2main) turns
// the wide command line into UTF-8 arguments and calls SDL_main, which runs
// the program's main inside the crash-report guard; the guard also looks up
// the system version query that the crash report prints.
//
// The two exported values ask hybrid-graphics drivers for the discrete GPU.
#include <SDL.h>

#include "app/programMain.h"
#include "zulEngine/source/platform/crashReport.h"

extern "C"
{
    __declspec(dllexport) unsigned long NvOptimusEnablement = 1;
    __declspec(dllexport) int AmdPowerXpressRequestHighPerformance = 1;

    int SDL_main(int argc, char* argv[])
    {
        return zulPlatform::RunMainWithCrashReport(&VantorMain, argc, argv);
    }
}
