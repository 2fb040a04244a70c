// Messages of the classic libraries. lib_warning is the libraries' own
// warning sink and prints nothing; tw_printf and tw_warning go to the
// engine's console and log; tw_fatal is the engine's fatal error.
//
// Usage: tw_warning("ResOpenResFile: %s: directory beyond the end\n", name);
#pragma once

void lib_warning(const char* format, ...);
void tw_printf(const char* format, ...);
void tw_warning(const char* format, ...);
[[noreturn]] void tw_fatal(const char* format, ...);
