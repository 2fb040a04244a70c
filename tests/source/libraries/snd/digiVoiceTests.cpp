// The digital voices: choice and stealing, pan and volume through a
// recording seam over the mixer calls, sample loading, and stream voices on
// SDL's dummy audio driver in real time.
#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

#include "source/libraries/snd/digivoice.h"
#include "tests/support/childProcess.h"
#include "tools/sndwriter/vocWriter.h"
#include "zulEngine/source/core/cvar.h"

// Both switches outlive a test, so the fixture's TearDown sets them back to "0"; a test may change
// them without upsetting the next one.
extern zulCvar stereo_reverse;
extern zulCvar digi_interp;

namespace
{
// One recorded mixer call. What a and b hold depends on the call: loops and the returned channel
// for "play", the level for "volume", left and right for "pan", zeros for "halt".
struct MixCall
{
    const char* what;
    int channel, a, b;
};
std::vector<MixCall> s_calls;
std::vector<u8> s_loaded;
// Counts up and is not reused within a test, so a sound that takes over a stolen voice still gets
// a new channel number.
int s_nextChannel;
bool s_refusePlay;
// Channels started so far. An ended one is overwritten with -100 instead of being erased, so index
// n keeps standing for the n-th sound started.
std::vector<int> s_playing;
Mix_Chunk s_fakeChunk;

// The reported format fixes the byte rate the stream tests calculate with: 44100 frames of 2
// channels x 2 bytes, or 176400 bytes a second.
int rec_query(int* f, Uint16* fmt, int* ch)
{
    *f = 44100;
    *fmt = AUDIO_S16LSB;
    *ch = 2;
    return 1;
}
// Keeps a copy of the exact bytes handed to the mixer, so a test can tell whether the loader
// rewrote the file. Each load replaces the copy of the one before.
Mix_Chunk* rec_load(SDL_RWops* rw, int)
{
    Sint64 n = SDL_RWsize(rw);
    s_loaded.resize((size_t)n);
    SDL_RWread(rw, s_loaded.data(), 1, (size_t)n);
    return &s_fakeChunk;
}
int rec_play(int channel, Mix_Chunk*, int loops, int)
{
    // A refusal leaves no trace: nothing is recorded and the channel counter does not move, so the
    // next accepted sound gets the number this one would have had.
    if (s_refusePlay)
        return -1;
    int c = s_nextChannel++;
    s_calls.push_back({"play", channel, loops, c});
    s_playing.push_back(c);
    return c;
}
int rec_volume(int channel, int v)
{
    s_calls.push_back({"volume", channel, v, 0});
    return v;
}
int rec_pan(int channel, Uint8 l, Uint8 r)
{
    s_calls.push_back({"pan", channel, l, r});
    return 1;
}
// Reports the end of the channel before it returns, as Mix_HaltChannel does. The channel is marked
// as ended first, so that code asking rec_playing from inside the callback already gets 0.
int rec_halt(int channel)
{
    s_calls.push_back({"halt", channel, 0, 0});
    for (auto& c : s_playing)
        if (c == channel)
            c = -100;
    snd_channel_finished(channel);
    return 0;
}
int rec_playing(int channel)
{
    for (int c : s_playing)
        if (c == channel)
            return 1;
    return 0;
}
// Accepts the effect but does not keep it, so nothing pulls stream data by itself; a test has to
// call snd_stream_mix_effect directly.
int rec_effect(int, Mix_EffectFunc_t, Mix_EffectDone_t, void*)
{
    return 1;
}

int s_finished;
void on_finished(snd_voice_params*)
{
    s_finished++;
}

// Searches from the newest call backwards. The pointer goes into s_calls, so it is good only until
// the next recorded call, and it is null if no such call was made.
const MixCall* last(const char* what)
{
    for (auto it = s_calls.rbegin(); it != s_calls.rend(); ++it)
        if (!std::strcmp(it->what, what))
            return &*it;
    return nullptr;
}

struct DigiVoices : ::testing::Test
{
    void SetUp() override
    {
        // The seam is swapped before snd_voices_setup runs, so that any mixer call made during
        // set-up reaches the recorder and needs no open audio device.
        snd_mixer = SndMixerApi{rec_query, rec_load, rec_play,    rec_volume,
                                rec_pan,   rec_halt, rec_playing, rec_effect};
        s_calls.clear();
        s_playing.clear();
        s_loaded.clear();
        s_nextChannel = 0;
        s_refusePlay = false;
        s_finished = 0;
        snd_system_up = true;
        snd_finished_callback = on_finished;
        ASSERT_EQ(snd_voices_setup(), 0);
        // Puts one sample in slot 0, so tests can play handle 0 without loading anything.
        snd_sample_count = 1;
        snd_samples[0] = &s_fakeChunk;
    }
    void TearDown() override
    {
        for (auto& c : snd_samples) // the recording loader's chunks are not the mixer's
            c = nullptr;
        snd_sample_count = 0;
        // Runs while the recording calls are still installed; snd_mixer_reset comes after it, so
        // that halts made during shutdown do not go to a mixer that was never opened.
        snd_voices_shutdown();
        snd_finished_callback = nullptr;
        snd_system_up = false;
        snd_mixer_reset();
        stereo_reverse.Set("0");
        digi_interp.Set("0");
    }
    static snd_voice_params Params(u8 priority, u8 pan = 64, u8 volume = 127, i32 loops = 1)
    {
        snd_voice_params p{};
        p.pan = pan;
        p.volume = volume;
        p.priority = priority;
        p.loops = loops;
        return p;
    }
};
} // namespace

TEST_F(DigiVoices, NinthEqualSoundFailsAndAHigherOneStealsTheFirstLowerVoice)
{
    for (int i = 0; i < 8; i++)
    {
        // Priorities become 20, 5 and then six times 63. The lowest one is deliberately not in the
        // first voice, so the test can tell "first lower" from "lowest".
        snd_voice_params p = Params(i == 0 ? 20 : (i == 1 ? 5 : 63));
        EXPECT_EQ(snd_play_sample(100, 0, &p), i);
    }
    snd_error = 0;
    // Voice 1 also has priority 5 and the others are higher, so no voice is strictly below the
    // request and it fails with error 512.
    snd_voice_params p = Params(5); // ties never steal
    EXPECT_EQ(snd_play_sample(100, 0, &p), -1);
    EXPECT_EQ(snd_error, 512);
    // Voice 0 (priority 20) is stolen, not voice 1 with the lowest priority.
    p = Params(64);
    EXPECT_EQ(snd_play_sample(100, 0, &p), 0);
    // The halt of the stolen sound calls back at once, so its end is already counted when
    // snd_play_sample returns.
    EXPECT_EQ(s_finished, 1);
    EXPECT_EQ(last("halt")->channel, 0);
    EXPECT_EQ(snd_params[0].priority, 64);
    EXPECT_EQ(snd_params[0].flags & SND_FLAG_IN_USE, SND_FLAG_IN_USE);
    // A voice whose channel finished is taken again by the first pass.
    s_playing[3] = -100;
    snd_channel_finished(3);
    EXPECT_EQ(snd_params[3].flags, 0);
    EXPECT_EQ(s_finished, 2);
    // Priority 1 is below every sound still playing, so this can succeed only through the freed
    // voice and not by stealing.
    p = Params(1);
    EXPECT_EQ(snd_play_sample(100, 0, &p), 3);
}

TEST_F(DigiVoices, LoopsVolumeAndPanOnTheMixer)
{
    // The caller counts total plays and the mixer counts repeats, so 3 becomes 2, while 0 and
    // negative values become -1, which is endless. Volume 127 becomes 128 and the other levels
    // stay as they are. Pan 62 gives 248 on the right, which is 62 x 4, and pan 64 gives the full
    // 255 on both sides. With stereo_reverse on, pan 0 gives 0 and 255 instead of 255 and 0.
    struct
    {
        i32 loops;
        int mixerLoops;
        u8 volume;
        int mixerVolume;
        u8 pan;
        bool reverse;
        int left, right;
    } cases[] = {
        {1, 0, 127, 128, 64, false, 255, 255}, {0, -1, 64, 64, 62, false, 255, 248},
        {3, 2, 0, 0, 0, false, 255, 0},        {-2, -1, 100, 100, 0, true, 0, 255},
        {2, 1, 1, 1, 127, false, 0, 255},
    };
    for (auto& c : cases)
    {
        stereo_reverse.Set(c.reverse ? "1" : "0");
        snd_voice_params p = Params(63, c.pan, c.volume, c.loops);
        int v = snd_play_sample(10, 0, &p);
        ASSERT_GE(v, 0);
        EXPECT_EQ(last("play")->a, c.mixerLoops);
        EXPECT_EQ(last("volume")->a, c.mixerVolume);
        EXPECT_EQ(last("pan")->a, c.left) << (int)c.pan;
        EXPECT_EQ(last("pan")->b, c.right) << (int)c.pan;
        // Frees the voice before the next case. The check after the loop also needs this, since it
        // expects the sound without a block to land in voice 0.
        snd_stop_all();
    }
    // Without a block: pan 64, volume 127, priority 63, once.
    EXPECT_GE(snd_play_sample(10, 0, nullptr), 0);
    EXPECT_EQ(last("play")->a, 0);
    EXPECT_EQ(last("volume")->a, 128);
    EXPECT_EQ(snd_params[0].priority, 63);
}

TEST_F(DigiVoices, MixerRefusalFreesTheVoice)
{
    s_refusePlay = true;
    snd_voice_params p = Params(63);
    EXPECT_EQ(snd_play_sample(10, 0, &p), -1);
    // The voice had been picked before the mixer refused, so its flags must return to 0 or it
    // would stay taken with nothing playing. The next accepted sound gets voice 0 again.
    EXPECT_EQ(snd_params[0].flags, 0);
    EXPECT_EQ(snd_voice_status(snd_voice_table[0]), 2);
    s_refusePlay = false;
    EXPECT_EQ(snd_play_sample(10, 0, &p), 0);
    // A sample handle out of the table takes no voice.
    EXPECT_EQ(snd_play_sample(10, 300, &p), -1);
    // Only -1 asks for a stream voice; another negative handle is refused like one beyond the
    // table.
    EXPECT_EQ(snd_play_sample(10, -5, &p), -1);
    // Voice 0 is busy, so voice 1 would have been the next one taken; its clear flags show that
    // the bad handles were turned away.
    EXPECT_EQ(snd_params[1].flags, 0);
}

TEST_F(DigiVoices, ClassicLoadDoublesOnlyACompleteSingleBlock)
{
    std::vector<u8> samples = {10, 20, 30};
    std::vector<u8> voc = VocWrite(samples, 0xA6);
    snd_sample_count = 0;
    ASSERT_EQ(snd_load_sample(voc.data(), (i32)voc.size()), 0);
    // The block length counts the rate byte, the codec byte and the samples: 2 + 3 = 5. The
    // doubled file is 2 x 5 + 29 = 39 bytes, made of 32 bytes before the samples, 6 samples and
    // the terminator.
    u32 L = (u32)samples.size() + 2;
    ASSERT_EQ(s_loaded.size(), 2 * L + 29);
    // A VOC rate byte r means 1000000 / (256 - r) Hz. 0xA6 gives about 11111 Hz and 0xD3 about
    // 22222 Hz, so twice the samples at twice the rate keep pitch and length.
    EXPECT_EQ(s_loaded[30], 0xD3);
    // The new block length is 2 x 5 - 2 = 8: the two bytes for rate and codec are not doubled,
    // only the three samples are.
    EXPECT_EQ(s_loaded[27] | (s_loaded[28] << 8), (int)(2 * L - 2));
    EXPECT_EQ(std::vector<u8>(s_loaded.begin() + 32, s_loaded.end()),
              (std::vector<u8>{10, 10, 20, 20, 30, 30, 0}));

    // Each of these misses one condition for doubling, so the loader must pass the file on byte
    // for byte.
    struct
    {
        std::vector<u8> data;
        const char* why;
    } unchanged[] = {
        {VocWrite(samples, 0xA6, 1), "more blocks follow"},
        {VocWrite(samples, 0xA5), "another rate"},
        {std::vector<u8>(voc.begin(), voc.end() - 1), "no terminator byte in the data"},
    };
    for (auto& u : unchanged)
    {
        ASSERT_GE(snd_load_sample(u.data.data(), (i32)u.data.size()), 0) << u.why;
        EXPECT_EQ(s_loaded, u.data) << u.why;
    }
    // With digi_interp on, even the file that was doubled above goes through unchanged.
    digi_interp.Set("1");
    snd_load_sample(voc.data(), (i32)voc.size());
    EXPECT_EQ(s_loaded, voc);
}

TEST_F(DigiVoices, SampleTableRefusesThe257th)
{
    std::vector<u8> voc = VocWrite({1, 2}, 0x80);
    snd_sample_count = 0;
    for (int i = 0; i < SND_SAMPLES; i++)
        ASSERT_EQ(snd_load_sample(voc.data(), (i32)voc.size()), i);
    EXPECT_EQ(snd_load_sample(voc.data(), (i32)voc.size()), -1);
    EXPECT_EQ(snd_sample_count, SND_SAMPLES);
    for (auto& s : snd_samples)
        s = nullptr;
    // With the count back at 0 the table has room again, so the last refusal can only come from
    // snd_system_up being false.
    snd_sample_count = 0;
    snd_system_up = false;
    EXPECT_EQ(snd_load_sample(voc.data(), (i32)voc.size()), -1);
}

TEST_F(DigiVoices, StreamBuffersPlayInTurnAndTheLastPutFlushes)
{
    snd_voice_params p = Params(63);
    int v = snd_play_sample(0, -1, &p);
    ASSERT_EQ(v, 0);
    snd_voice* voice = snd_voice_table[v];
    EXPECT_EQ(snd_params[v].flags & SND_FLAG_STREAM, SND_FLAG_STREAM);
    // The source format is set before the first put. It matches the mixer's own format, so the
    // byte counts go through the converter unchanged: 2 x 512 bytes in, 1024 out.
    voice->src_channels = 2;
    voice->src_rate = 44100;
    voice->src_format = 3;
    std::vector<i16> a(256, 1000), b(256, -1000);
    ASSERT_EQ(snd_stream_free_buffer(voice), 0);
    snd_stream_put(voice, 0, a.data(), 512, false);
    ASSERT_EQ(snd_stream_free_buffer(voice), 1);
    snd_stream_put(voice, 1, b.data(), 512, true);
    // The result -1 means there is no buffer to fill: both are waiting to be played and the last
    // put has been made.
    EXPECT_EQ(snd_stream_free_buffer(voice), -1);
    EXPECT_EQ(voice->stream, nullptr);
    EXPECT_EQ(voice->total_taken, 1024);
    EXPECT_EQ(snd_voice_status(voice), 1);

    // The older buffer plays first; the rest of the block is left alone.
    std::vector<i16> out(600, 7);
    // 1200 bytes are asked for but only 1024 are queued, so 512 values are written and the last 88
    // must keep their 7.
    snd_stream_mix_effect(voice->channel, out.data(), 1200, voice);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[255], 1000);
    EXPECT_EQ(out[256], -1000);
    EXPECT_EQ(out[511], -1000);
    EXPECT_EQ(out[512], 7);
    EXPECT_EQ(snd_voice_status(voice), 2);
    // Play time is counted from the output bytes: 1024 / 176400 is about 0.0058 s.
    EXPECT_FLOAT_EQ(snd_stream_play_time(voice), 1024.f / (44100 * 4));
    // Nothing after the converter is gone.
    snd_stream_put(voice, 0, nullptr, 0, false);
    EXPECT_EQ(snd_stream_free_buffer(voice), 0);
    snd_voice_notify_end(voice);
    snd_voice_release(voice);
    EXPECT_EQ(voice->buffer[0], nullptr);
}

TEST_F(DigiVoices, PacedTakeKeepsOutputInStepWithInput)
{
    int v = snd_play_sample(0, -1, nullptr);
    snd_voice* voice = snd_voice_table[v];
    voice->src_channels = 1;
    voice->src_rate = 22050;
    voice->src_format = 0;
    // 2205 bytes of mono 8-bit sound at 22050 Hz last 0.1 s; 128 is the middle, silent level of
    // unsigned samples.
    std::vector<u8> data(2205, 128);
    snd_stream_put(voice, 0, data.data(), (i32)data.size(), false);
    // 0.1 s of input gives at most 0.1 s of output (44100 x 4 bytes a second).
    EXPECT_LE(voice->total_taken, 17640);
    // The lower bound is loose because the converter may hold back some input until it is flushed.
    EXPECT_GT(voice->total_taken, 17640 / 2);
    EXPECT_EQ(voice->ratio_src, 1);
    // One source byte becomes 8 output bytes: twice the rate, twice the channels and twice the
    // bytes per sample.
    EXPECT_EQ(voice->ratio_out, 8);
    // An empty last put flushes what is left and frees the converter.
    i32 before = voice->total_taken;
    snd_stream_put(voice, 1, nullptr, 0, true);
    EXPECT_EQ(voice->stream, nullptr);
    EXPECT_GE(voice->total_taken, before);
}

namespace
{
// The audio thread appends to s_captured while the test thread clears and searches it, so every
// access takes this lock.
std::mutex s_captureLock;
std::vector<i16> s_captured;
void capture_effect(int, void* stream, int len, void*)
{
    std::lock_guard<std::mutex> g(s_captureLock);
    const i16* s = (const i16*)stream;
    s_captured.insert(s_captured.end(), s, s + len / 2);
}

bool open_mixer()
{
    // SDL reads the driver name when the audio subsystem starts, so the variable has to be set
    // before SDL_InitSubSystem.
    zultest::SetEnv("SDL_AUDIODRIVER", "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    return Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512) == 0;
}
// The mixer's device: the one open and playing (SDL numbers devices from 1).
SDL_AudioDeviceID mixer_device()
{
    for (SDL_AudioDeviceID id = 1; id < 32; ++id)
        if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING)
            return id;
    return 0;
}
void close_mixer()
{
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Up to 10 s: the mixer's thread runs late on a busy machine (two seconds
// were once not enough for a 20 ms sample at a load of 40).
template <class F> bool wait_for(F f)
{
    for (int i = 0; i < 2000; i++)
    {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(DigiVoicesOnTheMixer, StreamBytesReachTheChannelAndSamplesEndByThemselves)
{
    ASSERT_TRUE(open_mixer()) << SDL_GetError();
    snd_mixer_reset();
    snd_system_up = true;
    snd_finished_callback = on_finished;
    s_finished = 0;
    ASSERT_EQ(snd_voices_setup(), 0);
    ASSERT_NE(snd_silent_wave.abuf, nullptr);

    int v = snd_play_sample(0, -1, nullptr);
    snd_voice* voice = snd_voice_table[v];
    voice->src_channels = 2;
    voice->src_rate = 44100;
    voice->src_format = 3;
    std::vector<i16> pattern(4096);
    // The largest value is 4095 x 7 + 1 = 28666, which still fits in 16 bits. All values differ
    // and none is zero, so the search below cannot match silence or a wrong offset.
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = (i16)(i * 7 + 1);
    // The audio thread is held off until the capture is on the channel: it
    // could otherwise mix the first chunks before the effect sees them.
    const SDL_AudioDeviceID device = mixer_device();
    ASSERT_NE(device, 0u);
    SDL_LockAudioDevice(device);
    snd_stream_put(voice, 0, pattern.data(), 8192, true);
    const int channel = voice->channel;
    {
        std::lock_guard<std::mutex> g(s_captureLock);
        s_captured.clear();
    }
    // Tested with an if because a failing ASSERT returns from the test at once and would leave the
    // device locked. The ASSERT follows after the unlock. SDL_mixer runs effects in the order they
    // were registered, so the capture is added after the put.
    if (channel != -1)
        Mix_RegisterEffect(channel, capture_effect, nullptr, nullptr);
    SDL_UnlockAudioDevice(device);
    ASSERT_NE(channel, -1);
    EXPECT_TRUE(wait_for([&] { return snd_voice_status(voice) == 2; }));
    EXPECT_NEAR(snd_stream_play_time(voice), 8192.f / (44100 * 4), 1e-6);
    {
        // The audio thread may still be appending, which could move the vector's storage during
        // the search.
        std::lock_guard<std::mutex> g(s_captureLock);
        auto it = std::search(s_captured.begin(), s_captured.end(), pattern.begin(), pattern.end());
        EXPECT_NE(it, s_captured.end());
    }
    snd_voice_notify_end(voice);
    snd_voice_release(voice);

    // A short sample finishes on the audio thread and frees its voice.
    std::vector<i16> pcm(441, 1000);
    std::vector<u8> wav = WavWrite16(pcm, 44100, 1);
    int h = snd_load_sample(wav.data(), (i32)wav.size());
    ASSERT_GE(h, 0);
    snd_voice_params p{};
    p.pan = 64;
    p.volume = 127;
    p.priority = 63;
    p.loops = 2;
    int sv = snd_play_sample((i32)wav.size(), h, &p);
    ASSERT_GE(sv, 0);
    EXPECT_TRUE(wait_for([&] { return s_finished == 1; }));
    EXPECT_EQ(snd_voice_status(snd_voice_table[sv]), 2);
    EXPECT_EQ(snd_params[sv].flags, 0);

    // The voices go down while the mixer is still open, because their channels and chunks belong
    // to it.
    snd_voices_shutdown();
    snd_finished_callback = nullptr;
    snd_system_up = false;
    close_mixer();
}

namespace
{
std::atomic<int> s_musicHookCalls{0};
void count_hook(void*, Uint8* stream, int len)
{
    // The hook has to fill the whole buffer itself; zeros are silence in this signed format.
    memset(stream, 0, (size_t)len);
    s_musicHookCalls++;
}
} // namespace

// The game thread's lock is the mixer's own device lock: while it is held the
// mixer runs none of its callbacks, and taking it sets no SDL error (the
// legacy device's lock, on a device the mixer never opens, did nothing but
// that).
TEST(DigiVoicesOnTheMixer, TheAudioLockHoldsTheMixersCallbacks)
{
    ASSERT_TRUE(open_mixer()) << SDL_GetError();
    s_musicHookCalls = 0;
    Mix_HookMusic(count_hook, nullptr);
    // Waits until the hook is known to run. Without this, a count that never moves would pass the
    // check under the lock for the wrong reason.
    ASSERT_TRUE(wait_for([] { return s_musicHookCalls.load() > 0; }));
    SDL_ClearError();
    {
        snd_audio_lock lock;
        const int held = s_musicHookCalls.load();
        // A buffer of 512 frames lasts about 11.6 ms, so 60 ms would bring about five more calls
        // if the lock did not hold them off.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(s_musicHookCalls.load(), held);
    }
    EXPECT_STREQ(SDL_GetError(), "");
    const int released = s_musicHookCalls.load();
    // The count has to rise again once the lock's scope ends, which shows that its destructor
    // released the device.
    EXPECT_TRUE(wait_for([&] { return s_musicHookCalls.load() > released; }));
    Mix_HookMusic(nullptr, nullptr);
    close_mixer();
    // With the mixer closed there is no audio thread to hold off.
    SDL_ClearError();
    {
        snd_audio_lock lock;
    }
    EXPECT_STREQ(SDL_GetError(), "");
}
