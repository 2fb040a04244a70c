/*
 * Holds the sound system's console variables, decoder registries, name cache and buffer table.
 * Decoders register a factory per file extension; the two GetAudioData functions look in the cache
 * first, then hand the request to the factory for the name's extension. They do not cache the
 * result themselves, as CacheAudioData is a separate step. ThreadMain keeps calling the audio
 * object's Update until that returns false.
 */
#include "zulEngine/source/audio/audio.h"
#include "zulEngine/source/audio/bind.h"

#include <cstring>

#include "zulEngine/source/common/typeMap.h"
#include "zulEngine/source/common/zstring.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/timer.h"

namespace
{
void FilterCvarChanged(zulCvar*)
{
    zulAudio::OnFilterCvarChanged();
}
} // namespace

static zulCvar snd_volume(zulCvar::kListed, "snd_volume", "0.85", "Sound volume", CVF_FLOAT | CVF_ARCHIVE,
                          0.f, 1.f, true);
static zulCvar snd_musicvolume(zulCvar::kListed, "snd_musicvolume", "1.0", "Music volume",
                               CVF_FLOAT | CVF_ARCHIVE, 0.f, 1.f, true);
static zulCvar snd_hardwarereverb(zulCvar::kListed, "snd_hardwarereverb", "1",
                                  "Enable hardware reverb effects", CVF_BOOL | CVF_ARCHIVE);
static zulCvar snd_lowpassfilter(zulCvar::kListed, "snd_lowpassfilter", "1",
                                 "Enable low pass filter for digital sound effects", CVF_BOOL | CVF_ARCHIVE,
                                 0.f, 1.f, true);
// The gain and the cut-off frequency carry a callback, so a change reaches a running audio object
// through UpdateLowPassFilter; the other variables here have none.
static zulCvar snd_lowpassgain(zulCvar::kListed, "snd_lowpassgain", "0.8",
                               "Low pass filter gain for high frequencies", CVF_FLOAT | CVF_ARCHIVE, 0.f, 1.f,
                               true, &FilterCvarChanged);
static zulCvar snd_lowpasscutofffreq(zulCvar::kListed, "snd_lowpasscutofffreq", "6833",
                                     "Specifies the cut-off frequency for the low pass filter",
                                     CVF_INT | CVF_ARCHIVE, 1000.f, 8000.f, true, &FilterCvarChanged);
static zulCvar snd_voicelanguage(zulCvar::kListed, "snd_voicelanguage", "0", "Language of voice effects",
                                 CVF_INT | CVF_ARCHIVE, 0.f, 5.f, true);

zulAudio* zul::cAudio = nullptr;
zulMusic* zul::cMusic = nullptr;

namespace
{
// The map takes its value type first and its key second: SoundCache finds audio data by name.
typedef zulTMap<zulAudioData*, zulStr> SoundCache;
typedef zulTMap<zulAudioBuffer*, u32> BufferMap;
typedef zulTMap<zulAudioFileFactory, zulStr> FileRegistry;
typedef zulTMap<zulAudioMemoryFactory, zulStr> MemoryRegistry;

SoundCache& Cache()
{
    static SoundCache s_cache;
    return s_cache;
}

BufferMap& Buffers()
{
    static BufferMap s_buffers;
    return s_buffers;
}

// Function-local statics: they exist before any decoder's static
// registration runs, whatever the link order.
FileRegistry& FileDecoders()
{
    static FileRegistry s_registry;
    return s_registry;
}

MemoryRegistry& MemoryDecoders()
{
    static MemoryRegistry s_registry;
    return s_registry;
}

// Lower case, trailing blanks and tabs removed, then the text after the last
// '.' of the file name (empty when there is none).
zulStr ExtensionOf(const char* path)
{
    zulStr lowered(path);
    lowered.ToLower();
    u64 end = lowered.Length();
    while (end > 0 && (lowered[end - 1] == ' ' || lowered[end - 1] == '\t'))
        --end;
    const char* text = lowered.CStr();
    const char* dot = nullptr;
    // A separator clears an earlier dot, so dots in folder names do not count: "music.old/theme"
    // has no extension, while "sfx/Door.OGG" gives "ogg".
    for (u64 i = 0; i < end; ++i)
    {
        if (text[i] == '.')
            dot = text + i;
        else if (text[i] == '/' || text[i] == '\\')
            dot = nullptr;
    }
    if (!dot)
        return zulStr();
    zulStr ext;
    ext.Assign(dot + 1, u64(text + end - (dot + 1)));
    return ext;
}
} // namespace

zulMemoryTag& zul::SoundMemoryTag()
{
    static zulMemoryTag s_tag("sound");
    return s_tag;
}

// Declared at static initialisation like the engine's other tags.
static zulMemoryTag& s_soundTag = zul::SoundMemoryTag();

// The cache takes over the object: FreeAudioData deletes it, so data must come from new and must
// not be deleted elsewhere while it is cached.
void zulAudio::CacheAudioData(const char* name, zulAudioData* data)
{
    Cache().Add(zulStr(name), data);
}

zulAudioData* zulAudio::FindCachedAudioData(const char* name)
{
    SoundCache::Node* node = Cache().Find(name);
    return node ? node->value : nullptr;
}

// The key is the id the buffer has at this moment, so the id must be set before the call.
void zulAudio::AddBuffer(zulAudioBuffer* buffer)
{
    Buffers().Add(buffer->m_bufferId, buffer);
}

// The first factory for an extension stays and later ones are ignored. Give the extension in lower
// case without the dot, the form ExtensionOf produces for the lookup.
void zulAudio::RegisterFileDecoder(const char* extension, zulAudioFileFactory factory)
{
    if (!FileDecoders().Find(extension))
        FileDecoders().Add(zulStr(extension), factory);
}

void zulAudio::RegisterMemoryDecoder(const char* extension, zulAudioMemoryFactory factory)
{
    if (!MemoryDecoders().Find(extension))
        MemoryDecoders().Add(zulStr(extension), factory);
}

zulAudioData* zulAudio::GetAudioData(const char* path)
{
    if (!path || !*path)
        return nullptr;
    if (zulAudioData* cached = FindCachedAudioData(path))
        return cached;
    const zulStr ext = ExtensionOf(path);
    FileRegistry::Node* decoder = FileDecoders().Find(ext.CStr());
    if (!decoder)
    {
        zulPlatform::cApp->Warning(
            "zulAudio::GetAudioData: File (%s) contains a unknown/unsupported audio format\n", path);
        return nullptr;
    }
    return decoder->value(path);
}

// The name is both the cache key and the source of the extension that picks the decoder. If it is
// already cached, the bytes passed in are ignored.
zulAudioData* zulAudio::GetAudioDataFromMemory(const char* name, const void* data, u64 size)
{
    if (!name || !*name || !data || size == 0)
        return nullptr;
    if (zulAudioData* cached = FindCachedAudioData(name))
        return cached;
    const zulStr ext = ExtensionOf(name);
    MemoryRegistry::Node* decoder = MemoryDecoders().Find(ext.CStr());
    if (!decoder)
    {
        zulPlatform::cApp->Warning(
            "zulAudio::GetAudioDataFromMemory: File (%s) contains a unknown/unsupported audio format\n",
            name);
        return nullptr;
    }
    return decoder->value(name, data, size);
}

void zulAudio::FreeAudioData(const char* name)
{
    SoundCache::Node* node = Cache().Find(name);
    if (!node)
        return;
    zulAudioData* data = node->value;
    // Data and buffer are linked only by their id, where 0 matches nothing. The matching entry
    // stays in the map with a null value, which is why the loop tests entry.value before using it.
    for (auto& entry : Buffers())
    {
        if (data->m_bufferId != 0 && entry.value && entry.value->m_bufferId == data->m_bufferId)
        {
            entry.value->Release();
            delete entry.value;
            entry.value = nullptr;
            break;
        }
    }
    delete data;
    Cache().Remove(node);
}

// zul::cAudio must be set before this runs and stay valid until it returns.
int zulAudio::ThreadMain(void*)
{
    if (!zul::cAudio->Update())
        return 0;
    for (;;)
    {
        // Giving up the processor between updates keeps the loop from occupying a core all the
        // time.
        zulPlatform::cThread->Yield();
        zulPlatform::cTimer->Sleep(1);
        if (!zul::cAudio->Update())
            return 0;
    }
}

// Does nothing while there is no audio object or it is not initialised yet, so the filter
// variables may change at such times too.
void zulAudio::OnFilterCvarChanged()
{
    if (zul::cAudio && zul::cAudio->IsInitialized())
        zul::cAudio->UpdateLowPassFilter();
}

void zulBind::Audio()
{
    // Lists each variable defined above; a new one must be added here to be registered with them.
    Cvar_Register({&snd_volume, &snd_musicvolume, &snd_hardwarereverb, &snd_lowpassfilter, &snd_lowpassgain,
                   &snd_lowpasscutofffreq, &snd_voicelanguage});
}
