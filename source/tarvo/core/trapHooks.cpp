#include "source/tarvo/core/trapHooks.h"

TrapHooks trap_hooks = {};
