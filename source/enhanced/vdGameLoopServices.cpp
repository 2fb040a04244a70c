// The small host services beside the game loop: the game actions, the
// main-thread command queue, MIDI output, load_keyboard_layout and midi_device.
#include <cstdlib>
#include <cstring>

#include "source/enhanced/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/enhanced/vdGameLoop.h"
#include "zulEngine/source/common/lockFreeList.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/framework/actions.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/engineHooks.h"
#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/common/platformApp.h"

// The index of a name is its action id, so the order must match the ids in the enum. The automap
// names have to stay together at the end, since vd_bind_automap_defaults walks from
// VD_ACTION_FIRST_AUTOMAP to the end of the table and pairs them with kAutomapKeys by position.
const char* const vd_game_action_names[VD_GAME_ACTION_COUNT] = {"fire",
                                                                "forward",
                                                                "back",
                                                                "slideleft",
                                                                "slideright",
                                                                "rotateleft",
                                                                "rotateright",
                                                                "jump",
                                                                "leanup",
                                                                "leanleft",
                                                                "leanright",
                                                                "eyeup",
                                                                "eyedown",
                                                                "runleft",
                                                                "runright",
                                                                "speed",
                                                                "thrust",
                                                                "climb",
                                                                "dive",
                                                                "bankleft",
                                                                "bankright",
                                                                "climbleft",
                                                                "climbright",
                                                                "diveleft",
                                                                "diveright",
                                                                "rollleft",
                                                                "rollright",
                                                                "leveleye",
                                                                "stand",
                                                                "crouch",
                                                                "prone",
                                                                "+quickpickup",
                                                                "dclickmod",
                                                                "click1",
                                                                "click2",
                                                                "+dclick1",
                                                                "amap_scrollup",
                                                                "amap_scrolldown",
                                                                "amap_scrollleft",
                                                                "amap_scrollright",
                                                                "amap_critter",
                                                                "amap_secure",
                                                                "amap_recenter",
                                                                "amap_fullmsg",
                                                                "amap_scan",
                                                                "amap_zoomin",
                                                                "amap_zoomout",
                                                                "amap_erase",
                                                                "amap_quit"};

namespace
{
// Engine key codes of the automap defaults: up, down, left, right, c, s,
// home, m, r, pagedown, pageup, backspace, q.
const i32 kAutomapKeys[VD_GAME_ACTION_COUNT - VD_ACTION_FIRST_AUTOMAP] = {281, 280, 279, 278, 99, 115, 273,
                                                                          109, 114, 277, 274, 8,  113};

// Index of the output device. It is read only in vd_midi_init, so a change has no effect until
// that runs again.
zulCvar midi_device(zulCvar::kListed, "midi_device", "0", "MIDI Device", CVF_INT | CVF_ARCHIVE);

// True from a successful Open to the shutdown; vd_midi_shutdown relies on it to close only what
// was opened.
bool s_midiOpen = false;

// The queue is built on first use, so a caller in another file's static initialiser would not meet
// an unconstructed object. vd_post_main_command fills it and vd_run_main_commands empties it.
zulLockFreeFifo<zulStr>& MainCommands()
{
    static zulLockFreeFifo<zulStr> queue;
    return queue;
}

// Id 0 runs "classic.cfg" and every other number "enhanced.cfg". Text that is not a number reads
// as 0 through atoi, so "load_keyboard_layout abc" picks the classic layout.
void Cmd_LoadKeyboardLayout()
{
    if (Cmd_Argc() < 2)
    {
        zulPlatform::cApp->Printf("load_keyboard_layout <id>\n");
        return;
    }
    const int id = std::atoi(Cmd_Argv(1));
    // Unbinding comes first: otherwise a key that the new layout does not mention would keep its
    // binding from the old one.
    zulActions::UnbindAll();
    zulPlatform::cApp->ExecConfigFile(id == 0 ? "classic.cfg" : "enhanced.cfg", 0);
}
} // namespace

void vd_install_game_loop_services()
{
    // Being a local static, the command is constructed on the first call only and lives until the
    // program ends, so a second install does not create it again.
    static zulConsoleCommand load_keyboard_layout("load_keyboard_layout", Cmd_LoadKeyboardLayout);
    // Posted texts also run once every pass of the main loop: a text posted
    // by the last event's work (the title menu's "quit" after a Return) must
    // not wait for the player to touch the keyboard or the mouse again.
    zul::SetAfterInputEvents(&vd_run_main_commands);
}

void vd_register_game_actions()
{
    // The loop counter is both the action's id and its place in the name table.
    for (i32 id = 0; id < VD_GAME_ACTION_COUNT; ++id)
        zulActions::AddAction(id, vd_game_action_names[id]);
}

// Fills gaps only: an automap command that already has a key keeps it and gets no second one. The
// player's bindings must therefore be loaded before this runs, or each command would look unbound
// and receive its default.
void vd_bind_automap_defaults()
{
    for (i32 a = VD_ACTION_FIRST_AUTOMAP; a < VD_GAME_ACTION_COUNT; ++a)
    {
        // A binding the player wrote in other letter case still counts.
        const char* name = vd_game_action_names[a];
        // The subtraction turns an action id into a key index. "amap_critter" is the fifth automap
        // name, so its index is 4 and its key 99, the letter c.
        if (!zulActions::IsCommandBound(name, 0))
            zulActions::Bind(kAutomapKeys[a - VD_ACTION_FIRST_AUTOMAP], name, 0);
    }
}

// Only queues the text; nothing runs until vd_run_main_commands is called on the main thread. A
// null text is dropped, while an empty one is still queued.
void vd_post_main_command(const char* text)
{
    if (!text)
        return;
    zulStr command;
    command = text;
    MainCommands().Push(command);
}

// Drains the queue completely in one call. Since Pop is asked again after each text, a command
// posted by the one just executed runs in the same pass and does not wait for the next.
void vd_run_main_commands()
{
    zulStr command;
    while (MainCommands().Pop(command))
    {
        Cmd_ClearArgs();
        Cmd_ExecuteBuffer(command.CStr(), command.Length());
    }
}

// Leaves the system closed, with s_midiOpen false, when the platform has no MIDI service, when
// there are no devices or when the open fails. Only the last two log a warning.
void vd_midi_init()
{
    zulPlatformMidiOut* midi = zulPlatform::cMidiOut;
    // Linux plays music on the software synthesiser: there is nothing to open.
    if (!midi->IsService())
        return;
    const i32 count = midi->GetDeviceCount();
    // Compared as unsigned numbers: a negative setting picks the last device.
    u32 device = (u32)midi_device.GetInt();
    // With two devices the highest index is 1: a setting of 5 becomes 1, and -1, read as
    // 4294967295, becomes 1 too. The count test guards the subtraction, as 0 - 1 would turn into
    // that same huge number.
    if (count > 0 && device > (u32)(count - 1))
        device = (u32)(count - 1);
    // With no devices the test stops at its first half, so Open is not called.
    if (count <= 0 || !midi->Open((int)device))
    {
        zulPlatform::cApp->Warning("Error initializing MIDI System (Win32)\n");
        return;
    }
    s_midiOpen = true;
    zulPlatform::cApp->Printf("MIDI System Initialized (Win32)\n");
}

// Does nothing unless an open succeeded, so it may be called twice or after a failed start.
void vd_midi_shutdown()
{
    if (!s_midiOpen)
        return;
    zulPlatform::cApp->Printf("Shutting down MIDI\n");
    zulPlatform::cMidiOut->Close();
    s_midiOpen = false;
}

bool vd_midi_is_open()
{
    return s_midiOpen;
}

void vd_game_loop_register_settings()
{
    // A further setting of this group belongs in the same list.
    Cvar_Register({&midi_device});
}
