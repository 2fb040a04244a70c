/*
 * Turns a RIFF WAVE image into sound data that owns a copy of its samples. File and memory sources
 * meet in one parser, which checks the header, walks the chunks and fills in the format fields and
 * the sample buffer. The data object goes to the cache before it is parsed, so a rejected image
 * still yields an object, one without samples.
 */
#include "zulEngine/source/audio/audioWave.h"
#include "zulEngine/source/audio/bind.h"

#include <cstring>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/audioFiles.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"

namespace
{
u32 U32At(const u8* p)
{
    // Built byte by byte, so p needs no alignment and the host's byte order does not matter: 24 08
    // 00 00 (hex) gives 0x824, or 2084.
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

u16 U16At(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

// Chunk ids are four printable characters.
bool ValidId(const u8* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E)
            return false;
    return true;
}

} // namespace

zulAudioDataWave::~zulAudioDataWave()
{
    if (m_pPCM)
        ZUL_FREE(m_pPCM);
}

zulAudioData* zulAudioDataWave::Init(const char* path)
{
    u64 size = 0;
    u8* image = zulAudioFiles::ReadPackaged(path, size);
    if (!image)
        return nullptr;
    zulAudioData* data = InitMemory(path, image, size);
    // The parser has copied the samples by now, so nothing in the data points into the image.
    ZUL_FREE(image);
    return data;
}

zulAudioData* zulAudioDataWave::InitMemory(const char* name, const void* data, u64 size)
{
    zulAudioDataWave* wave = new zulAudioDataWave;
    zulAudio::CacheAudioData(name, wave);
    GetRawWavData(wave, name, static_cast<const u8*>(data), size);
    return wave;
}

void zulAudioDataWave::GetRawWavData(zulAudioDataWave* data, const char* name, const u8* image, u64 size)
{
    const char* missing = nullptr;
    // The size test must come first: both compares and the RIFF size read below rely on 12 bytes
    // being there.
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0)
        missing = "zulAudioDataWave::GetRawWavData: RIFF header not found in %s (ptr=%p)";
    else if (std::memcmp(image + 8, "WAVE", 4) != 0)
        missing = "zulAudioDataWave::GetRawWavData: WAVE header not found in %s (ptr=%p)";
    if (missing)
    {
        zulPlatform::cApp->Warning(missing, name, static_cast<const void*>(image));
        if (data->m_pPCM)
            ZUL_FREE(data->m_pPCM);
        data->m_pPCM = nullptr;
        data->m_bitsPerSample = 0;
        data->m_formatTag = 0;
        data->m_channels = 0;
        return;
    }

    // The chunk area as the RIFF size states it, cut to the bytes there are.
    const u64 riffSize = U32At(image + 4);
    // The RIFF size also counts the four "WAVE" bytes. A 44-byte file stating 36 has 32 bytes of
    // chunks, the same as 44 - 12.
    u64 areaLen = riffSize >= 4 ? riffSize - 4 : 0;
    if (areaLen > size - 12)
        areaLen = size - 12;
    const u8* area = image + 12;

    u64 pos = 0;
    bool warned = false;
    while (areaLen > 4 && pos + 8 <= areaLen)
    {
        const u8* chunk = area + pos;
        const u64 stated = U32At(chunk + 4);
        // Cannot wrap, since the loop condition keeps pos + 8 within areaLen.
        const u64 room = areaLen - pos - 8;
        const u64 len = stated < room ? stated : room;
        const u8* content = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            // The 14-byte form of old writers lacks the sample size: for
            // PCM it follows from the block size.
            if (len >= 14)
            {
                data->m_formatTag = U16At(content);
                data->m_channels = U16At(content + 2);
                data->m_sampleRate = U32At(content + 4);
                data->m_bytesPerSecond = U32At(content + 8);
                data->m_blockAlign = U16At(content + 12);
                // For example, a block of 4 bytes with 2 channels gives 4 * 8 / 2 = 16 bits. Zero
                // channels give 0, which the check after the loop rejects.
                data->m_bitsPerSample =
                    len >= 16 ? U16At(content + 14)
                              : u16(data->m_channels ? data->m_blockAlign * 8 / data->m_channels : 0);
            }
            else
            {
                zulPlatform::cApp->Warning(
                    "zulAudioDataWave::GetRawWavData: short \"fmt \" chunk (%u bytes) in %s\n", u32(len),
                    name);
                warned = true;
            }
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // A later "data" chunk replaces an earlier one.
            if (data->m_pPCM)
                ZUL_FREE(data->m_pPCM);
            // An empty chunk still gets one byte, so m_pPCM is not tied to a zero-size allocation.
            data->m_pPCM = static_cast<u8*>(ZUL_MALLOC(len ? len : 1, zul::SoundMemoryTag()));
            if (len)
                std::memcpy(data->m_pPCM, content, len);
            data->m_totalSize = len;
        }
        // With pos 0 and a 5-byte chunk, next is 13. If no valid id starts there but one does at
        // 14, byte 13 was padding and is skipped.
        u64 next = pos + 8 + len;
        // Writers that pad odd chunks put the next header one byte further.
        if ((stated & 1) && len == stated && next + 4 <= areaLen && !ValidId(area + next) &&
            next + 5 <= areaLen && ValidId(area + next + 1))
            ++next;
        pos = next;
        if (pos + 4 >= areaLen)
            break;
    }
    // Samples whose format is unknown cannot be played: no sound.
    if (data->m_pPCM &&
        (!data->m_formatTag || !data->m_channels || !data->m_sampleRate || !data->m_bitsPerSample))
    {
        // A short "fmt " chunk has already been reported.
        if (!warned)
            zulPlatform::cApp->Warning("zulAudioDataWave::GetRawWavData: no usable \"fmt \" chunk in %s\n",
                                       name);
        ZUL_FREE(data->m_pPCM);
        data->m_pPCM = nullptr;
        data->m_totalSize = 0;
    }
    data->m_bFromFile = false;
}

void zulBind::DecoderWave()
{
    zulAudio::RegisterFileDecoder("wav", &zulAudioDataWave::Init);
    zulAudio::RegisterMemoryDecoder("wav", &zulAudioDataWave::InitMemory);
}
