// The command list, the argument table, the tokenizer and command execution.
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/bind.h"
#include "zulEngine/source/core/cmdSystem.h"

#include <cstdlib>
#include <cstring>

#include "zulEngine/source/common/array.h"
#include "zulEngine/source/common/linkedList.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
// Zero-initialised before any constructor runs, so static nodes may append
// themselves from any translation unit in any order.
struct CmdListState
{
    zulConsoleCommand* head;
    zulConsoleCommand* tail;
};
CmdListState s_list;

struct ArgTable
{
    i32 count;
    char args[CMD_MAX_ARGS][CMD_MAX_ARG_LENGTH];
    // Cmd_ClearArgs leaves this alone, so it holds for all the commands of one text.
    i32 currentUser;
};
ArgTable s_args;

zulCmdActionExistsFn s_actionExists;

// Cuts text into commands and arguments in the global table and hands each
// complete command to run. The quote state carries across the arguments of
// a command; a quote character is dropped and never splits a word.
template <class Run> void Tokenize(const char* text, size_t length, Run run)
{
    bool quoted = false;
    int stored = 0;    // characters of the command so far
    int argLength = 0; // characters of the argument in progress
    int slot = -1;     // its slot, -1 when it is beyond the table
    // The clear after each run is needed for more than the count: Tokenize stores characters
    // without a terminator and relies on the slots being zero-filled.
    const auto endCommand = [&]()
    {
        run();
        Cmd_ClearArgs();
        stored = 0;
        argLength = 0;
    };
    for (size_t i = 0;; ++i)
    {
        if (i >= length)
        {
            // Only the unfinished command is dropped; those before it have already run.
            if (quoted)
            {
                zulPlatform::cApp->Warning("Command contains incomplete quote\n");
                Cmd_ClearArgs();
                return;
            }
            // A last command without a separator runs, also after trailing blanks.
            if (s_args.count > 0)
                endCommand();
            return;
        }
        const unsigned char c = (unsigned char)text[i];
        if (c == '"')
        {
            // The characters around a quote join up: "a b"c is the single argument a bc. An empty
            // pair of quotes stores nothing and so makes no argument.
            quoted = !quoted;
            continue;
        }
        if (c == '\n')
        {
            if (quoted)
            {
                zulPlatform::cApp->Warning("Command contains incomplete quote\n");
                Cmd_ClearArgs();
                return;
            }
            // Empty lines get here too, so run must cope with a count of 0.
            endCommand();
            continue;
        }
        if (!quoted && (c == ' ' || c == ';'))
        {
            // A length of 0 makes the next stored character open a new slot, so a run of blanks
            // separates arguments without creating empty ones.
            argLength = 0;
            if (c == ';')
                endCommand();
            continue;
        }
        // Tabs, carriage returns and other control bytes, and every byte from
        // 0x80 up, never reach a handler and do not split arguments.
        if (c < 0x20 || c > 0x7F)
            continue;
        // Counts the characters of all arguments together, without quotes and blanks. At most 1023
        // pass, so even one argument that takes them all leaves the last byte of its slot zero.
        // Going over the limit abandons the rest of the text, not just this command.
        if (++stored >= CMD_MAX_ARG_LENGTH)
        {
            zulPlatform::cApp->Warning("Command string is too long (%i limit)\n", (int)CMD_MAX_ARG_LENGTH);
            Cmd_ClearArgs();
            return;
        }
        if (argLength == 0)
        {
            // Arguments past the last slot are dropped; the command still runs.
            slot = s_args.count < CMD_MAX_ARGS ? s_args.count++ : -1;
        }
        if (slot >= 0)
            s_args.args[slot][argLength] = (char)c;
        argLength++;
    }
}
} // namespace

// Nodes are appended, so the list keeps the order of construction. The name pointer is stored as
// given, so the text must live as long as the node.
zulConsoleCommand::zulConsoleCommand(const char* name, Handler handler, bool allocated)
    : m_name(name), m_next(nullptr), m_handler(handler), m_allocated(allocated)
{
    if (!s_list.head)
        s_list.head = this;
    else
        s_list.tail->m_next = this;
    s_list.tail = this;
}

// Deletes the nodes made at run time (at process exit, or by Cmd_FreeAdded).
class zulCmdList
{
public:
    static void FreeAllocated()
    {
        zul::DeleteListNodes(s_list.head, s_list.tail, &zulConsoleCommand::m_next,
                             [](const zulConsoleCommand& c) { return c.IsAllocated(); });
    }
};

// The constant exists for its initialiser, which registers the exit hook.
static const int s_exitHook = atexit(&zulCmdList::FreeAllocated);

void Cmd_FreeAdded()
{
    zulCmdList::FreeAllocated();
}

bool zulCmdAllowList::Contains(const char* name) const
{
    for (int i = 0; i < count; ++i)
    {
        if (strcmp(names[i], name) == 0)
            return true;
    }
    return false;
}

zulConsoleCommand* Cmd_First()
{
    return s_list.head;
}

int Cmd_Argc()
{
    return s_args.count;
}

// A slot past the count but inside the table reads as an empty string, because cleared slots are
// zero-filled. Handlers can therefore read an optional argument without asking Cmd_Argc first.
const char* Cmd_Argv(int index)
{
    const int N = CMD_MAX_ARGS;
    if (index > N - 1)
    {
        zulAssert(index < N);
        return "";
    }
    if (index < 0)
        return "";
    return s_args.args[index];
}

int Cmd_CurrentUser()
{
    return s_args.currentUser;
}

void Cmd_SetCurrentUser(int user)
{
    s_args.currentUser = user;
}

void Cmd_ClearArgs()
{
    s_args.count = 0;
    memset(s_args.args, 0, sizeof(s_args.args));
}

// The user is set once for the whole text and stays set afterwards.
void Cmd_ExecuteString(const char* text, int user, const zulCmdAllowList* allowed)
{
    s_args.currentUser = user;
    Cmd_ClearArgs();
    if (text)
        Cmd_ExecuteBuffer(text, strlen(text), allowed);
}

// Sets no user itself: the commands run for the one set last.
void Cmd_ExecuteBuffer(const char* text, size_t length, const zulCmdAllowList* allowed)
{
    Tokenize(text, length, [allowed]() { Cmd_ExecuteArgs(allowed); });
}

void Cmd_CollectSeta(const char* text, size_t length, zulStrArray& lines)
{
    Tokenize(text, length, [&lines]() { Cvar_CollectSeta(lines); });
}

// False means either that no command has this name or that the allow list refused it;
// Cmd_ExecuteArgs goes on to the cvars in both cases.
bool Cmd_FindAndExecute(const zulCmdAllowList* allowed)
{
    for (zulConsoleCommand* c = s_list.head; c; c = c->Next())
    {
        if (zulStr::CompareCase(c->GetName(), s_args.args[0]))
            continue;
        if (allowed)
        {
            // For seta the list is asked about the cvar, not the command: "seta developer 1" needs
            // "developer" in the list. Other commands are checked by their registered spelling, so
            // typing LISTCMDS passes a list that holds "listcmds".
            const bool seta = s_args.count >= 2 && !zulStr::CompareCase(s_args.args[0], "seta");
            if (!allowed->Contains(seta ? s_args.args[1] : c->GetName()))
                return false;
        }
        c->GetHandler()();
        return true;
    }
    return false;
}

void Cmd_ExecuteArgs(const zulCmdAllowList* allowed)
{
    // Commands are tried before cvars, so a command hides a cvar of the same name.
    if (s_args.count > 0 && Cmd_FindAndExecute(allowed))
        return;
    if (zulCvar* cvar = Cvar_Find(s_args.args[0]))
    {
        if (s_args.count == 1)
        {
            zulPlatform::cApp->Printf("%s: %s (%s) - %s\n", cvar->GetName(), cvar->GetString(0),
                                      cvar->GetDefault(), cvar->GetHelp());
        }
        else if (!allowed || allowed->Contains(cvar->GetName()))
        {
            // Only the first argument becomes the value: a cvar name followed by 5 6 sets 5.
            Cvar_Set(cvar->GetName(), s_args.args[1], s_args.currentUser);
        }
        return;
    }
    // The test for an empty name keeps blank lines from raising the warning.
    if (s_args.args[0][0] && !allowed)
        zulPlatform::cApp->Warning("Unknown command: %s\n", s_args.args[0]);
}

void Cmd_Register(std::initializer_list<zulCommandDef> commands)
{
    for (const zulCommandDef& def : commands)
    {
        const zulConsoleCommand* found = nullptr;
        for (zulConsoleCommand* c = s_list.head; c && !found; c = c->Next())
        {
            if (strcmp(c->GetName(), def.name) == 0)
                found = c;
        }
        // The constructor links the node, so the pointer from new is not kept here. Passing false
        // for allocated is what makes Cmd_FreeAdded leave it in place.
        if (!found)
            new zulConsoleCommand(def.name, def.handler, false);
        else if (found->GetHandler() != def.handler)
            zulPlatform::cApp->Warning("Cmd_Register: %s already defined\n", def.name);
    }
}

// A name must be free among cvars, commands and key actions. The first check matters because
// Cmd_ExecuteArgs would otherwise never reach the cvar.
void Cmd_AddCommand(const char* name, zulConsoleCommand::Handler handler)
{
    if (Cvar_Find(name))
    {
        zulPlatform::cApp->Warning("Cmd_AddCommand: %s already defined as a var\n", name);
        return;
    }
    for (zulConsoleCommand* c = s_list.head; c; c = c->Next())
    {
        if (strcmp(c->GetName(), name) == 0)
        {
            zulPlatform::cApp->Warning("Cmd_AddCommand: %s already defined\n", name);
            return;
        }
    }
    if (s_actionExists && s_actionExists(name))
    {
        zulPlatform::cApp->Warning("%s is already added as an action\n", name);
        return;
    }
    // Marked as allocated, so FreeAllocated deletes it.
    new zulConsoleCommand(name, handler, true);
}

zulCmdActionExistsFn Cmd_SetActionQuery(zulCmdActionExistsFn query)
{
    zulCmdActionExistsFn previous = s_actionExists;
    s_actionExists = query;
    return previous;
}

static void Cmd_ListCmds()
{
    zulPlatform::cApp->CPrintf(zulColors::Green, "Available commands:\n");
    int count = 0;
    for (zulConsoleCommand* c = s_list.head; c; c = c->Next(), ++count)
        zulPlatform::cApp->CPrintf(zulColors::Cyan, "%s\n", c->GetName());
    zulPlatform::cApp->CPrintf(zulColors::Green, "%i commands\n", count);
}

void zulBind::CmdSystem()
{
    Cmd_Register({{"listcmds", Cmd_ListCmds}});
}
