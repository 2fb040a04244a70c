#include "source/tarvo/core/shellHooks.h"

ShellHooks shell_hooks = {};
