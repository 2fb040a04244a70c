// The program's entry guard: main under the crash report, and the fatal
// error after a reported crash.
#include "zulEngine/source/platform/crashReport.h"
#include "zulEngine/source/platform/generic/crashReportText.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
struct MainCall
{
    int (*fn)(int, char**);
    int argc;
    char** argv;
    int result;
};
} // namespace

int zulPlatform::RunMainWithCrashReport(int (*mainFn)(int argc, char** argv), int argc, char** argv)
{
    PrepareMainCrashReport();
    MainCall call = {mainFn, argc, argv, 0};
    if (RunWithCrashReport(
            [](void* p)
            {
                MainCall* c = (MainCall*)p;
                c->result = c->fn(c->argc, c->argv);
            },
            &call))
        cApp->Error("Exception caught in main: see CRASHLOG.TXT for info\n");
    return call.result;
}
