// The message line as the front-end menus use it: a refused save or load is
// reported there.
//
// They live in messageLineSteps.cpp and nothing else there: the menus' tests
// link their own definitions in its place.
//
// Usage: message_line_show(RES_REF(2161, 53));
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Shows a resource string on the message line (its suppression off for it).
void message_line_show(u32 ref);

// Shows a text on the message line.
void message_line_text(const char* text);
