// Key bindings and actions: maps keys, mouse buttons and gamepad buttons to
// console commands and to the actions the game registers, and keeps the
// per-user action states the game reads each tic. Owns the engine's 1825 key
// codes and their names (the words "bind" lines use).
//
// Key codes: 8..445 keyboard keys (the input layer's codes); +446, +892 and
// +1338 the same keys with shift, ctrl and alt; 1785..1792 mouse buttons
// 1..8; 1793..1824 gamepad buttons 0..31.
//
// Usage:
//   zulActions::AddAction(0, "forward");                 // game Init
//   Cmd_ExecuteString("bind w forward");                 // configuration
//   zulActions::ProcessKey(ev.data1, false, mask, ev.type, 0);  // input handler
//   if (zulActions::GetStates(0)[0].value) ...           // game tic
#pragma once
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

enum : i32
{
    ZUL_KEYCODE_COUNT = 1825,
    ZUL_KEYCODE_SHIFT = 446,
    ZUL_KEYCODE_CTRL = 892,
    ZUL_KEYCODE_ALT = 1338,
    ZUL_KEYCODE_MOUSE = 1784, // + engine mouse button 1..8
    ZUL_KEYCODE_JOY = 1793,   // + gamepad button 0..31
    ZUL_ACTION_NO_DEFER = 0x7fffffff,
};

struct actionState
{
    i32 value = 0; // 1 held, 0 up, -1 impulse pressed and not yet polled
    i32 tic = 0;   // engine tic of the last change
    i32 deferred = ZUL_ACTION_NO_DEFER;
};

// A row of the key-name tables.
struct zulKeyName
{
    i32 code;
    const char* name;
    const char* locKey;      // or null
    const char* displayName; // or null
};

class zulActions
{
public:
    // Exact (case-sensitive) name lookup: keyboard, mouse, joystick tables.
    static i32 GetKeyCode(const char* name);
    // Display name, else table name; gamepad buttons 0..16 by their button
    // names; "Key%02d" for a code no table names.
    static const char* GetKeyName(i32 code);
    // The table name, or "Key%02d".
    static const char* GetKeyTableName(i32 code);
    // The first table row of the code, or null.
    static const zulKeyName* FindKeyRow(i32 code);
    // Rows of the keyboard (982), mouse (8) and joystick (32) tables.
    static const zulKeyName* KeyboardTable(int& count);
    static const zulKeyName* MouseTable(int& count);
    static const zulKeyName* JoystickTable(int& count);

    static void Bind(i32 code, const char* command, int user);
    // Removes every binding of the key whose command equals the text ignoring case.
    static void Unbind(i32 code, const char* command, int user);
    static void UnbindAll();
    // The game's default for an action: binds the key to the command only
    // when no key of user 0 has that command yet (the player's own binding,
    // read from the configuration, wins). False when nothing was bound.
    static bool BindDefault(const char* keyName, const char* command);
    // Whether the user's key has a binding with exactly this command text.
    static bool IsBound(i32 code, const char* command, int user);
    // Whether any key of the user carries a binding whose command equals the
    // text without regard to letter case ("Amap_Quit" counts as "amap_quit").
    static bool IsCommandBound(const char* command, int user);
    static int BindingCount(i32 code, int user);

    static void AddAction(i32 id, const char* name);
    // The registered action of exactly this name, or -1.
    static i32 FindAction(const char* name);
    static i32 GetActionCount();
    // User 0's value; a pending impulse (-1) is consumed and returns 1.
    static i32 PollAction(i32 id);
    static zulArray<actionState>& GetStates(int user);

    // One key, mouse-button or gamepad-button event (types of the input
    // layer) for the user's bindings.
    static void ProcessKey(i32 code, bool released, i32 modifierMask, i32 eventType, int user);
    // Whether ProcessKey, given the same event, would change this action:
    // lets the game follow an action event by event rather than by its
    // state once per tic.
    static bool EventDrivesAction(i32 code, bool released, i32 modifierMask, i32 eventType, int user,
                                  i32 action);
    // Run by the main loop after each frame's events: deferred releases of
    // user 0 take effect once the tic of their press has passed.
    static void CommitDeferred();
    // The same at the given engine tic (the main loop's commit step).
    static void CommitDeferred(i32 gameTic);

    // The key names (ascending codes) bound to exactly this command for user 0.
    static void GetKeysForCommand(zulStrArray& out, const char* command, bool displayNames);

    // The current tic: the engine's game tic, unless a test sets a query.
    typedef i32 (*TicQueryFn)();
    static void SetTicQuery(TicQueryFn query);
    static i32 CurrentTic();
};
