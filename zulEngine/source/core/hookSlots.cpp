#include "zulEngine/source/core/hookSlots.h"

#include <vector>

#include "zulEngine/source/common/platformApp.h"

namespace
{
struct DeclaredSlot
{
    const char* table;
    zulHookSlot slot;
};

// Filled by the libraries' binds (and by tests): made on first use.
std::vector<DeclaredSlot>& Declared()
{
    static std::vector<DeclaredSlot> slots;
    return slots;
}

bool s_reportOn = false;
} // namespace

namespace zul
{
bool DeclareHookSlots(const char* table, std::initializer_list<zulHookSlot> needed)
{
    // A bind may run twice: a slot already declared is not listed again.
    for (const zulHookSlot& s : needed)
    {
        bool known = false;
        for (const DeclaredSlot& d : Declared())
            known = known || d.slot.slot == s.slot;
        if (!known)
            Declared().push_back({table, s});
    }
    return true;
}

void EnableHookSlotReport(bool on)
{
    s_reportOn = on;
}

int ReportMissingHookSlots(bool force)
{
    if (!s_reportOn && !force)
        return 0;
    int missing = 0;
    for (const DeclaredSlot& d : Declared())
    {
        if (d.slot.isSet(d.slot.slot))
            continue;
        ++missing;
        zulPlatform::cApp->Warning("Hook slot %s.%s is not installed: its step is skipped\n", d.table,
                                   d.slot.name);
    }
    return missing;
}
} // namespace zul
