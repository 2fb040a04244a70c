// The classic game's critical errors: a numbered code whose top four bits
// name a category, reported with its message texts through the platform's
// fatal error, which ends the process (exit code 3).
//
// Usage: if (slot < 0) report_critical_error(CRITERR_RES | 0x4);   // palette
#pragma once
#include <string>

#include "zulEngine/source/common/ztypes.h"

typedef u16 CriticalErrorCode;

#define CRITERR_CONFIG 0x1000
#define CRITERR_RES 0x2000
#define CRITERR_MEM 0x3000
#define CRITERR_FILE 0x4000
#define CRITERR_EXEC 0x5000
#define CRITERR_MISC 0xF000

// The text shown for a code: the first line, then the category and the
// messages of every matching row.
std::string critical_error_text(CriticalErrorCode code);
[[noreturn]] void report_critical_error(CriticalErrorCode code);
