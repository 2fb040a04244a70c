// Sound files read by the engine's decoders from memory: WAVE images, Ogg
// Vorbis and FLAC streams. A damaged file is refused with a warning, or
// decodes to the size it reports; reading, looping and reading it whole
// never hang and never touch memory outside the file and the buffers.
#include <string>
#include <vector>

#include "tests/fuzz/support/fuzzSupport.h"
#include "tests/fuzz/support/fuzzTarget.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/audio/audioFlac.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/audio/audioVorbis.h"
#include "zulEngine/source/audio/audioWave.h"

namespace
{
const char* const kNames[] = {"fuzz.wav", "fuzz.ogg", "fuzz.flac"};
const u64 kMaxWhole = 8u << 20;

// The first byte picks the decoder, the rest is the file.
void Run(const u8* data, size_t size)
{
    if (size < 1)
        return;
    zulfuzz::ScopedQuietApp quiet;
    const int kind = data[0] % 3;
    std::vector<u8> file(data + 1, data + size); // exactly the file, for the sanitizer
    zulAudioData* sound = nullptr;
    if (kind == 0)
        sound = zulAudioDataWave::InitMemory(kNames[0], file.data(), file.size());
    else if (kind == 1)
        sound = zulAudioDataVorbis::InitMemory(kNames[1], file.data(), file.size());
    else
        sound = zulAudioDataFlac::InitMemory(kNames[2], file.data(), file.size());
    if (!sound)
        return;
    volatile u8 sink = 0;
    if (const u8* pcm = sound->GetPCMData())
        for (u64 i = 0; i < sound->m_totalSize; i += 31)
            sink = sink + pcm[i];
    if (zulStreamedAudio* stream = sound->CreateStream())
    {
        std::vector<u8> buffer(4096);
        stream->m_bLooping = true;
        for (int i = 0; i < 8; ++i)
            stream->Read(buffer.data(), buffer.size());
        stream->SeekTime(0.5f);
        stream->Read(buffer.data(), buffer.size());
        delete stream;
        if (sound->m_totalSize <= kMaxWhole)
        {
            stream = sound->CreateStream();
            std::vector<u8> whole(size_t(sound->m_totalSize) + 1);
            stream->ReadAll(whole.data());
            delete stream;
        }
    }
    zulAudioNull::Instance()->FreeAudioData(kNames[kind]);
}

std::string With(int kind, const std::vector<u8>& file)
{
    return std::string(1, char(kind)) + std::string(file.begin(), file.end());
}

void Seeds(zulfuzz::Seeds& out)
{
    const std::vector<i32> pcm = SynthStereo(8000, 1200, 16);
    const std::vector<i16> pcm16(pcm.begin(), pcm.end());
    std::vector<u8> bytes(pcm16.size() * 2);
    for (size_t i = 0; i < pcm16.size(); ++i)
    {
        bytes[2 * i] = u8(pcm16[i]);
        bytes[2 * i + 1] = u8(u16(pcm16[i]) >> 8);
    }
    const WavChunk fmt = WavFmtChunk(2, 8000, 16);
    out.push_back(With(0, WavWriteChunks({fmt, WavChunk{"data", bytes}}, false)));
    out.push_back(With(0, WavWriteChunks({WavChunk{"LIST", {1, 2, 3}}, WavChunk{"data", bytes}, fmt}, true)));
    out.push_back(With(1, VorbisWrite(pcm16, 8000, 2)));
    for (u32 bits : {8u, 16u, 24u})
        out.push_back(With(2, FlacWrite(SynthStereo(8000, 1200, bits), 8000, 2, bits)));
}
} // namespace

ZUL_FUZZ_TARGET(sounds, Run, Seeds)
