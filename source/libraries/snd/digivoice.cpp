// The classic digital voices: sample table, voice choice and stealing,
// volume and pan on the mixer, and the end notification.
#include "source/libraries/snd/digivoice.h"

#include <cstring>

#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"

extern zulCvar stereo_reverse;

zulCvar digi_interp("digi_interp", "0", "Digital audio interpolation: (0) Classic, (1) Correct",
                    CVF_BOOL | CVF_ARCHIVE);

SndMixerApi snd_mixer;
Mix_Chunk* snd_samples[SND_SAMPLES];
i32 snd_sample_count;
snd_voice snd_voice_pool[SND_VOICE_POOL];
snd_voice* snd_voice_table[SND_VOICES];
i32 snd_voice_count;
snd_voice_params snd_params[SND_VOICES];
Mix_Chunk snd_silent_wave;
i32 snd_error;
void (*snd_finished_callback)(snd_voice_params*);
bool snd_system_up;
bool snd_digital_initialised;

namespace
{
int query_spec(int* f, Uint16* fmt, int* ch)
{
    return Mix_QuerySpec(f, fmt, ch);
}

const SndMixerApi kRealMixer = {
    query_spec,     Mix_LoadWAV_RW,  Mix_PlayChannelTimed, Mix_Volume,
    Mix_SetPanning, Mix_HaltChannel, Mix_Playing,          Mix_RegisterEffect,
};

// The comma expression copies the real calls into snd_mixer as a side effect of initialising this
// flag, so the table is filled during static initialisation without a set-up call. snd_mixer_reset
// reads the flag only to keep it from counting as unused.
const bool s_mixerSet = (snd_mixer = kRealMixer, true);

// G(p): pan to one side's level before scaling to 0..255.
u8 pan_gain(i32 p)
{
    // Rises by 2 a step to 124 at p 62, then holds 127, so the side nearer the pan keeps full
    // level and only the far side fades. Pan 64 gives both sides 127, which scales to 255; pan 32
    // gives left 255 and right 64 * 255 / 127 = 128.
    return p < 63 ? (u8)(2 * p) : (u8)127;
}

i32 mirrored(i32 pan)
{
    // The centre 64 becomes 63, and pan_gain gives both sides full level for either value, so a
    // centred sound stays centred.
    return stereo_reverse.GetBool() ? 127 - pan : pan;
}

// The 24-bit block length of a Creative Voice File's first data block.
u32 voc_block_length(const u8* d)
{
    return d[27] | (d[28] << 8) | (d[29] << 16);
}

// The classic path doubles a 0xA6-rate single-block sample by repeating
// each byte, so the mixer's resampling matches the old hardware's sound.
u8* voc_double(const u8* d, i32 length, i32* newLength)
{
    // The first 32 bytes cover the file header, the block type at 26, its length at 27 to 29, the
    // rate at 30 and the codec at 31, so the fixed offsets used below are in range.
    if (length < 32 || std::memcmp(d, "Creative Voice File", 19) != 0)
        return nullptr;
    if (d[26] != 1 || d[30] != 0xA6)
        return nullptr;
    u32 L = voc_block_length(d);
    // The block length counts the rate and codec bytes, so anything under 2 would make L - 2 wrap.
    // Byte 30 + L is the first after the block and must be the terminator 0; a file with more
    // blocks is left to load unchanged.
    if (L < 2 || (u64)length < 31ull + L || d[30 + L] != 0)
        return nullptr;
    // 32 bytes of header, 2 * (L - 2) doubled samples and 1 terminator. With L = 102 that is 100
    // samples, 200 bytes of sound and a size of 233.
    i32 size = (i32)(2 * L + 29);
    u8* copy = (u8*)ZUL_MALLOC(size, zulTag_Static);
    std::memcpy(copy, d, 32);
    u8* out = copy + 32;
    for (u32 i = 0; i < L - 2; i++)
    {
        *out++ = d[32 + i];
        *out++ = d[32 + i];
    }
    *out = 0;
    // The new length again includes the rate and codec bytes: 2 * (L - 2) + 2, or 202 for L = 102.
    u32 nl = 2 * L - 2;
    copy[27] = (u8)nl;
    copy[28] = (u8)(nl >> 8);
    copy[29] = (u8)(nl >> 16);
    // The format's rate byte is 256 minus the microseconds per sample: 0xA6 means 90 and 0xD3
    // means 45. Twice the samples at twice the rate keeps duration and pitch.
    copy[30] = 0xD3;
    *newLength = size;
    return copy;
}

void end_voice(snd_voice* v)
{
    // Notifying first clears the in-use flag. If halting the channel in snd_voice_release then
    // raises snd_channel_finished and the end handler, that second notification finds the flag
    // clear and the callback is not run twice.
    snd_voice_notify_end(v);
    snd_voice_release(v);
}
} // namespace

void snd_mixer_reset()
{
    (void)s_mixerSet;
    snd_mixer = kRealMixer;
}

void snd_pan_levels(i32 pan, u8* left, u8* right)
{
    // Without the clamp a pan of 130 would ask for pan_gain(-3), which wraps to 250 in the u8
    // cast.
    if (pan < 0)
        pan = 0;
    if (pan > 127)
        pan = 127;
    *left = (u8)(pan_gain(127 - pan) * 255 / 127);
    *right = (u8)(pan_gain(pan) * 255 / 127);
}

void snd_voice_init(snd_voice* v)
{
    // Resets playback state only; allocated, number and the callbacks are left alone. The buffer
    // pointers are overwritten, not freed, so any buffers must have gone through snd_voice_release
    // before.
    v->channel = -1;
    v->chunk = nullptr;
    v->stream_active = 0;
    v->reconfigure = 1;
    v->buffer_capacity[0] = v->buffer_capacity[1] = 0;
    v->buffer[0] = v->buffer[1] = nullptr;
}

int snd_voices_allocate()
{
    if (!snd_digital_initialised)
        return 3;
    int taken = 0;
    for (int i = 0; i < SND_VOICE_POOL && taken < SND_VOICES; i++)
    {
        snd_voice* v = &snd_voice_pool[i];
        if (v->allocated)
            continue;
        v->channel = -1;
        v->chunk = nullptr;
        v->stream_active = 0;
        v->reconfigure = 1;
        v->allocated = 1;
        snd_voice_init(v);
        // The table position doubles as the index of the voice's block in snd_params, which is how
        // the other functions get from a voice to its parameters.
        v->number = taken;
        snd_voice_table[taken++] = v;
    }
    if (taken < SND_VOICES)
        return 2;
    // Set only when the table is full, so after a failure the loops over snd_voice_count never
    // reach a partly filled table.
    snd_voice_count = SND_VOICES;
    return 0;
}

int snd_load_sample(const void* data, i32 length)
{
    if (!snd_system_up)
        return -1;
    zulAssert(data != nullptr);
    if (!data || length <= 0 || snd_sample_count >= SND_SAMPLES)
        return -1;
    const u8* bytes = (const u8*)data;
    u8* copy = nullptr;
    if (!digi_interp.GetBool())
    {
        i32 newLength = 0;
        copy = voc_double(bytes, length, &newLength);
        if (copy)
        {
            bytes = copy;
            length = newLength;
        }
    }
    // The RWops reads straight from bytes without copying them, so a doubled copy has to outlive
    // both the load and the close. Passing 0 for freesrc leaves the closing to this function.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, length);
    Mix_Chunk* chunk = rw ? snd_mixer.load_wav_rw(rw, 0) : nullptr;
    // A failed load stores null here but does not advance the count, so the next load uses the
    // same slot.
    snd_samples[snd_sample_count] = chunk;
    if (rw)
        SDL_RWclose(rw);
    if (copy)
        ZUL_FREE(copy);
    if (!chunk)
        return -1;
    return snd_sample_count++;
}

void snd_free_samples()
{
    for (auto& s : snd_samples)
    {
        if (s)
            Mix_FreeChunk(s);
        s = nullptr;
    }
    // Numbering restarts at 0, so handles returned by earlier snd_load_sample calls no longer name
    // their samples.
    snd_sample_count = 0;
}

int snd_voice_set_pan(snd_voice* v, i32 pan)
{
    // Takes a pan that is already mirrored; mirroring here as well would undo what the callers
    // did. The value is kept even when there is no channel to apply it to.
    v->pan = pan;
    if (v->channel == -1)
        return 0;
    u8 l, r;
    snd_pan_levels(pan, &l, &r);
    return snd_mixer.set_panning(v->channel, l, r);
}

void snd_voice_apply_params(snd_voice_params* p)
{
    // snd_play_sample sets the voice pointer in its own copy in snd_params, not in the caller's
    // block, so a block passed here needs its voice filled in or nothing happens.
    snd_voice* v = p->voice;
    if (!v)
        return;
    v->volume = p->volume;
    // Scales 0..127 to the mixer's 0..128: 127 gives 128 and 64 gives 64.
    if (v->channel != -1)
        snd_mixer.volume(v->channel, p->volume * 128 / 127);
    snd_voice_set_pan(v, mirrored(p->pan));
}

int snd_voice_status(snd_voice* v)
{
    zulAssert(v != nullptr);
    if (!v || !v->allocated)
        return 3;
    // A stream is judged by its buffers and not by the mixer: 1 while either is marked ready, 2
    // when neither is.
    if (snd_params[v->number].flags & SND_FLAG_STREAM)
    {
        snd_audio_lock lock;
        return v->buffer_ready[0] || v->buffer_ready[1] ? 1 : 2;
    }
    // A voice without a channel is not playing (asking the mixer about
    // channel -1 would answer for every channel).
    i32 channel;
    {
        // The audio thread can set channel to -1 in snd_channel_finished at any moment, so both
        // the test and the mixer call below use this one copy.
        snd_audio_lock lock;
        channel = v->channel;
    }
    if (channel == -1)
        return 2;
    return snd_mixer.playing(channel) ? 1 : 2;
}

void snd_voice_release(snd_voice* v)
{
    zulAssert(v != nullptr);
    if (!v)
        return;
    // The channel is halted before the stream and buffers are freed, and the lock then keeps the
    // audio thread out while the shared fields are cleared. allocated stays set, so the voice
    // keeps its place in the table.
    if (v->channel != -1)
        snd_mixer.halt_channel(v->channel);
    snd_audio_lock lock;
    v->channel = -1;
    v->stream_active = 0;
    if (v->stream)
        SDL_FreeAudioStream(v->stream);
    v->stream = nullptr;
    v->chunk = nullptr;
    SDL_free(v->buffer[0]);
    SDL_free(v->buffer[1]);
    v->buffer[0] = v->buffer[1] = nullptr;
    v->buffer_capacity[0] = v->buffer_capacity[1] = 0;
    v->buffer_ready[0] = v->buffer_ready[1] = 0;
    v->playing_buffer = -1;
}

void snd_voice_notify_end(snd_voice* v)
{
    snd_voice_params* p = &snd_params[v->number];
    void (*cb)(snd_voice_params*) = nullptr;
    {
        // The callback is taken out and the flags cleared in one locked step, so two notifications
        // for the same play cannot both run it. The call itself comes after this lock is dropped,
        // with p->flags already 0.
        snd_audio_lock lock;
        if (p->flags & SND_FLAG_IN_USE)
        {
            cb = v->finished_callback;
            v->finished_callback = nullptr;
        }
        p->flags = 0;
    }
    if (cb)
        cb(p);
}

void snd_stop_all()
{
    for (int i = 0; i < snd_voice_count; i++)
    {
        snd_voice* v = snd_voice_table[i];
        if (snd_voice_status(v) != 2)
            end_voice(v);
    }
}

void snd_channel_finished(int channel)
{
    for (auto& v : snd_voice_pool)
    {
        // The mixer reports channels from 0 up, so voices holding -1 never match.
        if (!v.allocated || v.channel != channel)
            continue;
        if (v.end_handler)
            v.end_handler(&v);
        // Only the reference is dropped; the chunk belongs to snd_samples. The end handler has run
        // by now, so it still saw the voice with its channel.
        v.chunk = nullptr;
        v.channel = -1;
    }
}

int snd_play_sample(i32 length, i32 sample, const snd_voice_params* params)
{
    if (sample >= SND_SAMPLES || (sample < 0 && sample != -1))
        return -1;
    u8 priority = params ? params->priority : 63;
    snd_voice* taken = nullptr;
    for (int i = 0; i < snd_voice_count && !taken; i++)
    {
        snd_voice* v = snd_voice_table[i];
        u8 flags;
        {
            snd_audio_lock lock;
            flags = snd_params[v->number].flags;
        }
        // Both tests must pass: the in-use flag is clear and the status is 2.
        if (!(flags & SND_FLAG_IN_USE) && snd_voice_status(v) == 2)
            taken = v;
    }
    for (int i = 0; i < snd_voice_count && !taken; i++)
    {
        snd_voice* v = snd_voice_table[i];
        // Equal priority is not enough: a request at 63 can displace 62 but not 63. Table order
        // decides, so with voices at 50 and 10 the one at 50 goes if it comes first.
        if (snd_params[v->number].priority < priority)
        {
            end_voice(v);
            taken = v;
        }
    }
    if (!taken)
    {
        snd_error = SND_ERROR_NO_VOICE;
        return -1;
    }

    snd_voice_params* p = &snd_params[taken->number];
    {
        snd_audio_lock lock;
        if (params)
            *p = *params;
        else
        {
            *p = snd_voice_params{};
            p->pan = 64;
            p->volume = 127;
            p->priority = 63;
            p->loops = 1;
        }
        // The caller's block may carry the flag from an earlier play. It is cleared here and set
        // at the end, once the start has succeeded.
        p->flags &= (u8)~SND_FLAG_IN_USE;
        if (sample == -1)
            p->flags |= SND_FLAG_STREAM;
        else
        {
            p->length = length;
            p->sample = sample;
        }
    }
    snd_voice_init(taken);
    p->voice = taken;
    taken->loops = p->loops;
    taken->volume = p->volume;
    // Only the voice's copy is mirrored; p->pan keeps the caller's value, so
    // snd_voice_apply_params can mirror it afresh.
    taken->pan = mirrored(p->pan);

    if (sample == -1)
    {
        // Clears what an earlier sample on this voice may have left, so a stream does not trigger
        // that sample's notification.
        taken->finished_callback = nullptr;
        taken->end_handler = nullptr;
    }
    else
    {
        if (!(p->flags & SND_FLAG_NO_SAMPLE))
            taken->chunk = snd_samples[sample];
        if (snd_finished_callback)
        {
            taken->finished_callback = snd_finished_callback;
            taken->end_handler = snd_voice_notify_end;
        }
        else
        {
            taken->finished_callback = nullptr;
            taken->end_handler = nullptr;
        }
        // The mixer counts repeats after the first pass: 1 becomes 0, 3 becomes 2, and 0 or below
        // becomes -1, which loops forever.
        int loops = taken->loops <= 0 ? -1 : taken->loops - 1;
        // Channel -1 asks for the first free channel and ticks -1 sets no time limit. A null
        // chunk, from an empty sample slot or SND_FLAG_NO_SAMPLE, takes the same failure path as a
        // full mixer.
        int channel = taken->chunk ? snd_mixer.play_channel_timed(-1, taken->chunk, loops, -1) : -1;
        if (channel == -1)
        {
            // No channel means no finished notification would ever free it.
            snd_audio_lock lock;
            taken->chunk = nullptr;
            taken->finished_callback = nullptr;
            p->flags = 0;
            snd_error = SND_ERROR_NO_VOICE;
            return -1;
        }
        {
            snd_audio_lock lock;
            taken->channel = channel;
        }
        snd_mixer.volume(channel, taken->volume * 128 / 127);
        snd_voice_set_pan(taken, taken->pan);
    }
    {
        snd_audio_lock lock;
        p->flags |= SND_FLAG_IN_USE;
    }
    // This is the index into snd_params and snd_voice_table, not the mixer channel.
    return taken->number;
}

int snd_voices_setup()
{
    Mix_ChannelFinished(snd_channel_finished);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    snd_mixer.query_spec(&rate, &format, &channels);
    if (snd_silent_wave.abuf)
        SDL_free(snd_silent_wave.abuf);
    snd_silent_wave = Mix_Chunk{};
    if (rate > 0)
    {
        // Zero is silence in signed 8-bit, so converting zeros gives silence in whatever format
        // the mixer opened. The 4096 samples last about 0.19 seconds.
        SDL_AudioStream* s = SDL_NewAudioStream(AUDIO_S8, 1, 22050, format, (Uint8)channels, rate);
        if (s)
        {
            void* zeros = SDL_calloc(1, 4096);
            SDL_AudioStreamPut(s, zeros, 4096);
            // Flushing makes the converter give up the samples it still holds back, so the size
            // asked for next covers the whole sound.
            SDL_AudioStreamFlush(s);
            int n = SDL_AudioStreamAvailable(s);
            Uint8* buf = (Uint8*)SDL_malloc(n > 0 ? n : 1);
            n = SDL_AudioStreamGet(s, buf, n);
            SDL_FreeAudioStream(s);
            SDL_free(zeros);
            snd_silent_wave = Mix_Chunk{1, buf, (Uint32)(n > 0 ? n : 0), 128};
        }
    }
    for (auto& v : snd_voice_pool)
    {
        if (v.stream)
            SDL_FreeAudioStream(v.stream);
        SDL_free(v.buffer[0]);
        SDL_free(v.buffer[1]);
        v = snd_voice{};
        // The fresh value leaves channel at 0, which is a real mixer channel; -1 marks the voice
        // as having none.
        v.channel = -1;
    }
    for (auto& p : snd_params)
        p = snd_voice_params{};
    for (auto& s : snd_samples)
        s = nullptr;
    snd_sample_count = 0;
    // Has to be set before snd_voices_allocate, which otherwise returns 3.
    snd_digital_initialised = true;
    snd_voice_count = 0;
    return snd_voices_allocate();
}

void snd_voices_shutdown()
{
    if (!snd_digital_initialised)
        return;
    // Voices play directly from the chunks in snd_samples, so they are stopped and released before
    // the samples are freed.
    snd_stop_all();
    for (auto& v : snd_voice_pool)
    {
        if (v.allocated)
            snd_voice_release(&v);
        v.allocated = 0;
    }
    snd_voice_count = 0;
    snd_free_samples();
    Mix_ChannelFinished(nullptr);
    if (snd_silent_wave.abuf)
        SDL_free(snd_silent_wave.abuf);
    snd_silent_wave = Mix_Chunk{};
    snd_digital_initialised = false;
}

// SDL2_mixer opens its output with SDL_OpenAudioDevice and keeps the id to
// itself. It is the one output this program opens, so it is the first open
// id: opened devices count from 2 (1 is the legacy device, which
// SDL_LockAudio locks, and which the mixer never opens). Asking an id that
// is not open would set SDL's error on the caller's thread, so the search
// starts only when the mixer is open and stops at the first open id.
static SDL_AudioDeviceID mixer_device()
{
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Calls the library directly and not through snd_mixer, so replacing that table does not
    // affect locking.
    if (!Mix_QuerySpec(&frequency, &format, &channels))
        return 0;
    for (SDL_AudioDeviceID id = 2; id < 2 + 8; ++id)
        if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED)
            return id;
    return 0;
}

// snd_voice_notify_end takes this lock even when the audio thread already holds it under
// snd_channel_finished; SDL lets the holding thread lock again.
snd_audio_lock::snd_audio_lock() : device(mixer_device())
{
    if (device)
        SDL_LockAudioDevice(device);
}

snd_audio_lock::~snd_audio_lock()
{
    if (device)
        SDL_UnlockAudioDevice(device);
}
