// The music sequence slots on the real sequencer with recording device
// hooks: the slot pool, end callbacks, releasing, the device fixes by tag,
// the controller-119 callback and reading through the "music" data path.
#include <gtest/gtest.h>
#include <list>
#include <tuple>
#include <vector>

#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/digivoice.h"
#include "source/libraries/snd/snd_util.h"
#include "source/libraries/tw/datapath.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/xmiWriter.h"
#include "zulEngine/source/core/taggedMemory.h"

namespace
{
typedef std::tuple<int, int, int> Msg;
std::vector<Msg> g_sent;
int g_ended;

void record(int s, int a, int b)
{
    g_sent.emplace_back(s, a, b);
}
void record_long(const u8*, int, u32) {}
void record_device(i32, i32 s, i32 a, i32 b)
{
    g_sent.emplace_back(s, a, b);
}

class MusicSlots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        music_driver_set("sysmidi");
        xmidi_reset_procedures();
        xmidi_reset_hooks();
        xmidi_hooks.channel_message = record;
        xmidi_hooks.long_message = record_long;
        xmidi_settings = XmidiSettings{2, 10, 9, 100};
        xmidi_set_device_proc(XMIDI_CHANNEL_MESSAGE, reinterpret_cast<XmidiProc>(record_device));
        xmidi_init_driver(0, 0x220, 5, 1, 666);
        xmidi_drivers[0].table = xmidi_procedures;
        music_driver_slot = 0;
        xmidi_slots_clear();
        ASSERT_EQ(xmidi_slots_allocate(), 0);
        g_sent.clear();
        g_ended = 0;
        snd_error = 0;
    }
    void TearDown() override
    {
        xmidi_release_running();
        xmidi_slots_release();
        xmidi_shutdown_driver(0, 0);
        xmidi_slots_clear();
        xmidi_drivers[0].table = nullptr;
        music_driver_slot = -1;
        xmidi_next_end_callback = nullptr;
        xmidi_sequence_callback = nullptr;
    }
    // A sequence of the given length in ticks, optionally opening with a marker.
    const std::vector<u8>& Seq(u32 ticks, int marker = -1)
    {
        XmiStream s;
        if (marker >= 0)
            s.Controller(0, 119, marker);
        s.Wait(ticks);
        s.End();
        XmiSequence q;
        q.events = s.Bytes();
        m_files.push_back(XmiWriteForm(q));
        return m_files.back();
    }
    int Play(u32 tag, const std::vector<u8>& f)
    {
        return xmidi_play_sequence(tag, f.data(), (u32)f.size(), 0);
    }
    void Service(int n)
    {
        for (int i = 0; i < n; i++)
            xmidi_service();
    }
    std::list<std::vector<u8>> m_files;
};

TEST_F(MusicSlots, AllPlayingRefusesUntilOneIsDone)
{
    EXPECT_EQ(xmidi_slots_allocate(), 0); // already full: nothing taken
    EXPECT_EQ(Play(1, Seq(5)), 0);
    for (int i = 1; i < XMIDI_SLOT_COUNT; i++)
        EXPECT_EQ(Play(1, Seq(1000)), i);
    EXPECT_EQ(Play(1, Seq(1000)), -1);
    EXPECT_EQ(snd_error, SND_ERROR_NO_SLOT);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(0)), 1);
    Service(20);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(0)), 2);
    EXPECT_EQ(Play(1, Seq(1000)), 0);
    EXPECT_EQ(xmidi_slot_status(nullptr), 4);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(7)), 1);
}

TEST_F(MusicSlots, EndCallbackRunsOnceAndBeforeReuse)
{
    xmidi_next_end_callback = [](xmidi_request* r)
    {
        g_ended++;
        EXPECT_EQ(r->tag, 9);
    };
    EXPECT_EQ(Play(9, Seq(1000)), 0);
    xmidi_next_end_callback = nullptr;
    xmidi_stop_slot(0);
    xmidi_stop_slot(0);
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(0)), 2);

    // A plain play that ends by itself: its callback runs when the slot is taken again.
    xmidi_next_end_callback = [](xmidi_request*) { g_ended++; };
    EXPECT_EQ(Play(9, Seq(2)), 0);
    xmidi_next_end_callback = nullptr;
    Service(10);
    EXPECT_EQ(g_ended, 1);
    EXPECT_EQ(Play(4, Seq(1000)), 0);
    EXPECT_EQ(g_ended, 2);
}

TEST_F(MusicSlots, ReleaseRunningLeavesDoneSequences)
{
    EXPECT_EQ(Play(1, Seq(2)), 0);
    EXPECT_EQ(Play(1, Seq(1000)), 1);
    Service(10);
    i32 doneHandle = xmidi_slot_at(0)->handle;
    xmidi_release_running();
    EXPECT_NE(xmidi_seq_from_handle(doneHandle), nullptr);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(0)), 2);
    EXPECT_EQ(xmidi_slot_status(xmidi_slot_at(1)), 2); // stopped: not started
    EXPECT_EQ(xmidi_slot_for_handle(doneHandle / 4), 0);
}

// A stopped slot's handle goes back to the driver, which gives it to the
// next sequence registered; the stopped slot's next registration (or a
// second stop) must leave that sequence alone.
TEST_F(MusicSlots, AStoppedSlotForgetsItsHandle)
{
    EXPECT_EQ(Play(1, Seq(1000)), 0);
    EXPECT_EQ(Play(1, Seq(2)), 1);
    Service(10); // slot 1's sequence is done; its handle is released with the next registration
    xmidi_slot* first = xmidi_slot_at(0);
    xmidi_slot* second = xmidi_slot_at(1);
    const i32 freed = first->handle;
    xmidi_stop_slot(0);
    EXPECT_EQ(first->handle, -1);
    // Slot 1 registers again and receives the handle slot 0 gave up.
    const std::vector<u8>& again = Seq(1000);
    ASSERT_EQ(xmidi_register_sequence(second, again.data(), (u32)again.size(), 0), 1);
    ASSERT_EQ(second->handle, freed);
    xmidi_stop_slot(0);
    EXPECT_EQ(Play(2, Seq(1000)), 0);
    EXPECT_NE(first->handle, second->handle);
    EXPECT_EQ(xmidi_seq_from_handle(second->handle), reinterpret_cast<xmidi_sequence*>(second->state));
    EXPECT_EQ(xmidi_seq_from_handle(first->handle), reinterpret_cast<xmidi_sequence*>(first->state));
}

TEST_F(MusicSlots, SysmidiTitleLoopFixesChannels)
{
    EXPECT_EQ(Play(3, Seq(1000)), 0);
    std::vector<Msg> want{Msg(0xB9, 7, 127)};
    for (int c = 0; c < 9; c++)
        want.emplace_back(0xB0 | c, 7, 1);
    for (int c = 9; c < 16; c++)
        want.emplace_back(0xE0 | c, 0, 64);
    EXPECT_EQ(g_sent, want);
}

TEST_F(MusicSlots, MarkerReachesTheSequenceCallbackWithItsRequest)
{
    static std::vector<std::pair<u32, int>> seen;
    seen.clear();
    xmidi_sequence_callback = [](xmidi_request* r, int value) { seen.emplace_back((u32)r->tag, value); };
    EXPECT_EQ(Play(1, Seq(1000)), 0);
    EXPECT_EQ(Play(77, Seq(1000, 5)), 1);
    Service(3);
    EXPECT_EQ(seen, (std::vector<std::pair<u32, int>>{{77u, 5}}));
    xmidi_clear_callback(0);
}

TEST(MusicLoadFile, ReadsThroughTheMusicPath)
{
    zultest::TempDir dir;
    dir.Write("thm1.dat", std::string("\x02\x01xyz", 5));
    Datapath* music = datapath_find("music");
    datapath_clear(music);
    datapath_add_one(music, 1, dir.Path().c_str());
    int size = -1;
    void* data = music_load_file("thm1.dat", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string((char*)data, (size_t)size), std::string("\x02\x01xyz", 5));
    ZUL_FREE(data);
    EXPECT_EQ(music_load_file("missing.xmi", &size), nullptr);
    EXPECT_EQ(size, 0);
    datapath_clear(music);
}
} // namespace
