// The FLAC decoder on libFLAC's stream decoder: sound data that remembers
// where its bytes are (a memory image or a file on disk) and readers that
// decode 8- to 32-bit FLAC to signed 16-bit PCM on demand, rewinding when
// they loop. Registered for the extension "flac".
//
// Usage: zulAudioData* d = zul::cAudio->GetAudioData("music/theme.flac");
//        zulStreamedAudio* s = d->CreateStream(); s->Read(buffer, 4096);
#pragma once
#include <FLAC/stream_decoder.h>

#include "zulEngine/source/audio/audioFiles.h"

class zulAudioDataFlac : public zulAudioDataImage
{
public:
    zulStreamedAudio* CreateStream() override;

    // From the packages, else from zf_basepath on disk.
    static zulAudioData* Init(const char* path);
    // Reads the caller's bytes in place: they must outlive the data.
    static zulAudioData* InitMemory(const char* name, const void* data, u64 size);

    // Frames that decode (measured at load), which streams report as their length.
    u64 m_decodedFrames = 0;
};

class zulStreamedAudioFlac : public zulStreamedAudio
{
public:
    // Over a file on disk, or over a memory image.
    explicit zulStreamedAudioFlac(const char* fileName);
    zulStreamedAudioFlac(const u8* image, u64 size);
    ~zulStreamedAudioFlac() override;

    bool Read(void* buffer, u64 bytes) override;
    void ReadAll(void* buffer) override;
    u64 GetTotalSize() override;
    bool IsValid() override { return m_bValid; }

    u32 Channels() const { return m_channels; }
    u32 Rate() const { return m_rate; }
    // Decodes the whole stream once, keeps the frame count as the length and
    // rewinds; returns the count.
    u64 MeasureDecoded();

    // Decoder callbacks' view of the reader.
    const u8* m_pImage = nullptr;
    u64 m_memSize = 0;
    u64 m_memPos = 0;
    // Samples of the last decoded block not yet handed out, interleaved.
    i16* m_pBlock = nullptr;
    u32 m_blockCapacity = 0;
    u32 m_blockCount = 0;
    u32 m_blockPos = 0;
    bool m_bBroken = false;

private:
    void Open();
    // The decoding steps of Read (zulAudioFiles::ReadPadded).
    static i64 Pull(void* stream, u8* out, u64 max);
    static bool Rewind(void* stream);
    u32 TakeSamples(i16* out, u64 samples);

    FLAC__StreamDecoder* m_pDecoder = nullptr;
    u32 m_channels = 0;
    u32 m_rate = 0;
    u32 m_bits = 0;
    u64 m_totalFrames = 0;
    bool m_lengthMeasured = false; // the header's count no longer applies

    friend struct zulFlacCallbacks;
    friend class zulAudioDataFlac;
};
