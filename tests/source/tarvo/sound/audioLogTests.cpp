// Audio logs end to end: a generated sound-only movie resource played on
// the mixer's dummy driver in real time; the music is ducked while it plays
// and the log ends once its sound has drained.
#include <SDL.h>
#include <SDL_mixer.h>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "source/libraries/movie/tw_movie.h"
#include "source/libraries/res/res.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/tw/datapath.h"
#include "source/libraries/tw/twalloc.h"
#include "source/tarvo/sound/audiolog.h"
#include "source/tarvo/sound/sfx.h"
#include "tests/support/childProcess.h"
#include "tests/support/recordingApp.h"
#include "tests/support/resReset.h"
#include "tests/support/tempDir.h"
#include "tools/movwriter/movWriter.h"
#include "tools/reswriter/resWriter.h"
#include "tools/sndwriter/vocWriter.h"

TEST(AudioLogs, PlayOnTheMixerDuckTheMusicAndEndWhenDrained)
{
    zultest::TempDir dir;
    zultest::ScopedRecordingApp capture;
    for (Datapath* p = datapath_table; p->name; p++)
        datapath_clear(p);
    datapath_add_one(datapath_find("res"), 1, (dir.Path() + "/base").c_str());
    dir.Write("base/.keep", "");
    ResInit();

    // 2 s of 11025 Hz speech in pieces of 4410 bytes.
    std::vector<u8> pcm = SynthTone8(11025, 22050, 440.f);
    movw::Movie movie(0, 0, 1, true);
    for (size_t at = 0; at < pcm.size(); at += 4410)
        movie.Sound((u32)(at * 65536 / 11025),
                    std::vector<u8>(pcm.begin() + at, pcm.begin() + std::min(pcm.size(), at + 4410)));
    movie.End(65536 * 2);
    resw::Writer w;
    w.Add(AUDIOLOG_FIRST_RESOURCE + 3, 0, movie.Bytes());
    w.Add(AUDIOLOG_FIRST_RESOURCE + 4, 0, "MOVI too short");
    ASSERT_TRUE(w.WriteFile(dir.File("base/logs.res")));
    ASSERT_GE(ResOpenResFile("logs.res", RES_OPEN_READ, false, false), 0);

    zultest::SetEnv("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512), 0);
    sound_classic_startup(nullptr);
    ASSERT_TRUE(sound_effects_on);

    EXPECT_EQ(audiolog_play(4), 10);
    ASSERT_EQ(audiolog_play(3), 0);
    EXPECT_TRUE(audiolog_running());
    auto start = std::chrono::steady_clock::now();
    bool ducked = false;
    while (audiolog_running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(8))
    {
        game_clock_fix_seconds += 65536 / 60;
        sound_frame_update();
        ducked |= audiolog_duck == 65;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(ducked);
    EXPECT_FALSE(audiolog_running());
    EXPECT_EQ(audiolog_duck, 100);
    EXPECT_EQ(audiolog_index, -1);
    // It ends only after its sound has been played out in real time.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1700);

    sound_classic_shutdown();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    zultest::ResetResources();
}
