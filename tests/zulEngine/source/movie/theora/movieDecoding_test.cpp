// The movie player's background side on generated movies: demultiplexing
// into video packets and 4096-byte sound blocks, sound-only movies, the
// failures of opening, stopping, and the read-ahead bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/ogvwriter/ogvWriter.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/movie/theora/movie_theora.h"
#include "zulEngine/source/common/threads.h"

namespace
{
using AppScope = zultest::ScopedRecordingApp;
using Clock = std::chrono::steady_clock;

// Builds the movie in memory. The luma is a horizontal ramp that rises by one per frame, so
// neighbouring pictures differ, and the chroma is flat. The sound lasts as long as the pictures:
// 10 frames at 10 fps give 22050 samples for each of the two channels, with a different pitch on
// each. Without sound, pcm stays empty.
std::string Movie(int frames, int fps, bool sound, int w = 64, int h = 48)
{
    std::vector<ogvw::Picture> pictures;
    for (int f = 0; f < frames; ++f)
    {
        ogvw::Picture p{w, h, std::vector<u8>(size_t(w * h)), std::vector<u8>(size_t(w * h / 4), 100),
                        std::vector<u8>(size_t(w * h / 4), 150)};
        for (int i = 0; i < w * h; ++i)
            p.y[size_t(i)] = u8((i % w) * 4 + f);
        pictures.push_back(p);
    }
    std::vector<float> pcm;
    if (sound)
    {
        const int n = 22050 * frames / fps;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                pcm.push_back(0.3f * std::sin(0.05f * float(i) * float(c + 1)));
    }
    return ogvw::Write(pictures, fps, pcm, 22050, 2);
}

// Each test gets its own player and a temporary directory that serves as the base path, so movies
// are opened by names relative to dir. The old path is read before the constructor body replaces
// it, and is put back at the end.
struct Fixture : ::testing::Test
{
    Fixture() : old(zf_basepath.GetString()) { zf_basepath.Set(dir.Path().c_str()); }
    ~Fixture() override { zf_basepath.Set(old.c_str()); }

    // Does by hand what is needed to run only the background half of a movie: the reset comes
    // before the thread starts, because that thread fills the player's queues. The future's result
    // is true when the movie could not be played.
    void Start(const char* name)
    {
        player.Reset();
        player.m_bStarted = true;
        player.m_openFuture = zulAsync(&zulTheoraMovieFile::OpenTheoraFile, name, &player);
    }

    // Until the whole file is demultiplexed: from then on every sound block
    // read is the movie's (before, a read that finds none gives silence).
    void WaitForTheFile()
    {
        // Nothing is drained during this wait, so the movie has to fit within the read-ahead
        // limits, or the whole deadline passes. A completed future also ends the wait, which
        // covers a file that fails to open.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!player.m_bFileReadDone && !player.m_openFuture.IsComplete() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Plays like the main thread and the audio thread together: takes every
    // video packet and drains the sound until it ends.
    void Consume()
    {
        WaitForTheFile();
        player.m_bPlaying = true;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::vector<u8> buffer(4096);
        bool soundEnded = false;
        while (Clock::now() < deadline)
        {
            zulMoviePlayerTheora::VideoPacket v;
            while (player.TakeVideoPacket(v))
            {
                ++videoPackets;
                // The packet's data pointer must refer to the very bytes handed over with it,
                // since those are what the caller owns and frees.
                if (v.width != 64 || v.height != 48 || v.packet.packet != v.bytes)
                    ++badPackets;
                std::free(v.bytes);
            }
            if (!soundEnded)
            {
                // A successful read counts as a full block even when the movie's last samples fill
                // only part of it.
                if (player.m_audioStream.Read(buffer.data(), buffer.size()))
                    soundBytes += 4096;
                else
                    soundEnded = true;
            }
            // The future is tested first: once it is complete no more packets can arrive, so an
            // empty queue then really means the end. Packets queued after the inner loop finished
            // leave the count above zero and cause another pass. A movie without sound does not
            // wait for soundEnded.
            if (player.m_openFuture.IsComplete() && (soundEnded || !player.m_bHasAudio) &&
                player.m_queuedVideo == 0)
                break;
            std::this_thread::yield();
        }
        error = player.m_openFuture.Get();
        player.m_bStarted = false;
    }

    AppScope app;
    zultest::TempDir dir;
    std::string old;
    zulMoviePlayerTheora player;
    int videoPackets = 0;
    int badPackets = 0;
    u64 soundBytes = 0;
    bool error = false;
};

TEST_F(Fixture, MovieWithSoundGivesEveryPacketAndBlock)
{
    dir.Write("movies/intro.ogv", Movie(10, 10, true));
    Start("movies/intro.ogv");
    Consume();
    EXPECT_FALSE(error);
    EXPECT_TRUE(player.m_bHasVideo);
    EXPECT_TRUE(player.m_bHasAudio);
    EXPECT_EQ(player.m_audioRate, 22050);
    EXPECT_EQ(player.m_audioChannels, 2);
    EXPECT_EQ(player.m_pictureWidth, 64);
    EXPECT_EQ(player.m_pictureHeight, 48);
    EXPECT_DOUBLE_EQ(player.m_fps, 10.0);
    // Every frame, those in the file's last (short) block too.
    EXPECT_EQ(videoPackets, 10);
    EXPECT_EQ(badPackets, 0);
    // All the sound, the last partial block included.
    EXPECT_GE(player.m_decodedSamples, 22050u);
    // A sample is 4 bytes (two channels of 16 bits), and the total is rounded up to whole blocks.
    // For 22050 samples, 88200 bytes become 22 blocks, or 90112 bytes.
    EXPECT_EQ(soundBytes, (player.m_decodedSamples * 4 + 4095) / 4096 * 4096);
    // Nothing here called Stop, so the flag was raised by the movie reaching its end.
    EXPECT_EQ(player.m_stop, 1);
}

// Reads the sound directly and never sets m_bPlaying, unlike Consume. Half a second at 22050 Hz is
// 11025 samples, so at least 44100 bytes, which take 11 blocks.
TEST_F(Fixture, SoundOnlyMovieNeedsNoPlayingFlag)
{
    dir.Write("song.ogv",
              []
              {
                  const std::vector<i32> pcm = SynthStereo(22050, 11025, 16);
                  const std::vector<u8> f = VorbisWrite(std::vector<i16>(pcm.begin(), pcm.end()), 22050, 2);
                  return std::string(f.begin(), f.end());
              }());
    Start("song.ogv");
    WaitForTheFile();
    std::vector<u8> buffer(4096);
    u64 bytes = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (player.m_audioStream.Read(buffer.data(), buffer.size()) && Clock::now() < deadline)
        bytes += 4096;
    EXPECT_FALSE(player.m_openFuture.Get());
    EXPECT_FALSE(player.m_bHasVideo);
    EXPECT_EQ(bytes, (player.m_decodedSamples * 4 + 4095) / 4096 * 4096);
    EXPECT_GE(player.m_decodedSamples, 11025u);
}

TEST_F(Fixture, FilesThatCannotBePlayedSetTheError)
{
    const std::string movie = Movie(4, 10, true);
    dir.Write("empty.ogv", "");
    dir.Write("cut.ogv", movie.substr(0, 300));
    dir.Write("junk.ogv", std::string(10000, 'j'));
    struct
    {
        const char* name;
        const char* warning; // null: no message of its own
    } cases[] = {
        {"none.ogv", "zulTheoraMovieFile::OpenTheoraFile: Could not open file 'none.ogv'\n"},
        {"empty.ogv", "zulTheoraMovieFile::OpenTheoraFile: Bad data size\n"},
        {"cut.ogv", nullptr},
        {"junk.ogv", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Warnings pile up in the app, and the comparison below is with the whole text, so each
        // case has to start with none.
        app.app.Clear();
        Start(c.name);
        // Get waits for the background thread, so the error and stop flags below are read after it
        // has set them.
        EXPECT_TRUE(player.m_openFuture.Get());
        EXPECT_TRUE(player.m_bError);
        EXPECT_EQ(player.m_stop, 1);
        if (c.warning)
            EXPECT_EQ(app.app.warnings, c.warning);
        else
            EXPECT_TRUE(app.app.warnings.empty()) << app.app.warnings;
    }
}

TEST_F(Fixture, ReadAheadIsBoundedAndStopEndsTheThread)
{
    // Twenty seconds of sound and 600 pictures are meant to exceed both limits, while the tiny
    // picture size keeps the movie cheap to generate.
    dir.Write("long.ogv", Movie(600, 30, true, 16, 16));
    Start("long.ogv");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    // Either queue reaching its limit ends the wait, as one full queue is enough to hold the
    // reader back. The extra 100 ms then give it time to overrun a limit if it were going to.
    while (player.m_queuedVideo < zulMoviePlayerTheora::kMaxQueuedVideo &&
           player.m_queuedAudio < zulMoviePlayerTheora::kMaxQueuedAudio && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(player.m_queuedVideo, zulMoviePlayerTheora::kMaxQueuedVideo);
    EXPECT_LE(player.m_queuedAudio, zulMoviePlayerTheora::kMaxQueuedAudio);
    // Shows that the reader was held by a limit and had not simply run out of file.
    EXPECT_FALSE(player.m_bFileReadDone);
    player.Stop();
    EXPECT_FALSE(player.m_bStarted);
    EXPECT_TRUE(player.m_openFuture.IsComplete());
    EXPECT_EQ(player.m_stop, 1);
    player.Stop(); // nothing started: nothing to do
}

// A player whose sound reads take a while, so that a read the audio thread
// has begun is still running when the main thread stops the movie.
struct SlowSoundPlayer : zulMoviePlayerTheora
{
    // The delay comes before the real read, so a Stop that failed to wait would let this read
    // touch the queues afterwards. The stopped flag is tested last, so a read that began before
    // Stop but finished after it is counted.
    const u8* ReadAudio(bool& end) override
    {
        ++reads;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const u8* block = zulMoviePlayerTheora::ReadAudio(end);
        if (stopped)
            ++lateReads;
        return block;
    }
    std::atomic<int> reads{0};
    std::atomic<int> lateReads{0};
    std::atomic<bool> stopped{false};
};

// Movies started and stopped in a row while the audio thread drains their
// sound: once Stop returns, no read of the sound may still be running (the
// next start resets the queues that such a read takes from).
TEST_F(Fixture, StopWaitsForTheAudioThreadsRead)
{
    dir.Write("sound.ogv", Movie(60, 30, true, 16, 16));
    zulAudio* const oldAudio = zul::cAudio;
    zulAudioNull* driver = zulAudioNull::Instance();
    zul::cAudio = driver;
    // The driver is used from this thread and the audio thread at once, so it needs a mutex. One
    // that the shared instance already has is kept.
    if (!driver->GetMutex())
        driver->SetMutex(zulPlatform::cThread->NewMutex());
    std::atomic<bool> quit{false};
    std::thread audio(
        [&]
        {
            while (!quit)
            {
                driver->Update();
                std::this_thread::yield();
            }
        });
    SlowSoundPlayer movie;
    // The overlap depends on timing, so a single round could miss it.
    for (int round = 0; round < 12; ++round)
    {
        movie.Reset();
        movie.m_bStarted = true;
        movie.m_openFuture = zulAsync(&zulTheoraMovieFile::OpenTheoraFile, "sound.ogv", &movie);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (movie.m_audioPackets.IsEmpty() && !movie.m_openFuture.IsComplete() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        movie.m_bPlaying = true;
        movie.AttachAudioSource();
        ASSERT_NE(movie.m_pAudioSource, nullptr);
        const int before = movie.reads;
        // The count rises on entry to a read, so two more than before means that one has just
        // begun and is probably still in its delay when Stop is called.
        while (movie.reads < before + 2 && Clock::now() < deadline)
            std::this_thread::yield();
        movie.Stop();
        movie.stopped = true;
        // A read still running would end within its own millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Cleared before the next round, whose reads are legitimate and must not count as late.
        movie.stopped = false;
        EXPECT_EQ(movie.lateReads, 0) << "round " << round;
    }
    quit = true;
    audio.join();
    zul::cAudio = oldAudio;
}

// Samples are scaled by 32767, cut toward zero and clamped: 0.5 gives 16383.5 and so 16383, while
// -1.5 gives -49150.5 and so -32768. That lowest value is reached only by input below -1, as -1
// itself gives -32767.
TEST(MoviePcm, FloatSamplesBecomeSigned16)
{
    struct
    {
        float in;
        i16 out;
    } cases[] = {{1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768},
                 {0.5f, 16383}, {-0.5f, -16383}, {0.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(zulMoviePlayerTheora::PcmSample(c.in), c.out) << c.in;
}
} // namespace
