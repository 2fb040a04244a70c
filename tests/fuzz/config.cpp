// Configuration files in the user folder, run as the engine runs them at
// start-up ("exec" nesting included). Only this target's cvars and a few
// harmless commands are allowed, as a mod's file could name any command.
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
zulCvar fuzzcfg_text("fuzzcfg_text", "", "Fuzzed configuration text", CVF_STRING | CVF_ARCHIVE);
zulCvar fuzzcfg_int("fuzzcfg_int", "0", "Fuzzed configuration number", CVF_INT | CVF_ARCHIVE);

const char* const kAllowed[] = {"fuzzcfg_text", "fuzzcfg_int", "seta", "set", "exec", "bind", "unbindall"};
const zulCmdAllowList kAllowList = {kAllowed, int(sizeof(kAllowed) / sizeof(kAllowed[0]))};

void Run(const u8* data, size_t size)
{
    const zultest::TempDir& dir = zulfuzz::Scratch();
    dir.Write("user/fuzz.cfg", zulfuzz::Bytes(data, size));
    zulfuzz::ScopedQuietApp quiet;
    quiet.app.userPath = dir.File("user/");
    quiet.app.ExecConfigFile("fuzz.cfg", 0, &kAllowList);
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back("// written by the engine\nseta fuzzcfg_text \"some text\"\nseta fuzzcfg_int \"7\"\n");
    out.push_back("exec fuzz.cfg\nfuzzcfg_int 3; set fuzzcfg_text \"x;y\"\n");
    out.push_back("bind \"A\" \"fuzzcfg_int 1\"\nunbindall\n");
}
} // namespace

ZUL_FUZZ_TARGET(config, Run, Seeds)
