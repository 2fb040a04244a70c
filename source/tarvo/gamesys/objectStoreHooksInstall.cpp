// The game's side of the world objects' calls (ObjectGame): the triggers,
// the view effects, the energy statistic, the atlas preload, the game-thread
// queue, the critical-error reporter, the object art switch and the security
// traps.
#include "source/tarvo/gamesys/objectStoreHooksInstall.h"

#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/trapActions.h"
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

bool EvaluateConditionWord(u32 condition)
{
    u8 scratch = 0;
    return test_condition_word(condition, 0, &scratch);
}

class ObjectGameLocal : public ObjectGame
{
public:
    bool PopulationTriggersEnabled() override { return population_triggers_enabled != 0; }
    void PopulationTriggerCheck() override { check_population_triggers(); }
    void ActivateTrap(ObjID id) override { activate_trap(id, &trap_message_shown); }
    void RunWatchTriggers(ObjID id) override { fire_object_watch_triggers(id, 1); }
    // Traps live beside the game core; the physics driver reaches them here.
    void CheckTileTriggers(i32 ox, i32 oy, i32 nx, i32 ny) override
    {
        check_tile_triggers((u8)ox, (u8)oy, (u8)nx, (u8)ny);
    }
    void RunSecurityTraps() override { run_security_traps(); }
    bool EvaluateCondition(u32 condition) override { return EvaluateConditionWord(condition); }
    // A healing station's or a counted blast's flash and shake.
    void SetViewEffect(u32 clear, u32 set, i32 flash, i32 shake) override
    {
        set_view_effect(clear, set, flash, shake);
    }
    void CountEnergyUsed(i32 amount) override { energy_statistics += amount; }
    void AtlasPreloadBitmaps() override { preload_atlas_bitmaps(); }
    void PostToGameThread(void (*call)()) override { PostPlainCall(call); }
    void ObjectArtLoaded() override { mark_object_art_loaded(); }
    void CriticalError(i32 code, const char*) override { report_critical_error((CriticalErrorCode)code); }
};

ObjectGameLocal s_objectGame;
} // namespace

void install_game_object_store_hooks()
{
    tarvo::Install(&s_objectGame);
}
