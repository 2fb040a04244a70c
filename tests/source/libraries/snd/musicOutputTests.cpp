// The music output: driver choice, start-up and shutdown, the MIDI-out ring
// and thread on an injected clock and a recording device, the timbre bank,
// and FM music end to end through the timers, the chip and the mixer hook.
#include <SDL.h>
#include <SDL_mixer.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/tw/datapath.h"
#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/xmiWriter.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// A clock that moves only when someone calls Sleep, so the playing times of the MIDI thread come
// out the same on a slow machine. One tick is one millisecond throughout, which is why TicksToMS
// returns its argument. The value is atomic because the test thread and the MIDI thread both use
// it.
class FakeTimer : public zulPlatformTimer
{
public:
    std::atomic<i64> ms{1000};
    void Init() override {}
    void Sleep(u32 n) override
    {
        ms += n;
        // A short real pause, so that a thread looping on Sleep leaves processor time for the test
        // thread that polls the results.
        std::this_thread::sleep_for(std::chrono::microseconds(30));
    }
    i64 GetMS() override { return ms; }
    f64 GetSeconds() override { return ms / 1000.0; }
    u64 GetPerformanceCounter() override { return (u64)ms; }
    u64 GetPerformanceFrequency() override { return 1000; }
    f64 TicksToMS(u64 t) override { return (f64)t; }
};

// The time is 0 when the recording device has no clock set.
struct Sent
{
    i64 ms;
    std::vector<u8> bytes;
};

class RecordingMidiOut : public zulPlatformMidiOut
{
public:
    zulPlatformTimer* clock = nullptr;
    std::mutex lock;
    std::vector<Sent> sent;
    int GetDeviceCount() override { return 1; }
    bool GetDeviceName(int, char*, int) override { return false; }
    bool Open(int) override { return true; }
    void Close() override {}
    bool IsOpen() override { return true; }
    int ShortMessage(u32 m) override
    {
        std::lock_guard<std::mutex> g(lock);
        // The message is packed with the status in the lowest byte, so 0x643C90 is stored as 0x90,
        // 0x3C, 0x64. Three bytes are kept for each short message, even where the command uses
        // fewer.
        sent.push_back({clock ? clock->GetMS() : 0, {(u8)m, (u8)(m >> 8), (u8)(m >> 16)}});
        return 0;
    }
    int LongMessage(const u8* b, u32 n) override
    {
        std::lock_guard<std::mutex> g(lock);
        sent.push_back({clock ? clock->GetMS() : 0, std::vector<u8>(b, b + n)});
        return 0;
    }
    // Returns a copy and leaves the list as it is, so a test can poll the size while the MIDI
    // thread is still sending and read the full list afterwards.
    std::vector<Sent> Take()
    {
        std::lock_guard<std::mutex> g(lock);
        return sent;
    }
};

// File name to contents. Entries stay until the next SetUp, so a second load in the same test
// writes the earlier files again as well.
std::map<std::string, std::vector<u8>> g_files;

// Writes the test's files into a folder that becomes the "music" data path,
// then loads the timbre bank from it.
std::unique_ptr<zultest::TempDir> g_dir;
void load_bank_from_files()
{
    g_dir.reset(new zultest::TempDir);
    for (auto& f : g_files)
        g_dir->Write(f.first, std::string(f.second.begin(), f.second.end()));
    Datapath* music = datapath_find("music");
    // Old entries are removed first, so the bank can only come from this test's folder.
    datapath_clear(music);
    datapath_add_one(music, 1, g_dir->Path().c_str());
    load_timbre_bank();
}

// An upward zero crossing happens once per period in a plain sine. The disk test measures pitch
// that way, so a timbre with audible modulation could spoil its count.
std::vector<u8> sine_timbre()
{
    // Modulator silent, carrier a held sine.
    return FmTimbre2(0, FmOperator{0x20, 0x3F, 0xF0, 0x0F, 0x00}, 0x01,
                     FmOperator{0x21, 0x00, 0xF0, 0x04, 0x00});
}

class MusicOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_files.clear();
        snd_timers_clear();
        xmidi_clear_registry();
        // A test may point these at objects on its own stack. It must therefore stop the MIDI
        // thread before it returns, and TearDown puts the old pointers back.
        m_oldOut = zulPlatform::cMidiOut;
        m_oldTimer = zulPlatform::cTimer;
    }
    void TearDown() override
    {
        midi_shutdown();
        free_timbre_bank();
        snd_timers_clear();
        zulPlatform::cMidiOut = m_oldOut;
        zulPlatform::cTimer = m_oldTimer;
        music_driver_set("sysmidi");
        music_set_prefix("");
        datapath_clear(datapath_find("music"));
        g_dir.reset();
    }
    // Plays seconds of real time through the sound timer service.
    void Run(double seconds)
    {
        auto start = std::chrono::steady_clock::now();
        auto last = start;
        // Microseconds not yet turned into service calls. The remainder is carried over, so uneven
        // sleeps do not slow the music: at a threshold of 8333, a gap of 20000 gives two calls and
        // leaves 3334.
        i64 acc = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            auto now = std::chrono::steady_clock::now();
            acc += std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
            last = now;
            // The entry is checked before each call, as it is null when there is no service to
            // run.
            while (snd_timer_service_entry && acc >= snd_timer_threshold)
            {
                acc -= snd_timer_threshold;
                snd_timer_service_entry();
            }
        }
    }
    int RegisterAndStart(const std::vector<u8>& file)
    {
        // Callers pass temporaries, so the bytes are copied into a member that lives as long as
        // the fixture; the sequence can then go on reading them while it plays.
        m_file = file;
        int slot = music_driver_slot;
        int h = xmidi_proc<XmidiRegisterFn>(slot, XMIDI_SEQ_REGISTER)(slot, m_file.data(), (u32)m_file.size(),
                                                                      0, &m_rec, nullptr);
        // The timbres are installed before the start, so that the first note already has its
        // instrument.
        xmidi_service_timbres(h);
        xmidi_proc<XmidiHandleFn>(slot, XMIDI_SEQ_START)(slot, h);
        return h;
    }
    static bool OpenMixer(const char* driver)
    {
        zultest::SetEnv("SDL_AUDIODRIVER", driver);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        return Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 512) == 0;
    }
    static void CloseMixer()
    {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The environment is shared by the whole process, so the dummy driver is put back for
        // tests that run after one using "disk".
        zultest::SetEnv("SDL_AUDIODRIVER", "dummy");
    }
    std::vector<u8> m_file;
    xmidi_sequence m_rec;
    zulPlatformMidiOut* m_oldOut;
    zulPlatformTimer* m_oldTimer;
};

std::vector<u8> one_note_file(int key, u32 duration)
{
    XmiStream s;
    s.Program(1, 5);
    s.Note(1, key, 127, duration);
    // The stream goes on two ticks past the note's length, so the note ends before the sequence
    // does.
    s.Wait(duration + 2);
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    // The pair is patch first, then bank. It has to name the patch that the Program event selects,
    // or the note would have no timbre loaded.
    q.timbres = {{5, 0}};
    return XmiWriteForm(q);
}
} // namespace

TEST_F(MusicOutput, DriverChoice)
{
    zultest::ScopedRecordingApp capture;
    music_driver_set("SYSMIDI"); // names are case-sensitive
    // The unmatched name leaves the driver with id 0. It has neither a thread nor a chip, yet the
    // sequencer below still gets a slot and a running timer.
    EXPECT_EQ(music_driver_current().id, 0);
    midi_startup();
    EXPECT_FALSE(midi_thread_running());
    EXPECT_EQ(opl_output_chip, nullptr);
    XmidiDriverDesc* d = xmidi_proc<XmidiDescribeFn>(music_driver_slot, XMIDI_DESCRIBE)(music_driver_slot, 0);
    EXPECT_STREQ(d->kind, "MT");
    EXPECT_GE(xmidi_drivers[music_driver_slot].timer, 0);
    // The period is in microseconds: 1000000 / 120 = 8333, the 120 ticks a second of XMIDI.
    EXPECT_EQ(snd_timers[xmidi_drivers[music_driver_slot].timer].period, 8333);
    EXPECT_EQ(snd_timers[xmidi_drivers[music_driver_slot].timer].status, 2);
    midi_shutdown();
    EXPECT_EQ(music_driver_slot, -1);
    EXPECT_EQ(xmidi_drivers[0].table, nullptr);

    // The chip's sound goes out through the mixer, so the mixer has to be open before midi_startup
    // for a chip to exist.
    ASSERT_TRUE(OpenMixer("dummy"));
    music_driver_set("opl3");
    midi_startup();
    ASSERT_NE(opl_output_chip, nullptr);
    EXPECT_EQ(opl_output_chip->mode, 3);
    EXPECT_FALSE(midi_thread_running());
    midi_shutdown();
    EXPECT_EQ(opl_output_chip, nullptr);
    CloseMixer();
}

TEST_F(MusicOutput, ShutdownOnTheMidiPathSends48Messages)
{
    RecordingMidiOut out;
    zulPlatform::cMidiOut = &out;
    music_driver_set("sysmidi");
    midi_startup();
    EXPECT_TRUE(midi_thread_running());
    midi_shutdown();
    EXPECT_FALSE(midi_thread_running());
    auto sent = out.Take();
    // Each of the 16 channels gets three controllers: 120 (all sound off), 121 (reset controllers)
    // and 123 (all notes off). The last message is therefore 123 on status 0xBF.
    ASSERT_EQ(sent.size(), 48u);
    EXPECT_EQ(sent[0].bytes, (std::vector<u8>{0xB0, 120, 0}));
    EXPECT_EQ(sent[1].bytes, (std::vector<u8>{0xB0, 121, 0}));
    EXPECT_EQ(sent[2].bytes, (std::vector<u8>{0xB0, 123, 0}));
    EXPECT_EQ(sent[47].bytes, (std::vector<u8>{0xBF, 123, 0}));
}

TEST_F(MusicOutput, RingPlaysThirteenTicksBehind)
{
    FakeTimer timer;
    RecordingMidiOut out;
    out.clock = &timer;
    zulPlatform::cTimer = &timer;
    zulPlatform::cMidiOut = &out;
    midi_ring_reset();
    // The ring stamps each message with the service count at the time it is queued, so setting the
    // count by hand decides the spacing: 1 and then 5 are four ticks apart.
    xmidi_service_count = 1;
    midi_ring_short(0x90, 60, 100);
    xmidi_service_count = 5;
    midi_ring_short(0x80, 60, 0);
    // The status byte goes in front of the data, so 1023 bytes become a message of 1024, the
    // longest that fits. One byte more is dropped whole and counted.
    std::vector<u8> sysex(1023, 0x11);
    midi_ring_long(sysex.data(), 0xF0, 1023);
    u32 dropped = midi_ring_dropped;
    std::vector<u8> big(1024, 0x22);
    midi_ring_long(big.data(), 0xF0, 1024); // does not fit the device's buffer
    EXPECT_EQ(midi_ring_dropped, dropped + 1);
    // Read before the thread exists. The fake clock stands still until that thread sleeps, so this
    // is exactly the time at which it begins.
    i64 start = timer.GetMS();
    std::thread t([] { midi_thread(nullptr); });
    for (int i = 0; i < 2000 && out.Take().size() < 3; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    midi_thread_request_stop();
    // After the join no more messages can arrive, so the list read next is final.
    t.join();
    auto sent = out.Take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes, (std::vector<u8>{0x90, 60, 100}));
    EXPECT_EQ(sent[1].bytes, (std::vector<u8>{0x80, 60, 0}));
    ASSERT_EQ(sent[2].bytes.size(), 1024u);
    EXPECT_EQ(sent[2].bytes[0], 0xF0);
    EXPECT_EQ(sent[2].bytes[1023], 0x11);
    // The count stood at 5 when the thread started: stamp 5 plays 13 ticks
    // (108 ms) later, stamp 1 four ticks before it.
    EXPECT_NEAR((double)(sent[1].ms - start), 13 * 1000.0 / 120, 9.0);
    // Four ticks are 33.3 ms. The tolerance of 9 ms is just over one tick of 8.33 ms.
    EXPECT_NEAR((double)(sent[1].ms - sent[0].ms), 4 * 1000.0 / 120, 9.0);
}

TEST_F(MusicOutput, FullRingDropsAndKeepsItsEntriesWhole)
{
    midi_ring_reset();
    xmidi_service_count = 0;
    u32 dropped = midi_ring_dropped;
    // A short message takes 9 bytes of the ring, so this fills it with as many as fit, and the
    // next one must be dropped. The key byte carries the running number modulo 128, which later
    // shows lost, damaged or reordered entries.
    for (u32 i = 0; i < MIDI_RING_SIZE / 9; i++)
        midi_ring_short(0x90, i & 0x7F, 1);
    EXPECT_EQ(midi_ring_dropped, dropped);
    midi_ring_short(0x90, 1, 1);
    EXPECT_EQ(midi_ring_dropped, dropped + 1);
    // The reader still finds every entry intact.
    FakeTimer timer;
    RecordingMidiOut out;
    zulPlatform::cTimer = &timer;
    zulPlatform::cMidiOut = &out;
    xmidi_service_count = 1;
    std::thread t([] { midi_thread(nullptr); });
    for (int i = 0; i < 3000 && out.Take().size() < MIDI_RING_SIZE / 9; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    midi_thread_request_stop();
    t.join();
    auto sent = out.Take();
    // Must stop the test on a mismatch, so that the loop below compares a complete list.
    ASSERT_EQ(sent.size(), MIDI_RING_SIZE / 9);
    for (size_t i = 0; i < sent.size(); i++)
        ASSERT_EQ(sent[i].bytes[1], i & 0x7F);
}

TEST_F(MusicOutput, TimbreBankServicesRequests)
{
    zultest::ScopedRecordingApp capture;
    music_driver_set("opl3"); // no mixer open: no chip, but the FM driver is up
    midi_startup();
    music_set_prefix("kor");
    g_files["kor.ad"] = FmWriteBank({{1, 0, sine_timbre()}, {2, 0, sine_timbre()}});
    load_bank_from_files(); // "kor.opl" is missing: falls back to "kor.ad"
    ASSERT_TRUE(timbre_bank_loaded());
    XmiStream s;
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    // Patch 3 is not in the bank and stands between two that are, which shows what happens to the
    // requests after a missing one.
    q.timbres = {{1, 0}, {3, 0}, {2, 0}};
    m_file = XmiWriteForm(q);
    int slot = music_driver_slot;
    int h = xmidi_proc<XmidiRegisterFn>(slot, XMIDI_SEQ_REGISTER)(slot, m_file.data(), (u32)m_file.size(), 0,
                                                                  &m_rec, nullptr);
    // Forgets warnings from start-up and loading, so that the counts below cover only the timbre
    // service.
    capture.app.warningList.clear();
    xmidi_service_timbres(h);
    EXPECT_EQ(xmidi_proc<XmidiTimbreFn>(slot, XMIDI_TIMBRE_STATUS)(slot, 0, 1), 1);
    // Patch 2 is in the bank but was requested after the missing patch 3. Its status stays 0
    // because the service stops at the first timbre it cannot find, and so there is only one
    // warning.
    EXPECT_EQ(xmidi_proc<XmidiTimbreFn>(slot, XMIDI_TIMBRE_STATUS)(slot, 0, 2), 0);
    ASSERT_EQ(capture.app.warningList.size(), 1u);
    EXPECT_EQ(capture.app.warningList[0], "timbre not found: bank 0 patch 3\n");
    // A bank-255 request does not match the directory's terminator, and a
    // directory without a terminator ends with the file.
    q.timbres = {{255, 255}};
    std::vector<u8> f2 = XmiWriteForm(q);
    xmidi_sequence rec2;
    int h2 = xmidi_proc<XmidiRegisterFn>(slot, XMIDI_SEQ_REGISTER)(slot, f2.data(), (u32)f2.size(), 0, &rec2,
                                                                   nullptr);
    capture.app.warningList.clear();
    xmidi_service_timbres(h2);
    EXPECT_EQ(capture.app.warningList, (std::vector<std::string>{"timbre not found: bank 255 patch 255\n"}));
    free_timbre_bank();
    // "kor.ad" is still in g_files and is written again, but it is only the fallback, so the new
    // "kor.opl" is the one loaded.
    g_files["kor.opl"] = {2, 0, 6, 0, 0, 0, 1, 0}; // one entry, then cut short
    load_bank_from_files();
    capture.app.warningList.clear();
    xmidi_service_timbres(h);
    EXPECT_EQ(capture.app.warningList.size(), 1u);
    // rec2 and f2 are locals, so their sequence is released before they go out of scope. The first
    // sequence uses fixture members, which last through TearDown.
    xmidi_proc<XmidiHandleFn>(slot, XMIDI_SEQ_RELEASE)(slot, h2);
}

TEST_F(MusicOutput, FmMusicOnTheMixersAudioThread)
{
    // Opened before midi_startup, since without an open mixer the FM driver comes up with no chip.
    ASSERT_TRUE(OpenMixer("dummy"));
    music_driver_set("opl3");
    midi_startup();
    music_set_prefix("kor");
    g_files["kor.opl"] = FmWriteBank({{5, 0, sine_timbre()}});
    load_bank_from_files();
    RegisterAndStart(one_note_file(60, 60));
    // 0.6 s is about 72 ticks at 120 a second; asking for more than 50 leaves room for a late
    // start.
    Run(0.6);
    ASSERT_NE(opl_output_chip, nullptr);
    u32 count = xmidi_service_count;
    EXPECT_GT(count, 50u);
    EXPECT_GT(opl_output_chip->write_count.load(), 100u);
    // The audio thread consumes the writes and runs its clock behind the
    // count; on a busy machine it may get its turn only after the writes.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (opl_output_chip->read_count.load() <= 100u && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(opl_output_chip->read_count.load(), 100u);
    EXPECT_GT(opl_output_chip->clock, 0);
    EXPECT_LT(opl_output_chip->clock, (i32)count);
    // The music is shut down before the mixer closes, as the mixer's audio thread is still
    // consuming the chip's writes.
    midi_shutdown();
    CloseMixer();
}

TEST_F(MusicOutput, DiskDriverFileHoldsTheTone)
{
    zultest::TempDir dir;
    std::string path = dir.File("music.raw");
    // Both this path and the driver name have to be in the environment before the device is
    // opened.
    zultest::SetEnv("SDL_DISKAUDIOFILE", path.c_str());
    ASSERT_TRUE(OpenMixer("disk"));
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // The device may not open with exactly what was asked for, so the size and pitch calculations
    // use the rate and channel count it reports.
    Mix_QuerySpec(&freq, &format, &channels);
    music_driver_set("opl3");
    midi_startup();
    music_set_prefix("kor");
    g_files["kor.opl"] = FmWriteBank({{5, 0, sine_timbre()}});
    load_bank_from_files();
    // 240 ticks are 2 s at 120 a second, so the note outlasts the 1.2 s run and is held through
    // any quarter second in its middle.
    RegisterAndStart(one_note_file(60, 240));
    Run(1.2);
    // The disk driver writes at the pace of real time, and a busy machine
    // may give its thread less of it: run on until the file holds 1.2 s of
    // sound (up to 30 s more).
    const std::uintmax_t wanted = (std::uintmax_t)(freq * 1.2) * channels * 2;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    // If the size cannot be read, file_size returns the largest possible value, so the loop ends
    // at once and does not wait for the time limit.
    while (std::filesystem::file_size(path, error) < wanted && std::chrono::steady_clock::now() < limit)
        Run(0.1);
    midi_shutdown();
    // Closing the device ends the writing, so the file is complete before it is read back.
    CloseMixer();
    ASSERT_EQ(format, AUDIO_S16SYS);
    std::string raw = dir.Read("music.raw");
    std::vector<i16> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    // Find the loudest stretch of a quarter second and count its zero crossings.
    size_t frames = samples.size() / channels;
    size_t window = (size_t)freq / 4;
    // At 44100 Hz the window is 11025 frames; the search needs more than half a second of sound to
    // have stretches to choose from.
    ASSERT_GT(frames, window * 2);
    size_t best = 0;
    double bestEnergy = 0;
    // The windows overlap by three quarters, so one of them falls well inside the note wherever it
    // starts in the file.
    for (size_t at = 0; at + window < frames; at += window / 4)
    {
        double e = 0;
        // Summing the size of every eighth frame of the first channel is enough to rank the
        // windows by loudness.
        for (size_t i = at; i < at + window; i += 8)
            e += std::abs((double)samples[i * channels]);
        if (e > bestEnergy)
        {
            bestEnergy = e;
            best = at;
        }
    }
    ASSERT_GT(bestEnergy, 0.0);
    int crossings = 0;
    // Starts one frame in because each step looks back at the frame before. Only rising crossings
    // count, which gives one per period.
    for (size_t i = best + 1; i < best + window; i++)
        if (samples[(i - 1) * channels] < 0 && samples[i * channels] >= 0)
            crossings++;
    // The window is a quarter of a second, so four times the count is the frequency in Hz. Key 60
    // is middle C at 261.6 Hz; 65 crossings give 260. One crossing more or less moves the result
    // by 4 Hz, hence the tolerance of 6.
    EXPECT_NEAR(crossings * 4.0, 261.6, 6.0);
    zultest::SetEnv("SDL_DISKAUDIOFILE", "");
}
