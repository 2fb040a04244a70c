// Command texts (console lines, key bindings, texts from the network's
// allow-listed sources): tokenising and running never overruns the argument
// table. Only this target's own commands and cvars may run, as with an
// allow list; other names are dropped.
#include <cstring>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/common/array.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
void Cmd_FuzzRecord()
{
    size_t total = 0;
    for (int i = 0; i < Cmd_Argc(); ++i)
        total += std::strlen(Cmd_Argv(i));
    (void)total;
}
void Cmd_FuzzNest()
{
    Cmd_ExecuteString(Cmd_Argv(1));
}
zulConsoleCommand s_record("fuzz_rec", Cmd_FuzzRecord);
zulConsoleCommand s_nest("fuzz_nest", Cmd_FuzzNest);
zulCvar fuzz_text("fuzz_text", "", "Fuzzed text value", CVF_STRING);
zulCvar fuzz_int("fuzz_int", "0", "Fuzzed int value", CVF_INT);

const char* const kAllowed[] = {"fuzz_rec", "fuzz_nest", "fuzz_text", "fuzz_int", "seta", "set", "toggle"};
const zulCmdAllowList kAllowList = {kAllowed, int(sizeof(kAllowed) / sizeof(kAllowed[0]))};

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    const std::string text = zulfuzz::Bytes(data, size);
    Cmd_ClearArgs();
    Cmd_ExecuteBuffer(text.data(), text.size(), &kAllowList);
    zulStrArray lines;
    Cmd_CollectSeta(text.data(), text.size(), lines);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back("fuzz_rec one two \"three four\"; fuzz_text \"a b\"\nfuzz_int 12; seta fuzz_int 3\n");
    out.push_back("fuzz_nest \"fuzz_rec inner; fuzz_nest x\" // comment\n  fuzz_rec \"unterminated");
    out.push_back("toggle fuzz_int; set fuzz_text x; unknown_name 1 2 3;;;\n\n");
}
} // namespace

ZUL_FUZZ_TARGET(commands, Run, Seeds)
