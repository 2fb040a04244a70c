// The program's main: starts the social services and hands over to the
// platform application's Main, which runs the engine's Init and Run. Anything
// thrown past Main is fatal.
#include "app/programMain.h"
#include "app/bindLayers.h"

#include <exception>

#include "source/enhanced/vdGameLoop.h"
#include "zulEngine/source/framework/engineLocal.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/social/social.h"

int VantorMain(int argc, char** argv)
{
    BindLayers();
    // Names the engine object, which also brings its cvars and commands in.
    zul::cEngine = zul::EngineLocal();
    // After the engine's start-up, every hook slot the program needs and
    // lacks is named in the log.
    zul::cGameLoop = &vd::GameLoop();
    // The registry keeps the arguments, initialises every active service and
    // hands the secondary services' capabilities to the globals.
    zulSocialInterface::Registry().Start(argc, argv);
    try
    {
        zulPlatform::cApp->Main(argc, argv);
    }
    catch (const std::exception& e)
    {
        const char* what = e.what();
        zulPlatform::cApp->Error("Caught standard C++ exception in main: %s\n",
                                 what && *what ? what : "Unknown exception");
    }
    catch (...)
    {
        zulPlatform::cApp->Error("Unknown exception caught in main\n");
    }
    return 0;
}
