// The Ogg Vorbis decoder on vorbisfile: sound data that remembers where its
// bytes are (a memory image or a file on disk) and readers that decode it to
// signed 16-bit PCM on demand. Registered for the extension "ogg".
//
// Usage: zulAudioData* d = zul::cAudio->GetAudioData("music/theme.ogg");
//        zulStreamedAudio* s = d->CreateStream(); s->m_bLooping = true;
//        s->Read(buffer, 4096); ... delete s;
#pragma once
#include <cstdio>
#include <vector>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

#include "zulEngine/source/audio/audioFiles.h"

class zulAudioDataVorbis : public zulAudioDataImage
{
public:
    zulStreamedAudio* CreateStream() override;

    // From the packages, else from zf_basepath on disk.
    static zulAudioData* Init(const char* path);
    // Reads the caller's bytes in place: they must outlive the data.
    static zulAudioData* InitMemory(const char* name, const void* data, u64 size);
};

class zulStreamedAudioVorbis : public zulStreamedAudio
{
public:
    // Over a file the reader owns and closes, or over a memory image.
    explicit zulStreamedAudioVorbis(FILE* file);
    zulStreamedAudioVorbis(const u8* image, u64 size);
    ~zulStreamedAudioVorbis() override;

    bool Read(void* buffer, u64 bytes) override;
    void SeekTime(float seconds) override;
    void ReadAll(void* buffer) override;
    u64 GetTotalSize() override;
    bool IsValid() override { return m_bValid; }

    // The format of the first link, which every link is converted to.
    int Channels();
    long Rate();
    // The decoding steps of Read (zulAudioFiles::ReadPadded).
    static i64 Pull(void* stream, u8* out, u64 max);
    static bool Rewind(void* stream);
    // Interleaves `frames` frames of the decoder's float channels into
    // signed 16-bit samples, exactly as the library's own 16-bit reads do;
    // `out` needs no alignment.
    static void ToPcm16(float* const* pcm, long frames, int channels, void* out);

    u64 m_memSize = 0;
    u64 m_memPos = 0;
    const u8* m_pImage = nullptr;
    FILE* m_pFile = nullptr;
    OggVorbis_File m_vf;
    int m_openResult = -1;

private:
    void Opened();
    // Converts one decoded run of a link of another format into m_pending.
    void Convert(const i16* in, long frames, int channels, long rate);
    void ResetConversion();

    int m_channels = 0;
    long m_rate = 0;
    std::vector<i16> m_pending; // converted samples not yet handed out
    size_t m_pendingPos = 0;
    int m_section = -1;      // the link being converted
    std::vector<i16> m_prev; // its last input frame, in the output's channels
    double m_phase = 0;      // the next output frame's place after m_prev, in input frames
};
