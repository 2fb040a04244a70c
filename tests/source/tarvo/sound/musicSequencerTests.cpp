// A generated theme through the real XMIDI sequencer on recording device
// hooks: the base sequence's markers drive the service, a requested segment
// starts only at its granularity, takes its voices and a lent channel, and
// stops when its request runs out.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/snd_util.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/mlimbs.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/themeWriter.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
void record(int, int, int) {}
void record_long(const u8*, int, u32) {}

class MusicSequencer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        snd_timers_clear();
        xmidi_reset_procedures();
        xmidi_reset_hooks();
        xmidi_hooks.channel_message = record;
        xmidi_hooks.long_message = record_long;
        xmidi_settings = XmidiSettings{2, 10, 9, 100};
        xmidi_init_driver(0, 0x220, 5, 1, 666);
        xmidi_drivers[0].table = xmidi_procedures;
        music_driver_slot = 0;
        xmidi_slots_clear();
        Datapath* music = datapath_find("music");
        datapath_clear(music);
        datapath_add_one(music, 1, m_dir.Path().c_str());

        // Base: a marker every 2 ticks for a long time.
        XmiSequence base;
        {
            XmiStream s;
            for (int i = 0; i < 64; i++)
            {
                s.Controller(0, 119, 1);
                s.Wait(2);
            }
            s.End();
            base.events = s.Bytes();
        }
        XmiSequence seg;
        {
            XmiStream s;
            s.Note(0, 60, 100, 400);
            s.Note(10, 62, 100, 400);
            s.Wait(400);
            s.End();
            seg.events = s.Bytes();
        }
        Write("thm1.xmi", XmiWriteCat({base, seg}));
        ThemeEntry e;
        e.channel_mask = 0x0401; // channels 1 and 11
        e.granularity = 4;
        e.base_voices = 4;
        Write("thm1.dat", ThemeWriteDat(1, {e}));
        music_available = true;
        ASSERT_EQ(music_sequencer_start(), 1);
        ASSERT_EQ(music_load_theme_data("thm1.xmi", "thm1.dat", 1), 1);
        music_immediate = false;
        music_bar_pending = false;
    }
    void TearDown() override
    {
        music_sequencer_stop();
        music_available = false;
        xmidi_slots_release();
        xmidi_shutdown_driver(0, 0);
        xmidi_slots_clear();
        xmidi_drivers[0].table = nullptr;
        music_driver_slot = -1;
        datapath_clear(datapath_find("music"));
        snd_timers_clear();
    }
    void Write(const char* name, const std::vector<u8>& bytes)
    {
        m_dir.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // One marker: the sequencer runs until the base sequence marks, then the
    // music service handles it.
    void Marker()
    {
        for (int i = 0; i < 2; i++)
            xmidi_service();
        music_service();
    }
    zultest::TempDir m_dir;
};

TEST_F(MusicSequencer, SegmentStartsAtItsGranularityAndStopsWhenItsRequestExpires)
{
    ASSERT_EQ(music_start_base(false), 0);
    ASSERT_EQ(music_base_slot, 0);
    music_bar_counter = 1; // markers 1, 2, 3 are not on the granularity of 4
    music_requests[0] = MusicRequest{0, 0, 4, 100, 0, 64, 1, 0, 0};
    for (int i = 0; i < 3; i++)
    {
        Marker();
        EXPECT_EQ(music_layers[0].entry, -1) << i;
    }
    EXPECT_EQ(music_bar_counter, 4);
    Marker();
    EXPECT_EQ(music_layers[0].entry, 0);
    EXPECT_EQ(music_layers[0].slot, 1);
    // Base voices and channel 11's voice; channel 11 plays on a lent channel.
    EXPECT_EQ(music_voices_in_use, 5);
    EXPECT_GE(music_layers[0].channels[0], 0);
    EXPECT_LE(music_voices_in_use, music_voice_budget);
    // Count 4 runs down one per marker: the layer stops at its fourth.
    int markers = 0;
    while (music_layers[0].entry == 0 && markers < 20)
    {
        Marker();
        markers++;
    }
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(music_voices_in_use, 0);
    EXPECT_EQ(music_requests[0].entry, -1);
}
} // namespace
