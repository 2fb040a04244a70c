// C streams on files named in UTF-8: the classic code's real files (saves,
// configuration written by the game) go through the C library, and on
// Windows only the wide-character open reaches names outside the ANSI code
// page.
//
// Usage: FILE* f = zulPlatform::OpenStdioFile(path, "rb"); ... fclose(f);
#pragma once
#include <cstdio>

namespace zulPlatform
{
// Null when the file cannot be opened (errno as the C library left it).
FILE* OpenStdioFile(const char* utf8Path, const char* mode);
// A write temporary ("<target>.tmp", renamed over its target when whole),
// opened anew and empty as zulPlatformFile::OpenWriteTemporary does; mode is
// a write mode ("wb", "wb+", "wt").
FILE* OpenStdioTemporary(const char* utf8Path, const char* mode);
} // namespace zulPlatform
