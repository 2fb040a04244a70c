// The stack walk of the assertion backtrace on Windows x64: the unwind tables
// of each function (.pdata) step one frame at a time; a function without an
// entry is a leaf whose return address sits on top of the stack.
#include "zulEngine/source/platform/stackTrace.h"

#include "zulEngine/source/platform/windows/winHeaders.h"

namespace zulPlatform
{
int CaptureStack(void** frames, int max, int skip)
{
    CONTEXT context;
    RtlCaptureContext(&context);
    // The captured context is inside this function; its first frame is ours.
    int toSkip = 1 + (skip > 0 ? skip : 0);
    int count = 0;
    while (context.Rip != 0 && count < max)
    {
        if (toSkip > 0)
            --toSkip;
        else
            frames[count++] = (void*)context.Rip;
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (entry)
        {
            void* handlerData = nullptr;
            DWORD64 establisherFrame = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, entry, &context, &handlerData,
                             &establisherFrame, nullptr);
        }
        else
        {
            context.Rip = *(DWORD64*)context.Rsp;
            context.Rsp += 8;
        }
    }
    return count;
}
} // namespace zulPlatform
