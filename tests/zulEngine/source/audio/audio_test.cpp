// The audio front end with a decoder of its own for a made-up extension, so
// that the engine's real decoders linked beside it do not stand in.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/recordingApp.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/core/cvar.h"

namespace
{
using AppScope = zultest::ScopedRecordingApp;

// Decoder calls in order: the bare path for a file, "mem:" and the name for memory. Both
// AudioCache tests share it, so each clears it first.
std::vector<std::string> g_decoded;

// Adds nothing to its base; the tests tell these sounds apart by address alone.
struct FakeData : zulAudioData
{
};

// Logs the call before deciding, so a failed decode is recorded too. A path containing "broken"
// gives null and caches nothing; otherwise the decoder itself caches the new sound under the path
// it was handed.
zulAudioData* DecodeFile(const char* path)
{
    g_decoded.push_back(path);
    if (std::string(path).find("broken") != std::string::npos)
        return nullptr;
    zulAudioData* d = new FakeData;
    zulAudio::CacheAudioData(path, d);
    return d;
}

// Ignores the bytes and their size; the log entry and the cached object are what the tests look
// at.
zulAudioData* DecodeMemory(const char* name, const void*, u64)
{
    g_decoded.push_back(std::string("mem:") + name);
    zulAudioData* d = new FakeData;
    zulAudio::CacheAudioData(name, d);
    return d;
}

zulAudioData* NeverUsed(const char*)
{
    ADD_FAILURE() << "a second registration for an extension must not replace the first";
    return nullptr;
}

// The constructor of the static object below registers the decoders before main starts the tests.
// The order of the two file registrations matters: DecodeFile comes first and has to stay, and
// NeverUsed fails the running test if it is ever called.
struct Registered
{
    Registered()
    {
        zulAudio::RegisterFileDecoder("tst", &DecodeFile);
        zulAudio::RegisterFileDecoder("tst", &NeverUsed);
        zulAudio::RegisterMemoryDecoder("tst", &DecodeMemory);
    }
} s_registered;

// Counts the bytes a driver drains.
struct CountingStream : zulStreamedAudio
{
    // Atomic because the audio thread adds to the counters while the test thread polls them.
    std::atomic<int> reads{0};
    std::atomic<u64> bytes{0};
    // Leaves the buffer untouched and reports success each time, so this stream has no end of its
    // own.
    bool Read(void*, u64 n) override
    {
        ++reads;
        bytes += n;
        return true;
    }
};

class NullDriverTest : public ::testing::Test
{
protected:
    zulAudioNull driver;
    // The driver uses the mutex it is given and leaves it to its owner.
    void SetUp() override
    {
        mutex = zulPlatform::cThread->NewMutex();
        driver.SetMutex(mutex);
    }
    // Runs before the fixture's members are destroyed, so the mutex goes first and the driver
    // after it.
    void TearDown() override { zulPlatform::cThread->DeleteMutex(mutex); }
    zulMutexHandle mutex = nullptr;
};
} // namespace

TEST(AudioCache, DecoderFoundByExtensionAndCachedUnderGivenPath)
{
    AppScope scope;
    g_decoded.clear();
    zulAudioNull& audio = *zulAudioNull::Instance();
    // The capitals and the trailing space must not hide the extension: this still has to reach the
    // decoder registered as "tst".
    zulAudioData* a = audio.GetAudioData("Sounds/Door.TST ");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(audio.GetAudioData("Sounds/Door.TST "), a); // no second decode
    // The cache key is the exact path, so another spelling is a separate entry with its own
    // decode. That makes two log entries after three lookups.
    zulAudioData* b = audio.GetAudioData("sounds/door.tst");
    EXPECT_NE(b, a);
    ASSERT_EQ(g_decoded.size(), 2u);
    EXPECT_EQ(g_decoded[0], "Sounds/Door.TST "); // the caller's path, unchanged

    // Paths that give no sound, with the one warning expected, or null for no warning. In
    // "sounds.dir/door" the dot belongs to the directory and must not count as starting an
    // extension.
    struct
    {
        const char* path;
        const char* warning;
    } failures[] = {
        {"sounds/noextension",
         "zulAudio::GetAudioData: File (sounds/noextension) contains a unknown/unsupported "
         "audio format\n"},
        {"sounds.dir/door",
         "zulAudio::GetAudioData: File (sounds.dir/door) contains a unknown/unsupported audio "
         "format\n"},
        {"music/theme.xyz",
         "zulAudio::GetAudioData: File (music/theme.xyz) contains a unknown/unsupported audio "
         "format\n"},
        {"broken.tst", nullptr}, // the decoder reports its own failure
        {"", nullptr},
    };
    for (const auto& f : failures)
    {
        // Cleared for each path, so that the count of one below covers this lookup alone.
        scope.app.Clear();
        EXPECT_EQ(audio.GetAudioData(f.path), nullptr) << f.path;
        if (f.warning)
        {
            ASSERT_EQ(scope.app.warningList.size(), 1u) << f.path;
            EXPECT_EQ(scope.app.warningList[0], f.warning);
        }
        else
            EXPECT_TRUE(scope.app.warningList.empty()) << f.path;
    }
    EXPECT_EQ(audio.GetAudioData(nullptr), nullptr);
    EXPECT_EQ(zulAudio::FindCachedAudioData("broken.tst"), nullptr);

    // Freeing one spelling must leave the other cached. A path that was not cached may be freed as
    // well, and the last call empties what this test put into the shared driver instance.
    audio.FreeAudioData("Sounds/Door.TST ");
    EXPECT_EQ(zulAudio::FindCachedAudioData("Sounds/Door.TST "), nullptr);
    EXPECT_EQ(zulAudio::FindCachedAudioData("sounds/door.tst"), b);
    audio.FreeAudioData("never/cached.tst");
    audio.FreeAudioData("sounds/door.tst");
}

TEST(AudioCache, MemoryDecodingNeedsNameAndData)
{
    AppScope scope;
    g_decoded.clear();
    zulAudioNull& audio = *zulAudioNull::Instance();
    const char bytes[4] = {1, 2, 3, 4};
    // Each call lacks one thing: the name, the data or the size. The empty log afterwards shows
    // that none of them got as far as the decoder.
    EXPECT_EQ(audio.GetAudioDataFromMemory("", bytes, 4), nullptr);
    EXPECT_EQ(audio.GetAudioDataFromMemory("a.tst", nullptr, 4), nullptr);
    EXPECT_EQ(audio.GetAudioDataFromMemory("a.tst", bytes, 0), nullptr);
    EXPECT_TRUE(g_decoded.empty());
    zulAudioData* d = audio.GetAudioDataFromMemory("a.tst", bytes, 4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_decoded, std::vector<std::string>{"mem:a.tst"});
    EXPECT_EQ(audio.GetAudioDataFromMemory("b.xyz", bytes, 4), nullptr);
    // The list has not been cleared since the test began, so a size of one also shows that the
    // refused calls above gave no warning.
    ASSERT_EQ(scope.app.warningList.size(), 1u);
    EXPECT_EQ(scope.app.warningList[0],
              "zulAudio::GetAudioDataFromMemory: File (b.xyz) contains a unknown/unsupported audio format\n");
    audio.FreeAudioData("a.tst");
}

TEST_F(NullDriverTest, SourcesAreHandedOutOnlyWhenFreeOrOfLowerPriority)
{
    for (int i = 0; i < zulAudioNull::kSourceCount; ++i)
    {
        auto* s = static_cast<zulAudioSourceNull*>(driver.GetFreeSource());
        // Sources come in index order. Marking each one active makes the next request move on,
        // until all kSourceCount are held at priority 5.
        ASSERT_EQ(s, &driver.Source(i));
        s->m_active.exchange(1);
        s->m_priority = 5;
    }
    EXPECT_EQ(driver.GetFreeSource(), nullptr);
    EXPECT_EQ(driver.GetSource(100), nullptr); // every source is held

    // Allocated but not held: only a higher priority takes it over.
    driver.Source(7).m_active.exchange(0);
    driver.Source(7).m_bInUse = true;
    EXPECT_EQ(driver.GetFreeSource(), nullptr);
    EXPECT_EQ(driver.GetSource(5), nullptr);
    // Source 7 has priority 5, so a request at 5 is refused as a tie and a request at 6 takes it.
    EXPECT_EQ(driver.GetSource(6), &driver.Source(7));
}

TEST_F(NullDriverTest, UpdateDrainsAttachedStreamsUntilStopped)
{
    CountingStream drained, idle;
    zulAudioSourceNull& a = driver.Source(3);
    a.m_bufferCount = 4;
    a.m_bufferSize = 4096;
    a.m_pStream = &drained;
    zulAudioSourceNull& b = driver.Source(9);
    b.m_bufferCount = 0; // a stream without buffers is never read
    b.m_bufferSize = 4096;
    b.m_pStream = &idle;

    EXPECT_TRUE(driver.Update());
    EXPECT_TRUE(driver.Update());
    // Two updates with 4 buffers each give 8 reads, and 8 times 4096 is 32768 bytes.
    EXPECT_EQ(drained.reads.load(), 8);
    EXPECT_EQ(drained.bytes.load(), 8u * 4096u);
    EXPECT_EQ(idle.reads.load(), 0);

    // The audio thread runs until the driver stops, then ends by itself.
    zulAudio* old = zul::cAudio;
    // The thread is started with a null argument, so the driver is put into the global before it
    // begins.
    zul::cAudio = &driver;
    zulThreadHandle thread =
        zulPlatform::cThread->CreateThread("ZulAudioThread", nullptr, &zulAudio::ThreadMain, 81920);
    // The count stands at 8 from the two direct updates. Going to 40 takes 32 more reads, or 8
    // passes of 4 buffers made by the thread.
    while (drained.reads.load() < 40)
        std::this_thread::yield();
    driver.Shutdown();
    int result = -1;
    // Join returns once the thread has ended by itself after Shutdown; its result must be 0.
    zulPlatform::cThread->Join(thread, &result);
    EXPECT_EQ(result, 0);
    // Taken after the join, when no other thread can add to it, so the two updates below can be
    // held to an exact count.
    const int reads = drained.reads.load();
    EXPECT_FALSE(driver.Update());
    EXPECT_FALSE(driver.Update());
    EXPECT_EQ(drained.reads.load(), reads);
    zul::cAudio = old;
    // Both streams are locals of this test while the driver belongs to the fixture and outlives
    // them, so they are detached here.
    a.m_pStream = nullptr;
    b.m_pStream = nullptr;
}

namespace
{
struct FilterDriver : zulAudioNull
{
    // Counts filter updates, while SetInitialized flips the driver's flag directly, so no real
    // start-up is needed.
    int filterUpdates = 0;
    void UpdateLowPassFilter() override { ++filterUpdates; }
    void SetInitialized(bool on) { m_bInitialized = on; }
};
} // namespace

TEST(AudioCvars, FilterChangesReachOnlyAnInitialisedDriver)
{
    FilterDriver driver;
    zulAudio* old = zul::cAudio;
    zul::cAudio = &driver;
    Cvar_Set("snd_lowpassgain", "0.5");
    EXPECT_EQ(driver.filterUpdates, 0);
    driver.SetInitialized(true);
    Cvar_Set("snd_lowpasscutofffreq", "4000");
    Cvar_Set("snd_lowpassgain", "0.6");
    Cvar_Set("snd_volume", "0.3");
    // The change made before initialisation is not counted or made up for later. Of the three
    // after it, the two low-pass variables count and the volume does not.
    EXPECT_EQ(driver.filterUpdates, 2);
    EXPECT_EQ(Cvar_Find("snd_lowpasscutofffreq")->GetInt(), 4000);
    zul::cAudio = old;
}
