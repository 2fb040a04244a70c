// Controller vibration: BNVIB files from a package, the time-based sample
// feed into a recording haptic device, mixing, volume, pause, the factories,
// and (read by the same pad start-up) the packaged controller mappings.
#include "zulEngine/source/tactile/generic/tactileBNVIBPlayer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/tempDir.h"
#include "tests/support/padDeviceFactory.h"
#include "tests/support/recordingApp.h"
#include "tools/zpfpack/zipWriter.h"
#include "zulEngine/source/common/assertHandler.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/zpf.h"
#include "zulEngine/source/platform/input.h"
#include "zulEngine/source/platform/sdl/platformAppSDL.h"
#include "zulEngine/source/platform/sdl/inputSDL.h"
#include "zulEngine/source/common/timer.h"

namespace
{
// --- doubles ------------------------------------------------------------------

class TestApp : public zultest::RecordingAppOf<zulPlatformAppSDL>
{
public:
    // Set in SetUp before use; GetBasePath hands out a pointer into this string, so changing it
    // later would leave earlier callers with a stale pointer.
    std::string base;
    const char* GetBasePath() override { return base.c_str(); }
};

// A clock that moves when a test changes ms. Counter and frequency describe the same time (1000
// counts a second), so TicksToMS returns its argument and the different ways of reading the clock
// agree.
class FakeTimer : public zulPlatformTimer
{
public:
    i64 ms = 1000;
    void Init() override {}
    void Sleep(u32) override {}
    i64 GetMS() override { return ms; }
    f64 GetSeconds() override { return (f64)ms / 1000.0; }
    u64 GetPerformanceCounter() override { return (u64)ms; }
    u64 GetPerformanceFrequency() override { return 1000; }
    f64 TicksToMS(u64 t) override { return (f64)t; }
};

class FakeInput : public zulPlatformInput
{
public:
    bool buttonActivity = true;
    // The answer is true when the mask holds bit value 2 and the flag is set, so a player asking
    // with another mask would see no activity and refuse to play.
    bool GamepadHadActivity(int, int mask) override { return (mask & 2) && buttonActivity; }
};

// Records the motor calls the player makes.
class RecordingDevice : public zulVibrationDeviceHandleSDL
{
public:
    // These three switches choose the paths a test wants: rumble mode, a device that can pause,
    // and one that works at all. The defaults give a working effect device that cannot pause.
    bool rumble = false;
    bool pausable = false;
    bool working = true;
    std::vector<std::string> calls;
    u16 large = 0, small = 0;
    f32 strength = 0.0f;

    // A handle of another type leaves the inherited slot as it was; for an SDL pad the slot is
    // copied, which the factory test reads back through GetSlot.
    void Open(zulGamepadHandle* pad) override
    {
        if (auto* h = dynamic_cast<zulGamepadHandleSDL*>(pad))
            m_slot = h->slot;
    }
    bool IsWorking() const override { return working; }
    bool IsRumbleMode() const override { return rumble; }
    bool CanPause() const override { return pausable; }
    void RumblePlay(f32 s, u32 ms) override
    {
        // The strength is kept apart from the call text, which holds just the duration, so a test
        // can compare the text exactly and the strength with a tolerance.
        strength = s;
        calls.push_back("rumble " + std::to_string(ms));
    }
    // Leaves strength untouched, so a test that sees strength fall to 0 has seen a RumblePlay with
    // 0, not merely a stop.
    void RumbleStop() override { calls.push_back("rumblestop"); }
    void UpdateEffect(u16 l, u16 s) override
    {
        large = l;
        small = s;
        calls.push_back("effect");
    }
    void HapticPause() override { calls.push_back("pause"); }
    void HapticUnpause() override { calls.push_back("unpause"); }
};

using RecordingDeviceFactory = zultest::PadDeviceFactory<RecordingDevice>;

// --- BNVIB files ----------------------------------------------------------------

void Put32(std::string& s, u32 v)
{
    // Least significant byte first, whatever the host's byte order: 200 becomes C8 00 00 00.
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}
void Put16(std::string& s, u16 v)
{
    s += char(v & 0xFF);
    s += char(v >> 8);
}

// A file with the given header size and count samples of low byte lo and
// high byte hi.
std::string Bnvib(u32 header, u32 count, u8 lo, u8 hi, u16 format = 3, u16 rate = 200)
{
    // The header size counts the bytes after itself and before the data size: 4 is format and
    // rate, 12 adds two loop fields, 16 adds one more. Any other value is written as given without
    // matching fields, which is how the header8 file is made.
    std::string s;
    Put32(s, header);
    Put16(s, format);
    Put16(s, rate);
    if (header >= 12)
    {
        Put32(s, 1);
        Put32(s, count);
    }
    if (header == 16)
        Put32(s, 7);
    Put32(s, count * 4);
    for (u32 i = 0; i < count; ++i)
    {
        // Bytes 0 and 2 carry the values the tests calculate with. Bytes 1 and 3 are non-zero
        // filler, so a player reading the wrong byte would produce different motor values.
        s += char(lo);
        s += char(0x55);
        s += char(hi);
        s += char(0x66);
    }
    return s;
}

// Global because the tic query is a lambda without captures, which cannot reach a fixture member.
i32 g_tic = 0;

// Swaps the global platform pointers and the pack file for test objects, builds a package of valid
// and broken patterns, and puts the globals back afterwards. Tests start a pattern with Play, then
// move time with Tic and look at what the recording device received.
class TactileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.base = dir.Path() + "/";
        m_prevApp = zulPlatform::cApp;
        zulPlatform::cApp = &app;
        m_prevTimer = zulPlatform::cTimer;
        zulPlatform::cTimer = &timer;
        m_prevInput = zulPlatform::cInput;
        zulPlatform::cInput = &input;
        zulVibration::SetTicQuery([] { return g_tic; });
        g_tic = 1;

        zpfpack::ZipWriter zip;
        zip.Add("vib/second.bnvib", Bnvib(4, 200, 100, 10));
        zip.Add("vib/loop.bnvib", Bnvib(12, 8, 255, 255));
        zip.Add("vib/interval.bnvib", Bnvib(16, 4, 20, 20));
        // The length is passed explicitly because the bytes contain zeros; without it the string
        // would end after the first byte.
        zip.Add("vib/short.bnvib", std::string("\x04\x00\x00\x00\x03\x00\xC8", 7));
        zip.Add("vib/header8.bnvib", Bnvib(8, 4, 1, 1));
        zip.Add("vib/format2.bnvib", Bnvib(4, 4, 1, 1, 2));
        zip.Add("vib/rate100.bnvib", Bnvib(4, 4, 1, 1, 3, 100));
        zip.Add("vib/empty.bnvib", Bnvib(4, 0, 1, 1));
        std::string odd = Bnvib(4, 2, 1, 1);
        // With a 4-byte header the data size starts at offset 8 (4 header size, 2 format, 2 rate).
        // Its low byte changes from 8 to 6 while the 8 data bytes stay, so the size check is
        // reached and not the length check.
        odd[8] = 6; // data size 6: not whole samples
        zip.Add("vib/odd.bnvib", odd);
        std::string cut = Bnvib(4, 4, 1, 1);
        // 12 bytes before the samples plus 16 of samples make 28; 25 remain, while the data size
        // still says 16.
        cut.resize(cut.size() - 3); // the data size claims more than there is
        zip.Add("vib/cut.bnvib", cut);
        std::string inHeader = Bnvib(16, 1, 1, 1);
        // 14 bytes pass the 12-byte minimum but stop halfway through the second loop field, at
        // offsets 12 to 15, so this reaches a different check from short.bnvib.
        inHeader.resize(14); // ends inside the loop fields
        zip.Add("vib/inheader.bnvib", inHeader);
        // SDL takes only the database lines of its own platform.
        zip.Add("gameControllerDB.txt",
                std::string("03000000aaaa0000bbbb000000000000,Packaged Pad,a:b0,b:b1,platform:") +
                    SDL_GetPlatform() + ",\n");
        ASSERT_TRUE(zip.WriteFile(dir.File("tactile.zpf")));

        m_prevPak = zul::cPakFile;
        zul::cPakFile = &pak;
        m_args = {"zultest", "-basepath", dir.Path()};
        // The pointers are taken after m_args is complete, since adding a string later could move
        // the others and leave m_argv dangling. Both vectors are members so they outlive SetUp.
        for (std::string& a : m_args)
            m_argv.push_back(&a[0]);
        app.SetArgs((int)m_argv.size(), m_argv.data());
        pak.Init();
        ASSERT_TRUE(pak.LoadZipFile("tactile.zpf", ZPF_KIND_ADDON, true));
        // Set anew for each test, as some tests change them. The motor values expected in the
        // one-second test depend on the volume of 0.5.
        Cvar_Set("g_vibration", "1");
        Cvar_Set("g_vibrationVolume", "0.5");
    }
    void TearDown() override
    {
        // The pack file is shut down while the test app and timer are still installed, and before
        // the global pointer to it is replaced.
        pak.Shutdown();
        zul::cPakFile = m_prevPak;
        zulVibration::SetTicQuery(nullptr);
        zulPlatform::cInput = m_prevInput;
        zulPlatform::cTimer = m_prevTimer;
        zulPlatform::cApp = m_prevApp;
        app.SetArgs(0, nullptr);
    }

    // Advances the clock and the tic, then updates the player.
    static void Tic(zulVibrationPlayer& player, FakeTimer& t, i64 ms)
    {
        // Both must move: samples fall due by the clock, but a second Update within the same tic
        // does nothing, so advancing the time alone would feed no samples.
        t.ms += ms;
        ++g_tic;
        player.Update();
    }

    // Declared first and therefore destroyed last, so the folder outlasts the app and the pack
    // file that use its path.
    zultest::TempDir dir;
    TestApp app;
    FakeTimer timer;
    FakeInput input;
    zulPakFileLocal pak;
    RecordingDevice device;

private:
    std::vector<std::string> m_args;
    std::vector<char*> m_argv;
    zulPlatformApp* m_prevApp = nullptr;
    zulPlatformTimer* m_prevTimer = nullptr;
    zulPlatformInput* m_prevInput = nullptr;
    zulPakFileLocal* m_prevPak = nullptr;
};

TEST_F(TactileTest, MalformedFilesAreRefusedWithAWarning)
{
    zulVibrationPlayerSDL player(&device);
    struct Case
    {
        const char* name;
        const char* reason; // empty: valid
    } cases[] = {
        {"vib/second.bnvib", ""},
        {"vib/loop.bnvib", ""},
        {"vib/interval.bnvib", ""},
        {"vib/short.bnvib", "shorter than 12 bytes"},
        {"vib/header8.bnvib", "header size is not 4, 12 or 16"},
        {"vib/format2.bnvib", "format is not 3"},
        {"vib/rate100.bnvib", "sample rate is not 200"},
        {"vib/empty.bnvib", "data size is 0 or not a multiple of 4"},
        {"vib/odd.bnvib", "data size is 0 or not a multiple of 4"},
        {"vib/cut.bnvib", "file is shorter than its data size"},
        {"vib/inheader.bnvib", "file ends inside the header"},
    };
    for (const Case& c : cases)
    {
        // Cleared before the call so the exact comparison below sees the text of this Play alone.
        app.warnings.clear();
        // The channel comes back either way; only a valid file plays.
        EXPECT_EQ(player.Play(c.name, 1), 1) << c.name;
        EXPECT_EQ(player.IsChannelActive(1), c.reason[0] == 0) << c.name;
        if (c.reason[0])
            EXPECT_EQ(app.warnings, std::string("zulVibrationPlayerSDL::Play(") + c.name +
                                        ") - Invalid BNVIB file: " + c.reason + "\n");
        else
            EXPECT_TRUE(app.warnings.empty()) << c.name << ": " << app.warnings;
        player.StopChannel(1);
        app.warnings.clear();
        // The verdict on a file is remembered by the player: playing a broken file again is
        // refused without repeating the warning.
        player.Play(c.name, 1);
        EXPECT_TRUE(app.warnings.empty()) << "parsed once per player: " << c.name;
        player.StopChannel(1);
    }
    // A missing file gives -1, unlike a malformed one, which returns the requested channel without
    // activating it.
    EXPECT_EQ(player.Play("vib/missing.bnvib", 0), -1);
}

std::string g_assert;
void RecordAssert(const char* condition, const char*, int)
{
    // Returns normally, so Play carries on past the failed assertion and its return value can be
    // checked as well.
    g_assert = condition;
}

TEST_F(TactileTest, ChannelOutsideTheFourAsserts)
{
    zulVibrationPlayerSDL player(&device);
    auto old = zul::SetAssertHandler(&RecordAssert);
    g_assert.clear();
    EXPECT_EQ(player.Play("vib/second.bnvib", CHANNEL_MAX), -1) << "and touches nothing";
    EXPECT_EQ(g_assert, "channel >= CHANNEL_WEAPON && channel < CHANNEL_MAX");
    g_assert.clear();
    // The file is checked before the channel. The -1 equals the channel passed in, so the empty
    // assert text is the real evidence that the range check was not reached.
    EXPECT_EQ(player.Play("vib/short.bnvib", -1), -1);
    EXPECT_TRUE(g_assert.empty()) << "an invalid file asserts nothing";
    zul::SetAssertHandler(old);
}

// Switches off one condition at a time and restores it before the next, so each refusal has a
// single cause; the last Play shows that nothing else was blocking.
TEST_F(TactileTest, NothingPlaysWithoutPermissionDeviceOrActivity)
{
    zulVibrationPlayerSDL player(&device);
    Cvar_Set("g_vibration", "0");
    EXPECT_EQ(player.Play("vib/second.bnvib", 0), -1);
    Cvar_Set("g_vibration", "1");
    input.buttonActivity = false;
    EXPECT_EQ(player.Play("vib/second.bnvib", 0), -1);
    input.buttonActivity = true;
    device.working = false;
    EXPECT_EQ(player.Play("vib/second.bnvib", 0), -1);
    device.working = true;
    EXPECT_EQ(player.Play("vib/second.bnvib", 3), 3);
    EXPECT_TRUE(player.IsPlaying(3, "vib/second.bnvib"));
    // Names are compared with case, and the channel must match too.
    EXPECT_FALSE(player.IsPlaying(3, "vib/SECOND.bnvib"));
    EXPECT_FALSE(player.IsPlaying(2, "vib/second.bnvib"));
}

// 200 samples at 200 per second on a 60 Hz tic: 3 or 4 samples fall due
// per tic and the pattern ends after one second.
TEST_F(TactileTest, OneSecondPatternFeedsByTimeAndEnds)
{
    zulVibrationPlayerSDL player(&device);
    ASSERT_EQ(player.Play("vib/second.bnvib", CHANNEL_WEAPON), 0);
    int tics = 0;
    i64 elapsed = 0;
    // The limit of 200 tics keeps a pattern that never ends from hanging the test.
    while (player.IsChannelActive(0) && tics < 200)
    {
        // Steps of 17, 17 and 16 ms add up to 50 ms per three tics, so 60 tics are exactly 1000 ms
        // without rounding drift.
        const i64 step = (tics % 3 == 2) ? 16 : 17; // 1000 / 60
        elapsed += step;
        Tic(player, timer, step);
        ++tics;
        // On the tic that ends the pattern the motors are already at 0, so the levels are checked
        // just while the channel is active.
        if (player.IsChannelActive(0))
        {
            // low = 100 * 0.5 / 648 * 24576, high = 10 * 0.5 / 48 * 24576
            EXPECT_EQ(device.large, 1896) << tics;
            EXPECT_EQ(device.small, 2560) << tics;
        }
    }
    EXPECT_GE(elapsed, 995);
    // 200 samples of 5 ms last 1000 ms. The window accepts an end on tic 60 (1000 ms) or 61 (1017
    // ms); tic 59 would be 984 ms, too early.
    EXPECT_LE(elapsed, 1017);
    EXPECT_EQ(device.large, 0) << "idle: both motors off";
    EXPECT_EQ(device.small, 0);
    const size_t calls = device.calls.size();
    player.Update(); // same tic: nothing
    EXPECT_EQ(device.calls.size(), calls);
}

TEST_F(TactileTest, VolumeAndMixing)
{
    zulVibrationPlayerSDL player(&device);
    Cvar_Set("g_vibrationVolume", "0");
    player.Play("vib/loop.bnvib", 0);
    Tic(player, timer, 10);
    // Zero volume silences the motors but does not stop the channel.
    EXPECT_TRUE(player.IsChannelActive(0));
    EXPECT_EQ(device.large, 0);
    EXPECT_EQ(device.small, 0);

    // Two full-strength channels: the high band clamps at 32767.
    Cvar_Set("g_vibrationVolume", "1");
    player.Play("vib/loop.bnvib", 0);
    player.Play("vib/loop.bnvib", 1);
    Tic(player, timer, 10);
    EXPECT_NEAR(device.large, 19343, 1) << "twice 255 / 648 * 24576";
    // Unclamped, the high band would be 2 * 255 / 48 * 24576 = 261120, far above what the device
    // accepts here.
    EXPECT_EQ(device.small, 32767);

    RecordingDevice rumble;
    rumble.rumble = true;
    zulVibrationPlayerSDL rumbler(&rumble);
    rumbler.Play("vib/interval.bnvib", 2);
    Tic(rumbler, timer, 10);
    // (20 / 48 + 20 / 648) * 24576 / 65536 = 0.1678
    EXPECT_NEAR(rumble.strength, 0.1678f, 0.001f);
    // 5 ms is the length of one sample at 200 per second.
    EXPECT_EQ(rumble.calls.back(), "rumble 5");
    rumbler.StopAll();
    EXPECT_FALSE(rumbler.IsChannelActive(2));
    // StopAll has to send a zero strength at once, as no Tic follows it here.
    EXPECT_EQ(rumble.strength, 0.0f);
}

TEST_F(TactileTest, PausedTimeDoesNotCount)
{
    struct Case
    {
        bool rumble, pausable;
        const char* onPause;
        const char* onResume; // null: nothing
    } cases[] = {
        {true, false, "rumblestop", nullptr},
        {false, true, "pause", "unpause"},
        {false, false, "effect", nullptr},
    };
    for (const Case& c : cases)
    {
        // A fresh device and player per case; the clock runs on from the previous case, so playing
        // time has to be measured from Play and not from a fixed start.
        RecordingDevice d;
        d.rumble = c.rumble;
        d.pausable = c.pausable;
        zulVibrationPlayerSDL player(&d);
        player.Play("vib/second.bnvib", 0);
        Tic(player, timer, 500);
        player.Pause(true);
        EXPECT_EQ(d.calls.back(), c.onPause);
        const size_t calls = d.calls.size();
        // Tic also advances the tic counter, so it is the pause, not the same-tic rule, that keeps
        // the device quiet.
        Tic(player, timer, 5000);
        EXPECT_EQ(d.calls.size(), calls) << "no update while paused";
        player.Pause(false);
        if (c.onResume)
            EXPECT_EQ(d.calls.back(), c.onResume);
        else
            EXPECT_EQ(d.calls.size(), calls);
        // 500 ms before the pause plus 400 now make 900, and the next 110 make 1010, past the end
        // at 1000. Had the 5000 ms pause counted, the channel would be finished here.
        Tic(player, timer, 400);
        EXPECT_TRUE(player.IsChannelActive(0)) << "900 ms played of 1000";
        Tic(player, timer, 110);
        EXPECT_FALSE(player.IsChannelActive(0));
    }
}

TEST_F(TactileTest, FactoriesMakeThePadsDeviceAndPlayer)
{
    zulGamepadHandleSDL pad;
    pad.slot = 2;
    zulVibrationDeviceHandle* dev = nullptr;
    zulVibrationPlayer* player = nullptr;
    // Counts are compared with this starting value, so players that already exist do not disturb
    // the test.
    const int before = zulVibration::LivePlayerCount();
    {
        // Without a test factory the SDL device is made; a pad without a
        // joystick has no haptics, so the player stays silent.
        zulVibration::CreateForPad(&pad, dev, player);
        ASSERT_NE(dynamic_cast<zulVibrationDeviceHandleSDL*>(dev), nullptr);
        ASSERT_NE(dynamic_cast<zulVibrationPlayerSDL*>(player), nullptr);
        EXPECT_EQ(player->Play("vib/second.bnvib", 0), -1);
        EXPECT_EQ(zulVibration::LivePlayerCount(), before + 1);
        // Takes both pointers by reference and clears them, so they can be reused for the second
        // pad below.
        zulVibration::DestroyForPad(dev, player);
        EXPECT_EQ(dev, nullptr);
        EXPECT_EQ(player, nullptr);
    }
    // Created after the first half on purpose: while it exists, CreateForPad would make recording
    // devices instead of the SDL one.
    RecordingDeviceFactory recording; // newest first: it wins
    zulVibration::CreateForPad(&pad, dev, player);
    auto* rec = dynamic_cast<RecordingDevice*>(dev);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->GetSlot(), 2);
    EXPECT_EQ(player->Play("vib/second.bnvib", 0), 0);
    zulVibration::UpdateAll();
    zulVibration::DestroyForPad(dev, player);
    EXPECT_EQ(zulVibration::LivePlayerCount(), before);
}

// The pad start-up reads its mapping database from the same packages.
TEST_F(TactileTest, ControllerMappingsComeFromThePackages)
{
    SDL_SetHint(SDL_HINT_GAMECONTROLLERCONFIG, "");
    zulPlatformInputSDL pads;
    // Made the current input before Init and replaced by the fixture's at the end, because pads is
    // a local that dies with this test.
    zulPlatform::cInput = &pads;
    pads.Init();
    // The same GUID as the line SetUp writes into gameControllerDB.txt, so finding its name proves
    // the packaged file was read.
    SDL_JoystickGUID guid = SDL_JoystickGetGUIDFromString("03000000aaaa0000bbbb000000000000");
    char* mapping = SDL_GameControllerMappingForGUID(guid);
    ASSERT_NE(mapping, nullptr);
    EXPECT_NE(std::string(mapping).find("Packaged Pad"), std::string::npos);
    // SDL allocates the mapping string for the caller, who must release it with SDL_free.
    SDL_free(mapping);
    pads.Shutdown();
    zulPlatform::cInput = &input;
}
} // namespace
