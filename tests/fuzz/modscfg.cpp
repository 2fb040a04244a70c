// The mods' enabled list ("mods.cfg" in the user folder): lines of a flag
// and a package name giving the load order. Names that are not single
// folder names are skipped with a warning, unknown ones ignored; what was
// read writes back and reads again to the same order and flags. The script
// engine is not started: packages are found, not compiled.
#include <cstdlib>
#include <string>
#include <vector>

#include "source/enhanced/vdExternalScript.h"
#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"

namespace
{
struct State
{
    std::vector<i32> order;
    std::vector<bool> enabled;
    bool operator==(const State& o) const { return order == o.order && enabled == o.enabled; }
};

State Read(vdExternalScriptManager& mods)
{
    mods.ReadEnabledList();
    mods.EndScan();
    State s;
    s.order = mods.LoadOrder();
    for (i32 k = 0; k < mods.GetPackageCount(); k++)
        s.enabled.push_back(mods.IsEnabled(k));
    return s;
}

void Run(const u8* data, size_t size)
{
    zulfuzz::ScopedQuietApp quiet;
    const zultest::TempDir& dir = zulfuzz::Scratch();
    static bool ready = false;
    if (!ready)
    {
        for (const char* name : {"alpha", "beta", "gamma"})
            dir.Write(std::string("user/mods/") + name + "/mod.as", "void Register(void) {}\n");
        ready = true;
    }
    quiet.app.userPath = dir.File("user") + "/";
    dir.Write("user/mods.cfg", std::string((const char*)data, size));
    vdExternalScriptManager mods("mods/", "/mod.as", true);
    const State first = Read(mods);
    if (!mods.WriteEnabledList())
        return;
    vdExternalScriptManager again("mods/", "/mod.as", true);
    if (!(Read(again) == first))
        std::abort(); // what was read did not survive writing it back
}

void Seeds(zulfuzz::Seeds& out)
{
    out.push_back("1 gamma\n0 ghost\n1 ../escape\n1 beta\n");
    out.push_back("0 alpha\r\n1 beta\r\n1 gamma\r\n");
    out.push_back("1 beta\n");
}
} // namespace

ZUL_FUZZ_TARGET(modscfg, Run, Seeds)
