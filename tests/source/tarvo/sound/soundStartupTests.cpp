// Sound start-up with the command-line switches, without a mixer: the marks,
// the messages, and the music data paths that "-nomusic" leaves alone; the
// music restart after a driver change.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/digivoice.h"
#include "source/libraries/snd/snd_util.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"
#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
struct Startup
{
    std::vector<std::string> args;
    bool systemUp;
    int result;
    const char* printed;
    bool pathsRegistered;
    bool digital, music;
};

TEST(SoundStartup, SwitchesAndMarks)
{
    const Startup cases[] = {
        {{"game", "-nosound", "-nomusic"}, true, 1, "Sounds disabled\nMusic disabled\n", false, false, false},
        {{"game", "-nomusic"}, false, 1, "Music disabled\n", false, false, false},
        {{"game"}, false, 1, "", true, false, false},
    };
    for (const Startup& c : cases)
    {
        zultest::ScopedRecordingApp capture;
        capture.app.SetCommandLine(c.args);
        datapath_clear(datapath_find("base_music_driver"));
        music_driver_folder = nullptr;
        sound_disabled = music_disabled = false;
        sound_digital_available = music_available = false;
        snd_system_up = c.systemUp;
        EXPECT_EQ(sound_startup(), c.result) << c.args.size();
        EXPECT_EQ(capture.app.printed, c.printed);
        EXPECT_EQ(datapath_find("base_music_driver")->count > 0 || music_driver_folder != nullptr,
                  c.pathsRegistered);
        EXPECT_EQ(sound_digital_available, c.digital);
        EXPECT_EQ(music_available, c.music);
        music_driver_folder = nullptr;
    }
    snd_system_up = false;
    sound_disabled = music_disabled = false;
}
} // namespace

namespace
{
i32 g_loop;
bool g_title_mark;

// The music restart after a driver change, on the "null" driver: which modes
// get the title loop and what becomes of the menu's mark.
class MusicRestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snd_timers_clear();
        music_driver_set("null");
        music_driver_resolve();
        Datapath* music = datapath_find("music");
        datapath_clear(music);
        datapath_add_one(music, 1, m_dir.Path().c_str());
        XmiSequence q;
        XmiStream s;
        s.Wait(100000);
        s.End();
        q.events = s.Bytes();
        const std::vector<u8> file = XmiWriteCat({q, q, q, q});
        m_dir.Write("titloop.xmi", std::string(file.begin(), file.end()));
        music_available = true;
        struct Game : vdClassicGameNone
        {
            i32 ClassicCurrentLoop() override { return g_loop; }
            bool MenuTitleMusicPlaying() override { return g_title_mark; }
            void MenuSetTitleMusicPlaying(bool on) override { g_title_mark = on; }
        };
        static Game game;
        m_kept = vd::Installed<vdClassicGame>();
        vd::Install(&game);
    }
    void TearDown() override
    {
        music_sequencer_stop();
        if (music_output_up)
        {
            xmidi_release_running();
            midi_shutdown();
        }
        music_output_up = false;
        music_available = false;
        xmidi_slots_clear();
        snd_timers_clear();
        datapath_clear(datapath_find("music"));
        vd::Install(m_kept);
    }
    // Slots playing the title loop (tag 3).
    static int TitleLoops()
    {
        int n = 0;
        for (int i = 0; i < xmidi_slot_count; i++)
            if (xmidi_slot_at(i)->tag == 3 && xmidi_slot_status(xmidi_slot_at(i)) == 1)
                n++;
        return n;
    }
    zultest::TempDir m_dir;
    vdClassicGame* m_kept = nullptr;
};
} // namespace

TEST_F(MusicRestart, OnlyTheMenuGetsTheTitleLoopAndItsMark)
{
    // A cutscene (mode 6) stopped the sequencer for its own music: no title
    // loop over it, and the menu's mark is left alone.
    g_loop = 6;
    g_title_mark = true;
    music_restart();
    ASSERT_TRUE(music_output_up);
    music_sequencer_stop();
    music_restart();
    EXPECT_EQ(TitleLoops(), 0);
    EXPECT_TRUE(g_title_mark);

    // The menu: its mark is cleared, the title loop starts on the new
    // driver, and the menu knows.
    g_loop = 9;
    music_sequencer_stop();
    music_restart();
    EXPECT_EQ(TitleLoops(), 1);
    EXPECT_TRUE(g_title_mark);
    EXPECT_FALSE(music_sequencer_running());

    // Again in the menu while the title plays: one title loop, not two.
    music_restart();
    EXPECT_EQ(TitleLoops(), 1);
    EXPECT_TRUE(g_title_mark);
}
