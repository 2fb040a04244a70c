// The live thread services on POSIX targets are the portable ones.
#include "zulEngine/source/platform/generic/threadsGeneric.h"
#include "zulEngine/source/platform/bind.h"
#include "zulEngine/source/platform/platformBodies.h"

namespace
{
// Constant-initialised, so static initialisers elsewhere can already use it.
zulPlatformThreadGeneric s_threads;

// The thread running the static initialisers is the main thread.
const u32 s_mainThreadId = s_threads.InitMainThread();
} // namespace

zulPlatformThread* zulPlatform::ThreadBody()
{
    return &s_threads;
}

void zulBind::OSSettings()
{
    // No setting of its own here.
}
