// Hooks through which later subsystems feed the configuration files: the
// package file system supplies files that are neither in the user folder nor
// in the base folder, and the key bindings supply the "bind" lines that the
// writer puts in front of the "seta" lines. Both are optional; without them
// packages are not searched and no bind lines are written.
//
// Usage: zulConfigFiles::SetPackageReader(&ReadFromPackages);
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace zulConfigFiles
{
// Reads a whole file of the packages into "auto" tag memory, zero-terminated;
// returns its size, or -1 (and no data) when no package holds it.
typedef i64 (*ReadPackageFileFn)(const char* name, char** data);
void SetPackageReader(ReadPackageFileFn reader);

// Calls emit once for every binding of the user, keys in ascending code order
// and each key's bindings in binding order, with the key's name and the bound
// command (an action's name when it resolves to an action).
typedef void (*EmitBindingFn)(void* context, const char* keyName, const char* command);
typedef void (*ForEachBindingFn)(int user, EmitBindingFn emit, void* context);
void SetBindingEnumerator(ForEachBindingFn enumerator);
} // namespace zulConfigFiles
