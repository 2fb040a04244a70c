// The game's side of the object store's calls (object_game_hooks): the
// triggers, the status redraw request, the energy statistic, the game-thread
// queue, the critical-error reporter, the object art switch and the security
// traps.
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

// The developer commands that post here run in every mode and while paused:
// a command typed at the console is never dropped.
void PostPlainCall(void (*call)())
{
    post_to_game_thread(&RunPlainCall, 0, reinterpret_cast<u64>(call), -1, 1);
}

void CriticalError(i32 code, const char*)
{
    report_critical_error((CriticalErrorCode)code);
}

bool EvaluateCondition(u32 condition)
{
    u8 scratch = 0;
    return test_condition_word(condition, 0, &scratch);
}
} // namespace

void install_game_object_store_hooks()
{
    ObjectGameHooks& h = object_game_hooks;
    h.population_triggers_enabled = [] { return population_triggers_enabled != 0; };
    h.population_trigger_check = [] { check_population_triggers(); };
    h.activate_trap = [](ObjID id) { activate_trap(id, &trap_message_shown); };
    h.run_watch_triggers = [](ObjID id) { fire_object_watch_triggers(id, 1); };
    h.atlas_preload_bitmaps = &preload_atlas_bitmaps;
    h.count_energy_used = [](i32 amount) { energy_statistics += amount; };
    h.run_security_traps = [] { run_security_traps(); };
    h.post_to_game_thread = &PostPlainCall;
    h.object_art_loaded = &mark_object_art_loaded;
    h.evaluate_condition = &EvaluateCondition;
    h.critical_error = &CriticalError;
}
