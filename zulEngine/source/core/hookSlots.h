// Hook tables (core/engineHooks.h, the platform's RHI and restart hooks,
// the game's vdGameHooks.h) let a subsystem that is not built yet, or that
// sits above its caller, plug into a step. An empty slot skips its step, so
// that tests can run with a few doubles; the shipped program must not skip a
// step silently. Each table's owner therefore lists the slots the program
// needs, and the program reports every one still empty once its start-up has
// run (the engine's Init calls the report; the program's main turns it on).
//
// Usage (the owner of a table or of a group of its slots, from its library's
// bind; a table may be declared in several groups):
//   zul::DeclareHookSlots("vdGameHooks", {
//       ZUL_HOOK_SLOT(vd::GameHooks(), classicTick),
//       ZUL_HOOK_SLOT(vd::GameHooks(), classicDraw)});
// In the program's main:
//   zul::EnableHookSlotReport();
#pragma once
#include <initializer_list>
#include <type_traits>

struct zulHookSlot
{
    const char* name;
    const void* slot; // the table member holding the function pointer
    bool (*isSet)(const void* slot);
};

template <class Pointer> bool zulHookSlotIsSet(const void* slot)
{
    return *static_cast<const Pointer*>(slot) != nullptr;
}

// One needed slot of a table object: ZUL_HOOK_SLOT(zul::EngineHooks(), inputInit).
#define ZUL_HOOK_SLOT(table, member)                                                                         \
    zulHookSlot                                                                                              \
    {                                                                                                        \
#member, &(table).member, &zulHookSlotIsSet < std::decay_t < decltype((table).member)>>              \
    }

namespace zul
{
// Adds slots the shipped program needs to the table's list (a slot declared
// before is not added again); returns true.
bool DeclareHookSlots(const char* table, std::initializer_list<zulHookSlot> needed);
// Turns the report on (the shipped program) or off.
void EnableHookSlotReport(bool on = true);
// When the report is on (or forced): one warning per needed slot that is
// still empty, "Hook slot <table>.<slot> is not installed: its step is
// skipped". Returns the number of empty slots found.
int ReportMissingHookSlots(bool force = false);
} // namespace zul
