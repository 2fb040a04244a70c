// What the sound decoders share: finding their input (a whole file read from
// the packages into memory of the "sound" tag, or the path of a loose file
// under zf_basepath), the data that remembers it, the probe that accepts new
// data, and the read loop of their streams (filling, looping and padding
// with silence).
//
// Usage: if (data->TakePackaged(path)) ... else open data->m_fileName;
//        return zulAudioFiles::Accept(data, probe, name, channels, rate);
//        return zulAudioFiles::ReadPadded(buffer, bytes, m_bLooping, this, &Pull, &Rewind);
#pragma once
#include "zulEngine/source/audio/audioData.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/common/ztypes.h"

// Sound data of a file decoder: a memory image (owned when it was read from
// the packages) or the path of a file on disk.
class zulAudioDataImage : public zulAudioData
{
public:
    ~zulAudioDataImage() override;

    // The packaged file's bytes become the owned image (true); without one,
    // m_fileName becomes its path under zf_basepath (false).
    bool TakePackaged(const char* path);
    // Reads the caller's bytes in place: they must outlive the data.
    void UseMemory(const void* bytes, u64 size);

    const u8* m_pImage = nullptr;
    bool m_bOwnsImage = false;
    u64 m_memSize = 0;
    zulStr m_fileName;
};

namespace zulAudioFiles
{
// The end of a decoder's Init: with a valid probe the data is cached under
// name and given the probe's format (16-bit PCM of channels and rate, the
// probe's total size); an invalid one frees both (the caller has warned).
// The probe is deleted either way.
zulAudioData* Accept(zulAudioData* data, zulStreamedAudio* probe, const char* name, u32 channels, u32 rate);

// The file's bytes (freed with ZUL_FREE), or null when the packages have no
// such file or it is empty.
u8* ReadPackaged(const char* path, u64& size);
// zf_basepath and the path joined with exactly one '/'.
zulStr DiskPath(const char* path);

// Decodes at most max bytes into out: the bytes produced, 0 at the end of
// the stream, -1 when it cannot go on (an error, or no room for a sample).
typedef i64 (*PullFn)(void* stream, u8* out, u64 max);
// Back to the start of the stream; false when that fails.
typedef bool (*RewindFn)(void* stream);
// Fills buffer with bytes from pull. At the end a looping stream starts
// over, once per stretch without sound (a stream with no sound at all must
// not spin on its own start). What stays unfilled is silence; true when the
// buffer was filled.
bool ReadPadded(void* buffer, u64 bytes, bool looping, void* stream, PullFn pull, RewindFn rewind);

// The format of a decoder's output: 16-bit PCM of the given channels and
// rate, totalSize bytes in all.
void SetPcm16Format(zulAudioData* data, u32 channels, u32 rate, u64 totalSize);
} // namespace zulAudioFiles
