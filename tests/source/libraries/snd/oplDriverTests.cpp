// Register traces of the FM voice driver: chip kinds and ports, pitch, levels,
// pan, voices and stealing, the timbre cache.
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "tests/support/assertRecorder.h"
#include "tests/support/recordingApp.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
struct Write
{
    int reg, value;
    bool operator==(const Write& o) const { return reg == o.reg && value == o.value; }
};

// A sine-ish carrier with a quiet modulator; connection 0, feedback 0.
std::vector<u8> plain_timbre(u8 fbc = 0x00, int transpose = 0)
{
    return FmTimbre2(transpose, FmOperator{0x21, 0x10, 0xF2, 0x44, 0x01}, fbc,
                     FmOperator{0x21, 0x00, 0xF2, 0x44, 0x00});
}

class OplDriver : public ::testing::Test
{
protected:
    void Start(const char* driver)
    {
        music_driver_set(driver);
        xmidi_clear_registry();
        int mode = music_driver_current().kind;
        opl_output_chip = create_opl_chip(mode, 44100, 2, 1);
        m_slot = register_xmidi_driver();
        ASSERT_GE(m_slot, 0);
        xmidi_proc<XmidiInitFn>(m_slot, XMIDI_INIT)(m_slot, 0x220, 5, 1, 666);
        xmidi_proc<XmidiCacheFn>(m_slot, XMIDI_TIMBRE_CACHE)(m_slot, m_cache, sizeof(m_cache));
        Drain();
    }
    void TearDown() override
    {
        xmidi_shutdown_driver(0, 0);
        destroy_opl_chip(opl_output_chip);
        opl_output_chip = nullptr;
        xmidi_clear_registry();
        music_driver_set("sysmidi");
    }
    void Install(int bank, int patch, const std::vector<u8>& t)
    {
        xmidi_proc<XmidiTimbreInstallFn>(m_slot, XMIDI_TIMBRE_INSTALL)(m_slot, bank, patch, t.data());
    }
    void Msg(int s, int a, int b) { opl_channel_message(s, a, b); }
    // The register writes queued since the last call.
    std::vector<Write> Drain()
    {
        std::vector<Write> out;
        opl_chip* c = opl_output_chip;
        u32 w = c->write_count.load();
        for (u32 r = c->read_count.load(); r != w; r++)
            out.push_back({c->queue[r & 0xFFF].reg, c->queue[r & 0xFFF].value});
        c->read_count.store(w);
        return out;
    }
    static int Last(const std::vector<Write>& ws, int reg)
    {
        int v = -1;
        for (auto& w : ws)
            if (w.reg == reg)
                v = w.value;
        return v;
    }
    int m_slot = -1;
    u8 m_cache[OPL_CACHE_BYTES];
};
} // namespace

TEST_F(OplDriver, DescriptionAndChipReset)
{
    music_driver_set("opl3");
    xmidi_clear_registry();
    opl_output_chip = create_opl_chip(3, 44100, 2, 1);
    m_slot = register_xmidi_driver();
    XmidiDriverDesc* d = xmidi_proc<XmidiDescribeFn>(m_slot, XMIDI_DESCRIBE)(m_slot, 0);
    EXPECT_STREQ(d->kind, "opl");
    EXPECT_STREQ(d->device_name, "Creative Labs Sound Blaster Pro(TM) FM Sound");
    EXPECT_EQ(d->service_rate, 120);
    EXPECT_EQ(xmidi_proc<XmidiDriverIntFn>(m_slot, XMIDI_TIMBRE_CACHE_SIZE)(m_slot), 3584);
    xmidi_proc<XmidiInitFn>(m_slot, XMIDI_INIT)(m_slot, 0x220, 5, 1, 666);
    auto ws = Drain();
    ASSERT_GE(ws.size(), 4u);
    EXPECT_EQ(ws[0], (Write{0x105, 1}));
    EXPECT_EQ(ws[1], (Write{0x104, 0}));
    EXPECT_EQ(Last(ws, 0xBD), 0xC0);
    EXPECT_EQ(Last(ws, 0x104), 0); // the bank-1 sweep leaves four-operator mode off
    EXPECT_EQ(Last(ws, 0x1BD), 0);
    EXPECT_EQ(Last(ws, 0x60), 0xFF);
    xmidi_shutdown_driver(0, 0);
    EXPECT_EQ(Drain().back(), (Write{0x105, 0}));
}

TEST_F(OplDriver, MiddleCPitchAndBend)
{
    Start("opl3");
    Install(0, 5, plain_timbre());
    Msg(0xC1, 5, 0);
    Drain();
    Msg(0x91, 60, 127);
    auto ws = Drain();
    EXPECT_EQ(Last(ws, 0xA0), 0xB2);
    EXPECT_EQ(Last(ws, 0xB0), 0x2E);
    // Bend fully up: just under 12 semitones higher (block 4, high F-number).
    Msg(0xE1, 0x7F, 0x7F);
    ws = Drain();
    int f = Last(ws, 0xA0) | ((Last(ws, 0xB0) & 3) << 8);
    EXPECT_EQ((Last(ws, 0xB0) >> 2) & 7, 4);
    EXPECT_GT(f, 640);
    EXPECT_LT(f, 690);
    Msg(0x91, 60, 0); // velocity 0 ends the note
    ws = Drain();
    EXPECT_EQ(Last(ws, 0xB0) & 0x20, 0);
}

TEST_F(OplDriver, LevelsFollowVolumeExpressionAndConnection)
{
    Start("opl3");
    Install(0, 1, plain_timbre(0x00));
    Install(0, 2, plain_timbre(0x01));
    Msg(0xC1, 1, 0);
    Msg(0xC2, 2, 0);
    Drain();
    // Full volume, expression and velocity leave the timbre's levels.
    Msg(0x91, 60, 127);
    auto ws = Drain();
    EXPECT_EQ(Last(ws, 0x40), 0x10);
    EXPECT_EQ(Last(ws, 0x43), 0x00);
    // Volume 0: total level 63 on the carrier only (connection 0).
    Msg(0xB1, 7, 0);
    ws = Drain();
    EXPECT_EQ(Last(ws, 0x40), 0x10);
    EXPECT_EQ(Last(ws, 0x43), 0x3F);
    // Connection 1 scales both operators.
    Msg(0xB2, 7, 0);
    Msg(0x92, 64, 127);
    ws = Drain();
    EXPECT_EQ(Last(ws, 0x41), 0x3F);
    EXPECT_EQ(Last(ws, 0x44), 0x3F);
}

TEST_F(OplDriver, Opl3PanMasks)
{
    Start("sbpro2");
    Install(0, 1, plain_timbre());
    Msg(0xC1, 1, 0);
    const int pans[3][2] = {{0, 0x20}, {127, 0x10}, {64, 0x30}};
    for (auto& p : pans)
    {
        Msg(0xB1, 10, p[0]);
        Drain();
        Msg(0x91, 60, 100);
        auto ws = Drain();
        int c0 = -1;
        for (auto& w : ws)
            if ((w.reg & 0xF0) == 0xC0 && (w.reg & 0x100) == 0)
                c0 = w.value;
        EXPECT_EQ(c0 & 0x30, p[1]) << "pan " << p[0];
        Msg(0x81, 60, 0);
    }
}

TEST_F(OplDriver, DualChipPanSilencesOneSide)
{
    Start("sbpro1");
    Install(0, 1, plain_timbre());
    Msg(0xC1, 1, 0);
    Msg(0xB1, 10, 0);
    Drain();
    Msg(0x91, 60, 127);
    auto ws = Drain();
    EXPECT_EQ(Last(ws, 0x43), 0x3F);  // left chip's carrier silent
    EXPECT_EQ(Last(ws, 0x143), 0x00); // right chip at full level
    EXPECT_EQ(Last(ws, 0xA0), 0xB2);  // both chips get the frequency
    EXPECT_EQ(Last(ws, 0x1A0), 0xB2);
}

TEST_F(OplDriver, VoicesRunOutAndSteal)
{
    Start("sblaster");
    Install(0, 1, plain_timbre());
    Msg(0xC1, 1, 0);
    Msg(0xC2, 1, 0);
    Drain();
    for (int k = 0; k < 9; k++)
        Msg(0x91, 40 + k, 100);
    for (int c = 0; c < 9; c++)
        EXPECT_EQ(opl_state.owner[c], 1);
    // The 10th note takes the channel of the last voice of equal priority.
    Msg(0x91, 49, 100);
    EXPECT_EQ(opl_state.voice[8].in_use, 0);
    EXPECT_EQ(opl_state.voice[9].opl_channel, 8);
    auto ws = Drain();
    EXPECT_EQ(Last(ws, 0xB8) & 0x20, 0x20);
    // Protected channels keep their voices: new notes elsewhere wait.
    Msg(0xB1, 123, 0);
    Msg(0xB2, 112, 127);
    for (int k = 0; k < 9; k++)
        Msg(0x92, 40 + k, 100);
    for (int k = 0; k < 7; k++)
        Msg(0x91, 60 + k, 100);
    int used = 0, waiting = 0;
    for (int i = 0; i < 16; i++)
    {
        used += opl_state.voice[i].in_use;
        waiting += opl_state.voice[i].in_use && opl_state.voice[i].opl_channel == 255;
    }
    EXPECT_EQ(used, 16);
    EXPECT_EQ(waiting, 7);
    Msg(0x91, 90, 100); // the 17th note is dropped
    for (int i = 0; i < 16; i++)
        EXPECT_NE(opl_state.voice[i].key, 90);
    // A waiting voice ends with its note-off.
    Msg(0x81, 60, 0);
    used = 0;
    for (int i = 0; i < 16; i++)
        used += opl_state.voice[i].in_use;
    EXPECT_EQ(used, 15);
}

TEST_F(OplDriver, FourOperatorTimbres)
{
    FmOperator op{0x21, 0x00, 0xF2, 0x44, 0x00};
    auto four = FmTimbre4(0, op, 0x01, op, op, op);
    Start("opl3");
    Install(0, 3, four);
    Msg(0xC1, 3, 0);
    Drain();
    Msg(0x91, 60, 100);
    auto ws = Drain();
    EXPECT_EQ(Last(ws, 0x104), 0x01);
    EXPECT_EQ(opl_state.owner[0], 1);
    EXPECT_EQ(opl_state.owner[3], 1);
    // On an OPL2 kind the note is dropped.
    TearDown();
    Start("adlib");
    Install(0, 3, four);
    Msg(0xC1, 3, 0);
    Msg(0x91, 60, 100);
    EXPECT_EQ(opl_state.voice[0].in_use, 0);
}

TEST_F(OplDriver, SustainAndPercussion)
{
    Start("opl2");
    Install(0, 1, plain_timbre());
    Install(127, 36, plain_timbre(0, 48)); // percussion: fixed note 48
    Msg(0xC1, 1, 0);
    Msg(0xB1, 64, 127);
    Msg(0xB9, 64, 127);
    Msg(0x91, 60, 100);
    Msg(0x99, 36, 100);
    EXPECT_EQ(opl_state.voice[1].note, 48);
    Msg(0x81, 60, 0);
    Msg(0x89, 36, 0);
    EXPECT_EQ(opl_state.voice[0].sustained, 1);
    EXPECT_EQ(opl_state.voice[1].sustained, 1);
    Msg(0xB1, 64, 0);
    Msg(0xB9, 64, 0);
    EXPECT_EQ(opl_state.voice[0].in_use, 0);
    EXPECT_EQ(opl_state.voice[1].in_use, 0); // released by the key it was started with
}

TEST_F(OplDriver, KindsWithoutPortsWarnOnce)
{
    zultest::ScopedRecordingApp capture;
    zultest::AssertRecorder asserts;
    Start("pasplus");
    Install(0, 1, plain_timbre());
    Msg(0xC1, 1, 0);
    Msg(0x91, 60, 100);
    EXPECT_TRUE(asserts.asserts.empty());
    EXPECT_EQ(capture.app.warningList.size(), 1u);
    EXPECT_EQ(opl_output_chip->write_count.load(), 0u);
}

TEST_F(OplDriver, TimbreCacheEvictsAndGivesUp)
{
    zultest::ScopedRecordingApp capture;
    Start("opl3");
    // 3584 bytes hold 256 two-operator timbres, but there are 192 entries.
    for (int p = 0; p < 192; p++)
        Install(0, p, plain_timbre());
    Install(1, 0, plain_timbre());
    EXPECT_EQ(opl_state.entry[0].flags, 0x80);
    EXPECT_EQ(opl_state.entry[0].bank, 1); // the oldest went
    // All protected: nothing can go; a warning, no hang.
    xmidi_proc<XmidiTimbreFn>(m_slot, XMIDI_TIMBRE_PROTECT)(m_slot, 255, 255);
    Install(2, 0, plain_timbre());
    EXPECT_NE(capture.app.warnings.find("does not fit"), std::string::npos);
    // A timbre of another size is refused.
    std::vector<u8> odd = {0, 0, 1, 2, 3};
    Install(3, 0, odd);
    EXPECT_NE(capture.app.warnings.find("has the size 0"), std::string::npos);
    // Requests walk the sequence's timbre list.
    XmiStream s;
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    q.timbres = {{0, 1}, {9, 3}};
    auto file = XmiWriteForm(q);
    xmidi_sequence rec;
    int h = xmidi_seq_register(m_slot, file.data(), (u32)file.size(), 0, &rec, nullptr);
    EXPECT_EQ(opl_timbre_request(m_slot, h), 3 * 256 + 9);
}
