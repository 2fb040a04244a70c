// The classic game's console commands and their game-thread bodies.
#include "source/tarvo/gamesys/classicCommands.h"
#include <cctype>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <utility>

#include "source/tarvo/core/menuHooks.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/physics/physics.h"
#include "source/tarvo/gamesys/classicCommandTables.h"
#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/objects/worldObjectHooks.h"
#include "source/tarvo/gamesys/hotkeys.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/levelChange.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/movementControls.h"
#include "source/tarvo/core/playerInterfaceHooks.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/weaponAmmo.h"
#include "source/tarvo/sound/audiolog.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"
#include "source/tarvo/objects/worldPasses.h"

namespace
{
// Looks the setting up on each call, so a change takes effect at once. A setting that is not
// registered counts as off.
bool DeveloperOn()
{
    zulCvar* c = Cvar_Find("developer");
    return c && c->GetInt() != 0;
}

// Writes a fixed mark instead of counting, so repeated cheats leave the same value. It reads
// through `player`, which must be set by then.
void MarkCheat()
{
    player->quest_vars[QV_CHEATS_USED] = CHEATS_USED_MARK;
}

void Print(const char* format, ...) __attribute__((format(ZUL_PRINTF_FORMAT, 1, 2)));
// Output beyond 255 characters is cut by vsnprintf. The finished text goes out through "%s", so a
// percent sign in it is not taken as a format a second time.
void Print(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    zulPlatform::cApp->Printf("%s", text);
}

// Wraps a hot key body at compile time, so a table row can still hold a plain function pointer.
// The setting is tested when the body runs, not when the command is typed; with it off, F is not
// called and the result is false.
template <HotkeyFunc F> bool DeveloperOnly(u16 a, void* p, u64 b)
{
    return DeveloperOn() && F(a, p, b);
}

// Body for a command that is accepted and succeeds without doing anything.
bool Nothing(u16, void*, u64)
{
    return true;
}

bool HudColour(u16, void*, u64)
{
    return tarvo::Interface().HudCycleColourScheme();
}

// "reload_weapon <differ>": any other number than 0 asks for the next
// ammunition type.
bool ReloadWeapon(u16, void*, u64 b)
{
    reload_weapon_run(b != 0);
    return true;
}

// The inventory's and the wares' hot keys, through the player interface.
// A number argument comes in the 64-bit value (Run); a number beyond 32
// bits stays out of range instead of wrapping into it.
i32 NumberArg(u64 b)
{
    // The value is read as signed first, so negative numbers survive. A plain cast to 32 bits
    // would turn 4294967297 into 1; here it becomes 2147483647.
    const i64 n = (i64)b;
    return (i32)(n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : n));
}
bool side_icon_later(u16, void*, u64 b)
{
    return tarvo::Interface().SideIconToggle(NumberArg(b));
}
bool cycle_weapons_later(u16, void*, u64 b)
{
    // Just the sign counts: -5 steps back by one, while 0 and 7 both step forward by one.
    return tarvo::Interface().InventoryCycleWeapon((i64)b < 0 ? -1 : 1);
}
bool invent_page_later(u16, void*, u64 b)
{
    return tarvo::Interface().InventoryCyclePage(NumberArg(b));
}
bool lantern_change_setting_later(u16, void*, u64)
{
    return tarvo::Interface().LanternChangeSetting();
}
bool shield_change_setting_later(u16, void*, u64)
{
    return tarvo::Interface().ShieldChangeSetting();
}

bool showhelp_later(u16, void*, u64)
{
    return tarvo::Interface().ShowHelpRequest();
}

// "use_drug [n]": drug n, or the one selected in the inventory.
bool UseDrug(u16 a, void* user, u64 b)
{
    // Drug 0 is a valid choice, so b alone cannot say whether a number was typed. Run sets a to 1
    // for that, and a = 0 takes the hot key's path.
    if (!a)
        return hotkey_use_drug(a, user, b);
    tarvo::Interface().UseDrug((i32)b);
    return true;
}

bool mfd_button_later(u16, void*, u64 b)
{
    return tarvo::Mfds().ButtonCommand(NumberArg(b));
}

// The key comes in a, not in b as for the other numbered commands, because ARG_KEYPAD fills a.
// Going through i16 keeps the sign of a negative key posted from elsewhere.
bool keypad_later(u16 a, void*, u64)
{
    return tarvo::Interface().KeypadCommand((i32)(i16)a);
}

// Any value other than 0 counts as on and is switched to 0. The message is picked by the new
// state, and without the setting nothing is shown.
bool ToggleOnlineHelp(u16, void*, u64)
{
    zulCvar* c = Cvar_Find("online_help");
    if (!c)
        return false;
    const bool on = c->GetInt() == 0;
    c->Set(on ? "1" : "0");
    char text[128];
    get_string_by_ref(on ? 0x087F000C : 0x087F000D, text, sizeof text);
    tarvo::Interface().ShowMessageLine(text);
    return true;
}

bool ChangeGamma(u16, void*, u64 b)
{
    zulCvar* c = Cvar_Find("gamma");
    if (!c)
        return false;
    const i32 before = c->GetInt(), amount = (i32)b;
    i32 after = before + amount;
    // The clamp keeps the setting in 0 to 99, and the message depends on whether the value moved.
    // From 95, an amount of 10 gives 105, stored as 99 with "Gamma Raised"; the same command again
    // leaves 99 and reports "Gamma Maxed Out".
    after = after < 0 ? 0 : after > 99 ? 99 : after;
    char value[16];
    std::snprintf(value, sizeof value, "%d", (int)after);
    c->Set(value);
    const char* text = amount >= 0 ? (after != before ? "Gamma Raised" : "Gamma Maxed Out")
                                   : (after != before ? "Gamma Lowered" : "Gamma at Minimum");
    tarvo::Interface().ShowMessageLine(text);
    return true;
}

bool OpenLoadPage(u16, void*, u64)
{
    tarvo::Menus().RequestLoadPage();
    return true;
}

bool OpenSavePage(u16, void*, u64)
{
    tarvo::Menus().RequestSavePage();
    return true;
}

bool AudiologCancel(u16, void*, u64)
{
    audiolog_stop();
    return true;
}

// The second body of toggle_options, which Run posts with the automap's context. Unlike
// options_from_game it leaves sounds and the audio log alone and just asks for the menu loop.
bool AutomapOptionsRequest(u16, void*, u64)
{
    // The automap turns its options request into the change to the menus.
    loop_requested = LOOP_MENU;
    game_request_flags |= LOOP_CHANGE_PENDING;
    return true;
}

// Tells Run how to turn the typed text into the a and b a body receives. A kind that can reject
// its argument makes Run print the row's usage text, so such a row must have one; the kinds that
// never reject may leave it null.
enum ArgKind : u8
{
    ARG_NONE,
    ARG_INT,        // b = atoi, required
    ARG_INT_OPT,    // b = atoi when given, else -1
    ARG_HEX,        // b = strtol base 16, required
    ARG_DIFFICULTY, // b = ((atoi - 1) & 3) + 1, required
    ARG_FIXED_OPT,  // a = 1, b = atof * 65536 when given, else 0, 0
    ARG_CONST,      // b = the row's constant
    ARG_KEYPAD,     // a = atoi, b = 0, required
    ARG_TRIPLE,     // b = a triple of the type tables, required
    ARG_LEVEL,      // a = level 0..13, b = elevator (0 when not given), required
    ARG_OBJID,      // b = an ObjID below 872, required
    ARG_DRUG_OPT,   // a = 1, b = drug 0..6 when given, else 0, 0
};

// One row is all Run needs: it parses by `args`, then posts `body` with `context` and `paused`
// passed on unchanged.
struct Command
{
    const char* name;
    HotkeyFunc body;
    ArgKind args;
    i32 constant;
    const char* usage;
    i32 context;
    u8 paused;
    // When set, it is posted right after the first body, with a and b both 0 whatever was typed.
    HotkeyFunc second; // toggle_options posts a second call
};

constexpr i32 G = HOTKEY_CONTEXT_GAME;

// Sets the cheat mark before spawning. There is no test of the developer setting here, unlike in
// summon_obj_body.
bool spawn_cyberspace_guardian_body(u16, void*, u64)
{
    MarkCheat();
    spawn_cyberspace_guardian();
    return true;
}

// The commands in registration order; a row and its body are all a new
// command needs: the count, the names and the console nodes come from here.
const Command kCommands[] = {
    {"show_string", &show_string_body, ARG_HEX, 0, "show_string <ref>\n", G, 0, nullptr},
    {"spawn_evil_otto", &spawn_cyberspace_guardian_body, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"destroy_targeted_object", &DeveloperOnly<hotkey_destroy_target>, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"diffdump_game", &hotkey_diffdump, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"toggle_difficulty", &hotkey_toggle_difficulty, ARG_DIFFICULTY, 0, "toggle_difficulty <type>\n", G, 1,
     nullptr},
    {"give_player", &hotkey_give_player, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"toggle_ai", &hotkey_toggle_ai, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"toggle_safety_net", &DeveloperOnly<hotkey_toggle_safety_net>, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"pacifist", &hotkey_pacifist, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"toggle_physics", &hotkey_toggle_physics, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"run_intro", &DeveloperOnly<hotkey_run_intro>, ARG_NONE, 0, nullptr, HOTKEY_CONTEXT_FRONT_END, 1,
     nullptr},
    {"automap_seen", &DeveloperOnly<hotkey_automap_seen>, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"salt_the_player", &hotkey_salt_the_player, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"reset_camera", &hotkey_reset_camera, ARG_INT, 0, "reset_camera <num>\n", G, 1, nullptr},
    {"current_camera", &hotkey_current_camera, ARG_INT, 0, "current_camera <num>\n", G, 1, nullptr},
    {"player_mass", &player_mass_body, ARG_FIXED_OPT, 0, nullptr, G, 1, nullptr},
    {"player_hardness", &player_hardness_body, ARG_FIXED_OPT, 0, nullptr, G, 1, nullptr},
    {"sensaround_version", &hotkey_sensaround_version, ARG_INT_OPT, 0, nullptr, G, 0, nullptr},
    {"invulnerable", &hotkey_invulnerable, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"toggle_speed", &toggle_speed_body, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"toggle_freelook", &toggle_freelook_body, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"toggle_time", &hotkey_toggle_time, ARG_NONE, 0, nullptr, -1, 1, nullptr},
    {"showhelp", &showhelp_later, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"objdump", &objdump_body, ARG_OBJID, 0, "usage: objdump <ObjID>\n", G, 1, nullptr},
    {"toggle_view", &hotkey_toggle_view, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"toggle_olh", &ToggleOnlineHelp, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"change_gamma", &ChangeGamma, ARG_INT, 0, "usage: change_gamma <amount>\n", G, 1, nullptr},
    {"keyhelp", &Nothing, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"map_view", &hotkey_change_mode, ARG_CONST, 8, nullptr, G, 0, nullptr},
    {"normal_view", &hotkey_change_mode, ARG_CONST, 0, nullptr, G, 0, nullptr},
    {"full_view", &hotkey_change_mode, ARG_CONST, 1, nullptr, G, 0, nullptr},
    {"pause", &pause_hotkey, ARG_CONST, 1, nullptr, G, 1, nullptr},
    {"toggle_music", &hotkey_toggle_music, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"hud_color", &HudColour, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"clear_fullscreen", &hotkey_clear_fullscreen, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"toggle_options", &options_from_game, ARG_NONE, 0, nullptr, G, 1, &AutomapOptionsRequest},
    {"arm_grenade", &hotkey_arm_grenade, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"select_grenade", &hotkey_next_grenade, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"use_drug", &UseDrug, ARG_DRUG_OPT, 0, "use_drug <number>\n", G, 0, nullptr},
    {"select_misc_soft", &hotkey_next_misc_soft, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"use_misc_soft", &hotkey_use_misc_soft, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"select_drug", &hotkey_next_drug, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"reload_weapon", &ReloadWeapon, ARG_INT, 0, "reload_weapon <differ>\n", G, 0, nullptr},
    {"load_game", &OpenLoadPage, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"save_game", &OpenSavePage, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"audiolog_cancel", &AudiologCancel, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"cycle_weapons", &cycle_weapons_later, ARG_INT, 0, "cycle_weapons <direction>\n", G, 0, nullptr},
    {"keypad", &keypad_later, ARG_KEYPAD, 0, "keypad <number>\n", G, 0, nullptr},
    {"side_icon", &side_icon_later, ARG_INT, 0, "side_icon <number>\n", G, 0, nullptr},
    {"lantern_change_setting", &lantern_change_setting_later, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"shield_change_setting", &shield_change_setting_later, ARG_NONE, 0, nullptr, G, 0, nullptr},
    {"invent_page", &invent_page_later, ARG_INT, 0, "invent_page <number>\n", G, 0, nullptr},
    {"mfd_button", &mfd_button_later, ARG_INT, 0, "mfd_button <number>\n", G, 0, nullptr},
    {"summon_obj", &summon_obj_body, ARG_TRIPLE, 0, "summon_obj <triple>\n", G, 0, nullptr},
    {"player_pos", &player_pos_body, ARG_NONE, 0, nullptr, G, 1, nullptr},
    {"level", &level_body, ARG_LEVEL, 0, level_command_usage, G, 0, nullptr},
};

constexpr i32 kCommandCount = (i32)(sizeof kCommands / sizeof kCommands[0]);

// The order of the tests matters: the class is checked before it indexes the subclass counts, and
// both before they index the type counts. The unsigned compare rejects negative values together
// with anything above 24 bits.
bool ValidTriple(i32 triple)
{
    const i32 cls = TRIPLE_CLASS(triple), sub = TRIPLE_SUBCLASS(triple), type = TRIPLE_TYPE(triple);
    return (u32)triple <= 0xFFFFFF && cls < NUM_CLASSES && sub < obj_subclass_counts[cls] &&
           type < obj_type_counts[cls][sub];
}

// Parses and checks the arguments, then hands the body to the game thread. A rejected argument
// prints the usage and posts nothing. The body's own result is not seen here, so a body has to
// report its failures itself.
void Run(i32 index)
{
    const Command& c = kCommands[index];
    const bool given = Cmd_Argc() > 1;
    // A missing argument becomes an empty text rather than a null pointer, so the cases below can
    // parse first and judge `given` separately.
    const char* arg = given ? Cmd_Argv(1) : "";
    u16 a = 0;
    u64 b = 0;
    bool usage = false;
    switch (c.args)
    {
        case ARG_NONE:
            break;
        case ARG_INT:
            usage = !given;
            b = (u64)(i64)std::atoi(arg);
            break;
        case ARG_INT_OPT:
            // The -1 is widened as a signed value, so the body can read it back as -1 from the
            // 64-bit b.
            b = given ? (u64)(i64)std::atoi(arg) : (u64)(i64)-1;
            break;
        case ARG_HEX:
            usage = !given;
            b = (u64)(i64)std::strtol(arg, nullptr, 16);
            break;
        case ARG_DIFFICULTY:
            usage = !given;
            // Wraps any number into 1 to 4 instead of rejecting it: 4 stays 4, 5 becomes ((5 - 1)
            // & 3) + 1 = 1, and 0 becomes 4.
            b = (u64)(((std::atoi(arg) - 1) & 3) + 1);
            break;
        case ARG_FIXED_OPT:
            if (given)
            {
                // The flag separates "set it to 0" from "just show it", since b is 0 in both
                // cases. An argument of 1.5 gives b = 98304 in 16.16.
                a = 1;
                b = (u64)(i64)(i32)(std::atof(arg) * 65536.0);
            }
            break;
        case ARG_CONST:
            b = (u64)(i64)c.constant;
            break;
        case ARG_KEYPAD:
        {
            // Keys 0-9, 10 delete, 11 clear; anything else gets the usage.
            const long key = std::atol(arg);
            // The range is tested on the full long before the cast to u16. Tested afterwards,
            // 65537 would pass as key 1.
            usage = !given || key < 0 || key > 11;
            a = (u16)key;
            break;
        }
        case ARG_TRIPLE:
        {
            const i32 triple = summon_triple_from_argument(arg);
            // The argument may be a name from the summon table or a hex number; either way the
            // result must name an existing type before it is posted.
            usage = !given || !ValidTriple(triple);
            b = (u64)triple;
            break;
        }
        case ARG_LEVEL:
        {
            const long level = std::atol(arg);
            usage = !given || level < 0 || level >= ELEVATOR_LEVELS;
            a = (u16)level;
            // The elevator number is not checked here, because level_elevator_tile treats one out
            // of range as elevator 0.
            b = (u64)(i64)(Cmd_Argc() > 2 ? std::atol(Cmd_Argv(2)) : 0);
            break;
        }
        case ARG_DRUG_OPT:
        {
            // Without a number the selected drug, as the hot key.
            const long drug = std::atol(arg);
            // atol reads "abc" as 0, which would be a valid drug, so the first character must be a
            // digit. The cast to unsigned char is needed because isdigit is undefined for negative
            // char values.
            usage = given && (drug < 0 || drug > 6 || !std::isdigit((unsigned char)arg[0]));
            a = given ? 1 : 0;
            b = (u64)(given ? drug : 0);
            break;
        }
        case ARG_OBJID:
        {
            const long id = std::atol(arg);
            // Only the upper end is rejected. Zero and negative ids pass on purpose of
            // objdump_body, which takes them to mean the player's object.
            usage = !given || id >= NUM_OBJECTS;
            b = (u64)(i64)id;
            break;
        }
    }
    if (usage)
    {
        zulPlatform::cApp->Printf("%s", c.usage);
        return;
    }
    post_to_game_thread(c.body, a, b, c.context, c.paused);
    if (c.second)
        post_to_game_thread(c.second, 0, 0, HOTKEY_CONTEXT_AUTOMAP, 1);
}

// Gives each row a handler function of its own. The handler receives no arguments, so the row's
// index has to be part of its type.
template <int N> void Handle()
{
    Run(N);
}

// One console node per row, each with the handler of its row's index.
// Array elements are constructed in order: the nodes join the command list
// in table order.
template <class Rows> struct CommandNodes;
template <int... N> struct CommandNodes<std::integer_sequence<int, N...>>
{
    zulConsoleCommand nodes[sizeof...(N)] = {{kCommands[N].name, &Handle<N>}...};
};
using AllNodes = CommandNodes<std::make_integer_sequence<int, kCommandCount>>;

struct SummonName
{
    const char* name;
    i32 triple;
};

// The row with the null name ends the search in summon_triple_from_argument, so new names belong
// above it.
const SummonName kSummonNames[] = {
    {"human", 0x0E0000},         {"gor", 0x0E0001},
    {"insect", 0x0E0002},        {"avian", 0x0E0003},
    {"plant", 0x0E0004},         {"zero", 0x0E0005},
    {"player", 0x0E0006},        {"inviso", 0x0E0007},
    {"virus", 0x0E0008},         {"lift", 0x0E0100},
    {"repairbot", 0x0E0101},     {"servbot", 0x0E0102},
    {"execbot", 0x0E0103},       {"lgturret", 0x0E0104},
    {"hopper", 0x0E0105},        {"security_bot1", 0x0E0106},
    {"security_bot2", 0x0E0107}, {"autobomb", 0x0E0108},
    {"repairbot2", 0x0E0109},    {"flier", 0x0E010A},
    {"security_bot3", 0x0E010B}, {"cyborg_drone", 0x0E0200},
    {"warrior", 0x0E0201},       {"assassin", 0x0E0202},
    {"cyberbabe", 0x0E0203},     {"elite_guard", 0x0E0204},
    {"cortex_reaver", 0x0E0205}, {"mutant_borg", 0x0E0206},
    {"cyberdog", 0x0E0300},      {"cyberguard", 0x0E0301},
    {"cyber_cortex", 0x0E0302},  {"cyber_dyn_ice", 0x0E0303},
    {"cyber_hnt_kil", 0x0E0304}, {"cyber_vessak", 0x0E0305},
    {"cyberguard2", 0x0E0306},   {"robobabe", 0x0E0400},
    {"warden", 0x0E0401},        {nullptr, 0},
};

// Fills in the player's position from the physics body, or from the object's location when there
// is none. A handle of -1 then tells the caller that there are no physics parameters to read. On
// false, neither output has been written.
bool PlayerBody(PhysState* state, i32* handle)
{
    const ObjID id = (ObjID)player->player_obj;
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
        return false;
    const ObjRecord& o = objs[id];
    if (obj_has_body(o))
    {
        phys_get_state_k2(o.ph, state);
        *handle = o.ph;
        return true;
    }
    // Without a body the object's own location stands in (8.8 to 16.16).
    *state = PhysState();
    // A location of 0x1280, the middle of tile 18, becomes 0x128000, which is 18.5 in 16.16.
    state->pos[0] = (fix)o.loc.x << 8;
    state->pos[1] = (fix)o.loc.y << 8;
    state->pos[2] = (fix)o.loc.z << 11;
    *handle = -1;
    return true;
}

// Shared by the mass and hardness commands, which differ in the index and the label. Reading the
// value sets the cheat mark too. A player without a physics body is refused, as there is nothing
// to read or change.
bool WalkerParameter(u16 a, u64 b, i32 index, const char* label)
{
    if (!DeveloperOn())
        return false;
    MarkCheat();
    PhysState state;
    i32 handle;
    if (!PlayerBody(&state, &handle) || handle < 0)
        return false;
    fix params[8] = {};
    // All the parameters are fetched first and then written back as a set, so changing one entry
    // keeps the others as they were.
    phys_get_params_k2(handle, params);
    if (a)
    {
        params[index] = (fix)(i64)b;
        phys_set_params_k2(handle, params);
    }
    Print("%s: %f\n", label, params[index] / 65536.0);
    return true;
}

// The shift rounds down and the low half is added as a positive fraction, so negative values come
// out right: -0.5 is 0xFFFF8000, giving -1 + 0.5.
double Decimal(fix v)
{
    return (double)(v >> 16) + (double)(v & 0xFFFF) / 65536.0;
}
} // namespace

i32 classic_command_count()
{
    return kCommandCount;
}

// Returns null for an index outside the table, so a caller can walk from 0 up to
// classic_command_count.
const char* classic_command_name(i32 index)
{
    return index >= 0 && index < kCommandCount ? kCommands[index].name : nullptr;
}

// Names are compared exactly, case included, and before the hex parse. The order matters, because
// strtol would read "avian" as hex A and stop at the "v".
i32 summon_triple_from_argument(const char* argument)
{
    for (const SummonName* n = kSummonNames; n->name; n++)
        if (std::strcmp(n->name, argument) == 0 && n->triple != 0)
            return n->triple;
    return (i32)std::strtol(argument, nullptr, 16);
}

// Expects a reference to text, which is printed as a C string; a long one is cut to the buffer in
// Print.
bool show_string_body(u16, void*, u64 b)
{
    if (!DeveloperOn())
        return false;
    const ResRef ref = (ResRef)b;
    Print("REF %08X: %s\n", (unsigned)ref, (const char*)ResGetRefPtr(ref));
    return true;
}

bool objdump_body(u16, void*, u64 b)
{
    if (!DeveloperOn())
        return false;
    i32 id = (i32)(i64)b;
    if (id <= 0)
        id = player->player_obj;
    // This test also covers the player's id just put in, so a missing player object is reported
    // instead of being read.
    if (id <= 0 || id >= NUM_OBJECTS || !objs[id].active)
    {
        Print("Object %d not active\n", (int)id);
        return true;
    }
    const ObjRecord& o = objs[id];
    Print("Id: %d (SpecId %d)\n", (int)id, (int)o.specID);
    Print("Class: (%d, %d, %d)\n", (int)o.obj_class, (int)o.subclass, (int)o.type);
    Print("PH: %d\n", (int)o.ph);
    Print("Frame: %d\n", (int)o.frame);
    Print("Loc: %02.2f %02.2f %02.2f\n", o.loc.x / 256.0, o.loc.y / 256.0, o.loc.z / 256.0);
    Print("Ang: %d %d %d\n", (int)o.loc.pitch, (int)o.loc.heading, (int)o.loc.bank);
    if (o.obj_class == 7)
    {
        const u8* r = (const u8*)obj_class_record((ObjID)id);
        // The two words follow the record's header. Copying them byte by byte needs no alignment
        // of the record.
        u32 data1, data2;
        std::memcpy(&data1, r + sizeof(ObjClassHeader), 4);
        std::memcpy(&data2, r + sizeof(ObjClassHeader) + 4, 4);
        Print("CV: %d, Data1: %08X, Data2: %08X\n", (int)r[0], (unsigned)data1, (unsigned)data2);
    }
    return true;
}

// Also works without a physics body, through the fallback in PlayerBody. The tile is the whole
// part of the 16.16 position.
bool player_pos_body(u16, void*, u64)
{
    if (!DeveloperOn())
        return false;
    MarkCheat();
    PhysState state;
    i32 handle;
    if (!PlayerBody(&state, &handle))
        return false;
    Print("level %d, pos = (%.02f, %.02f, %.02f) -- tile = (%d, %d)\n", (int)player->level,
          Decimal(state.pos[0]), Decimal(state.pos[1]), Decimal(state.pos[2]), (int)(state.pos[0] >> 16),
          (int)(state.pos[1] >> 16));
    return true;
}

bool player_mass_body(u16 a, void*, u64 b)
{
    return WalkerParameter(a, b, 0, "player_mass");
}

bool player_hardness_body(u16 a, void*, u64 b)
{
    return WalkerParameter(a, b, 2, "player_hardness");
}

// Creates the object in the neighbouring tile the player faces, diagonals included. False means no
// active player object or that nothing was created.
bool summon_obj_body(u16, void*, u64 b)
{
    if (!DeveloperOn())
        return false;
    MarkCheat();
    const ObjID me = (ObjID)player->player_obj;
    if (me <= 0 || me >= NUM_OBJECTS || !objs[me].active)
        return false;
    static const i8 kStep[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
    // The heading has 256 steps to a turn and is scaled to 65536. Adding half an octant rounds to
    // the nearest of eight directions, and the mask closes the circle: 64 gives 0x5000 >> 13 = 2,
    // the step {1, 0}, while 240 gives 8, masked to 0.
    const u32 heading = (u32)objs[me].loc.heading << 8;
    const i32 octant = (i32)(((heading + 0x1000) >> 13) & 7);
    const i32 x = (objs[me].loc.x >> 8) + kStep[octant][0], y = (objs[me].loc.y >> 8) + kStep[octant][1];
    // The tile is packed with y in the upper 16 bits and x in the lower.
    return create_object_at_tile((i32)b, y << 16 | x) != 0;
}

// Moves the player to an elevator tile, changing level first if needed. The tile is looked up
// before anything changes, so a bad level number leaves the game as it was.
bool level_body(u16 a, void*, u64 b)
{
    i32 x, y;
    if (!level_elevator_tile((i32)a, (i32)(i64)b, &x, &y))
        return false;
    MarkCheat();
    if (a != player->level)
    {
        // Tested before change_level, so the player stays on the current level when the requested
        // one has no archive.
        if (!level_archive_present((i32)a))
        {
            Print("Level %d is not part of this game\n", (int)a);
            return false;
        }
        change_level((i32)a);
    }
    // Looked up after the level change, so the move works on the player's object as it is now.
    const ObjID me = (ObjID)player->player_obj;
    if (me <= 0 || me >= NUM_OBJECTS || !objs[me].active)
        return false;
    // Starting from a copy of the current location keeps the height and angles, and any coordinate
    // not replaced below.
    ObjLoc loc = objs[me].loc;
    // Coordinates of 0x4000 or more leave the player's coordinate as it is.
    if (x < 0x4000)
        loc.x = (u16)(x * 256 + 128);
    // Adding 128 aims at the middle of the tile: tile 18 becomes 18 * 256 + 128 = 4736, or 18.5.
    // ELEVATOR_NO_TILE is 0xF000 and fails the test.
    if (y < 0x4000)
        loc.y = (u16)(y * 256 + 128);
    move_object_to(me, &loc, true);
    return true;
}

bool toggle_speed_body(u16, void*, u64)
{
    run_toggle = run_toggle ? 0 : 1;
    return true;
}

bool toggle_freelook_body(u16, void*, u64)
{
    freelook_toggle = !freelook_toggle;
    return true;
}

// Silences the game before asking for the menu loop, so that sounds do not play on into it.
bool options_from_game(u16, void*, u64)
{
    zulCvar* log = Cvar_Find("audiolog_setting");
    if (log && log->GetInt() != 0)
        audiolog_stop();
    zulCvar* sound = Cvar_Find("sound");
    // A missing setting counts as sound on here, so the voices are still stopped. The audio log
    // test above works the other way: without its setting the log is left alone.
    if (!sound || sound->GetInt() != 0)
        snd_stop_all();
    // The two lines belong together: the first names the loop to enter, the second flags that a
    // change is waiting.
    loop_requested = LOOP_MENU;
    game_request_flags |= LOOP_CHANGE_PENDING;
    return true;
}

// The nodes have static storage because they must outlive this call. A second call finds them
// already constructed and registers nothing again.
void register_classic_commands()
{
    // Members are constructed in declaration order: the nodes join the
    // command list in table order, once.
    static AllNodes commands;
    (void)commands;
}
