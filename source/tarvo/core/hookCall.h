// A callback an upper part has not set yet is named once in the log (the
// shipped program must never skip one silently).
//
// Usage: if (!callback) hook_report_unset("mfd", "mfd_offer_cursor_object");
#pragma once

void hook_report_unset(const char* table, const char* slot);
// Warns once per name that an operation of a part not built yet was called.
void warn_not_built(const char* operation);
