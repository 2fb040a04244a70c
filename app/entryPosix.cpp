// The process entry on Linux: the arguments are already UTF-8, so main goes
// straight into the crash-report guard.
#include "app/programMain.h"
#include "zulEngine/source/platform/crashReport.h"

int main(int argc, char** argv)
{
    return zulPlatform::RunMainWithCrashReport(&VantorMain, argc, argv);
}
