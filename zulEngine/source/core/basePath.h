// Files under the base folder (the cvar zf_basepath): the path of a name
// there, and writing a text to it. The engine's dumps (archives, shader
// archives, script text, movie frames) land here.
//
// Usage: zul::WriteToBasePath(text, "scriptout.txt");
#pragma once
#include "zulEngine/source/common/zstring.h"

namespace zul
{
// "%s/%s" of zf_basepath and name, every '/' then a backslash.
zulStr BasePath(const char* name);
// Writes the text to BasePath(name); an empty text writes nothing.
void WriteToBasePath(const zulStr& text, const char* name);
} // namespace zul
