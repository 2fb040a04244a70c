// Game sound effects: hearing distance, pan and volume from the source,
// results for every kind of id, the moving-tile end and playsound, over a
// recording mixer.
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "tests/support/recordingApp.h"
#include "zulEngine/source/core/cmdSystem.h"
#include "zulEngine/source/core/cvar.h"

extern zulCvar digi_vol;
extern zulCvar audiolog_setting;

namespace
{
struct Pan
{
    int channel, left, right;
};
// The mixer takes plain function pointers, which carry no state, so what they record lives at file
// level and SetUp starts it over.
std::vector<Pan> s_pans;
std::map<int, int> s_volumes;
int s_next;
Mix_Chunk s_chunk;
i32 s_px, s_py;
u8 s_heading;
std::map<i32, std::pair<i32, i32>> s_objects;
int s_tileState;
std::vector<u16> s_errors;
// Calls meant for the game thread wait here until a test runs them by hand.
std::vector<std::pair<void (*)(void*), void*>> s_posted;

// Reports an open device: 44100 Hz, signed 16-bit, two channels. Zero would mean that no device is
// open.
int q(int* f, Uint16* fmt, int* c)
{
    *f = 44100;
    *fmt = AUDIO_S16LSB;
    *c = 2;
    return 1;
}
// Channels are handed out upwards from 0 and never reused, so s_next is also the number of plays.
// A test reads 0 as "nothing reached the mixer".
int play(int, Mix_Chunk*, int, int)
{
    return s_next++;
}
int vol(int ch, int v)
{
    s_volumes[ch] = v;
    return v;
}
int pan(int ch, Uint8 l, Uint8 r)
{
    s_pans.push_back({ch, l, r});
    return 1;
}
// A real mixer reports a halted channel through its finished callback; this one makes that call
// itself, before it returns.
int halt(int ch)
{
    snd_channel_finished(ch);
    return 0;
}
// A channel looks busy for ever, so no voice ends by running out of sound.
int playing(int)
{
    return 1;
}
int effect(int, Mix_EffectFunc_t, Mix_EffectDone_t, void*)
{
    return 1;
}

struct SoundEffects : ::testing::Test
{
    void SetUp() override
    {
        // The table is filled by position, so the order must follow the members of SndMixerApi. It
        // is in place before the voices are set up, and TearDown shuts the voices down before
        // resetting it.
        snd_mixer = SndMixerApi{q, nullptr, play, vol, pan, halt, playing, effect};
        snd_system_up = true;
        ASSERT_EQ(snd_voices_setup(), 0);
        sound_digital_available = true;
        sound_effects_on = true;
        s_next = 0;
        s_pans.clear();
        s_volumes.clear();
        s_errors.clear();
        s_posted.clear();
        // Locations count 256 to a tile: 0x1000 / 256 = 16.
        s_px = s_py = 0x1000; // tile 16
        s_heading = 0;
        s_tileState = 0;
        s_objects.clear();
        for (int i = 0; i < SFX_COUNT; i++)
        {
            // Every effect shares sample 0, with equal volume and priority, so a test changes only
            // the entry it is about.
            sfx_handles[i] = 0;
            sfx_volume[i] = 100;
            sfx_priority[i] = 10;
        }
        snd_samples[0] = &s_chunk;
        snd_sample_count = 1;
        struct Shell : vdGameShellNone
        {
            // Reads the globals at the time of the call, so a test can move the player or an
            // object between two updates.
            bool SoundPlayerLocation(i32* x, i32* y, u8* hd) override
            {
                *x = s_px;
                *y = s_py;
                *hd = s_heading;
                return true;
            }
            bool SoundObjectLocation(i32 o, i32* x, i32* y) override
            {
                auto it = s_objects.find(o);
                if (it == s_objects.end())
                    return false;
                *x = it->second.first;
                *y = it->second.second;
                return true;
            }
        };
        // The hooks keep a pointer to this object after SetUp returns, so it must be static.
        // TearDown installs null in its place.
        static Shell shell;
        vd::Install(&shell);
        struct Game : vdClassicGameNone
        {
            int SoundMovingTileState(int, int) override { return s_tileState; }
            void SoundReportCriticalError(u16 code) override { s_errors.push_back(code); }
            void SoundPostToGameThread(void (*f)(void*), void* a) override { s_posted.push_back({f, a}); }
        };
        static Game game;
        vd::Install(&game);
    }
    void TearDown() override
    {
        vd::Install(static_cast<vdGameShell*>(nullptr));
        vd::Install(static_cast<vdClassicGame*>(nullptr));
        snd_samples[0] = nullptr;
        snd_sample_count = 0;
        snd_voices_shutdown();
        snd_mixer_reset();
        snd_system_up = false;
        sound_digital_available = false;
        sound_effects_on = false;
        digi_vol.Set("100");
        developer.Set("0");
    }
};
} // namespace

TEST(SoundDistance, HearingVolumeByDistance)
{
    struct
    {
        i32 dx, dy;
        int volume;
    } cases[] = {{16 * 256, 0, 0}, {384, 0, 255},     {8 * 256 + 128, 0, 127}, {0, 0, 255},
                 {15 * 256, 0, 0}, {2 * 256, 0, 255}, {10 * 256, 10 * 256, 0}};
    // The cases fit full volume up to 2 tiles and a straight fall to 0 at 15: 8.5 tiles give (15 -
    // 8.5) / 13 * 255 = 127.5, cut to 127. Ten tiles on both axes is silent already, though the
    // straight line is about 14.1.
    for (auto& c : cases)
        EXPECT_EQ(sound_distance_volume(0x1000 + c.dx, 0x1000 + c.dy, 0x1000, 0x1000), c.volume) << c.dx;
}

TEST_F(SoundEffects, ObjectSourcesSetVolumeAndPan)
{
    s_objects[5] = {s_px + 16 * 256, s_py};
    // Sixteen tiles away is out of hearing: the result is -1 and no channel is used.
    EXPECT_EQ(play_sound_effect(3, 1, 5, 0, 0), -1);
    EXPECT_EQ(s_next, 0);

    s_objects[5] = {s_px + 384, s_py}; // 1.5 tiles east
    digi_vol.Set("50");
    int v = play_sound_effect(3, 1, 5, 0, 0);
    ASSERT_GE(v, 0);
    // At 1.5 tiles the distance takes nothing off, so the effect's 100 is only halved by digi_vol.
    EXPECT_EQ(snd_params[v].volume, 50);
    // The sound number is the id plus 201; id 12 gives 213 in the playsound test.
    EXPECT_EQ(snd_params[v].sound_number, 204);
    EXPECT_EQ(snd_params[v].priority, 10);
    EXPECT_GE(snd_params[v].pan, 126); // east of a player facing heading 0: right
    EXPECT_LE(s_pans.back().left, 8);
    EXPECT_EQ(s_pans.back().right, 255);

    // 8.5 tiles east: h = 127; digiparm 255 reads as 127.
    digi_vol.Set("100");
    sfx_volume[4] = 255;
    s_objects[6] = {s_px + 8 * 256 + 128, s_py};
    v = play_sound_effect(4, 1, 6, 0, 0);
    ASSERT_GE(v, 0);
    // 127 * 127 / 255 = 63 in whole numbers.
    EXPECT_EQ(snd_params[v].volume, 127 * 127 / 255);

    // The same place as the player: the pan follows the heading alone.
    v = play_sound_effect(4, 1, 0, s_px, s_py);
    ASSERT_GE(v, 0);
    EXPECT_EQ(snd_params[v].volume, 127);
    // With object 0 the source is the given place, and such a source is kept with its top bit set.
    EXPECT_EQ((u32)snd_params[v].source >> 31, 1u);
}

TEST_F(SoundEffects, ResultsForEveryKindOfId)
{
    struct
    {
        // The ids outside a byte matter too: 256 cut to eight bits would be 0, a playable effect.
        int id;
        int result;
    } cases[] = {{-1, -1}, {255, -1}, {114, -1}, {254, -1}, {256, -1}, {1000, -1}, {-2, -1}, {-300, -1}};
    for (auto& c : cases)
        EXPECT_EQ(play_sound_effect(c.id, 1, 0, 0, 0), c.result) << c.id;
    EXPECT_EQ(s_next, 0);
    // A handle of -1 stands for an effect without a sample: the result is -3, and the game hook
    // also receives the error code.
    sfx_handles[7] = -1;
    EXPECT_EQ(play_sound_effect(7, 1, 0, 0, 0), -3);
    EXPECT_EQ(s_errors, std::vector<u16>{0x3009});
    sound_effects_on = false;
    EXPECT_EQ(play_sound_effect(1, 1, 0, 0, 0), -2);
    sound_effects_on = true;
    // Eight voices fill up in order. With equal priorities and channels that never finish, the
    // ninth request finds no voice to take and gets -3.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(play_sound_effect(1, 0, 0, 0, 0), i);
    EXPECT_EQ(play_sound_effect(1, 0, 0, 0, 0), -3);
}

TEST_F(SoundEffects, VoicesFollowTheSourceAndEndOnAnActiveMovingTile)
{
    s_objects[9] = {s_px + 384, s_py};
    int v = play_sound_effect(2, 0, 9, 0, 0);
    ASSERT_GE(v, 0);
    // Moving the object is enough: the update asks for its location again and the pan swings from
    // right to left.
    s_objects[9] = {s_px - 384, s_py};
    sound_update_voices();
    EXPECT_LE(snd_params[v].pan, 2); // now west: left
    int t = play_sound_effect(15, 0, 0, s_px + 256, s_py);
    ASSERT_GE(t, 0);
    // Effect 15 was started by coordinates, one tile east. Once the hook gives state 1 for the
    // moving tile, the next update must free the voice: flags 0 and no channel.
    s_tileState = 1;
    sound_update_voices();
    EXPECT_EQ(snd_params[t].flags, 0);
    EXPECT_EQ(snd_voice_table[t]->channel, -1);
}

TEST_F(SoundEffects, PlaysoundNeedsDeveloperAndPostsToTheGameThread)
{
    zultest::ScopedRecordingApp capture;
    Cmd_ExecuteString("playsound 12");
    // Without developer mode the command is silent: nothing posted and not even the usage line.
    EXPECT_TRUE(s_posted.empty());
    EXPECT_EQ(capture.app.printed, "");
    developer.Set("1");
    Cmd_ExecuteString("playsound");
    EXPECT_EQ(capture.app.printed, "playsound <id> [loops]\n");
    Cmd_ExecuteString("playsound 12 3");
    ASSERT_EQ(s_posted.size(), 1u);
    // The command only queues the work; the voice is filled in when the posted function runs with
    // its own argument.
    s_posted[0].first(s_posted[0].second);
    EXPECT_EQ(snd_params[0].sound_number, 213);
    EXPECT_EQ(snd_params[0].loops, 3);
}

TEST_F(SoundEffects, LogsNeedSpeechAndAResource)
{
    audiolog_setting.Set("0");
    EXPECT_EQ(audiolog_play(3), 6);
    audiolog_setting.Set("2");
    // Setting 2 lets log 3 get as far as its resource, which gives 10, while log 68 is still
    // turned away with 6.
    EXPECT_EQ(audiolog_play(68), 6);
    EXPECT_EQ(audiolog_play(3), 10); // no such resource
    EXPECT_FALSE(audiolog_running());
    EXPECT_EQ(sound_stop_all(), 6);
}
