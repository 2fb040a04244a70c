// Stream voices: the owner's raw sample data is converted to the mixer's
// format into two buffers, and a channel effect over a looping silent wave
// hands them to the mixer in turn.
#include <cstring>

#include "source/libraries/snd/digivoice.h"
#include "zulEngine/source/common/zassert.h"

namespace
{
// Euclid's method; when b is 0 the result is a, so two zeros give 0, which the caller must handle
// before dividing.
i32 gcd(i32 a, i32 b)
{
    while (b)
    {
        i32 t = a % b;
        a = b;
        b = t;
    }
    return a;
}
} // namespace

// Returns the index of a buffer that may be refilled, or -1 while both wait to be played. The lock
// is needed because the mix effect clears the ready flags.
int snd_stream_free_buffer(snd_voice* v)
{
    snd_audio_lock lock;
    if (!v->buffer_ready[0])
        return 0;
    if (!v->buffer_ready[1])
        return 1;
    return -1;
}

// Rebuilds the converter from the voice's source description and the mixer's current format.
// Converted data not yet taken from the old stream is lost. Unlisted source formats count as
// unsigned 8-bit.
void snd_stream_configure(snd_voice* v)
{
    SDL_AudioFormat srcFormat = AUDIO_U8;
    i32 srcBytes = 1;
    switch (v->src_format)
    {
        case 1:
            srcFormat = AUDIO_S8;
            break;
        case 3:
            srcFormat = AUDIO_S16LSB;
            srcBytes = 2;
            break;
        case 4:
            srcFormat = AUDIO_F32LSB;
            srcBytes = 4;
            break;
        default:
            break;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    snd_mixer.query_spec(&rate, &format, &channels);
    if (v->stream)
        SDL_FreeAudioStream(v->stream);
    v->stream = nullptr;
    // A stream its owner never described converts nothing.
    if (v->src_rate > 0 && v->src_channels > 0 && rate > 0)
        v->stream =
            SDL_NewAudioStream(srcFormat, (Uint8)v->src_channels, v->src_rate, format, (Uint8)channels, rate);
    v->reconfigure = 0;
    v->configured = 1;
    i32 outBytes = format == AUDIO_S16LSB ? 2 : format == AUDIO_F32LSB ? 4 : 1;
    v->out_bytes_per_second = outBytes * rate * channels;
    v->src_bytes_per_second = srcBytes * v->src_rate * v->src_channels;
    // Reduces the two byte rates to a small ratio: 22050 in and 176400 out share 22050, giving 1
    // to 8. An undescribed source gives 0 to 1.
    i32 d = v->src_bytes_per_second ? gcd(v->src_bytes_per_second, v->out_bytes_per_second)
                                    : v->out_bytes_per_second;
    // Keeps the divisions below from dividing by zero when both rates are 0.
    if (d <= 0)
        d = 1;
    v->ratio_src = v->src_bytes_per_second / d;
    v->ratio_out = v->out_bytes_per_second / d;
}

// The first put resets the voice and starts its channel; each put then converts the data and fills
// the given buffer. The caller should pass an index from snd_stream_free_buffer, because a buffer
// still waiting is overwritten without a check.
void snd_stream_put(snd_voice* v, int buffer, const void* data, i32 length, bool last)
{
    if (!snd_system_up)
        return;
    zulAssert(v != nullptr);
    if (!v || buffer < 0 || buffer > 1)
        return;
    if (!v->stream_active)
    {
        {
            snd_audio_lock lock;
            for (int b = 0; b < 2; b++)
            {
                SDL_free(v->buffer[b]);
                v->buffer[b] = nullptr;
                v->buffer_length[b] = v->buffer_pos[b] = 0;
                v->buffer_ready[b] = 0;
                v->buffer_capacity[b] = 0;
            }
            v->last_filled = -1;
            v->playing_buffer = -1;
            v->reconfigure = 1;
            v->stream_active = 1;
            v->total_put = v->total_taken = 0;
            v->play_time = 0;
            v->bytes_played = 0;
        }
        zulAssert(snd_silent_wave.abuf != nullptr);
        // The silent wave loops without end on the first free channel, which keeps the effect
        // being called for as long as the channel plays.
        int channel = snd_silent_wave.abuf ? snd_mixer.play_channel_timed(-1, &snd_silent_wave, -1, -1) : -1;
        if (channel != -1)
        {
            // Scales 0 to 127 onto the mixer's 0 to 128: 127 becomes 128 and 64 stays 64.
            snd_mixer.volume(channel, v->volume * 128 / 127);
            snd_mixer.register_effect(channel, snd_stream_mix_effect, nullptr, v);
            snd_audio_lock lock;
            v->channel = channel;
        }
    }
    if (v->reconfigure)
        snd_stream_configure(v);
    if (!v->stream)
        return;
    if (length > 0)
    {
        zulAssert(data != nullptr);
        if (!data)
            return;
        SDL_AudioStreamPut(v->stream, data, length);
        // This total counts source bytes while total_taken counts output bytes; the calculation
        // below converts between them.
        v->total_put += length;
    }
    else if (!last)
        return;
    i32 amount;
    if (last)
    {
        // Flushing releases samples the converter was holding back for more input, so the tail of
        // the sound is not cut off.
        SDL_AudioStreamFlush(v->stream);
        amount = SDL_AudioStreamAvailable(v->stream);
    }
    else
    {
        i64 s = v->src_bytes_per_second > 0 ? v->src_bytes_per_second : 1;
        i64 e = v->out_bytes_per_second;
        // Scales the total input to output bytes in parts, which keeps the products small. With s
        // = 22050, e = 176400 and 33075 bytes put, q is 1 and r is 11025, giving 176400 + 88200 =
        // 264600 less what was taken. Running totals stop rounding errors from adding up.
        i64 q = v->total_put / s, r = v->total_put % s;
        i64 due = q * e + r * (e / s) + (r * (e % s)) / s - v->total_taken;
        i64 avail = SDL_AudioStreamAvailable(v->stream);
        // The converter may hold less than is due; the shortfall stays in the totals and is asked
        // for by a later put.
        amount = (i32)(due < avail ? (due > 0 ? due : 0) : avail);
    }
    {
        snd_audio_lock lock;
        if (v->buffer_capacity[buffer] < amount + 16)
        {
            void* grown = SDL_realloc(v->buffer[buffer], amount + 16);
            if (grown)
            {
                v->buffer[buffer] = (u8*)grown;
                v->buffer_capacity[buffer] = amount + 16;
            }
        }
        i32 got = 0;
        if (v->buffer[buffer] && amount > 0)
            got = SDL_AudioStreamGet(v->stream, v->buffer[buffer], amount);
        if (got < 0)
            got = 0;
        v->buffer_length[buffer] = got;
        v->total_taken += got;
        v->buffer_pos[buffer] = 0;
        // A buffer that received nothing is not marked ready, so the effect passes over it.
        v->buffer_ready[buffer] = got > 0;
        v->last_filled = buffer;
    }
    // Later puts do nothing until the voice is marked for reconfiguring or is no longer active.
    if (last)
    {
        SDL_FreeAudioStream(v->stream);
        v->stream = nullptr;
    }
}

// Overwrites the silent wave with buffered data, crossing from one buffer to the other within a
// call. For 4096 bytes with 1000 left in the current buffer, it copies 1000 and takes 3096 from
// the next if that is ready and long enough.
void snd_stream_mix_effect(int, void* stream, int length, void* user)
{
    snd_voice* v = (snd_voice*)user;
    u8* out = (u8*)stream;
    int filled = 0;
    while (filled < length)
    {
        if (v->playing_buffer < 0)
        {
            int pick = -1;
            // With both ready, the one not filled last is older and must play first to keep the
            // sound in order.
            if (v->buffer_ready[0] && v->buffer_ready[1])
                pick = v->last_filled == 0 ? 1 : 0;
            else if (v->buffer_ready[0])
                pick = 0;
            else if (v->buffer_ready[1])
                pick = 1;
            // Nothing is ready, so the rest of the block keeps the silence already in it.
            if (pick < 0)
                break;
            v->playing_buffer = pick;
            v->buffer_pos[pick] = 0;
        }
        int b = v->playing_buffer;
        int n = v->buffer_length[b] - v->buffer_pos[b];
        if (n > length - filled)
            n = length - filled;
        if (n > 0)
        {
            std::memcpy(out + filled, v->buffer[b] + v->buffer_pos[b], n);
            v->buffer_pos[b] += n;
            filled += n;
            v->bytes_played += n;
        }
        if (v->buffer_pos[b] >= v->buffer_length[b])
        {
            // Clearing the flag offers the buffer for refilling, and the loop then picks the next
            // one.
            v->buffer_ready[b] = 0;
            v->playing_buffer = -1;
        }
    }
    // Time follows the bytes handed to the mixer: 88200 at 176400 per second is 0.5 seconds.
    if (v->out_bytes_per_second > 0)
        v->play_time = (float)v->bytes_played / (float)v->out_bytes_per_second;
}

float snd_stream_play_time(snd_voice* v)
{
    // The mix effect updates this value during playback, so it is read under the lock.
    snd_audio_lock lock;
    return v->play_time;
}
