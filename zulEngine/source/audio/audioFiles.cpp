/*
 * Finds the bytes of a sound and turns a decoder's result into cached data. Input comes from the
 * packages first, as an image the sound data owns and frees, otherwise from a disk path that the
 * decoder opens itself. Accept caches the data and takes its size from a probe stream, which it
 * consumes. ReadPadded drives a stream through two callbacks, so its users share one rule for
 * looping and silence.
 */
#include "zulEngine/source/audio/audioFiles.h"

#include <cstring>

#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

zulAudioDataImage::~zulAudioDataImage()
{
    if (m_bOwnsImage && m_pImage)
        ZUL_FREE(const_cast<u8*>(m_pImage));
}

bool zulAudioDataImage::TakePackaged(const char* path)
{
    u64 size = 0;
    if (u8* image = zulAudioFiles::ReadPackaged(path, size))
    {
        m_pImage = image;
        m_bOwnsImage = true;
        m_memSize = size;
        return true;
    }
    m_fileName = zulAudioFiles::DiskPath(path);
    return false;
}

// The ownership flag stays false, so the destructor leaves these bytes alone.
void zulAudioDataImage::UseMemory(const void* bytes, u64 size)
{
    m_pImage = static_cast<const u8*>(bytes);
    m_memSize = size;
}

zulAudioData* zulAudioFiles::Accept(zulAudioData* data, zulStreamedAudio* probe, const char* name,
                                    u32 channels, u32 rate)
{
    if (!probe->IsValid())
    {
        delete probe;
        delete data;
        return nullptr;
    }
    zulAudio::CacheAudioData(name, data);
    // The total size has to be read while the probe still exists.
    SetPcm16Format(data, channels, rate, probe->GetTotalSize());
    delete probe;
    return data;
}

u8* zulAudioFiles::ReadPackaged(const char* path, u64& size)
{
    size = 0;
    void* image = nullptr;
    const i64 read = zul::cPakFile->ReadFile(path, &image, zul::SoundMemoryTag());
    // An image handed back without a byte count is freed here, because the caller gets only null.
    if (read <= 0 || !image)
    {
        if (image)
            ZUL_FREE(image);
        return nullptr;
    }
    size = u64(read);
    return static_cast<u8*>(image);
}

zulStr zulAudioFiles::DiskPath(const char* path)
{
    const char* base = zf_basepath.GetString();
    u64 baseLen = 0;
    while (base[baseLen])
        ++baseLen;
    // Slashes are trimmed on both sides of the join: "C:/game/" and "/sounds/a.wav" give
    // "C:/game/sounds/a.wav".
    while (baseLen > 0 && (base[baseLen - 1] == '/' || base[baseLen - 1] == '\\'))
        --baseLen;
    while (*path == '/' || *path == '\\')
        ++path;
    zulStr joined;
    joined.Assign(base, baseLen);
    zulStr out;
    if (baseLen == 0)
    {
        out = zulStr(path);
        return out;
    }
    out.Format("%s/%s", joined.CStr(), path);
    return out;
}

bool zulAudioFiles::ReadPadded(void* buffer, u64 bytes, bool looping, void* stream, PullFn pull,
                               RewindFn rewind)
{
    u8* out = static_cast<u8*>(buffer);
    u64 filled = 0;
    bool rewound = false;
    while (filled < bytes)
    {
        const i64 got = pull(stream, out + filled, bytes - filled);
        if (got > 0)
        {
            filled += u64(got);
            rewound = false;
            continue;
        }
        // An error ends the read even when looping. New sound clears rewound, so a looping stream
        // stops only when a rewind yields nothing.
        if (got < 0 || !looping || rewound || !rewind(stream))
            break;
        rewound = true;
    }
    if (filled < bytes)
    {
        std::memset(out + filled, 0, size_t(bytes - filled));
        return false;
    }
    return true;
}

void zulAudioFiles::SetPcm16Format(zulAudioData* data, u32 channels, u32 rate, u64 totalSize)
{
    data->m_formatTag = 1;
    data->m_channels = u16(channels);
    data->m_sampleRate = rate;
    // 44100 Hz stereo gives 2 * 44100 * 2 = 176400 bytes a second and blocks of 4 bytes.
    data->m_bytesPerSecond = data->m_channels * data->m_sampleRate * 2;
    data->m_blockAlign = u16(data->m_channels * 2);
    data->m_bitsPerSample = 16;
    data->m_totalSize = totalSize;
}
