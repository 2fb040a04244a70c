/*
 * Defines the trap action table, every slot null until filled.
 */
#include "source/tarvo/core/trapCalls.h"

TrapCalls trap_calls = {};
