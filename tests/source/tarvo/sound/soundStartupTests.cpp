// Sound start-up with the command-line switches, without a mixer: the marks,
// the messages, and the music data paths that "-nomusic" leaves alone.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/libraries/snd/digivoice.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/mlimbs.h"
#include "source/tarvo/sound/sfx.h"
#include "source/tarvo/sound/sndcall.h"
#include "tests/support/recordingApp.h"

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
