// Return addresses of the calling thread's stack, innermost first; each OS
// supplies the body (platform/posix, platform/windows).
#pragma once

namespace zulPlatform
{
// Fills frames with at most max addresses, starting with the caller of
// CaptureStack after skipping skip further frames; the count filled.
int CaptureStack(void** frames, int max, int skip);
} // namespace zulPlatform
