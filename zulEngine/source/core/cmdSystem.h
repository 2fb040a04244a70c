// Console commands and the command executor. A command is a named handler
// that reads the arguments of the command being run from one global argument
// table. Each library lists its commands (name and handler) and its bind
// hands the list to Cmd_Register; Cmd_AddCommand adds one at run time. A
// static zulConsoleCommand node joins the list as it is constructed (tests).
//
// Command text (a console line, a key binding, a configuration file) is cut
// into commands by ';' and newline and into arguments by blanks, with double
// quotes grouping. A name that is no command shows or sets the cvar of that
// name.
//
// Usage:
//   static void Cmd_Hello() { zulPlatform::cApp->Printf("hello %s\n", Cmd_Argv(1)); }
//   void Hello_RegisterCommands() { Cmd_Register({{"hello", Cmd_Hello}}); }   // from the bind
//   Cmd_ExecuteString("hello world; hello again", 0, nullptr);
#pragma once
#include <initializer_list>

#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

enum
{
    CMD_MAX_ARGS = 64,
    CMD_MAX_ARG_LENGTH = 1024, // bytes per argument slot, and the limit of stored characters per command
};

class zulConsoleCommand
{
public:
    typedef void (*Handler)();

    // Appends the node to the command list. Static nodes live for the process.
    zulConsoleCommand(const char* name, Handler handler, bool allocated = false);

    zulConsoleCommand(const zulConsoleCommand&) = delete;
    zulConsoleCommand& operator=(const zulConsoleCommand&) = delete;

    const char* GetName() const { return m_name; }
    Handler GetHandler() const { return m_handler; }
    bool IsAllocated() const { return m_allocated; }
    zulConsoleCommand* Next() const { return m_next; }

private:
    friend class zulCmdList;
    const char* m_name;
    zulConsoleCommand* m_next;
    Handler m_handler;
    bool m_allocated;
};

// The names a text may use (exact, case-sensitive). With a list, only the
// listed commands run, "seta" and "name value" only for listed cvars, and
// refused or unknown names are dropped silently.
struct zulCmdAllowList
{
    const char* const* names;
    int count;
    bool Contains(const char* name) const;
};

zulConsoleCommand* Cmd_First();

// One row of a library's command list.
struct zulCommandDef
{
    const char* name;
    zulConsoleCommand::Handler handler;
};
// Adds the listed commands, which stay for the process (Cmd_FreeAdded keeps
// them). A name already listed with the same handler is skipped, so a bind
// may run twice; one listed with another handler is refused with a warning.
void Cmd_Register(std::initializer_list<zulCommandDef> commands);

// Runs text for a local user after clearing the argument table.
void Cmd_ExecuteString(const char* text, int user = 0, const zulCmdAllowList* allowed = nullptr);
// Runs length characters of text; the caller has cleared the table.
void Cmd_ExecuteBuffer(const char* text, size_t length, const zulCmdAllowList* allowed = nullptr);
// Tokenises like Cmd_ExecuteBuffer but hands every command to the seta
// collector instead of running it.
void Cmd_CollectSeta(const char* text, size_t length, zulStrArray& lines);
// Runs the tokenised command in the argument table.
void Cmd_ExecuteArgs(const zulCmdAllowList* allowed = nullptr);
bool Cmd_FindAndExecute(const zulCmdAllowList* allowed = nullptr);
void Cmd_AddCommand(const char* name, zulConsoleCommand::Handler handler);
// Drops every command Cmd_AddCommand made; the static ones stay. Runs at
// process exit; a test runs it to start from the linked-in commands only.
void Cmd_FreeAdded();

// The argument table of the command being run.
int Cmd_Argc();
const char* Cmd_Argv(int index);
int Cmd_CurrentUser();
void Cmd_SetCurrentUser(int user);
// Empties the table (count 0, every slot zero-filled).
void Cmd_ClearArgs();

// Whether a key action of that name is registered; filled in by the key
// bindings so that Cmd_AddCommand can refuse such names. Null until then.
typedef bool (*zulCmdActionExistsFn)(const char* name);
// Returns the query installed before, so a caller can put it back.
zulCmdActionExistsFn Cmd_SetActionQuery(zulCmdActionExistsFn query);
