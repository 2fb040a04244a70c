// Decoded sound data and streamed sound readers, as the audio drivers see
// them. The format decoders derive from these; the audio front end's sound
// cache owns every zulAudioData, whoever creates a stream owns the stream.
//
// Usage: zulStreamedAudio* s = data->CreateStream(); if (s) s->Read(buf, n);
#pragma once
#include "zulEngine/source/common/ztypes.h"

class zulStreamedAudio
{
public:
    virtual ~zulStreamedAudio() {}
    // Fills the buffer with bytes of signed 16-bit PCM; false when nothing
    // more can be read.
    virtual bool Read(void* buffer, u64 bytes) { return false; }
    virtual void SeekTime(float seconds) {}
    virtual void ReadAll(void* buffer) {}
    virtual u64 GetTotalSize() { return 0; }
    virtual bool IsValid() { return false; }

    bool m_bLooping = false;
    bool m_bValid = false;
};

class zulAudioData
{
public:
    virtual ~zulAudioData() {}
    virtual zulStreamedAudio* CreateStream() { return nullptr; }
    virtual const u8* GetPCMData() { return nullptr; }

    // The fields of a RIFF "fmt " chunk, then the whole sound's PCM size.
    u16 m_formatTag = 0;
    u16 m_channels = 0;
    u32 m_sampleRate = 0;
    u32 m_bytesPerSecond = 0;
    u16 m_blockAlign = 0;
    u16 m_bitsPerSample = 0;
    u64 m_totalSize = 0;
    bool m_bFromFile = false;
    // Driver buffer made from this data (0: none).
    u32 m_bufferId = 0;
};
