/*
 * Carries out the hot-key actions, all with one signature: the key code, a data pointer and a
 * 64-bit argument that some use to pick a mode or variant. A result of true takes the key, false
 * leaves it to the next function of its chain. Mode changes are not made on the spot: the wanted
 * mode is stored and a flag bit set for the mode loop to act on. Cheats leave a lasting mark in
 * the player record, and a few of them also need the developer cvar.
 */
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/objects/objectStoreHooks.h"

#include <cstdio>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/objects/classicPlayer.h"
#include "source/tarvo/gamesys/gameOperations.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/objects/player.h"
#include "source/tarvo/sound/mlimbs.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/objects/damage.h"
#include "source/tarvo/objects/objectUse.h"
#include "source/tarvo/objects/playerOps.h"
#include "source/tarvo/objects/levelMapState.h"

u8 sensaround_version = 0;
u8 camera_mode = 0;
u8 camera_object_control = 0;
i16 loop_return_mode = 0;

namespace
{
#define INV_DRUGS 1
#define INV_GRENADES 3
#define INV_MISC_SOFT 9

void Message(const char* text)
{
    tarvo::Interface().ShowMessageLine(text);
}

// Both steps belong together: the mode alone is not acted on without its flag bit. A second
// request made before the first is served replaces it.
void Request(i16 mode)
{
    loop_requested = mode;
    game_request_flags |= LOOP_CHANGE_PENDING;
}

void Cheat()
{
    classic_player()->quest_vars[QV_CHEATS_USED] = CHEATS_USED_MARK;
}

// Asking is not free of effects: with the cvar on it also marks cheats as used, so call it only
// when the cheat is about to run. A missing cvar counts as off.
bool Developer()
{
    zulCvar* c = Cvar_Find("developer");
    if (!c || !c->GetBool())
        return false;
    Cheat();
    return true;
}

bool InCyberspace()
{
    return player_in_cyberspace();
}

bool AutomapAllowed()
{
    return player_has_automap_ware() && !InCyberspace();
}

void Flip(u8& flag, const char* off, const char* on)
{
    // The flag is inverted first, so the message tells the new state.
    flag = !flag;
    Message(flag ? on : off);
}

// The next carried type of a category, cyclic; the current one stays when
// it is the only one.
void SelectNext(i32 category, i32 types)
{
    const i32 current = tarvo::Interface().InventorySelected(category);
    // The steps run up to types itself, so the current item is tried last. With 7 types and
    // current 5 the order is 6, 0, 1, 2, 3, 4, 5. With nothing carried the selection is left
    // alone.
    for (i32 step = 1; step <= types; ++step)
    {
        const i32 item = (current + step) % types;
        if (tarvo::Interface().InventoryCount(category, item) > 0)
        {
            tarvo::Interface().InventorySelect(category, item);
            tarvo::Interface().InventoryRedraw();
            tarvo::Interface().MfdShowInventoryItem(category, item);
            return;
        }
    }
}
} // namespace

// The argument is the mode to enter. A refused automap returns false, so the key passes on to the
// next function of its chain.
bool hotkey_change_mode(u16, void*, u64 b)
{
    if (b == LOOP_AUTOMAP && !AutomapAllowed())
        return false;
    Request((i16)b);
    return true;
}

// Swaps the normal and full-screen views; in other modes nothing is requested, yet the key is
// still taken.
bool hotkey_toggle_view(u16, void*, u64)
{
    if (loop_current == LOOP_NORMAL)
        Request(LOOP_FULLSCREEN);
    else if (loop_current == LOOP_FULLSCREEN)
        Request(LOOP_NORMAL);
    return true;
}

bool hotkey_toggle_music(u16, void*, u64)
{
    if (music_on)
    {
        Message("Music off.");
        music_on = 0;
        music_reset_channels();
        music_countdown = 1;
        return true;
    }
    if (music_available)
        start_level_music();
    // The result of start_level_music tells nothing, as it is false in every case; success is read
    // from the sequencer instead.
    if (music_available && music_sequencer_running())
        Message("Music on.");
    else
    {
        // Music that cannot play stays off, so the switch says what is heard.
        music_on = 0;
        Message("Not enough memory to start music.");
    }
    return true;
}

// An object on the cursor comes first and takes the key whatever it is, so the selected inventory
// grenade is used only with an empty cursor.
bool hotkey_arm_grenade(u16, void*, u64)
{
    if (InCyberspace())
        return false;
    const ObjID held = object_on_cursor;
    if (held)
    {
        ObjRecord* o = active_object_record(held);
        // The timer is set only for an object of class 3 that is not armed yet, so pressing the
        // key again does not restart a running timer.
        if (o && o->obj_class == 3 && !tarvo::Interface().GrenadeArmed(held))
        {
            tarvo::Interface().GrenadeSetTimer(held);
            put_object_on_cursor(held);
        }
        return true;
    }
    tarvo::Interface().InventoryUseSelected(INV_GRENADES);
    return true;
}

bool hotkey_next_grenade(u16, void*, u64)
{
    if (!InCyberspace())
        SelectNext(INV_GRENADES, 7);
    return true;
}

bool hotkey_next_drug(u16, void*, u64)
{
    if (!InCyberspace())
        SelectNext(INV_DRUGS, 7);
    return true;
}

bool hotkey_use_drug(u16, void*, u64)
{
    if (!InCyberspace())
        tarvo::Interface().InventoryUseSelected(INV_DRUGS);
    return true;
}

// The mirror of the grenade and drug keys: these act only in cyberspace, those only outside it.
bool hotkey_next_misc_soft(u16, void*, u64)
{
    if (InCyberspace())
        SelectNext(INV_MISC_SOFT, 9);
    return true;
}

bool hotkey_use_misc_soft(u16, void*, u64)
{
    if (InCyberspace())
        tarvo::Interface().InventoryUseSelected(INV_MISC_SOFT);
    return true;
}

bool hotkey_clear_fullscreen(u16, void*, u64)
{
    tarvo::Interface().FullscreenResetOverlays();
    Message("");
    return true;
}

bool toggle_pause(u16, void*, u64)
{
    paused = !paused;
    tarvo::Interface().ViewRegionPause(paused != 0);
    return true;
}

// Sounds are stopped and the text drawn only on the way into the pause; leaving it is just the
// toggle. The audio log is stopped only when its setting is not 0.
bool pause_hotkey(u16 a, void*, u64 b)
{
    toggle_pause(a, nullptr, b);
    if (paused)
    {
        zulCvar* c = Cvar_Find("audiolog_setting");
        if (c && c->GetInt() != 0)
            audiolog_stop();
        snd_stop_all();
        tarvo::Interface().DrawPauseText();
    }
    return true;
}

bool hotkey_toggle_time(u16, void*, u64)
{
    extern u8 time_running;
    Cheat();
    time_running = !time_running;
    Message(time_running ? "Time turned on" : "Time turned off");
    return true;
}

bool hotkey_reset_camera(u16, void*, u64 b)
{
    if (b != 0)
    {
        // Control can be swapped only in the static mode. The refusal returns early, so it
        // requests no change of mode either.
        if (camera_mode != 1)
        {
            Message("cant toggle");
            return true;
        }
        camera_object_control = !camera_object_control;
        Message(camera_object_control ? "back to obj control" : "back to cam control");
    }
    else
    {
        Message("camera reset");
        camera_mode = 0;
        camera_object_control = 0;
        tarvo::Render().CameraReset();
    }
    Request(LOOP_AUTOMAP);
    return true;
}

bool hotkey_current_camera(u16, void*, u64 b)
{
    switch (b)
    {
        case 1:
            // The dynamic mode cannot go straight to static; another mode has to be chosen first.
            if (camera_mode == 3)
            {
                Message("cant go static");
                return true;
            }
            camera_mode = 1;
            Message("camera static");
            break;
        case 2:
            camera_mode = 2;
            Message("current obj");
            break;
        case 3:
            camera_mode = 3;
            if (!object_on_cursor)
                Message("camera dynamic");
            break;
        default:
            break;
    }
    return true;
}

bool hotkey_salt_the_player(u16, void*, u64)
{
    PlayerRecord* p = classic_player();
    Cheat();
    Request(LOOP_FULLSCREEN);
    for (u8& status : p->damage_over_time)
        status = 0;
    p->fatigue = 0;
    p->hit_points = 255;
    p->cyber_integrity = 255;
    p->energy = 255;
    p->hud_byte = 1;
    return true;
}

bool hotkey_automap_seen(u16, void*, u64)
{
    if (Developer())
        tarvo::ObjectsInterface().AutomapRevealAll();
    return true;
}

bool hotkey_destroy_target(u16, void*, u64)
{
    if (!Developer())
        return true;
    PlayerRecord* p = classic_player();
    const ObjID target = (ObjID)p->target_obj;
    // Ids up to the player's own object are refused, which keeps the player from being the victim.
    if (target <= (ObjID)p->player_obj)
        return true;
    // The hit points are cleared before destroy_object runs, and the object joins the destroyed
    // list only when that call returns true.
    if (ObjRecord* o = active_object_record(target))
        o->hit_points = 0;
    if (destroy_object(target))
        append_destroyed_object(target);
    play_pending_hit_sound();
    return true;
}

bool hotkey_run_intro(u16, void*, u64)
{
    if (!Developer())
        return true;
    select_cutscene(1, 0);
    save_current_palette();
    // The current mode is recorded before the cutscene is requested, so loop_request_return_mode
    // can lead back to it.
    loop_return_mode = loop_current;
    Request(LOOP_CUTSCENE);
    return true;
}

bool hotkey_toggle_physics(u16, void*, u64)
{
    Cheat();
    Flip(physics_running, "Physics turned off", "Physics turned on");
    return true;
}

bool hotkey_invulnerable(u16, void*, u64)
{
    Cheat();
    Flip(player_invulnerable, "invulnerability off", "invulnerability on");
    return true;
}

bool hotkey_sensaround_version(u16, void*, u64 b)
{
    // A negative argument only prints the version; any other value stores its low byte and counts
    // as a cheat. So 2 sets version 2, while -1 just reports.
    if ((i64)b >= 0)
    {
        Cheat();
        sensaround_version = (u8)b;
    }
    zulPlatform::cApp->Printf("Sensaround version is %d\n", sensaround_version);
    return true;
}

bool hotkey_pacifist(u16, void*, u64)
{
    Cheat();
    Flip(critters_pacifist, "pacifism off", "pacifism on");
    return true;
}

bool hotkey_diffdump(u16, void*, u64)
{
    const PlayerRecord* p = classic_player();
    char text[64];
    std::snprintf(text, sizeof text, "diff=%d,%d,%d,%d\n", p->difficulty[0], p->difficulty[1],
                  p->difficulty[2], p->difficulty[3]);
    Message(text);
    return true;
}

bool hotkey_toggle_difficulty(u16, void*, u64 b)
{
    // Arguments 1 to 4 pick difficulty[0] to difficulty[3]; anything else is ignored without
    // marking a cheat. The level goes round 0, 1, 2, 3 and back to 0.
    if (b < 1 || b > 4)
        return true;
    Cheat();
    u8& level = classic_player()->difficulty[b - 1];
    level = (u8)((level + 1) % 4);
    return true;
}

bool hotkey_toggle_ai(u16, void*, u64)
{
    Cheat();
    Flip(ai_running, "AI state off\n", "AI state on\n");
    return true;
}

bool hotkey_toggle_safety_net(u16, void*, u64)
{
    if (Developer())
        Flip(safety_net, "Safety Net off\n", "Safety Net on\n");
    return true;
}

bool hotkey_give_player(u16, void*, u64)
{
    Cheat();
    give_player_all();
    tarvo::Interface().InventoryRedraw();
    tarvo::Mfds().RefreshBoth();
    return true;
}

bool start_level_music()
{
    music_on = 1;
    // The state machine starts over: no transition, overlay or layer of the
    // music that played before carries into the level's.
    music_countdown = 100;
    music_state_init();
    music_overlay_countdown = 0;
    music_hold_countdown = 0;
    music_clear_layers();
    const PlayerRecord* p = classic_player();
    if (ObjRecord* o = active_object_record((ObjID)p->player_obj))
        music_set_zone_from_tile(o->loc.x >> 8, o->loc.y >> 8);
    if (music_state_on && music_transition_table[0] != 0xFF)
        music_request_transition(0);
    // The countdown was held at 100 while the state was rebuilt; it drops to 1 only now that zone
    // and transition are set.
    music_countdown = 1;
    music_combat_deadline = 0;
    return false;
}

// A non-zero argument plays the cutscene and records the mode to come back to; zero goes straight
// to the mode recorded earlier.
void loop_switch_endgame(u8 endgame)
{
    music_set_mode(2);
    if (endgame)
    {
        select_cutscene(0, 1);
        save_current_palette();
        loop_return_mode = loop_current;
        Request(LOOP_CUTSCENE);
        return;
    }
    loop_request_return_mode();
}

void loop_request_return_mode()
{
    if (loop_return_mode == LOOP_AUTOMAP && !AutomapAllowed())
        return;
    Request(loop_return_mode);
}
