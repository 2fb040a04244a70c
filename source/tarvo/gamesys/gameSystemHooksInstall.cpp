/*
 * Adapts the game systems' free functions to the GameSystems interface, so that code which knows
 * only the interface can reach them. Each override passes its arguments on unchanged and hands
 * back what the function returns, apart from ViewCentrePoint, which supplies a result itself. The
 * adapter keeps no state, and calls through the interface reach it once install_game_system_hooks
 * has handed its address to tarvo::Install.
 */
#include "source/tarvo/gamesys/gameSystemHooksInstall.h"

#include "source/tarvo/core/gameSystemHooks.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"

namespace
{
class GameSystemsLocal : public GameSystems
{
public:
    bool ActivateTrap(ObjID id, u8* message_shown) override { return activate_trap(id, message_shown); }
    i32 TriggerObject(ObjID id) override { return trigger_object(id); }
    i32 FireObjectWatchTriggers(ObjID id, u8 destroyed) override
    {
        return fire_object_watch_triggers(id, destroyed);
    }
    i32 AnimationEndTrigger(ObjID id, u32 data) override { return animation_end_trigger(id, data); }
    bool TestConditionWord(u32 condition, ObjID obj, u8* scratch) override
    {
        return test_condition_word(condition, obj, scratch);
    }
    u16 GetQuestValue(u16 operand) override { return get_quest_value(operand); }
    i32 ChangeLevel(i32 level) override { return change_level(level); }
    bool StartLevelMusic() override { return start_level_music(); }
    const char* GetStringByRef(u32 ref, char* dst, size_t dst_len) override
    {
        return get_string_by_ref(ref, dst, dst_len);
    }
    bool ViewCentrePoint(i32* x, i32* y) override
    {
        view_centre_point(x, y);
        // The interface asks for a success flag; here true is reported whatever point
        // view_centre_point gives.
        return true;
    }
    bool DrawStaticDissolve(u8* mask, i32 x, i32 y, i32 w, i32 h, i32 count, bool fill) override
    {
        return draw_static_dissolve(mask, x, y, w, h, count, fill);
    }
    void ApplyTileHazards(const MapTile* tile, i32 z, i32 height_shift) override
    {
        apply_tile_hazards(tile, z, height_shift);
    }
    void ClearObjectOnCursor() override { clear_object_on_cursor(); }
    void ResetMouseLimits() override { reset_mouse_limits(); }
    void SwitchEndgame(u8 endgame) override { loop_switch_endgame(endgame); }
};

// Static storage, because Install is given the address: a local object would be gone when
// install_game_system_hooks returns.
GameSystemsLocal s_gameSystems;
} // namespace

void install_game_system_hooks()
{
    tarvo::Install(&s_gameSystems);
}
