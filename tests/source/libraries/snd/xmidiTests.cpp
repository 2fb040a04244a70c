// The XMIDI sequencer on recording device hooks: file checks, timing, notes,
// controllers, volume and tempo, loops, branches, beats and channel locking.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <tuple>
#include <vector>

#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/snd_util.h"
#include "tests/support/assertRecorder.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
// Small XMIDI files are built in memory, registered and started, and then xmidi_service() is
// called once per tick while the device hooks record what the sequencer sends. The hooks write to
// the globals below, which SetUp empties, so a test compares exact message lists for each tick.
// Message tuples hold status, first and second data byte, with channels counted from 0 in the
// status, whereas the sequencer's query functions take channels counted from 1. A tick is 1/120
// second at normal tempo, and status 1 means playing, 2 finished and -1 no such sequence.
typedef std::tuple<int, int, int> Msg;
std::vector<Msg> g_sent;
std::vector<std::vector<u8>> g_long;
std::vector<std::pair<int, int>> g_callbacks;

void record(int s, int a, int b)
{
    g_sent.emplace_back(s, a, b);
}
// The status byte is put in front of the data, so one vector holds the whole message for
// comparison.
void record_long(const u8* d, int status, u32 n)
{
    std::vector<u8> v{(u8)status};
    v.insert(v.end(), d, d + n);
    g_long.push_back(v);
}

class Xmidi : public ::testing::Test
{
protected:
    // The hooks must be set before the driver starts. The recordings are cleared last, because
    // initialisation itself sends default controllers, bends and programs that would otherwise
    // show up in the first comparison.
    void SetUp() override
    {
        xmidi_reset_hooks();
        xmidi_hooks.channel_message = record;
        xmidi_hooks.long_message = record_long;
        xmidi_settings = XmidiSettings{2, 10, 9, 100};
        xmidi_init_driver(0, 0x220, 5, 1, 666);
        g_sent.clear();
        g_long.clear();
        g_callbacks.clear();
    }
    // Setting music_driver_slot back to -1 makes PlayInSlot prepare the slots afresh in the next
    // test that uses it.
    void TearDown() override
    {
        xmidi_shutdown_driver(0, 0);
        xmidi_slots_clear();
        xmidi_drivers[0].table = nullptr;
        music_driver_slot = -1;
    }
    // Registers sequence number seq of the file and returns its handle, or -1 if it is refused. A
    // fixture record is used up only on success, so a test may try any number of bad files but
    // register at most 20 good ones without its own record. Records are handed out in order and
    // not reused after a release, so the first sequence of a test is m_rec[0] and the second
    // m_rec[1].
    int Register(const std::vector<u8>& file, int seq = 0, xmidi_sequence* rec = nullptr)
    {
        m_files.push_back(file);
        xmidi_sequence* r = rec ? rec : &m_rec[m_used];
        int h = xmidi_seq_register(0, m_files.back().data(), (u32)m_files.back().size(), seq, r, m_values);
        if (h >= 0 && !rec)
            m_used++;
        return h;
    }
    int Play(const XmiStream& s)
    {
        XmiSequence q;
        q.events = s.Bytes();
        int h = Register(XmiWriteForm(q));
        xmidi_seq_start(0, h);
        return h;
    }
    // Registers and starts the stream through a music sequence slot, so the
    // controller-119 callback finds that slot by the handle.
    int PlayInSlot(const XmiStream& s, int slot)
    {
        // This runs once per test: on later calls the driver slot is already 0, and clearing again
        // would lose the slots filled before.
        if (music_driver_slot != 0)
        {
            xmidi_drivers[0].table = xmidi_procedures;
            music_driver_slot = 0;
            xmidi_slots_clear();
            xmidi_slots_allocate();
        }
        XmiSequence q;
        q.events = s.Bytes();
        m_files.push_back(XmiWriteForm(q));
        xmidi_slot* rec = xmidi_slot_at(slot);
        EXPECT_EQ(xmidi_register_sequence(rec, m_files.back().data(), (u32)m_files.back().size(), 0), 1);
        xmidi_seq_start(0, rec->handle);
        return rec->handle;
    }
    // Runs one tick and returns only the messages of that tick. Messages sent between ticks, such
    // as those of a stop or a volume change, are dropped here, so tests for them read g_sent
    // directly.
    std::vector<Msg> Pass()
    {
        g_sent.clear();
        xmidi_service();
        return g_sent;
    }
    // Registration receives only a pointer to the bytes, so the files are kept for the whole test;
    // a list does not move its elements when it grows.
    std::list<std::vector<u8>> m_files;
    xmidi_sequence m_rec[20];
    int m_used = 0;
    u8 m_values[128] = {};
};
} // namespace

TEST_F(Xmidi, InitialisationSendsTheDefaults)
{
    g_sent.clear();
    xmidi_init_driver(0, 0x220, 5, 1, 666);
    // 9 logged controllers on 9 playable channels, then bends and 8 programs.
    ASSERT_EQ(g_sent.size(), 81u + 9u + 8u);
    EXPECT_EQ(g_sent[0], Msg(0xB1, 7, 127));
    // The 81 controller messages fill indices 0 to 80. After them each channel gets its bend
    // followed by its program, which is why the last message is a bend.
    EXPECT_EQ(g_sent[81], Msg(0xE1, 0, 64));
    EXPECT_EQ(g_sent[82], Msg(0xC1, 68, 0));
    EXPECT_EQ(g_sent.back(), Msg(0xE9, 0, 64)); // channel 10 has no default program
}

TEST_F(Xmidi, RegistrationChecksTheFile)
{
    XmiStream s;
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    auto form = XmiWriteForm(q);
    EXPECT_EQ(Register(form, 0), 0);
    EXPECT_EQ(Register(form, 1), -1);
    auto cat = XmiWriteCat({q, q, q});
    EXPECT_GE(Register(cat, 2), 0);
    EXPECT_EQ(Register(cat, 3), -1);
    // A leading FORM of another type is passed over.
    std::vector<u8> other = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'};
    other.insert(other.end(), form.begin(), form.end());
    EXPECT_GE(Register(other, 0), 0);
    // Truncated: every cut of the file is refused, never read past.
    for (size_t cut = 0; cut < form.size(); cut++)
    {
        std::vector<u8> t(form.begin(), form.begin() + cut);
        EXPECT_EQ(Register(t), -1) << cut;
    }
    // A timbre count or branch offset beyond its chunk.
    XmiSequence bad = q;
    bad.timbres = {{1, 0}};
    auto timb = XmiWriteForm(bad);
    // The chunk now claims nine timbres but carries data for one.
    timb[20] = 9; // count low byte (FORM 12 + TIMB 8)
    EXPECT_EQ(Register(timb), -1);
    XmiSequence br = q;
    // The event data is only an end of track, so offset 100 lies outside it.
    br.branches = {{1, 100}};
    EXPECT_EQ(Register(XmiWriteForm(br)), -1);
    // No EVNT, and another id first.
    std::vector<u8> noEvents = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'X', 'M', 'I', 'D'};
    EXPECT_EQ(Register(noEvents), -1);
    std::vector<u8> junk = {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'X', 'M', 'I', 'D'};
    EXPECT_EQ(Register(junk), -1);
}

TEST_F(Xmidi, SixteenSequencesAtMost)
{
    XmiStream s;
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    auto form = XmiWriteForm(q);
    // Handles go up in steps of four, so 8 is the third sequence; once released, it is the only
    // free one and is handed out again.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(Register(form), i * 4);
    EXPECT_EQ(Register(form), -1);
    xmidi_seq_release(0, 8);
    EXPECT_EQ(xmidi_seq_status(0, 8), -1);
    EXPECT_EQ(Register(form), 8);
}

TEST_F(Xmidi, NotesIntervalsAndEndOfTrack)
{
    // Note 60 starts in pass 1 with duration 2 and ends in pass 3. The zero interval puts note 62
    // in pass 2, and its duration of 0 also lasts one tick, so both notes end together. The wait
    // of 3 then places the end of track in pass 5.
    XmiStream s;
    s.Note(1, 60, 100, 2);
    s.Raw({0}); // an interval of 0 behaves like 1
    s.Note(1, 62, 90, 0);
    s.Wait(3);
    s.End();
    int h = Play(s);
    EXPECT_EQ(Pass(), (std::vector<Msg>{Msg(0x91, 60, 100)}));
    EXPECT_EQ(xmidi_seq_notes_on_channel(0, h, 2, 0), 1);
    EXPECT_EQ(Pass(), (std::vector<Msg>{Msg(0x91, 62, 90)}));
    EXPECT_EQ(Pass(), (std::vector<Msg>{Msg(0x81, 60, 0), Msg(0x81, 62, 0)}));
    EXPECT_TRUE(Pass().empty());
    EXPECT_EQ(xmidi_seq_status(0, h), 1);
    Pass();
    EXPECT_EQ(xmidi_seq_status(0, h), 2);
}

TEST_F(Xmidi, BrokenStreamEndsTheTrack)
{
    const std::vector<std::vector<u8>> streams = {
        {0x91, 60, 100},                               // note cut before its duration
        {0x91, 60, 100, 0x81, 0x81, 0x81, 0x81, 0x01}, // duration of five bytes
        {0xF0, 0x05, 1, 2},                            // long message shorter than its length
        {0xFF, 0x51, 0x03, 7},                         // meta event cut short
        {0x05},                                        // stream runs out after an interval
    };
    for (auto& bytes : streams)
    {
        XmiStream s;
        s.Raw(bytes);
        int h = Play(s);
        // The lone interval of 5 needs the most ticks: the missing data is only reached in pass 6.
        for (int i = 0; i < 8; i++)
            Pass();
        EXPECT_EQ(xmidi_seq_status(0, h), 2);
        xmidi_seq_release(0, h);
    }
    // Neither the short long message nor the cut meta event may reach the device in part.
    EXPECT_TRUE(g_long.empty());
}

TEST_F(Xmidi, TempoAndRamps)
{
    XmiStream s;
    // One controller change per tick turns the message count of a pass into the number of sequence
    // ticks it played. 400 of them outlast the whole test, including the ramp, which plays about
    // 180.
    for (int i = 0; i < 400; i++)
    {
        s.Controller(1, 1, i & 0x7F);
        s.Wait(1);
    }
    s.End();
    int h = Play(s);
    xmidi_seq_set_tempo(0, h, 200, 0);
    EXPECT_EQ(Pass().size(), 2u);
    xmidi_seq_set_tempo(0, h, 50, 0);
    EXPECT_EQ(Pass().size(), 0u);
    EXPECT_EQ(Pass().size(), 1u);
    xmidi_seq_set_tempo(0, h, 150, 0);
    // At 150 percent the passes alternate between one and two ticks; only the sum is checked,
    // because the order depends on the fraction left by the earlier tempos.
    size_t a = Pass().size(), b = Pass().size();
    EXPECT_EQ(a + b, 3u);
    xmidi_seq_set_tempo(0, h, 100, 0);
    xmidi_seq_set_tempo(0, h, 200, 1000);
    EXPECT_EQ(m_rec[0].tempo_ramp_period, 100);
    int passes = 0;
    // A ramp of 1000 ms is about 120 services at 120 a second. The limit of 1000 keeps the loop
    // from hanging if the tempo never arrives.
    while (xmidi_seq_tempo(0, h) != 200 && passes < 1000)
    {
        xmidi_service();
        passes++;
    }
    EXPECT_EQ(passes, 121);
}

TEST_F(Xmidi, VolumeScalingAndRamp)
{
    XmiStream s;
    s.Controller(1, 7, 100);
    s.Wait(200);
    s.End();
    int h = Play(s);
    xmidi_seq_set_volume(0, h, 50, 0);
    EXPECT_EQ(Pass(), (std::vector<Msg>{Msg(0xB1, 7, 50)}));
    // The log keeps the 100 from the file and not the scaled 50, so later volume changes scale
    // from the original value and lose nothing.
    EXPECT_EQ(xmidi_seq_controller(0, h, 2, 7), 100);
    g_sent.clear();
    xmidi_seq_set_volume(0, h, 300, 0);
    // An immediate change sends the new level at once, without a service: 100 at 300 percent would
    // be 300 and is held at 127.
    EXPECT_EQ(g_sent, (std::vector<Msg>{Msg(0xB1, 7, 127)}));
    xmidi_seq_set_volume(0, h, 100, 0);
    xmidi_seq_set_volume(0, h, 90, 100); // 10 percent in 100 ms
    std::vector<Msg> all;
    // 100 ms is about 12 services, so 20 passes cover the whole ramp.
    for (int i = 0; i < 20; i++)
        for (auto& m : Pass())
            all.push_back(m);
    EXPECT_EQ(xmidi_seq_volume(0, h), 90);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), Msg(0xB1, 7, 90));
}

TEST_F(Xmidi, LoopsAndBranches)
{
    XmiStream s;
    s.Controller(1, 116, 2); // loop twice
    s.Controller(1, 1, 11);
    s.Wait(1);
    s.Controller(1, 117, 63); // ignored
    s.Controller(1, 117, 127);
    s.Controller(1, 1, 99);
    // The offset is taken before the wait, so a branch lands on the interval and controller 1
    // follows one tick later.
    u32 branchAt = s.Offset();
    s.Wait(1);
    s.Controller(1, 1, 55);
    s.Wait(1);
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    q.branches = {{0x105, branchAt}};
    int h = Register(XmiWriteForm(q));
    xmidi_seq_start(0, h);
    std::vector<int> values;
    for (int i = 0; i < 6; i++)
        for (auto& m : Pass())
            if (std::get<1>(m) == 1)
                values.push_back(std::get<2>(m));
    // The loop count is the total number of plays, not of repeats: 11 is sent in passes 1 and 2,
    // the second loop end falls through to 99 in pass 2's successor, and 55 follows a tick later.
    EXPECT_EQ(values, (std::vector<int>{11, 11, 99, 55}));
    xmidi_seq_start(0, h);
    Pass();
    // The file stores the branch as 0x105 and it is found as 0x05, so only the low byte is
    // compared.
    xmidi_seq_branch(0, h, 0x05);
    EXPECT_TRUE(Pass().empty()); // the interval at the branch point
    EXPECT_EQ(Pass(), (std::vector<Msg>{Msg(0xB1, 1, 55)}));
    xmidi_seq_branch(0, h, 0x77); // no such branch: nothing changes
    EXPECT_EQ(xmidi_seq_status(0, h), 1);
}

TEST_F(Xmidi, BeatAndBarLookAhead)
{
    XmiStream s;
    s.Tempo(500000); // 60 ticks a quarter note
    s.TimeSignature(2, 2);
    s.Wait(127);
    s.Wait(127);
    s.End();
    int h = Play(s);
    Pass(); // time signature: bar 0, beat 0
    int tick = 1;
    bool sawLookAhead = false;
    while (tick < 125)
    {
        // The query functions tell the position one tick ahead, so their answers are read before
        // the service and compared with the record after it.
        int beat = xmidi_seq_beat(0, h), bar = xmidi_seq_bar(0, h);
        Pass();
        tick++;
        EXPECT_EQ(m_rec[0].beat, beat) << tick;
        EXPECT_EQ(m_rec[0].bar, bar) << tick;
        if (bar == 1 && beat == 0 && !sawLookAhead)
        {
            sawLookAhead = true;
            // 133333 x 60 falls just short of 8000000: the first beat takes 61 ticks.
            EXPECT_EQ(tick, 122);
        }
    }
    EXPECT_TRUE(sawLookAhead);
    // A huge denominator power is clamped.
    XmiStream big;
    big.TimeSignature(4, 40);
    big.End();
    int h2 = Play(big);
    Pass();
    EXPECT_GT(m_rec[1].beat_increment, 0);
    (void)h2;
}

TEST_F(Xmidi, ReleaseWhilePlayingAndStop)
{
    XmiStream s;
    s.Note(2, 64, 100, 50);
    s.Wait(3);
    s.End();
    int h = Play(s);
    Pass();
    xmidi_seq_release(0, h);
    // Releasing a playing sequence only marks it: it keeps its handle and can still be stopped and
    // resumed until its track ends.
    EXPECT_EQ(xmidi_seq_status(0, h), 1);
    g_sent.clear();
    xmidi_seq_stop(0, h);
    EXPECT_EQ(g_sent, (std::vector<Msg>{Msg(0x82, 64, 0)}));
    EXPECT_EQ(xmidi_channel_notes[2], 0);
    xmidi_seq_resume(0, h);
    for (int i = 0; i < 5; i++)
        Pass();
    EXPECT_EQ(xmidi_seq_status(0, h), -1); // freed at its end of track
}

TEST_F(Xmidi, The33rdNoteEndsTheOneItDisplaces)
{
    XmiStream s;
    for (int k = 0; k < 33; k++)
        s.Note(1, 30 + k, 100, 100);
    s.Wait(5);
    s.End();
    int h = Play(s);
    auto sent = Pass();
    ASSERT_EQ(sent.size(), 34u);
    // Indices 0 to 31 are the note-ons of keys 30 to 61. With all 32 places taken, the oldest note
    // is ended before key 62 sounds, so the device never holds more than the record tracks.
    EXPECT_EQ(sent[32], Msg(0x81, 30, 0));
    EXPECT_EQ(sent[33], Msg(0x91, 62, 100));
    EXPECT_EQ(m_rec[0].pending_notes, 32);
    EXPECT_EQ(xmidi_channel_notes[1], 32);
    xmidi_seq_stop(0, h);
    EXPECT_EQ(xmidi_channel_notes[1], 0);
}

TEST_F(Xmidi, ChannelLockingAndProtection)
{
    XmiStream s;
    s.Controller(3, 110, 127); // lock a channel for sequence channel 4
    s.Note(3, 50, 100, 10);
    s.Wait(20);
    s.Controller(3, 110, 0);
    s.Wait(1);
    s.End();
    XmiStream other;
    other.Note(8, 40, 100, 100); // sounding on channel 9: the locker takes another
    other.Wait(100);
    other.End();
    // The other sequence is started and serviced first, so that its note is already sounding when
    // the lock looks for a channel.
    int h2 = Play(other);
    Pass();
    int h = Play(s);
    auto sent = Pass();
    // Channel 8 (counted from 1) has no notes and is the highest such candidate.
    EXPECT_EQ(xmidi_seq_channel_map(0, h, 4), 8);
    EXPECT_TRUE(xmidi_channel_flags[7] & 0x80);
    // The note is written for stream channel 3 but goes out on 0x97, the locked channel.
    EXPECT_NE(std::find(sent.begin(), sent.end(), Msg(0x97, 50, 100)), sent.end());
    for (int i = 0; i < 25; i++)
        Pass();
    EXPECT_FALSE(xmidi_channel_flags[7] & 0x80);
    EXPECT_EQ(xmidi_seq_channel_map(0, h, 4), 4);
    // Protected channels are taken only when nothing else is free.
    for (int c = 1; c <= 8; c++)
        xmidi_channel_flags[c] = 0x40;
    // The result is counted from 1 while the flags array is indexed from 0, so 8 means index 7; 0
    // means that no channel could be locked.
    EXPECT_EQ(xmidi_lock_channel(0), 8); // channel 9 has a note sounding
    xmidi_release_channel(0, 8);
    for (int c = 1; c <= 8; c++)
        xmidi_channel_flags[c] = 0x80;
    EXPECT_EQ(xmidi_lock_channel(0), 0);
    // The flags are global and were written directly here, so they are cleared by hand.
    std::memset(xmidi_channel_flags, 0, sizeof(xmidi_channel_flags));
    (void)h2;
}

TEST_F(Xmidi, LongAndMetaEventsAndCallback)
{
    xmidi_set_callback(0, [](int slot, int value) { g_callbacks.emplace_back(slot, value); });
    XmiStream s;
    s.Long(0xF0, {0x41, 0x10, 0xF7});
    s.Meta(0x01, {'h', 'i'});
    s.Controller(0, 119, 7);
    s.Controller(0, 115, 5); // indirect: the next controller takes value[5]
    s.Controller(0, 1, 0);
    s.Wait(1);
    s.End();
    m_values[5] = 77;
    // Handle 0 belongs to music slot 3; the stream then takes that handle.
    XmiStream quiet;
    quiet.Wait(1);
    quiet.End();
    int quietHandle = PlayInSlot(quiet, 3);
    // The stop must come before the release, since a playing sequence would keep its handle. Slot
    // 3 still remembers handle 0 afterwards, which is what the callback looks up.
    xmidi_seq_stop(0, quietHandle);
    xmidi_seq_release(0, quietHandle);
    int h = Play(s);
    ASSERT_EQ(h, 0);
    auto sent = Pass();
    ASSERT_EQ(g_long.size(), 1u);
    EXPECT_EQ(g_long[0], (std::vector<u8>{0xF0, 0x41, 0x10, 0xF7}));
    EXPECT_EQ(g_callbacks, (std::vector<std::pair<int, int>>{{3, 7}}));
    EXPECT_EQ(xmidi_seq_controller(0, h, 1, 119), 7);
    // Of the three controllers only the last reaches the device, with 77 from m_values[5] in place
    // of its own 0. Controllers 119 and 115 are handled by the sequencer, though 119 is still
    // logged.
    EXPECT_EQ(sent, (std::vector<Msg>{Msg(0xB0, 1, 77)}));
    xmidi_clear_callback(0);
}

TEST_F(Xmidi, CallbackNeedsAHandleOfTheMusicSlots)
{
    zultest::AssertRecorder asserts;
    xmidi_set_callback(0, [](int slot, int value) { g_callbacks.emplace_back(slot, value); });
    XmiStream s;
    s.Controller(0, 119, 1);
    s.Wait(5);
    s.End();
    // The eight music slots take handles 0 to 28, so the ninth sequence gets 32, which belongs to
    // no slot. Its controller 119 raises the assertion and calls nothing, while the other eight
    // are reported in the same pass.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(PlayInSlot(s, i), 4 * i);
    EXPECT_EQ(Play(s), 32);
    Pass();
    EXPECT_EQ(g_callbacks.size(), 8u);
    EXPECT_EQ(asserts.asserts, (std::vector<std::string>{"hseq >= 0 && hseq < MAX_HSEQUENCE"}));
    xmidi_clear_callback(0);
}

TEST_F(Xmidi, ResumeSendsTheLoggedStateAgain)
{
    XmiStream s;
    s.Program(2, 9);
    s.Controller(2, 7, 80);
    s.Controller(2, 10, 20);
    s.Bend(2, 0x2100);
    s.Wait(50);
    s.End();
    int h = Play(s);
    Pass();
    xmidi_seq_stop(0, h);
    g_sent.clear();
    xmidi_seq_resume(0, h);
    EXPECT_EQ(xmidi_seq_status(0, h), 1);
    auto has = [](const Msg& m) { return std::find(g_sent.begin(), g_sent.end(), m) != g_sent.end(); };
    EXPECT_TRUE(has(Msg(0xB2, 7, 80)));
    EXPECT_TRUE(has(Msg(0xB2, 10, 20)));
    EXPECT_TRUE(has(Msg(0xC2, 9, 0)));
    // The 14-bit bend is sent low seven bits first: 0x2100 splits into 0x00 and 0x42.
    EXPECT_TRUE(has(Msg(0xE2, 0x00, 0x42)));
}

// A file that loops forever without a wait still lets each service return,
// playing a bounded number of events a tick.
TEST_F(Xmidi, LoopWithoutWaitEndsEachTick)
{
    XmiStream s;
    s.Controller(1, 116, 0); // loop forever
    s.Controller(1, 1, 11);
    s.Controller(1, 117, 127);
    s.End();
    Play(s);
    // Several ticks are run to show that the sequence goes on playing after a tick was cut off at
    // the event limit.
    for (int k = 0; k < 3; k++)
    {
        std::vector<Msg> sent = Pass();
        EXPECT_GT(sent.size(), 0u);
        EXPECT_LT(sent.size(), 10000u);
    }
}
