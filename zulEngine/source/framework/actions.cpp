// Key-name tables, bindings, actions and the "bind", "unbind" and
// "listbinds" commands.
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/framework/bind.h"
#include "zulEngine/source/framework/actions.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/framework/engine.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/platform/platformAppConfig.h"

namespace
{
// One unmodified key. A null display leaves GetKeyName to fall back on the table name, so code 9
// shows as "tab" while code 39 shows as "Quote".
struct BaseKey
{
    i32 code;
    const char* name;
    const char* display;
};

// Keys whose names and display names do not follow a numbered pattern; the
// numbered runs (digits, letters, function keys, keypad digits and letters,
// international and language keys) are added by BuildKeyboard.
const BaseKey kNamedKeys[] = {
    {8, "backspace", nullptr},
    {9, "tab", nullptr},
    {13, "enter", nullptr},
    {27, "escape", nullptr},
    {32, "space", nullptr},
    {39, "quote", "Quote"},
    {43, "Plus", "Plus"},
    {44, "comma", nullptr},
    {45, "minus", nullptr},
    {46, "period", nullptr},
    {47, "slash", nullptr},
    {59, "semicolon", nullptr},
    {60, "less", nullptr},
    {61, "equals", nullptr},
    {62, "greater", nullptr},
    {63, "question_mark", "Question Mark"},
    {91, "left_brack", "Left Bracket"},
    {92, "backslash", nullptr},
    {93, "right_brack", "Right Bracket"},
    {94, "caret", nullptr},
    {96, "backquote", "Backquote"},
    {256, "caps_lock", "Caps Lock"},
    {269, "prnscreen", "Print Screen"},
    {270, "scrlock", "Scroll Lock"},
    {271, "pause", nullptr},
    {272, "insert", nullptr},
    {273, "home", nullptr},
    {274, "pageup", nullptr},
    {275, "delete", nullptr},
    {276, "end", nullptr},
    {277, "pagedown", nullptr},
    {278, "right", nullptr},
    {279, "left", nullptr},
    {280, "down", nullptr},
    {281, "up", nullptr},
    {282, "numlock", nullptr},
    {283, "kp_divide", "NumPad Divide"},
    {284, "kp_mul", "NumPad Multiply"},
    {285, "kp_minus", "NumPad Minus"},
    {286, "kp_plus", "NumPad Plus"},
    {287, "kp_enter", "NumPad Enter"},
    {297, "kp_0", "NumPad 0"},
    {298, "kp_period", "NumPad Period"},
    {299, "lctrl", "Left Ctrl"},
    {300, "lshift", "Left Shift"},
    {301, "lalt", "Left Alt"},
    {302, "rctrl", "Right Ctrl"},
    {303, "rshift", "Right Shift"},
    {304, "ralt", "Right Alt"},
    {305, "isokey1", "ISO Key 1"},
    {306, "isokey2", "ISO Key 2"},
    {307, "application", nullptr},
    {308, "power", nullptr},
    {309, "kp_equals", "NumPad Equals"},
    {322, "execute", nullptr},
    {323, "help", nullptr},
    {324, "menu", nullptr},
    {325, "select", nullptr},
    {326, "stop", nullptr},
    {327, "again", nullptr},
    {328, "undo", nullptr},
    {329, "cut", nullptr},
    {330, "copy", nullptr},
    {331, "paste", nullptr},
    {332, "find", nullptr},
    {333, "mute", nullptr},
    {334, "volumeup", "Volume Up"},
    {335, "volumedown", "Volume Down"},
    {336, "kp_comma", "NumPad Comma"},
    {337, "kp_equalsas400", "NumPad Equals AS/400"},
    {356, "alterase", "Erase Eaze"},
    {357, "sysreq", "SysReq"},
    {358, "cancel", nullptr},
    {359, "clear", nullptr},
    {360, "prior", nullptr},
    {361, "return2", "Return 2"},
    {362, "separator", nullptr},
    {363, "out", nullptr},
    {364, "oper", nullptr},
    {365, "clearagain", "Clear Again"},
    {366, "crsel", "CrSel"},
    {367, "exsel", "ExSel"},
    {368, "kp_00", "NumPad 00"},
    {369, "kp_000", "NumPad 000"},
    {370, "thousandsseparator", "Thousands Separator"},
    {371, "decimalseparator", "Decimal Separator"},
    {372, "currencyunit", "Currency Unit"},
    {373, "currencysubunit", "Currency Subunit"},
    {374, "kp_leftparen", "NumPad Left Parenthesis"},
    {375, "kp_rightparen", "NumPad Right Parenthesis"},
    {376, "kp_leftbrace", "NumPad Left Brace"},
    {377, "kp_rightbrace", "NumPad Right Brace"},
    {378, "kp_tab", "NumPad Tab"},
    {379, "kp_backspace", "NumPad Backspace"},
    {386, "kp_xor", "NumPad XOR"},
    {387, "kp_power", "NumPad Power"},
    {388, "kp_percent", "NumPad Percent"},
    {389, "kp_less", "NumPad Less"},
    {390, "kp_greater", "NumPad Greater"},
    {391, "kp_ampersand", "NumPad Ampersand"},
    {392, "kp_dblampersand", "Numpad Double Ampersand"},
    {393, "kp_verticalbar", "NumPad Vertical Bar"},
    {394, "kp_dblverticalbar", "NumPad Double Vertical Bar"},
    {395, "kp_colon", "NumPad Colon"},
    {396, "kp_hash", "NumPad Hash"},
    {397, "kp_space", "NumPad Space"},
    {398, "kp_at", "NumPad At"},
    {399, "kp_exclam", "NumPad Exclamation"},
    {400, "kp_memstore", "NumPad MemStore"},
    {401, "kp_memrecall", "NumPad MemRecall"},
    {402, "kp_memclear", "NumPad MemClear"},
    {403, "kp_memadd", "NumPad MemAdd"},
    {404, "kp_memsubtract", "NumPad MemSubtract"},
    {405, "kp_memmultiply", "NumPad MemMultiply"},
    {406, "kp_memdivide", "NumPad MemDivide"},
    {407, "kp_plusminus", "NumPad PlusMinus"},
    {408, "kp_clear", "NumPad Clear"},
    {409, "kp_clearentry", "NumPad ClearEntry"},
    {410, "kp_binary", "NumPad Binary"},
    {411, "kp_octal", "NumPad Octal"},
    {412, "kp_decimal", "NumPad Decimal"},
    {413, "kp_hexadecimal", "NumPad Hexadecimal"},
    {414, "lgui", "Left GUI"},
    {415, "rgui", "Right GUI"},
    {416, "mode", nullptr},
    {417, "audionext", "Audio Next"},
    {418, "audioprev", "Audio Previous"},
    {419, "audiostop", "Audio Stop"},
    {420, "audioplay", "Audio Play"},
    {421, "audiomute", "Audio Mute"},
    {422, "mediaselect", "Media Select"},
    {423, "www", nullptr},
    {424, "mail", nullptr},
    {425, "calculator", nullptr},
    {426, "computer", nullptr},
    {427, "ac_search", "AC Search"},
    {428, "ac_home", "AC Home"},
    {429, "ac_back", "AC Back"},
    {430, "ac_forward", "AC Forward"},
    {431, "ac_stop", "AC Stop"},
    {432, "ac_refresh", "AC Refresh"},
    {433, "ac_bookmarks", "AC Bookmarks"},
    {434, "brightnessdown", "Brightness Down"},
    {435, "brightnessup", "Brightness Up"},
    {436, "displayswitch", "Display Switch"},
    {437, "kbdillumtoggle", "Keyboard Illumination Toggle"},
    {438, "kbdillumdown", "Keyboard Illumination Down"},
    {439, "kbdillumup", "Keyboard Illumination Up"},
    {440, "eject", nullptr},
    {441, "sleep", nullptr},
    {442, "app1", "Application 1"},
    {443, "app2", "Application 2"},
    {444, "audiorewind", "Audio Rewind"},
    {445, "audiofastforward", "Audio Fast Forward"},
};

// The three tables, built once; their texts live as long as the process.
struct KeyTables
{
    // Rows hold raw pointers into texts, and byCode holds pointers into these vectors, so nothing
    // here may grow, be copied or be moved once the constructor has finished.
    std::vector<zulKeyName> keyboard, mouse, joystick;
    std::vector<std::string> texts;
    // Direct lookup from code to row. An entry stays null for a code that no table lists, and
    // callers have to allow for that.
    const zulKeyName* byCode[ZUL_KEYCODE_COUNT] = {};

    // Works in two phases: first all texts are collected and referred to by index, then the
    // indices are turned into pointers. The order matters, because adding a text can reallocate
    // the vector and move the strings.
    KeyTables()
    {
        struct Pending
        {
            i32 code;
            int name, locKey, display; // indices into texts, -1 none
        };
        std::vector<Pending> base;
        texts.reserve(4096);
        auto add = [&](const std::string& s)
        {
            texts.push_back(s);
            return (int)texts.size() - 1;
        };
        // Stores the texts of one base key. The localisation key is "$key_" plus the name, so
        // "tab" gives "$key_tab"; "Plus" is the exception and gets the lower-case "$key_plus".
        // Keys added with locKey false carry none.
        auto addBase = [&](i32 code, const std::string& name, const char* display, bool locKey)
        {
            Pending p;
            p.code = code;
            p.name = add(name);
            p.locKey = locKey ? add(name == "Plus" ? "$key_plus" : "$key_" + name) : -1;
            p.display = display ? add(display) : -1;
            base.push_back(p);
        };
        for (const BaseKey& k : kNamedKeys)
            addBase(k.code, k.name, k.display, true);
        // Digits and letters use their ASCII codes: d = 7 gives code 55 and the name "7", c = 2
        // gives code 99 and the name "c".
        for (int d = 0; d <= 9; ++d)
            addBase(48 + d, std::string(1, char('0' + d)), nullptr, false);
        for (int c = 0; c < 26; ++c)
            addBase(97 + c, std::string(1, char('a' + c)), nullptr, false);
        // The function keys form two separate runs that fill gaps in kNamedKeys: f1 to f12 take
        // 257 to 268, f13 to f24 take 310 to 321. A new named key must stay out of these ranges.
        for (int f = 1; f <= 12; ++f)
            addBase(256 + f, "f" + std::to_string(f), nullptr, false);
        for (int f = 13; f <= 24; ++f)
            addBase(297 + f, "f" + std::to_string(f), nullptr, true);
        // Three runs are filled side by side: keypad digits 288 to 296, international keys 338 to
        // 346 and language keys 347 to 355. Keypad 0 is not part of the run; it has its own entry
        // at 297.
        for (int n = 1; n <= 9; ++n)
        {
            const std::string num = std::to_string(n);
            addBase(287 + n, "kp_" + num, ("NumPad " + num).c_str(), true);
            addBase(337 + n, "international" + num, ("International " + num).c_str(), true);
            addBase(346 + n, "lang" + num, ("Language " + num).c_str(), true);
        }
        // Keypad letters a to f take codes 380 to 385, between "kp_backspace" and "kp_xor".
        for (int c = 0; c < 6; ++c)
        {
            const std::string letter(1, char('a' + c));
            const std::string upper(1, char('A' + c));
            addBase(380 + c, "kp_" + letter, ("NumPad " + upper).c_str(), true);
        }

        struct Row
        {
            i32 code;
            int name, locKey, display;
        };
        std::vector<Row> rows;
        // Unmodified keys go in first, so the keyboard table starts with them and the shift, ctrl
        // and alt rows follow in that order.
        for (const Pending& p : base)
            rows.push_back({p.code, p.name, p.locKey, p.display});
        static const char* const kPrefixes[3] = {"shift+", "ctrl+", "alt+"};
        static const i32 kOffsets[3] = {ZUL_KEYCODE_SHIFT, ZUL_KEYCODE_CTRL, ZUL_KEYCODE_ALT};
        // Adds a row per modifier at the base code plus the layer's offset. For "kp_1" the shift
        // row is named "shift+kp_1", shows "shift+NumPad 1" and shares the localisation key
        // "$key_kp_1" with the base key.
        for (int m = 0; m < 3; ++m)
            for (const Pending& p : base)
            {
                // Has to be a copy: the add calls below may reallocate texts, and a reference into
                // it would then dangle.
                const std::string name = texts[(size_t)p.name];
                // These two keys get no modifier rows, so GetKeyCode returns -1 for a name such as
                // "shift+Plus".
                if (name == "Plus" || name == "backquote")
                    continue;
                // "quote" has a display name only on its base row. Its modifier rows have none, so
                // they are shown by table name, for instance "ctrl+quote".
                const int display =
                    p.display >= 0 && name != "quote" ? add(kPrefixes[m] + texts[(size_t)p.display]) : -1;
                rows.push_back({p.code + kOffsets[m], add(kPrefixes[m] + name), p.locKey, display});
            }

        static const char* const kMouse[8][3] = {
            {"mouse_left", "$mouse_left", "Mouse Left"},
            {"mouse_middle", "$mouse_middle", "Mouse Middle"},
            {"mouse_right", "$mouse_right", "Mouse Right"},
            {"mouse_wheel_up", "$mouse_wheel_up", "Mouse Wheel Up"},
            {"mouse_wheel_down", "$mouse_wheel_down", "Mouse Wheel Down"},
            {"mouse_misc1", "$mouse_misc1", "Mouse X1"},
            {"mouse_misc2", "$mouse_misc2", "Mouse X2"},
            {"mouse_misc3", "$mouse_misc3", "Mouse X3"}};
        // The joystick names must be added here, before any pointer into texts is taken, although
        // their rows are built last.
        std::vector<int> joyNames;
        for (int n = 0; n < 32; ++n)
            joyNames.push_back(add("joy_" + std::to_string(n)));

        // texts no longer grows: pointers into it are stable from here on.
        auto text = [&](int index) { return index >= 0 ? texts[(size_t)index].c_str() : nullptr; };
        for (const Row& r : rows)
            keyboard.push_back({r.code, text(r.name), text(r.locKey), text(r.display)});
        // Mouse codes start at ZUL_KEYCODE_MOUSE + 1, which matches the button numbers 1 to 8 that
        // EventCodes accepts. The strings are literals and need no place in texts.
        for (int b = 0; b < 8; ++b)
            mouse.push_back({ZUL_KEYCODE_MOUSE + 1 + b, kMouse[b][0], kMouse[b][1], kMouse[b][2]});
        // Joystick codes start at the offset itself, so button 0 is ZUL_KEYCODE_JOY. Without a
        // display text they are shown as "joy_0" and so on, unless the input system supplies a
        // name.
        for (int n = 0; n < 32; ++n)
            joystick.push_back({ZUL_KEYCODE_JOY + n, text(joyNames[(size_t)n]), nullptr, nullptr});
        // Runs last because it stores addresses of rows, which a later push_back could invalidate.
        // If two rows share a code the earlier one is kept, with keyboard before mouse before
        // joystick.
        for (auto* table : {&keyboard, &mouse, &joystick})
            for (const zulKeyName& row : *table)
                if (row.code >= 0 && row.code < ZUL_KEYCODE_COUNT && !byCode[row.code])
                    byCode[row.code] = &row;
    }
};

// Built on the first call. Initialisation of a local static is thread-safe and the tables are
// constant afterwards, so readers need no lock.
const KeyTables& Tables()
{
    static const KeyTables tables;
    return tables;
}

// A binding: one node of a key's circular list. The list head of each key
// is a sentinel node without a command.
struct Binding
{
    // Owned copy of the text, allocated by Bind and released by FreeBinding. It is null in the
    // list heads, so a walk must stop at the head before reading it.
    char* command;
    // Looked up once, when Bind creates the node. Registering an action later does not update
    // existing nodes, so actions have to be added before the bindings that should drive them.
    i32 action; // registered action of exactly this name, or -1
    Binding* prev;
    Binding* next;
};

// Bindings and action states of one user. The list heads point at themselves, so an object of this
// type must stay at its address; copying it would leave links into the source.
struct UserBindings
{
    Binding heads[ZUL_KEYCODE_COUNT];
    // Indexed by action id, while AddAction merely appends. The ids therefore have to be handed
    // out as 0, 1, 2 and so on, in the order of registration.
    zulArray<actionState> states{64};
    UserBindings()
    {
        for (Binding& h : heads)
        {
            h.command = nullptr;
            h.action = -1;
            // A head linked to itself is an empty list. Inserting and removing then need no null
            // checks, and a walk ends when it is back at the head.
            h.prev = h.next = &h;
        }
    }
};

struct Action
{
    i32 id;
    zulStr name;
};

// The user's bindings, or null (after the store's own index check, as for
// any array held inside its owner) for a user outside the store.
UserBindings* FindUser(int user)
{
    static UserBindings users[ZUL_MAX_USERS];
    // The cast folds both range checks into one: -1 becomes 4294967295 and fails the comparison
    // like any index that is too large.
    const u32 index = (u32)user;
    const u32 N = ZUL_MAX_USERS;
    zulAssert(index < N);
    return index < N ? &users[index] : nullptr;
}

// Bindings change on the main thread (the menu's key capture) and on the
// game thread (layout buttons, commands) while either may read them.
std::recursive_mutex& BindingsMutex()
{
    // Recursive because public methods call each other with the lock held: BindDefault calls
    // IsBound and Bind, and GetKeysForCommand calls IsBound. A plain mutex would deadlock there.
    static std::recursive_mutex m;
    return m;
}

// Falls back to user 0 for an index outside the store. Callers for which that would be the wrong
// user must check the range themselves or use FindUser, as Bind and Unbind do.
UserBindings& Users(int user)
{
    UserBindings* u = FindUser(user);
    return u ? *u : *FindUser(0);
}

zulArray<Action>& Actions()
{
    static zulArray<Action> actions(64);
    return actions;
}

// When set, it replaces the engine as the source of the tic in CurrentTic; null means the engine
// is asked.
zulActions::TicQueryFn s_ticQuery;

// Guards both arrays of size ZUL_KEYCODE_COUNT, the list heads and byCode. A valid code need not
// have a row in the tables.
bool ValidCode(i32 code)
{
    return code >= 0 && code < ZUL_KEYCODE_COUNT;
}

// Unlinks and frees a node. It must never get a list head, which is part of UserBindings and not a
// block of its own. The node is gone afterwards, so a caller that walks the list has to fetch the
// next pointer first.
void FreeBinding(Binding* b)
{
    b->prev->next = b->next;
    b->next->prev = b->prev;
    ZUL_FREE(b->command);
    ZUL_FREE(b);
}

bool ActionExists(const char* name)
{
    return zulActions::FindAction(name) >= 0;
}

// Hands each binding of a user to the callback, in code order and, within a key, in the order of
// binding. It passes table names, not display names, since table names are what GetKeyCode
// matches.
void EnumerateBindings(int user, zulConfigFiles::EmitBindingFn emit, void* context)
{
    // Needed before Users, which would otherwise report the bindings of user 0 under a wrong
    // index.
    if (user < 0 || user >= ZUL_MAX_USERS)
        return;
    UserBindings& u = Users(user);
    for (i32 code = 0; code < ZUL_KEYCODE_COUNT; ++code)
        for (Binding* b = u.heads[code].next; b != &u.heads[code]; b = b->next)
            emit(context, zulActions::GetKeyTableName(code), b->command);
}

void Cmd_Bind()
{
    if (Cmd_Argc() < 3)
    {
        zulPlatform::cApp->Printf("bind <key> <command>\n");
        return;
    }
    const char* keyName = Cmd_Argv(1);
    const i32 code = zulActions::GetKeyCode(keyName);
    if (code < 0)
    {
        zulPlatform::cApp->Warning("\"%s\" isn't a valid key\n", keyName);
        return;
    }
    // Joins the remaining arguments with single spaces, so bind a say hello stores "say hello" for
    // the key "a".
    std::string command;
    for (int i = 2; i < Cmd_Argc(); ++i)
    {
        if (i > 2)
            command += ' ';
        command += Cmd_Argv(i);
    }
    // A cut command could run something other than what was bound.
    if (command.size() > CMD_MAX_ARG_LENGTH - 1)
    {
        zulPlatform::cApp->Warning("bind: command for \"%s\" is longer than %d characters\n", keyName,
                                   CMD_MAX_ARG_LENGTH - 1);
        return;
    }
    const int user = Cmd_CurrentUser();
    // Bind itself accepts duplicates, and a command bound twice to a key would run twice per
    // press, so the check is made here.
    if (zulActions::IsBound(code, command.c_str(), user))
    {
        zulPlatform::cApp->Warning("\"%s\" is already binded to %s\n", keyName, command.c_str());
        return;
    }
    zulActions::Bind(code, command.c_str(), user);
}

void Cmd_Unbind()
{
    // The command has to arrive as one argument; unlike in Cmd_Bind, further words are not joined
    // but lead to the usage text.
    if (Cmd_Argc() != 3)
    {
        zulPlatform::cApp->Printf("unbind <key> <command>\n");
        return;
    }
    const i32 code = zulActions::GetKeyCode(Cmd_Argv(1));
    if (code < 0)
    {
        zulPlatform::cApp->Warning("\"%s\" isn't a valid key\n", Cmd_Argv(1));
        return;
    }
    zulActions::Unbind(code, Cmd_Argv(2), Cmd_CurrentUser());
}

void Cmd_ListBinds()
{
    zulPlatform::cApp->Printf("\n");
    const int user = Cmd_CurrentUser();
    if (user < 0 || user >= ZUL_MAX_USERS)
        return;
    UserBindings& u = Users(user);
    for (i32 code = 0; code < ZUL_KEYCODE_COUNT; ++code)
        for (Binding* b = u.heads[code].next; b != &u.heads[code]; b = b->next)
            zulPlatform::cApp->CPrintf(zulColors::Green, "%s : \"%s\"\n", zulActions::GetKeyTableName(code),
                                       b->command);
}
} // namespace

// Linear search by exact, case-sensitive name over all three tables. Modifier rows are included,
// so "ctrl+a" yields 97 + ZUL_KEYCODE_CTRL. Returns -1 for null or an unknown name.
i32 zulActions::GetKeyCode(const char* name)
{
    if (!name)
        return -1;
    const KeyTables& t = Tables();
    for (auto* table : {&t.keyboard, &t.mouse, &t.joystick})
        for (const zulKeyName& row : *table)
            if (std::strcmp(row.name, name) == 0)
                return row.code;
    return -1;
}

// Null both for a code out of range and for a valid code that no table lists.
const zulKeyName* zulActions::FindKeyRow(i32 code)
{
    return ValidCode(code) ? Tables().byCode[code] : nullptr;
}

// Name for showing to the player. The order of choice is the device's own button name, the display
// name, the table name and finally a numbered text, which for code -1 reads "Key-1".
const char* zulActions::GetKeyName(i32 code)
{
    // Buttons 0 to 16 may be named by the input system. When it returns null, or does not exist
    // yet, the table lookup below decides.
    if (code >= ZUL_KEYCODE_JOY && code <= ZUL_KEYCODE_JOY + 16 && zulPlatform::cInput)
    {
        if (const char* name = zulPlatform::cInput->GetButtonName(code - ZUL_KEYCODE_JOY))
            return name;
    }
    const zulKeyName* row = FindKeyRow(code);
    if (!row)
        return zul::FormatTemp("Key%02d", code);
    return row->displayName ? row->displayName : row->name;
}

// Name for configuration and console output: it does not depend on the connected device and
// ignores display names, so GetKeyCode can turn a listed key's name back into its code.
const char* zulActions::GetKeyTableName(i32 code)
{
    const zulKeyName* row = FindKeyRow(code);
    return row ? row->name : zul::FormatTemp("Key%02d", code);
}

// The returned rows belong to the static tables; callers must not free them. The count includes
// the shift, ctrl and alt rows.
const zulKeyName* zulActions::KeyboardTable(int& count)
{
    count = (int)Tables().keyboard.size();
    return Tables().keyboard.data();
}

const zulKeyName* zulActions::MouseTable(int& count)
{
    count = (int)Tables().mouse.size();
    return Tables().mouse.data();
}

const zulKeyName* zulActions::JoystickTable(int& count)
{
    count = (int)Tables().joystick.size();
    return Tables().joystick.data();
}

// Adds a binding without replacing those already on the key and without looking for duplicates. An
// invalid code, a null command or an unknown user leaves everything unchanged.
void zulActions::Bind(i32 code, const char* command, int user)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    if (!ValidCode(code) || !command)
        return;
    UserBindings* users = FindUser(user);
    if (!users)
        return;
    UserBindings& u = *users;
    Binding* b = new (ZUL_MALLOC(sizeof(Binding), zulTag_Static)) Binding;
    const size_t length = std::strlen(command);
    // The caller's text may be short-lived, so it is copied with its terminator: "+use" has length
    // 4 and takes 5 bytes.
    b->command = (char*)ZUL_MALLOC(length + 1, zulTag_Static);
    std::memcpy(b->command, command, length + 1);
    b->action = FindAction(command);
    Binding& head = u.heads[code];
    // Links the node in just before the head, which is the end of the circle. ProcessKey therefore
    // handles the bindings of a key in the order they were made.
    b->next = &head;
    b->prev = head.prev;
    head.prev->next = b;
    head.prev = b;
}

// Removes every binding of the key whose command matches, not just the first. A zero result of
// CompareCase counts as a match.
void zulActions::Unbind(i32 code, const char* command, int user)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    if (!ValidCode(code) || !command)
        return;
    UserBindings* users = FindUser(user);
    if (!users)
        return;
    Binding& head = users->heads[code];
    for (Binding* b = head.next; b != &head;)
    {
        // Fetched before the node may be freed; reading b->next afterwards would touch released
        // memory.
        Binding* next = b->next;
        if (!zulStr::CompareCase(b->command, command))
            FreeBinding(b);
        b = next;
    }
}

// Clears user 0 and leaves other users alone. FreeBinding moves head.next on with each call, so
// the loop ends once the head points at itself.
void zulActions::UnbindAll()
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    UserBindings& u = Users(0);
    for (Binding& head : u.heads)
        while (head.next != &head)
            FreeBinding(head.next);
}

// Binds for user 0 unless the command is already on some key, so a default does not add to a
// choice the player has made. Other commands on the wanted key do not prevent it. False means
// nothing was bound.
bool zulActions::BindDefault(const char* keyName, const char* command)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    const i32 code = GetKeyCode(keyName);
    if (code < 0 || !command)
        return false;
    // The lock taken above spans this search and the Bind below, so no other thread can bind the
    // command in between.
    for (i32 c = 0; c < ZUL_KEYCODE_COUNT; ++c)
        if (IsBound(c, command, 0))
            return false;
    Bind(code, command, 0);
    return true;
}

// Compares the exact text, including case and a leading '+' or '*'.
bool zulActions::IsBound(i32 code, const char* command, int user)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    if (!ValidCode(code) || !command)
        return false;
    Binding& head = Users(user).heads[code];
    for (Binding* b = head.next; b != &head; b = b->next)
        if (std::strcmp(b->command, command) == 0)
            return true;
    return false;
}

// Searches all keys of one user, matching through CompareCase as Unbind does, whereas IsBound uses
// strcmp.
bool zulActions::IsCommandBound(const char* command, int user)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    UserBindings* users = FindUser(user);
    if (!command || !users)
        return false;
    for (Binding& head : users->heads)
        for (Binding* b = head.next; b != &head; b = b->next)
            if (!zulStr::CompareCase(b->command, command))
                return true;
    return false;
}

int zulActions::BindingCount(i32 code, int user)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    if (!ValidCode(code))
        return 0;
    Binding& head = Users(user).heads[code];
    int n = 0;
    for (Binding* b = head.next; b != &head; b = b->next)
        ++n;
    return n;
}

// Registers an action and gives user 0 a state for it. The new state's position has to equal id,
// since PollAction and ProcessKey use the id as index. A null name is stored as an empty one.
void zulActions::AddAction(i32 id, const char* name)
{
    Action& a = Actions().Add(Action());
    a.id = id;
    a.name = name ? name : "";
    Users(0).states.Add(actionState());
}

// Exact match on the whole name; the first registered wins. Bind passes the complete command, so
// an action driven by "+use" must be registered with the plus sign.
i32 zulActions::FindAction(const char* name)
{
    if (!name)
        return -1;
    for (const Action& a : Actions())
        if (std::strcmp(a.name.CStr(), name) == 0)
            return a.id;
    return -1;
}

i32 zulActions::GetActionCount()
{
    return (i32)Actions().Length();
}

// Returns the live array, not a copy, so changes by the caller take effect in the next poll.
zulArray<actionState>& zulActions::GetStates(int user)
{
    return Users(user).states;
}

// Reads a state of user 0. A negative value is a '+' press waiting to be seen: ProcessKey stores
// -1, the first poll returns 1 and resets the state. Other values are returned unchanged, so a
// held plain action keeps reporting 1.
i32 zulActions::PollAction(i32 id)
{
    zulArray<actionState>& states = Users(0).states;
    if (id < 0 || (u32)id >= states.Length())
        return 0;
    actionState& s = states[(u32)id];
    if (s.value < 0)
    {
        const i32 value = -s.value;
        s = actionState();
        return value;
    }
    return s.value;
}

void zulActions::SetTicQuery(TicQueryFn query)
{
    s_ticQuery = query;
}

// An installed query has priority over the engine. Before the engine exists the tic is 0.
i32 zulActions::CurrentTic()
{
    if (s_ticQuery)
        return s_ticQuery();
    return zul::cEngine ? zul::cEngine->GetGameTic() : 0;
}

// The key codes an event reaches: the base code, or for a key with
// modifiers the layers a press picks (the first whose modifier is held and
// that has bindings) or a release clears (all four). 0 codes for a code
// outside the tables.
static int EventCodes(const UserBindings& u, i32 code, bool released, i32 modifierMask, i32 eventType,
                      i32 codes[4])
{
    const bool keyEvent = eventType == ZUL_INPUT_KEY_DOWN || eventType == ZUL_INPUT_KEY_UP;
    // Four layers are considered for keyboard events alone, and just for codes that do not already
    // include a modifier offset. A press without modifiers goes straight to the base code.
    const int layerCount = keyEvent && code < ZUL_KEYCODE_SHIFT && (released || modifierMask != 0) ? 4 : 1;

    i32 base = code;
    if (eventType == ZUL_INPUT_MOUSE_DOWN || eventType == ZUL_INPUT_MOUSE_UP)
    {
        // Button numbers outside 1 to 8 become -1, which the validity check below turns into an
        // empty result.
        base = code >= 1 && code <= 8 ? ZUL_KEYCODE_MOUSE + code : -1;
    }
    else if (eventType == ZUL_INPUT_GAMEPAD_DOWN || eventType == ZUL_INPUT_GAMEPAD_UP)
    {
        base = code >= 0 && code <= 31 ? ZUL_KEYCODE_JOY + code : -1;
    }
    if (!ValidCode(base))
        return 0;

    int count = 0;
    if (layerCount == 1)
        codes[count++] = base;
    else
    {
        // Sorted by priority: alt, ctrl, shift, then the plain key. With ctrl and shift held on
        // "a", the ctrl layer is taken if it has bindings, else the shift layer, else code 97.
        // Exactly one layer answers a press.
        static const i32 kMasks[4] = {ZUL_MOD_ALT, ZUL_MOD_CTRL, ZUL_MOD_SHIFT, 0};
        static const i32 kOffsets[4] = {ZUL_KEYCODE_ALT, ZUL_KEYCODE_CTRL, ZUL_KEYCODE_SHIFT, 0};
        for (int l = 0; l < 4; ++l)
        {
            const i32 c = base + kOffsets[l];
            // The modifier may have been let go before the key, so the mask on release does not
            // tell which layer the press used. Clearing all four keeps an action from staying on.
            if (released)
            {
                codes[count++] = c;
                continue;
            }
            if (kMasks[l] && !(modifierMask & kMasks[l]))
                continue;
            // Mask 0 is the plain key, accepted even without bindings, so a press always ends up
            // with one code.
            if (kMasks[l] == 0 || u.heads[c].next != &u.heads[c])
            {
                codes[count++] = c;
                break;
            }
        }
    }
    return count;
}

// Tells whether an event would reach a given action, without changing any state. It gets its codes
// from EventCodes just as ProcessKey does, so both agree on the modifier layers.
bool zulActions::EventDrivesAction(i32 code, bool released, i32 modifierMask, i32 eventType, int user,
                                   i32 action)
{
    // A negative action must be refused: -1 marks nodes that run a command, and the comparison
    // below would match them.
    if (user < 0 || user >= ZUL_MAX_USERS || action < 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    const UserBindings& u = Users(user);
    i32 codes[4];
    const int count = EventCodes(u, code, released, modifierMask, eventType, codes);
    for (int i = 0; i < count; ++i)
    {
        const Binding& head = u.heads[codes[i]];
        for (const Binding* b = head.next; b != &head; b = b->next)
            if (b->action == action)
                return true;
    }
    return false;
}

void zulActions::ProcessKey(i32 code, bool released, i32 modifierMask, i32 eventType, int localUser)
{
    zulAssert(localUser >= 0 && localUser < ZUL_MAX_USERS);
    // Without this return, Users would apply the key to user 0.
    if (localUser < 0 || localUser >= ZUL_MAX_USERS)
        return;
    const int user = localUser;

    // A unique_lock, because the lock has to be given up before the end of the function, ahead of
    // the commands.
    std::unique_lock<std::recursive_mutex> lock(BindingsMutex());
    UserBindings& u = Users(user);
    i32 codes[4];
    const int count = EventCodes(u, code, released, modifierMask, eventType, codes);
    if (count == 0)
        return;

    // Commands run after the walk: a bound command may change the bindings.
    std::vector<std::string> commands;
    // Read once, so that all states touched by this event carry the same tic.
    const i32 tic = CurrentTic();
    for (int i = 0; i < count; ++i)
    {
        Binding& head = u.heads[codes[i]];
        for (Binding* b = head.next; b != &head; b = b->next)
        {
            // Bindings with a state change it directly; the others become commands. A '*' command
            // runs on both edges with the edge appended, so "*zoom" gives "zoom 0" on press and
            // "zoom 1" on release. Any other command runs on press alone.
            if (b->action >= 0 && (u32)b->action < u.states.Length())
            {
                actionState& s = u.states[(u32)b->action];
                if (b->command[0] == '+')
                {
                    // A press not yet polled survives its release, so a tap
                    // inside one frame is not lost.
                    if (!released)
                        s.value = -1;
                    else if (s.value >= 0)
                        s.value = 0;
                }
                else if (!released)
                {
                    // Plain actions hold 1 while the key is down. The tic is kept so that a
                    // release can tell whether it falls into the same tic as the press; in that
                    // case the value stays 1 and a 0 is deferred. Pressing again cancels such a
                    // pending release.
                    s.value = 1;
                    s.tic = tic;
                    s.deferred = ZUL_ACTION_NO_DEFER;
                }
                else if (s.tic == tic && s.value == 1)
                    s.deferred = 0;
                else
                {
                    // The press is from an earlier tic, or there was none, so the release can take
                    // effect at once.
                    s.value = 0;
                    s.tic = tic;
                    s.deferred = ZUL_ACTION_NO_DEFER;
                }
            }
            else if (b->command[0] == '*')
                commands.push_back(zul::FormatTemp("%s %i", b->command + 1, released ? 1 : 0));
            else if (!released)
                commands.push_back(b->command);
        }
    }
    // The collected commands are copies, so one that unbinds its own key frees the node without
    // harming the loop below, and other threads can use the bindings meanwhile.
    lock.unlock();
    for (const std::string& c : commands)
        Cmd_ExecuteString(c.c_str(), user);
}

// Applies releases that were held back. After a press and release in tic 100 the value is still 1;
// a call with tic 100 leaves it, a call with 101 sets it to 0. Testing for a different tic, not a
// later one, also covers a counter that starts over.
void zulActions::CommitDeferred(i32 gameTic)
{
    const i32 tic = gameTic;
    for (actionState& s : Users(0).states)
        if (s.deferred != ZUL_ACTION_NO_DEFER && s.tic != tic)
        {
            s.value = s.deferred;
            s.deferred = ZUL_ACTION_NO_DEFER;
        }
}

// Same step with the tic taken from CurrentTic, the source ProcessKey stamps states with.
void zulActions::CommitDeferred()
{
    const i32 tic = CurrentTic();
    for (actionState& s : Users(0).states)
        if (s.deferred != ZUL_ACTION_NO_DEFER && s.tic != tic)
        {
            s.value = s.deferred;
            s.deferred = ZUL_ACTION_NO_DEFER;
        }
}

// Appends the keys of user 0 that hold exactly this command, in code order. The list is not
// cleared first, so a caller can gather several commands in one list.
void zulActions::GetKeysForCommand(zulStrArray& out, const char* command, bool displayNames)
{
    std::lock_guard<std::recursive_mutex> lock(BindingsMutex());
    if (!command)
        return;
    for (i32 code = 0; code < ZUL_KEYCODE_COUNT; ++code)
        if (IsBound(code, command, 0))
            out.Add(zulStr(displayNames ? GetKeyName(code) : GetKeyTableName(code)));
}

void zulBind::Actions()
{
    // Both the commands and the two hooks are functions private to this source file, reachable
    // from elsewhere through these registrations. Until this has run, the configuration writer has
    // no enumerator from here.
    Cmd_Register({{"bind", Cmd_Bind}, {"unbind", Cmd_Unbind}, {"listbinds", Cmd_ListBinds}});
    // Hooks of the command registry and the configuration writer.
    Cmd_SetActionQuery(&ActionExists);
    zulConfigFiles::SetBindingEnumerator(&EnumerateBindings);
}
