// The assertion handler: writes the failure with a backtrace to the first
// free assert_NNNN.txt in the base folder and asks whether to carry on.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/platformFile.h"
#include "zulEngine/source/common/platformHooks.h"

namespace
{
zul::AssertHandler g_handler = nullptr;
// Set only while AssertFailed writes its log and null otherwise, which is what makes
// AssertLogPrintf do nothing.
zulFileHandle* g_assertLog = nullptr;
} // namespace

bool OpenAssertLogFile(std::string& path)
{
    std::string folder = zulPlatform::Services().BaseFolder();
    char name[32];
    for (int i = 0; i <= 9999; ++i)
    {
        // With assert_0000.txt and assert_0001.txt present, i = 2 gives the first name that
        // doesn't exist, and path keeps it when the loop breaks.
        snprintf(name, sizeof(name), "assert_%04d.txt", i);
        path = folder + "/" + name;
        if (!zulPlatform::cFile->Exists(path.c_str()))
            break;
    }
    return true;
}

void AssertLogPrintf(const char* format, ...)
{
    if (!g_assertLog)
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The finished text, cut to 2047 characters, goes through %s so that a percent sign in an
    // asserted condition isn't taken as a format.
    g_assertLog->Printf("%s", line);
}

namespace zul
{
AssertHandler SetAssertHandler(AssertHandler handler)
{
    AssertHandler old = g_handler;
    g_handler = handler;
    return old;
}

void AssertFailed(const char* condition, const char* file, int line)
{
    // An installed handler takes over completely: no log is written and no box appears.
    if (g_handler)
    {
        g_handler(condition, file, line);
        return;
    }
    char text[1024];
    snprintf(text, sizeof(text), "Assertion failed.\n\nCondition: %s\nFile: %s\nLine: %d\n", condition, file,
             line);

    void* frames[128];
    int count = zulPlatform::Services().CaptureStack(frames, 128, 0);

    std::string path;
    OpenAssertLogFile(path);
    // A failed open leaves g_assertLog null: the writes do nothing, deleting null is harmless, and
    // the message box still appears.
    g_assertLog = zulPlatform::cFile->OpenWrite(path.c_str(), false);
    AssertLogPrintf("%s\nBacktrace:\n", text);
    for (int i = 0; i < count; ++i)
        AssertLogPrintf("%016llx\n", (unsigned long long)(uintptr_t)frames[i]);
    delete g_assertLog; // closes
    g_assertLog = nullptr;

    zulMessageBoxButton buttons[2] = {
        {ZUL_MESSAGEBOX_RETURNKEY_DEFAULT | ZUL_MESSAGEBOX_ESCAPEKEY_DEFAULT, 0, "Exit"},
        {0, 1, "Continue"},
    };
    zulMessageBoxDesc desc = {ZUL_MESSAGEBOX_ERROR, "Zul Assertion Failure", text, 2, buttons};
    // 1 is the id of Continue; each other result, Exit's 0 included, ends the process.
    if (zulPlatform::cApp->ShowMessageBox(desc) == 1)
        return;
    zulPlatform::cApp->TerminateProcess();
}
} // namespace zul
