// The game's side of the object store's calls (world_calls): the status
// redraw request, the energy statistic, the game-thread queue, the
// critical-error reporter, the object art switch and the security traps.
#include "source/tarvo/gamesys/worldCallsInstall.h"

#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/objects/worldCalls.h"

namespace
{
// A plain call posted to the game thread rides in the 64-bit argument.
bool RunPlainCall(u16, void*, u64 call)
{
    reinterpret_cast<void (*)()>(call)();
    return true;
}
} // namespace

void install_game_world_calls()
{
    world_calls.redraw_status = [] { game_request_flags |= 0x1; };
    world_calls.count_energy_used = [](i32 amount) { energy_statistics += amount; };
    // The developer commands that post here run in every mode and while
    // paused: a command typed at the console is never dropped.
    world_calls.post_to_game_thread = [](void (*call)())
    { post_to_game_thread(&RunPlainCall, 0, reinterpret_cast<u64>(call), -1, 1); };
    world_calls.critical_error = [](i32 code, const char*)
    { report_critical_error((CriticalErrorCode)code); };
    world_calls.object_art_loaded = &mark_object_art_loaded;
    world_calls.run_security_traps = [] { run_security_traps(); };
}
