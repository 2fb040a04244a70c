/*
 * Captures the calling thread's return addresses with backtrace, drops its own frame plus skip
 * more, and stores at most max.
 */
#include "zulEngine/source/platform/stackTrace.h"

#include <execinfo.h>

namespace zulPlatform
{
int CaptureStack(void** frames, int max, int skip)
{
    void* all[256];
    int n = backtrace(all, 256);
    // Frame 0 is this function itself.
    int first = 1 + (skip > 0 ? skip : 0);
    int count = 0;
    for (int i = first; i < n && count < max; ++i)
        frames[count++] = all[i];
    return count;
}
} // namespace zulPlatform
