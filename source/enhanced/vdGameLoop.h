// The game's implementation of the engine's game loop: Init mounts the main
// package and prepares MIDI output, scripts, the game actions, the
// configuration, data paths and achievements; Start brings up the renderer
// side and the classic game; Tick (one per engine tic) feeds input into the
// classic game and runs it; Frame (in the engine's Draw slot) turns the
// classic drawing into GPU work; ProcessEvent (main thread) applies key
// bindings and queues input for the next tic; Shutdown tears the game down.
// Mouse clicks and the quick pick-up reach the classic code event by event
// with their times, so a double click is one however many of them a slow
// frame collects, and a pick-up acts where the pointer was.
// Everything outside the shell is reached through the host's interfaces (vdGameHooks.h).
//
// Usage (program start-up): zul::cGameLoop = &vd::GameLoop();
#pragma once
#include <atomic>

#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/framework/gameLoop.h"
#include "zulEngine/source/platform/input.h"

enum : i32
{
    VD_GAME_ACTION_COUNT = 49,
    VD_ACTION_QUICKPICKUP = 31,
    VD_ACTION_CLICK1 = 33,
    VD_ACTION_CLICK2 = 34,
    VD_ACTION_DCLICK1 = 35,
    VD_ACTION_FIRST_AUTOMAP = 36,
};

// The game's own types in its event queue, after the engine's types, queued
// right after the event they come from, with its time: a classic mouse
// button (data0 0 or 1, data1 1 for down) from an event bound to "click1" or
// "click2"; a quick pick-up from a press bound to "+quickpickup".
enum : i32
{
    VD_INPUT_CLICK_BUTTON = 100,
    VD_INPUT_QUICK_PICKUP = 101,
};

class vdGameLoop : public zulGameLoop
{
public:
    vdGameLoop();
    ~vdGameLoop() override;

    void Init() override;
    void Start() override;
    void Shutdown() override;
    // The engine calls Frame through its Draw slot.
    void Draw() override { Frame(); }
    void Frame();
    void Tick() override;
    bool OnInputEvent(const zulInputEvent& event) override { return ProcessEvent(event); }
    // Always false.
    bool ProcessEvent(const zulInputEvent& event);

    // For tests: the queue between ProcessEvent and Tick, and the ticked flag.
    zulInputEventQueue& GameEvents() { return m_events; }
    bool Ticked() const { return m_ticked; }
    // Input events queued for the game (main thread), with the click and
    // pick-up events they add, and taken by its ticks: equal once every
    // event sent so far has been acted on.
    u32 EventsQueued() const { return m_eventsQueued.load(); }
    u32 EventsHandled() const { return m_eventsHandled.load(); }
    // Forgets the per-process pointer initialisation, held click buttons,
    // queued events and the event counts (tests).
    void ResetInputState();

private:
    void InitPointerOnce();
    void HandleGameEvent(const zulInputEvent& event);
    void MouseButtonsFromActions();
    void PushEvent(const zulInputEvent& event);
    // Queues the click-button changes and the quick pick-up an input event
    // makes (main thread).
    void QueueClassicInput(const zulInputEvent& event, i32 code, bool released, i32 mask);

    zulInputEventQueue m_events;
    std::atomic<u32> m_eventsQueued{0};
    std::atomic<u32> m_eventsHandled{0};
    bool m_ticked = false;
    // Which click actions are down, as the events queued so far leave them
    // (main thread).
    bool m_clickHeld[2] = {false, false};
};

// The one game loop of the program.
namespace vd
{
vdGameLoop& GameLoop();
}

// The 49 action names in id order.
extern const char* const vd_game_action_names[VD_GAME_ACTION_COUNT];
// Registers the actions, ids 0 to 48.
void vd_register_game_actions();
// Gives each automap action its default key unless some key is bound to it.
void vd_bind_automap_defaults();

// Posts a console command text to the main thread (any thread); the texts run
// in posting order when the next input event arrives, or at the end of the
// main loop's pass that takes the input events.
void vd_post_main_command(const char* text);
// Runs the posted texts (main thread: ProcessEvent and the engine's pass).
void vd_run_main_commands();
// Adds "load_keyboard_layout" and runs the posted texts after every pass
// of the engine's input events (the engine's AfterInputEvents callback).
void vd_install_game_loop_services();

// MIDI output: opens device min(midi_device, count - 1) through the platform
// service; warns when it cannot. Shutdown closes it.
void vd_midi_init();
void vd_midi_shutdown();
bool vd_midi_is_open();
