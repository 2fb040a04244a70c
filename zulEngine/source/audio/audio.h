// The engine's audio front end: the abstract audio driver (zulAudio) with its
// sound sources (zulAudioSource), the abstract music driver (zulMusic), the
// cache of decoded sound data by name, the registry of sound decoders by file
// extension and the audio thread ("ZulAudioThread") that keeps the driver
// updated. The engine installs the drivers at start-up (zul::cAudio,
// zul::cMusic); decoders register themselves from static initialisers.
//
// Usage:
//   zul::cAudio = zulAudioNull::Instance(); zul::cAudio->SetMutex(NewMutex());
//   CreateThread("ZulAudioThread", nullptr, &zulAudio::ThreadMain, 81920);
//   zulAudioData* d = zul::cAudio->GetAudioData("sounds/door.wav");
#pragma once
#include "zulEngine/source/audio/audioData.h"
#include "zulEngine/source/common/ztypes.h"
#include "zulEngine/source/common/threads.h"

struct zulVec3;
class zulMemoryTag;

class zulAudioSource
{
public:
    virtual void Stop() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual void SetRolloff(float rolloff) = 0;
    virtual bool IsPlaying() = 0;
    virtual void SetRelative(bool relative) = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual void SetPosition(const zulVec3& position) = 0;

protected:
    ~zulAudioSource() {}
};

// A sound buffer a real driver makes from decoded data; it carries the
// buffer id of that data. The null driver makes none.
class zulAudioBuffer
{
public:
    virtual ~zulAudioBuffer() {}
    virtual void Release() = 0;
    u32 m_bufferId = 0;
};

// Decoder factories, registered per lower-case extension without the dot.
typedef zulAudioData* (*zulAudioFileFactory)(const char* path);
typedef zulAudioData* (*zulAudioMemoryFactory)(const char* name, const void* data, u64 size);

class zulAudio
{
public:
    // Decoded data by path, decoded on the first request and cached under the
    // path exactly as given; null on failure.
    virtual zulAudioData* GetAudioData(const char* path);
    // The data must outlive the returned sound data.
    virtual zulAudioData* GetAudioDataFromMemory(const char* name, const void* data, u64 size);
    // Destroys the cached data of that name and any buffer made from it.
    virtual void FreeAudioData(const char* name);

    virtual void Shutdown() = 0;
    virtual zulAudioSource* GetFreeSource() = 0;
    virtual zulAudioSource* GetSource(i32 priority) = 0;
    virtual void UpdateLowPassFilter() {}
    // One driver pass; false once the driver is stopped.
    virtual bool Update() = 0;

    void SetMutex(zulMutexHandle mutex) { m_hMutex = mutex; }
    // Held by the driver while it reads a source's stream: a user that takes
    // it knows no read of its stream is under way.
    zulMutexHandle GetMutex() const { return m_hMutex; }
    bool IsInitialized() const { return m_bInitialized; }

    // Adds the decoded data to the sound cache (the decoders' factories do).
    static void CacheAudioData(const char* name, zulAudioData* data);
    static zulAudioData* FindCachedAudioData(const char* name);
    // A driver's buffers, by buffer id; FreeAudioData releases them.
    static void AddBuffer(zulAudioBuffer* buffer);
    static void RegisterFileDecoder(const char* extension, zulAudioFileFactory factory);
    static void RegisterMemoryDecoder(const char* extension, zulAudioMemoryFactory factory);

    // Body of "ZulAudioThread": updates the current driver until it stops.
    static int ThreadMain(void* data);
    static void OnFilterCvarChanged();

protected:
    ~zulAudio() {}

    zulMutexHandle m_hMutex = nullptr;
    bool m_bInitialized = false;
};

class zulMusic
{
public:
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;

protected:
    ~zulMusic() {}
};

namespace zul
{
extern zulAudio* cAudio;
extern zulMusic* cMusic;
// The tag of file images and sample data of the decoders.
zulMemoryTag& SoundMemoryTag();
} // namespace zul
