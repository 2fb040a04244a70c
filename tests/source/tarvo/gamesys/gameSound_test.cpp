// Game events reach the sound effects: a floor motion starts its looping
// sound at the tile on the real mixer (dummy audio driver), and the voice
// ends once the tile's slot stays in use without its sound.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/digivoice.h"
#include "source/tarvo/gamesys/classicGameHooks.h"
#include "source/tarvo/gamesys/gameThreadQueue.h"
#include "source/tarvo/gamesys/gameTime.h"
#include "source/tarvo/sound/sfx.h"
#include "tests/support/recordingApp.h"
#include "tools/sndwriter/vocWriter.h"
#include "tests/support/hostTables.h"

namespace
{
// Brings the sound layers up from the bottom: SDL audio, the mixer, the game's voices, then one
// sample. TearDown stops the voices before it frees the sample they may be playing, and closes the
// mixer and SDL audio last.
struct GameSound : ::testing::Test
{
    HostTablesSaver saved;
    std::vector<u8> voc = VocWrite(SynthTone8(11025, 4000, 300.f), 0xA6);

    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16LSB, 2, 512), 0);
        install_classic_game_hooks();
        // The player stands a tile away from the moving floor.
        struct Shell : vdGameShellNone
        {
            // The floor at tile 5, 7 sounds from 0x500, 0x700, so this answer puts the player
            // 0x100 units, one tile, away along x alone.
            bool SoundPlayerLocation(i32* x, i32* y, u8* heading) override
            {
                *x = 0x600;
                *y = 0x700;
                *heading = 0;
                return true;
            }
        };
        // Static because Install is handed its address and the tests use it after SetUp has
        // returned.
        static Shell shell;
        vd::Install(&shell);
        snd_system_up = true;
        ASSERT_EQ(snd_voices_setup(), 0);
        sound_digital_available = sound_effects_on = true;
        for (int i = 0; i < SFX_COUNT; i++)
        {
            sfx_volume[i] = 100;
            sfx_priority[i] = 10;
        }
        // The sample goes into effect slot 15, so the tests find its voice under the number
        // SFX_FIRST_SAMPLE + 15.
        sfx_handles[15] = snd_load_sample(voc.data(), (i32)voc.size());
        ASSERT_GE(sfx_handles[15], 0);
        reset_moving_tiles();
    }
    void TearDown() override
    {
        reset_moving_tiles();
        snd_voices_shutdown();
        snd_free_samples();
        sfx_handles[15] = -1;
        sound_digital_available = sound_effects_on = false;
        snd_system_up = false;
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
};

// Returns the first voice in the table with status 1 and this sound number, or null. The status
// test keeps out finished voices whose parameters still hold the number; the parameters are
// indexed by the voice's own number, not by its place in the table.
snd_voice* VoicePlaying(int sound_number)
{
    for (int i = 0; i < snd_voice_count; i++)
    {
        snd_voice* v = snd_voice_table[i];
        if (snd_voice_status(v) == 1 && snd_params[v->number].sound_number == sound_number)
            return v;
    }
    return nullptr;
}
} // namespace

TEST_F(GameSound, FloorMotionLoopsItsSoundAtTheTileUntilItsSlotIsDone)
{
    EXPECT_EQ(VoicePlaying(SFX_FIRST_SAMPLE + 15), nullptr);
    u8 slot = 0, seq = 0;
    // The last argument, false, asks for a motion with sound: the slot goes to state 2 and its
    // voice starts within this call. A silent motion gets state 1.
    ASSERT_TRUE(tile_motion_slot(5, 7, 0, &slot, &seq, false));
    EXPECT_EQ(moving_tiles[slot].state, 2);
    snd_voice* v = VoicePlaying(SFX_FIRST_SAMPLE + 15);
    ASSERT_NE(v, nullptr);
    const snd_voice_params& p = snd_params[v->number];
    // Tile coordinates become map units by a shift of 8: x 5 gives 0x500 in the high half, y 7
    // gives 0x700 in the low half.
    EXPECT_EQ((u32)p.source, SOUND_SOURCE_POSITION | 0x500u << 16 | 0x700u);
    EXPECT_EQ(p.loops, -1);
    // To the player's side: panned off centre, heard at full volume.
    EXPECT_NE(p.pan, 64);
    EXPECT_GT(p.volume, 0);
    // Must stop the test on a negative channel, since Mix_Playing(-1) counts the playing channels
    // of the whole mixer and could pass for the wrong reason.
    ASSERT_GE(v->channel, 0);
    EXPECT_TRUE(Mix_Playing(v->channel));

    // While the slot plays its sound the per-frame pass keeps the voice.
    sound_update_voices();
    EXPECT_EQ(VoicePlaying(SFX_FIRST_SAMPLE + 15), v);
    // State 1 keeps the slot in use but without its sound, which the next pass takes as the sign
    // to end the looping voice.
    moving_tiles[slot].state = 1;
    sound_update_voices();
    EXPECT_EQ(VoicePlaying(SFX_FIRST_SAMPLE + 15), nullptr);

    // A silent motion starts nothing.
    ASSERT_TRUE(tile_motion_slot(9, 9, 1, &slot, &seq, true));
    EXPECT_EQ(moving_tiles[slot].state, 1);
    EXPECT_EQ(VoicePlaying(SFX_FIRST_SAMPLE + 15), nullptr);
}

TEST_F(GameSound, AMissingSampleIsReportedAndPlayGoesOn)
{
    zultest::ScopedRecordingApp app;
    // A handle of -1 stands for a sample that was not loaded.
    sfx_handles[20] = -1;
    EXPECT_EQ(play_sound_effect(20, 1, 0, 0, 0), -3);
    EXPECT_NE(app.app.warnings.find("Error code 12297"), std::string::npos) << app.app.warnings;
    EXPECT_GE(play_sound_effect(15, 1, 0, 0, 0), 0);
}

TEST_F(GameSound, PostedSoundCallsRunOnTheNextDrainWithTheirArgument)
{
    // Static storage lets the lambda work without a capture; the clear is needed because the
    // vector outlives one run of the test.
    static std::vector<intptr_t> s_ran;
    s_ran.clear();
    auto record = [](void* a) { s_ran.push_back((intptr_t)a); };
    const u32 context = hotkey_context;
    // Front-end context and pause are the conditions under which the queue can drop a call, so
    // this shows that sound calls pass both filters.
    hotkey_context = HOTKEY_CONTEXT_FRONT_END;
    paused = 1;
    vd::ClassicGame().SoundPostToGameThread(record, (void*)7);
    vd::ClassicGame().SoundPostToGameThread(record, nullptr);
    EXPECT_TRUE(s_ran.empty());
    run_posted_calls();
    paused = 0;
    hotkey_context = context;
    EXPECT_EQ(s_ran, (std::vector<intptr_t>{7, 0}));
}
