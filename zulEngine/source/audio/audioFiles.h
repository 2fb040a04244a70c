// What the sound decoders share to find their input: a whole file read from
// the packages into memory of the "sound" tag, and the path of a loose file
// under zf_basepath.
//
// Usage: u64 size; if (u8* image = zulAudioFiles::ReadPackaged(path, size)) ...
//        zulStr disk = zulAudioFiles::DiskPath(path);
#pragma once
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

namespace zulAudioFiles
{
// The file's bytes (freed with ZUL_FREE), or null when the packages have no
// such file or it is empty.
u8* ReadPackaged(const char* path, u64& size);
// zf_basepath and the path joined with exactly one '/'.
zulStr DiskPath(const char* path);
} // namespace zulAudioFiles
