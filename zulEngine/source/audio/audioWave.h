// The WAVE decoder: a RIFF "WAVE" image's "fmt " fields and a copy of its
// "data" chunk. WAVE sounds are held whole in memory and never stream.
// Registered for the extension "wav" with the audio front end.
//
// Usage: zulAudioData* d = zul::cAudio->GetAudioData("sounds/door.wav");
//        const u8* pcm = d->GetPCMData(); // d->m_totalSize bytes
#pragma once
#include "zulEngine/source/audio/audioData.h"

class zulAudioDataWave : public zulAudioData
{
public:
    ~zulAudioDataWave() override;
    const u8* GetPCMData() override { return m_pPCM; }

    // From the packages only; null when the file is not there.
    static zulAudioData* Init(const char* path);
    // Copies what it needs; the bytes may go after the call.
    static zulAudioData* InitMemory(const char* name, const void* data, u64 size);
    // Parses the image into data, never reading past size bytes.
    static void GetRawWavData(zulAudioDataWave* data, const char* name, const u8* image, u64 size);

    u8* m_pPCM = nullptr;
};
