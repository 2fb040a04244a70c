// Cvar lookups by name, remembered once found: cvars declared as static
// objects live for the whole process. One made at run time by a console
// command is looked up again each time, since shutdown frees it.
#include "source/tarvo/physics/physOptions.h"

#include "zulEngine/source/core/cvar.h"

namespace
{
struct OptionCvar
{
    const char* name;
    bool fallback;
    zulCvar* found;
};

bool read_option(OptionCvar& o)
{
    zulCvar* c = o.found ? o.found : Cvar_Find(o.name);
    if (!c)
        return o.fallback;
    if (!(c->GetFlags() & CVF_ALLOCATED))
        o.found = c;
    return c->GetBool();
}

OptionCvar head_bob = {"head_bob", true, nullptr};
OptionCvar rigid_neck = {"rigid_neck", false, nullptr};
OptionCvar smooth_viewpoint = {"r_smoothvp", true, nullptr};
} // namespace

bool phys_option_head_bob()
{
    return read_option(head_bob);
}

bool phys_option_rigid_neck()
{
    return read_option(rigid_neck);
}

bool phys_option_smooth_viewpoint()
{
    return read_option(smooth_viewpoint);
}
