#include "zulEngine/source/audio/audioNull.h"

#include "zulEngine/source/common/threads.h"

zulAudioNull* zulAudioNull::Instance()
{
    // Never destroyed: the audio thread may still run while the process ends.
    static zulAudioNull* s_driver = new zulAudioNull;
    return s_driver;
}

zulMusicNull* zulMusicNull::Instance()
{
    static zulMusicNull s_music;
    return &s_music;
}

zulAudioSource* zulAudioNull::GetFreeSource()
{
    zulScopedLock lock(m_hMutex);
    for (zulAudioSourceNull& source : m_sources)
    {
        if (!source.m_bInUse && source.m_active.load() == 0)
            return &source;
    }
    return nullptr;
}

zulAudioSource* zulAudioNull::GetSource(i32 priority)
{
    if (zulAudioSource* source = GetFreeSource())
        return source;
    zulScopedLock lock(m_hMutex);
    for (zulAudioSourceNull& source : m_sources)
    {
        if (source.m_active.load() == 0 && source.m_priority < priority)
            return &source;
    }
    return nullptr;
}

bool zulAudioNull::Update()
{
    if (m_bStopped)
        return false;
    for (zulAudioSourceNull& source : m_sources)
    {
        if (!source.m_pStream.load(std::memory_order_acquire))
            continue;
        // Under the mutex, so that a user detaching its stream (and freeing
        // what the stream reads) waits for a read already started.
        zulScopedLock lock(m_hMutex);
        zulStreamedAudio* stream = source.m_pStream.load(std::memory_order_acquire);
        if (!stream || source.m_bufferCount <= 0)
            continue;
        for (i32 i = 0; i < source.m_bufferCount; ++i)
        {
            const size_t size = source.m_bufferSize > 0 ? (size_t)source.m_bufferSize : 0;
            m_scratch.resize(size);
            stream->Read(m_scratch.data(), size);
        }
    }
    return true;
}
