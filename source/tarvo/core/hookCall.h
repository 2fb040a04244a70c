// Calls into neighbour tables whose slots may still be empty: an empty slot
// is named once in the log (the shipped program must never skip one
// silently) and the call gives the result type's zero.
//
// Usage: HOOK_CALL(critter_hooks, spawn_corpse, row);
//        u8 r = use_object(id, 0, 0);
#pragma once

void hook_report_unset(const char* table, const char* slot);
// Warns once per name that an operation of a part not built yet was called.
void warn_not_built(const char* operation);

#define HOOK_CALL(table, slot, ...)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        if (table.slot)                                                                                      \
            table.slot(__VA_ARGS__);                                                                         \
        else                                                                                                 \
            hook_report_unset(#table, #slot);                                                                \
    } while (0)

#define HOOK_CALL_R(table, slot, fallback, ...)                                                              \
    (table.slot ? table.slot(__VA_ARGS__) : (hook_report_unset(#table, #slot), (fallback)))
