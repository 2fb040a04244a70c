// Installs the classic game's entry points in the game shell's hook table.
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/cursorSlice.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>

#include "source/host/vdGameHooks.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/gamesys/criticalError.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/gamesys/gameViewTick.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/core/hookCall.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/cutscene/cutscene.h"
#include "source/tarvo/gamesys/cutscene/textScroller.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/gamesys/saveGame.h"
#include "source/tarvo/gamesys/saveSlots.h"
#include "zulEngine/source/common/zstring.h"
#include "source/tarvo/gamesys/startup.h"
#include "source/tarvo/gamesys/trapActions.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/gamesys/viewMouse.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/levelMapState.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/objects/playerDamage.h"
#include "zulEngine/source/common/platformApp.h"

bool ui_pointer_tick_events = false;

namespace
{
void Tick()
{
    classic_game_tick();
}

void ExitCurrentMode()
{
    if (loop_current < 0)
        return;
    loop_requested = -1;
    game_request_flags |= LOOP_CHANGE_PENDING;
    apply_loop_change();
}

bool IsPaused()
{
    return paused != 0;
}

void CriticalError(u16 code)
{
    report_critical_error(code);
}

i32 CurrentLoop()
{
    return loop_current;
}

// The sound's posted calls carry an argument too: both travel in a small
// record that the call frees. Records wait in a list until they run, so
// calls still queued when the process ends are accounted for. Posted for
// every mode and while paused, so the queue never drops one.
struct SoundCall
{
    void (*function)(void*);
    void* argument;
};

std::mutex s_soundCallsLock;
std::list<SoundCall> s_soundCalls;

bool RunSoundCall(u16, void*, u64 b)
{
    auto* call = reinterpret_cast<SoundCall*>(static_cast<std::uintptr_t>(b));
    const SoundCall copy = *call;
    {
        std::lock_guard<std::mutex> lock(s_soundCallsLock);
        s_soundCalls.remove_if([call](const SoundCall& c) { return &c == call; });
    }
    if (copy.function)
        copy.function(copy.argument);
    return false;
}

void SoundPost(void (*fn)(void*), void* argument)
{
    SoundCall* call;
    {
        std::lock_guard<std::mutex> lock(s_soundCallsLock);
        s_soundCalls.push_back(SoundCall{fn, argument});
        call = &s_soundCalls.back();
    }
    post_to_game_thread(&RunSoundCall, 0, static_cast<u64>(reinterpret_cast<std::uintptr_t>(call)), -1, 1);
}

// A looping motion sound at a map position ends while a slot of its tile
// (floor or ceiling) is in use without its sound (state 1).
int MovingTileState(int x, int y)
{
    int state = 0;
    for (const MovingTile& m : moving_tiles)
        if (m.state != 0 && m.x == x && m.y == y && (state == 0 || m.state == 1))
            state = m.state;
    return state;
}

// The classic events at the pointer that the UI library has no wrapper for.
UiEvent PointerEvent(i32 type)
{
    UiEvent e;
    std::memset(&e, 0, sizeof(e));
    e.x = (i16)ui_pointer[0];
    e.y = (i16)ui_pointer[1];
    e.type = type;
    return e;
}

void DispatchKey(const zulInputEvent& event)
{
    dispatch_key_event(event);
}

void DispatchGamepadButton(i32 button, bool down)
{
    UiEvent e = PointerEvent(0x10);
    e.key.code = (u16)button;
    e.key.down = down ? 1 : 0;
    dispatch_event(&e);
}

void DispatchCharacter(i32 codePoint, i32 modifiers)
{
    UiEvent e = PointerEvent(0x20);
    e.key.ch = (i16)codePoint;
    e.key.mods = (u8)modifiers;
    dispatch_event(&e);
}

void DispatchPointerTick()
{
    if (!ui_pointer_tick_events)
        return;
    UiEvent e = PointerEvent(UI_EVENT_MOUSE_MOTION);
    e.mouse.action = UI_MOUSE_MOTION;
    e.mouse.buttons = ui_button_state;
    dispatch_event(&e);
}

void QuickPickup(u32 timeMs)
{
    quick_pickup_at(timeMs);
}

void PostMouseButton(i32 button, bool down, u32 timeMs)
{
    post_mouse_button_at(button, down, timeMs);
}

void SetCursorForPointer(u32 position)
{
    set_cursor_for_pointer(position);
}

i32 ReadModifierKeys()
{
    return read_modifier_keys();
}

bool MouseLookOn()
{
    return ui_mouse_look;
}

void SetPointer(float x, float y)
{
    ui_pointer[0] = x;
    ui_pointer[1] = y;
}

void GetPointer(float* x, float* y)
{
    *x = ui_pointer[0];
    *y = ui_pointer[1];
}

bool SaveGameToSlot(i32 slot, const char* comment)
{
    return make_save_file_name(slot) && save_game_to_slot(comment) == 0;
}

bool LoadGameSlot(i32 slot)
{
    return load_game_from_slot(slot) == 0;
}

bool SaveFileCheck(const char* file, char* problem, i32 size)
{
    zulStr why;
    const bool ok = check_save_file(file, &why);
    std::snprintf(problem, (size_t)size, "%s", ok ? "" : why.CStr());
    return ok;
}
} // namespace

bool classic_can_return_to_automap()
{
    return HOOK_CALL_R(player_interface_hooks, has_automap_ware, false) &&
           !HOOK_CALL_R(world_shell_hooks, in_cyberspace, false);
}

i32 classic_save_block()
{
    if (HOOK_CALL_R(world_shell_hooks, in_cyberspace, false))
        return 1;
    const PlayerRecord* p = classic_player();
    if ((p && p->dead) || (view_sequence_state & 0xF00) == VIEW_SEQUENCE_DEATH)
        return 2;
    return 0;
}

void install_classic_game_hooks()
{
    // Traps live beside the game core; the physics driver reaches them
    // through its table.
    world_game_hooks.check_tile_triggers = [](i32 ox, i32 oy, i32 nx, i32 ny)
    { check_tile_triggers((u8)ox, (u8)oy, (u8)nx, (u8)ny); };
    // A healing station's or a counted blast's flash and shake.
    world_game_hooks.set_view_effect = &set_view_effect;
    vdGameHooks& h = vd::GameHooks();
    h.classicInit = &classic_game_init;
    // Leaving a game for the title menu ends its timed effects and empties
    // the schedules, as entering the menus does.
    // The star field turns by the game time.
    h.classicGameTime = [] { return classic_player()->game_time; };
    h.classicTick = &Tick;
    h.classicDraw = &classic_game_draw;
    h.classicShutdown = &classic_game_shutdown;
    h.classicExitCurrentMode = &ExitCurrentMode;
    h.classicFreeScreenBuffer = &free_classic_screen_buffer;
    h.classicRunPostedCalls = &run_posted_calls;
    h.classicIsPaused = &IsPaused;
    h.classicOpenGameResources = &open_game_resources;
    h.classicFreePaletteTables = &free_palette_tables;
    h.classicInitPaletteTables = &init_palette_tables;
    h.classicFreeObjectArtCache = &free_object_art_cache;
    h.classicPreloadAtlasBitmaps = &preload_atlas_bitmaps;
    h.classicCriticalError = &CriticalError;
    // The menus' reach into the mode loop, the clock and the queue.
    h.classicCurrentLoop = &CurrentLoop;
    // The low byte of the mode loop's extra flags (0x10: the fast star field).
    h.classicStateFlags = [] { return (u8)loop_flags_extra; };
    // The level's ambience flag is the first head byte of the level state
    // its archive holds: a level that sets it plays random effects.
    h.soundLevelAmbience = [] { return level_state.head[0] != 0; };
    h.saveGameToSlot = &SaveGameToSlot;
    h.loadGameSlot = &LoadGameSlot;
    h.saveLoadProblem = [] { return (const char*)save_load_problem; };
    h.saveFileCheck = &SaveFileCheck;
    // The game loop's input into the classic UI library.
    h.uiDispatchKeyEvent = &DispatchKey;
    h.uiMoveMousePointer = &move_mouse_pointer;
    h.uiDispatchGamepadButton = &DispatchGamepadButton;
    h.uiDispatchCharacter = &DispatchCharacter;
    h.uiDispatchPointerTick = &DispatchPointerTick;
    h.uiPostMouseButton = &PostMouseButton;
    h.uiSetCursorForPointer = &SetCursorForPointer;
    // The cursor slice at the pointer, hidden with the pointer.
    h.slicesUpdateOverlays = &update_overlay_slices;
    // The music's view of the level: the flag byte of a tile (zone in its
    // top three bits); off the map the byte of an empty tile.
    // A missing effect sample is reported and play goes on.
    h.soundReportCriticalError = [](u16 code)
    { zulPlatform::cApp->Warning("%s", critical_error_text(code).c_str()); };
    h.soundPostToGameThread = &SoundPost;
    h.soundMovingTileState = &MovingTileState;
    // A log that held the screen past the end effect gives it back.
    h.soundRestoreHeldScreen = &end_screen_takeover;
    h.musicTileByte = [](int x, int y) -> int
    {
        if (!level_map.tiles)
            return -1;
        const MapTile* t = level_tile(x, y);
        return t ? t->bytes[1] : 0;
    };
    h.uiReadModifierKeys = &ReadModifierKeys;
    h.uiMouseLookOn = &MouseLookOn;
    h.uiSetPointer = &SetPointer;
    h.uiGetPointer = &GetPointer;
    // The movement controls read the controller stick.
    h.classicSetControllerStick = &classic_set_controller_stick;
    h.classicQuickPickup = &QuickPickup;
}
