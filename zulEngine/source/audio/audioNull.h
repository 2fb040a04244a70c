// The null audio and music drivers: no output, but the audio driver hands out
// its 64 sources and drains every stream attached to one, so streamed sound
// (movie audio) advances at the driver's pace. The engine installs these.
//
// Usage:
//   zul::cAudio = zulAudioNull::Instance();
//   zulAudioSourceNull* s = static_cast<zulAudioSourceNull*>(zul::cAudio->GetFreeSource());
//   s->m_active.exchange(1); s->m_bufferCount = 4; s->m_bufferSize = 4096; s->m_pStream = stream;
#pragma once
#include <atomic>
#include <vector>

#include "zulEngine/source/audio/audio.h"

class zulAudioSourceNull : public zulAudioSource
{
public:
    void Stop() override {}
    void SetVolume(float) override {}
    void SetRolloff(float) override {}
    bool IsPlaying() override { return false; }
    void SetRelative(bool) override {}
    void SetLooping(bool) override {}
    void SetPosition(const zulVec3&) override {}

    // Allocated by a driver; never handed out while set.
    bool m_bInUse = false;
    // Buffers of m_bufferSize bytes drained from the stream per update.
    i32 m_bufferCount = 0;
    i32 m_bufferSize = 0;
    // Non-zero while a user holds the source (written with an exchange).
    std::atomic<i32> m_active{0};
    zulStreamedAudio** m_ppStreamSlots = nullptr;
    // Set last by the user, after the buffer fields; not owned.
    std::atomic<zulStreamedAudio*> m_pStream{nullptr};
    i32 m_priority = 0;
};

class zulAudioNull : public zulAudio
{
public:
    static constexpr int kSourceCount = 64;

    static zulAudioNull* Instance();

    void Shutdown() override { m_bStopped = true; }
    zulAudioSource* GetFreeSource() override;
    zulAudioSource* GetSource(i32 priority) override;
    bool Update() override;

    zulAudioSourceNull& Source(int index) { return m_sources[index]; }
    bool IsStopped() const { return m_bStopped; }

private:
    std::atomic<bool> m_bStopped{false};
    zulAudioSourceNull m_sources[kSourceCount];
    // Kept between updates; only resized when a buffer size changes.
    std::vector<u8> m_scratch;
};

class zulMusicNull : public zulMusic
{
public:
    static zulMusicNull* Instance();

    void Init() override {}
    void Shutdown() override {}
    void SetVolume(float) override {}
    float GetVolume() override { return 0.0f; }
};
