// The game's side of the object store's calls (object_store_hooks): the status
// redraw request, the energy statistic, the game-thread queue, the
// critical-error reporter, the object art switch and the security traps.
#include "source/tarvo/gamesys/objectStoreHooksInstall.h"

#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/objects/objectStoreHooks.h"

namespace
{
// A plain call posted to the game thread rides in the 64-bit argument.
bool RunPlainCall(u16, void*, u64 call)
{
    reinterpret_cast<void (*)()>(call)();
    return true;
}
} // namespace

void install_game_object_store_hooks()
{
    object_store_hooks.redraw_status = [] { game_request_flags |= 0x1; };
    object_store_hooks.count_energy_used = [](i32 amount) { energy_statistics += amount; };
    // The developer commands that post here run in every mode and while
    // paused: a command typed at the console is never dropped.
    object_store_hooks.post_to_game_thread = [](void (*call)())
    { post_to_game_thread(&RunPlainCall, 0, reinterpret_cast<u64>(call), -1, 1); };
    object_store_hooks.critical_error = [](i32 code, const char*)
    { report_critical_error((CriticalErrorCode)code); };
    object_store_hooks.object_art_loaded = &mark_object_art_loaded;
    object_store_hooks.run_security_traps = [] { run_security_traps(); };
}
