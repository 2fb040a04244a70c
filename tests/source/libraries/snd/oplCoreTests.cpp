// The FM core against its formulas, and the chip's timing, queue and output
// formats.
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/oplcore.h"

namespace
{
struct CoreHolder
{
    opl_core* c;
    CoreHolder(u32 num = 1, u32 den = 1) : c(opl_core_create(num, den)) {}
    ~CoreHolder() { opl_core_destroy(c); }
};

// A plain sine on channel 0: carrier only, full level, instant attack, held.
void sine_voice(opl_core* c, int fnum, int block, int wave = 0)
{
    opl_core_write(c, 0x20, 0x00); // modulator
    opl_core_write(c, 0x40, 0x3F);
    opl_core_write(c, 0x23, 0x21); // carrier: sustain, multiplier 1
    opl_core_write(c, 0x43, 0x00);
    opl_core_write(c, 0x63, 0xF0);
    opl_core_write(c, 0x83, 0x00);
    opl_core_write(c, 0xE3, (u8)wave);
    opl_core_write(c, 0xC0, 0x01); // additive: modulator to the output too, but silent
    opl_core_write(c, 0xA0, (u8)(fnum & 0xFF));
    opl_core_write(c, 0xB0, (u8)(0x20 | (block << 2) | (fnum >> 8)));
    opl_core_recalc(c);
}
} // namespace

TEST(OplCore, TablesFollowTheirFormulas)
{
    opl_build_tables();
    EXPECT_EQ(opl_exp_table[0], 8168);
    EXPECT_EQ(opl_exp_table[256], 4084);
    EXPECT_EQ(opl_exp_table[4096], 0);
    EXPECT_EQ(opl_logsin_table[0], 2393);
    EXPECT_EQ(opl_logsin_table[511], 0);
    int maxT = 0;
    for (u8 t : opl_tremolo_table)
        maxT = std::max<int>(maxT, t);
    EXPECT_EQ(maxT, 26);
    EXPECT_EQ(opl_tremolo_table[209], 1);
    // Wave 7: silent at phase 0, nearly full scale at phase 1.
    EXPECT_EQ(opl_wave_atten[7][0], 4096);
    EXPECT_EQ(opl_wave_atten[7][1], 4);
    EXPECT_GT(opl_exp_table[opl_wave_atten[7][1]], 8000);
}

TEST(OplCore, NewCoreIsSilent)
{
    CoreHolder h(1381, 1225);
    for (int i = 0; i < 1000; i++)
    {
        opl_core_sample(h.c);
        ASSERT_EQ(h.c->left, 0);
        ASSERT_EQ(h.c->right, 0);
    }
    for (auto& op : h.c->op)
        EXPECT_EQ(op.env_state, 0);
}

TEST(OplCore, MiddleCIncrementAndMeasuredTone)
{
    CoreHolder h;
    sine_voice(h.c, 0x2B2, 3);
    EXPECT_EQ(h.c->op[1].inc, 11040u);
    // Count rising zero crossings over two seconds of native-rate samples.
    int crossings = 0, prev = 0;
    bool equal = true;
    for (int i = 0; i < 2 * OPL_NATIVE_RATE; i++)
    {
        opl_core_sample(h.c);
        equal = equal && h.c->left == h.c->right;
        if (prev < 0 && h.c->left >= 0)
            crossings++;
        prev = h.c->left;
    }
    EXPECT_TRUE(equal); // OPL2 mode: left and right are the same
    EXPECT_NEAR(crossings / 2.0, 261.7, 1.0);
}

TEST(OplCore, OperatorRegisters)
{
    CoreHolder h;
    opl_core* c = h.c;
    opl_core_write(c, 0x83, 0xF5); // sustain 15 reads as 31
    EXPECT_EQ(c->op[1].sustain_level, 496);
    EXPECT_EQ(c->op[1].release, 5);
    opl_core_write(c, 0x43, 0x3F); // total level 63
    opl_core_recalc(c);
    EXPECT_EQ(c->op[1].atten, 2016);
    // Key-scale level: bit 6 gives 3 dB, bit 7 1.5 dB per octave.
    opl_core_write(c, 0xA0, 0xFF);
    opl_core_write(c, 0xB0, 0x1F); // F-number 0x3FF, block 7
    opl_core_write(c, 0x43, 0x40);
    opl_core_recalc(c);
    i32 threeDb = c->op[1].atten;
    opl_core_write(c, 0x43, 0x80);
    opl_core_recalc(c);
    i32 oneHalfDb = c->op[1].atten;
    EXPECT_EQ(threeDb, (64 - 8) << 4);
    EXPECT_EQ(oneHalfDb, (64 - 8) << 3);
    // Registers without an operator are ignored.
    opl_core_write(c, 0x26, 0xFF);
    opl_core_write(c, 0x36, 0xFF);
    for (auto& op : c->op)
        EXPECT_NE(op.mult, 15);
}

TEST(OplCore, AttackRate15TakesSeveralSamples)
{
    CoreHolder h;
    sine_voice(h.c, 0x2B2, 3);
    int samples = 0;
    while (h.c->op[1].env_state == 1 && samples < 100)
    {
        opl_core_sample(h.c);
        samples++;
    }
    EXPECT_GT(samples, 1);
    EXPECT_LT(samples, 100);
    EXPECT_EQ(h.c->op[1].env_level, 0);
}

TEST(OplCore, FourOperatorEnableNeedsOpl3Mode)
{
    CoreHolder h;
    opl_core* c = h.c;
    opl_core_write(c, 0x104, 0x01);
    EXPECT_EQ(c->fourop, 0);
    opl_core_write(c, 0x105, 0x01);
    EXPECT_EQ(c->fourop, 0); // the earlier write stays without effect
    EXPECT_EQ(c->active_ops, 36);
    EXPECT_EQ(c->wave_mask, 7);
    EXPECT_EQ(c->ch[0].nops, 2);
    opl_core_write(c, 0x104, 0x01);
    EXPECT_EQ(c->ch[0].nops, 4);
    EXPECT_EQ(c->ch[3].nops, 0);
    EXPECT_EQ(c->op[6].channel, 0);
    opl_core_write(c, 0x104, 0x00);
    EXPECT_EQ(c->ch[0].nops, 2);
    EXPECT_EQ(c->ch[3].nops, 2);
    EXPECT_EQ(c->op[6].channel, 3);
}

TEST(OplCore, Opl3OutputBitsRouteLeftAndRight)
{
    CoreHolder h;
    opl_core* c = h.c;
    opl_core_write(c, 0x105, 0x01);
    sine_voice(c, 0x2B2, 4);
    opl_core_write(c, 0xC0, 0x11); // left only
    opl_core_recalc(c);
    int leftPeak = 0, rightPeak = 0;
    for (int i = 0; i < 2000; i++)
    {
        opl_core_sample(c);
        leftPeak = std::max(leftPeak, std::abs((int)c->left));
        rightPeak = std::max(rightPeak, std::abs((int)c->right));
    }
    EXPECT_GT(leftPeak, 4000);
    EXPECT_EQ(rightPeak, 0);
    c->output_mask = 0;
    opl_core_sample(c);
    EXPECT_EQ(c->left, 0);
}

TEST(OplCore, KeyOffReleasesAndRhythmKeysDrums)
{
    CoreHolder h;
    opl_core* c = h.c;
    sine_voice(c, 0x2B2, 3);
    opl_core_write(c, 0x83, 0x0F);
    for (int i = 0; i < 100; i++)
        opl_core_sample(c);
    opl_core_write(c, 0xB0, 0x0E);
    EXPECT_EQ(c->op[1].env_state, 4);
    for (int i = 0; i < 20000 && c->op[1].env_state; i++)
        opl_core_sample(c);
    EXPECT_EQ(c->op[1].env_state, 0);
    opl_core_write(c, 0xBD, 0x28); // rhythm on, snare
    EXPECT_EQ(c->op[15].env_state, 1);
    EXPECT_EQ(c->op[14].env_state, 0);
    opl_core_write(c, 0xBD, 0x29); // snare again (held) and hi-hat: only the hi-hat starts
    c->op[15].env_state = 2;
    opl_core_write(c, 0xBD, 0x29);
    EXPECT_EQ(c->op[15].env_state, 2);
}

// ---- chip ----

namespace
{
struct ChipHolder
{
    opl_chip* chip;
    ChipHolder(int mode, int rate, int ch, int fmt) : chip(create_opl_chip(mode, rate, ch, fmt)) {}
    ~ChipHolder() { destroy_opl_chip(chip); }
};

void fixed_sample(opl_chip* chip)
{
    chip->left = 1000;
    chip->right = -2000;
}
} // namespace

TEST(OplChip, CreationRatiosAndModes)
{
    EXPECT_EQ(create_opl_chip(0, 44100, 2, 1), nullptr);
    ChipHolder h(2, 44100, 2, 1);
    ASSERT_NE(h.chip, nullptr);
    EXPECT_EQ(h.chip->cores[0]->num, 1381u);
    EXPECT_EQ(h.chip->cores[0]->den, 1225u);
    EXPECT_NE(h.chip->cores[1], nullptr);
    ChipHolder none(1, 44100, 9, 1);
    EXPECT_EQ(none.chip->renderer, nullptr);
    std::vector<u8> buf(64, 0xAB);
    opl_chip_render(none.chip, buf.data(), 64, 10);
    EXPECT_EQ(buf[0], 0xAB);
}

TEST(OplChip, ClockTrailsTheSequencerAndResynchronises)
{
    ChipHolder h(3, 44100, 2, 1);
    std::vector<i16> buf(1024);
    // Waits for a count of at least 1, leaving the buffer untouched.
    buf[0] = 77;
    opl_chip_render(h.chip, buf.data(), 2048, 0);
    EXPECT_EQ(buf[0], 77);
    double seq = 1;
    int lagMin = 1000, lagMax = -1000;
    for (int b = 0; b < 2000; b++)
    {
        opl_chip_render(h.chip, buf.data(), 2048, (i32)seq);
        if (b > 10)
        {
            lagMin = std::min(lagMin, (int)seq - h.chip->clock);
            lagMax = std::max(lagMax, (int)seq - h.chip->clock);
        }
        seq += 512.0 * 120 / 44100; // about 1.39 ticks a buffer
    }
    EXPECT_GE(lagMin, 11);
    EXPECT_LE(lagMax, 15);
    // The sequencer stalls: the chip runs on until it passes the count, then waits.
    i32 stalled = (i32)seq;
    for (int b = 0; b < 40; b++)
        opl_chip_render(h.chip, buf.data(), 2048, stalled);
    EXPECT_EQ(h.chip->resync_tick, stalled + 1);
    buf[0] = 55;
    opl_chip_render(h.chip, buf.data(), 2048, stalled);
    EXPECT_EQ(buf[0], 55);
    // Once it moves on the clock starts again 12 ticks plus a buffer behind.
    opl_chip_render(h.chip, buf.data(), 2048, stalled + 1);
    EXPECT_EQ(h.chip->resync_tick, 0);
    EXPECT_GE(stalled + 1 - h.chip->clock, 11);
    EXPECT_LE(stalled + 1 - h.chip->clock, 13);
}

TEST(OplChip, FallingFarBehindCatchesUp)
{
    ChipHolder h(1, 44100, 2, 1);
    std::vector<i16> buf(1024);
    opl_chip_render(h.chip, buf.data(), 2048, 100);
    // The sequencer jumps 40 ticks ahead: the chip steps its clock faster.
    i32 now = 140;
    opl_chip_render(h.chip, buf.data(), 2048, now);
    EXPECT_EQ(h.chip->catch_up, 1);
    i32 before = h.chip->clock;
    opl_chip_render(h.chip, buf.data(), 2048, now);
    EXPECT_GE(h.chip->clock - before, 2); // a buffer's tick plus the catch-up step
}

TEST(OplChip, WritesApplyAtTheirStampAndFullQueueDrops)
{
    ChipHolder h(1, 49716, 1, 1);
    std::vector<i16> buf(4096);
    opl_chip_render(h.chip, buf.data(), 2, 20); // clock starts near 8
    i32 clock = h.chip->clock;
    // A write stamped earlier than the clock applies at the start of the next buffer.
    opl_chip_queue_write(h.chip, clock - 5, 0xA0, 0x42);
    opl_chip_queue_write(h.chip, clock + 3, 0xA1, 0x43);
    opl_chip_render(h.chip, buf.data(), 2, 20);
    EXPECT_EQ(h.chip->cores[0]->ch[0].fnum, 0x42);
    EXPECT_EQ(h.chip->cores[0]->ch[1].fnum, 0);
    opl_chip_render(h.chip, buf.data(), 8192, 25); // about 20 ticks of samples
    EXPECT_EQ(h.chip->cores[0]->ch[1].fnum, 0x43);
    for (u32 i = 0; i < OPL_QUEUE_SIZE; i++)
        ASSERT_TRUE(opl_chip_queue_write(h.chip, 1 << 30, 0x20, 1));
    EXPECT_FALSE(opl_chip_queue_write(h.chip, 1 << 30, 0x20, 1));
    EXPECT_EQ(h.chip->dropped_writes, 1u);
}

TEST(OplChip, EveryFormatAndLayout)
{
    static const char* layouts[9] = {"", "M", "LR", "LR0", "LRLR", "LR0LR", "LR00LR", "LR000LR", "LR00LRLR"};
    const int sizes[5] = {4, 2, 2, 1, 1};
    for (int fmt = 0; fmt < 5; fmt++)
        for (int ch = 1; ch <= 8; ch++)
        {
            ChipHolder h(1, 44100, ch, fmt);
            ASSERT_NE(h.chip->renderer, nullptr);
            h.chip->sample = fixed_sample;
            h.chip->resync_tick = 0;
            const int frames = 3;
            const int fs = ch * sizes[fmt];
            std::vector<u8> buf(frames * fs + fs, 0xEE); // a partial frame, then a guard byte
            opl_chip_render(h.chip, buf.data(), (int)buf.size() - 1, 5);
            EXPECT_EQ(buf.back(), 0xEE) << "fmt " << fmt << " ch " << ch; // partial frame untouched
            auto value = [&](int idx) -> double
            {
                const u8* p = buf.data() + idx * sizes[fmt];
                switch (fmt)
                {
                    case 0:
                    {
                        float f;
                        std::memcpy(&f, p, 4);
                        return f * 32768.0;
                    }
                    case 1:
                    {
                        i16 v;
                        std::memcpy(&v, p, 2);
                        return v;
                    }
                    case 2:
                    {
                        u16 v;
                        std::memcpy(&v, p, 2);
                        return (int)v - 0x8000;
                    }
                    case 3:
                        return (i8)p[0] * 256.0;
                    default:
                        return ((int)p[0] - 0x80) * 256.0;
                }
            };
            for (int f = 0; f < frames; f++)
                for (int k = 0; k < ch; k++)
                {
                    double expect = 0;
                    switch (layouts[ch][k])
                    {
                        case 'L':
                            expect = 1000;
                            break;
                        case 'R':
                            expect = -2000;
                            break;
                        case 'M':
                            expect = -500;
                            break;
                    }
                    double tol = fmt >= 3 ? 256 : 1.5;
                    EXPECT_NEAR(value(f * ch + k), expect, tol)
                        << "fmt " << fmt << " ch " << ch << " k " << k;
                }
        }
    // A silent chip in unsigned 8 bits is 0x80 everywhere.
    ChipHolder u8chip(1, 22050, 2, 4);
    u8chip.chip->resync_tick = 0;
    std::vector<u8> buf(256, 0);
    opl_chip_render(u8chip.chip, buf.data(), 256, 3);
    for (u8 b : buf)
        ASSERT_EQ(b, 0x80);
}

TEST(OplCore, RhythmModeSoundsSnareAndCymbalOnly)
{
    CoreHolder h;
    opl_core* c = h.c;
    for (int op = 12; op < 18; op++)
    {
        static const int regs[6] = {0x10, 0x13, 0x11, 0x14, 0x12, 0x15};
        int r = regs[op - 12];
        opl_core_write(c, 0x20 + r, 0x21);
        opl_core_write(c, 0x40 + r, 0x00);
        opl_core_write(c, 0x60 + r, 0xF0);
        opl_core_write(c, 0x80 + r, 0x00);
    }
    for (int ch = 6; ch < 9; ch++)
    {
        opl_core_write(c, 0xA0 + ch, 0x50);
        opl_core_write(c, 0xB0 + ch, 0x12);
    }
    opl_core_write(c, 0xBD, 0x20 | 0x01 | 0x04); // hi-hat and tom-tom only
    opl_core_recalc(c);
    int peak = 0;
    for (int i = 0; i < 4000; i++)
    {
        opl_core_sample(c);
        peak = std::max(peak, std::abs((int)c->left));
    }
    EXPECT_EQ(peak, 0);                          // their values go nowhere
    opl_core_write(c, 0xBD, 0x20 | 0x08 | 0x02); // snare and cymbal
    for (int i = 0; i < 4000; i++)
    {
        opl_core_sample(c);
        peak = std::max(peak, std::abs((int)c->left));
    }
    EXPECT_GT(peak, 8000); // doubled rhythm values
}

TEST(OplChip, MutedChipStillConsumesItsQueue)
{
    ChipHolder h(2, 44100, 2, 1);
    h.chip->resync_tick = 0;
    opl_chip_set_muted(h.chip, true);
    opl_chip_queue_write(h.chip, -100, 0xA0, 0x10);
    std::vector<i16> buf(256, 5);
    opl_chip_render(h.chip, buf.data(), 512, 1);
    EXPECT_EQ(h.chip->read_count.load(), 1u);
    EXPECT_EQ(h.chip->cores[1]->output_mask, 0);
    for (i16 s : buf)
        ASSERT_EQ(s, 0);
    opl_chip_set_muted(h.chip, false);
    EXPECT_EQ(h.chip->cores[0]->output_mask, -1);
}

// Block rendering must equal sample-by-sample rendering bit for bit, over
// random register traffic: two- and four-operator routing, feedback, both
// banks, rhythm mode on and off, key-ons and key-offs between blocks, and
// block lengths that do not divide evenly; and a run kept in rhythm mode
// with the drums keyed on and off between blocks.
TEST(OplCore, BlockRenderingMatchesSampleBySample)
{
    for (auto [num, drums] : {std::pair{1u, false}, {1381u, false}, {1381u, true}})
    {
        CoreHolder one(num, num == 1 ? 1 : 1225), block(num, num == 1 ? 1 : 1225);
        u32 seed = 12345 + num + (drums ? 7 : 0);
        auto next = [&seed]()
        {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        opl_core_write(one.c, 0x105, 1);
        opl_core_write(block.c, 0x105, 1);
        std::vector<i16> l(700), r(700);
        for (int round = 0; round < 300; round++)
        {
            int writes = (int)(next() % 24);
            for (int w = 0; w < writes; w++)
            {
                int reg = (int)(next() % 0x200);
                u8 v = (u8)next();
                // Rhythm mode now and then; mostly melodic traffic.
                if ((reg & 0xFF) == 0xBD && round % 5)
                    v &= 0xC0;
                if (reg == 0x105)
                    v |= 1;
                opl_core_write(one.c, reg, v);
                opl_core_write(block.c, reg, v);
            }
            if (drums)
            {
                const u8 v = (u8)(0x20 | (next() & 0xDF));
                opl_core_write(one.c, 0xBD, v);
                opl_core_write(block.c, 0xBD, v);
            }
            opl_core_recalc(one.c);
            opl_core_recalc(block.c);
            int count = 1 + (int)(next() % 700);
            opl_core_render(block.c, count, l.data(), r.data());
            for (int k = 0; k < count; k++)
            {
                opl_core_sample(one.c);
                ASSERT_EQ(one.c->left, l[k]) << "round " << round << " sample " << k;
                ASSERT_EQ(one.c->right, r[k]) << "round " << round << " sample " << k;
            }
        }
        for (int i = 0; i < 36; i++)
        {
            const opl_operator &a = one.c->op[i], &b = block.c->op[i];
            EXPECT_EQ(a.phase, b.phase) << i;
            EXPECT_EQ(a.env_state, b.env_state) << i;
            EXPECT_EQ(a.env_level, b.env_level) << i;
            EXPECT_EQ(a.env_frac, b.env_frac) << i;
            EXPECT_EQ(a.last_out, b.last_out) << i;
            EXPECT_EQ(a.prev_out, b.prev_out) << i;
        }
    }
}

// The rendered output of a fixed piece, pinned by its hash: held two-operator
// voices on every channel (feedback, vibrato, tremolo, every waveform, both
// banks, the modulator feeding the carrier or both sounding), notes keyed off
// into their release, and rhythm mode with the drums struck in a pattern.
// Most samples fall in runs in which the envelopes stand still. Any change to
// the synthesis, in either rendering path, changes the hash.
TEST(OplCore, RhythmPieceOutputIsPinned)
{
    CoreHolder block(1381, 1225), one(1381, 1225);
    u32 block_hash = 2166136261u, one_hash = 2166136261u;
    auto mix = [](u32& h, i16 v) { h = (h ^ (u16)v) * 16777619u; };
    auto both = [&](int reg, int v)
    {
        opl_core_write(block.c, reg, (u8)v);
        opl_core_write(one.c, reg, (u8)v);
    };
    both(0x105, 1);
    both(0x01, 0x20);
    for (int ch = 0; ch < 18; ch++)
    {
        const int bank = ch < 9 ? 0 : 0x100, c9 = ch % 9;
        const int modReg = bank + (c9 / 3) * 8 + c9 % 3, carReg = modReg + 3;
        both(0x20 + modReg, 0x20 | (ch % 3 == 0 ? 0x40 : 0) | (ch % 5 == 1 ? 0x80 : 0) | (1 + ch % 4));
        both(0x20 + carReg, 0x21 | (ch % 4 == 2 ? 0x40 : 0) | (ch % 6 == 3 ? 0x80 : 0));
        both(0x40 + modReg, 0x10 + ch);
        both(0x40 + carReg, (ch % 3) << 6 | (ch & 7));
        both(0x60 + modReg, 0xF3);
        both(0x60 + carReg, 0xE2 + (ch & 3));
        both(0x80 + modReg, 0x35);
        both(0x80 + carReg, 0x24 + (ch & 7));
        both(0xE0 + modReg, ch % 8);
        both(0xE0 + carReg, (ch * 3) % 8);
        both(0xC0 + bank + c9, 0x30 | ((ch % 7) << 1) | (ch % 5 == 3 ? 1 : 0));
    }
    both(0xBD, 0xE0);
    std::vector<i16> l(600), r(600);
    for (int round = 0; round < 120; round++)
    {
        // A new note on a channel every round, the one before it released.
        const int ch = (round * 7) % 18, off = (round * 7 + 11) % 18;
        const int bank = ch < 9 ? 0 : 0x100, offBank = off < 9 ? 0 : 0x100;
        const int fnum = 0x158 + (round * 37) % 0x200;
        both(0xB0 + offBank + off % 9, 0x10);
        both(0xA0 + bank + ch % 9, fnum & 0xFF);
        both(0xB0 + bank + ch % 9, 0x20 | ((2 + round % 5) << 2) | (fnum >> 8));
        if (round % 3 == 0)
            both(0xBD, 0xE0 | (0x01 << (round / 3 % 5)) | (round % 4 == 0 ? 0x10 : 0));
        else if (round % 3 == 2)
            both(0xBD, round % 9 == 2 ? 0x60 : 0xE0);
        opl_core_recalc(block.c);
        opl_core_recalc(one.c);
        const int count = 300 + (round * 53) % 300;
        opl_core_render(block.c, count, l.data(), r.data());
        for (int k = 0; k < count; k++)
        {
            mix(block_hash, l[k]);
            mix(block_hash, r[k]);
            opl_core_sample(one.c);
            mix(one_hash, one.c->left);
            mix(one_hash, one.c->right);
        }
    }
    EXPECT_EQ(block_hash, one_hash);
    EXPECT_EQ(block_hash, 0x6a4ef3b9u);
}

// The tom-tom's values are heard nowhere in rhythm mode, but its history is
// its own feedback and, once rhythm mode ends, that of channel 8's first
// operator: a loud held tom-tom with feedback (with and without vibrato)
// leaves the same history and phase in both rendering paths, and channel 8
// then sounds the same.
TEST(OplCore, TomTomHistoryCarriesOutOfRhythmMode)
{
    for (int fb : {1, 4, 7})
        for (int vibrato : {0, 0x40})
        {
            CoreHolder one(1381, 1225), block(1381, 1225);
            auto both = [&](int reg, int v)
            {
                opl_core_write(one.c, reg, (u8)v);
                opl_core_write(block.c, reg, (u8)v);
            };
            both(0x32, 0x21 | vibrato); // operator 16: held, multiplier 1
            both(0x52, 0x18);           // a total level the tom-tom leaves out
            both(0x72, 0xF0);
            both(0x92, 0x00);
            both(0x35, 0x21); // operator 17
            both(0x55, 0x00);
            both(0x75, 0xF0);
            both(0x95, 0x00);
            both(0xC8, fb << 1);
            both(0xA8, 0x50);
            both(0xB8, 0x12);
            both(0xBD, 0x20 | 0x04); // rhythm mode, the tom-tom struck
            std::vector<i16> l(2100), r(2100);
            for (int part = 0; part < 2; part++)
            {
                opl_core_recalc(one.c);
                opl_core_recalc(block.c);
                opl_core_render(block.c, 2100, l.data(), r.data());
                for (int k = 0; k < 2100; k++)
                {
                    opl_core_sample(one.c);
                    ASSERT_EQ(one.c->left, l[k]) << "fb " << fb << " part " << part << " sample " << k;
                }
                const opl_operator &a = one.c->op[16], &b = block.c->op[16];
                EXPECT_EQ(a.phase, b.phase) << fb;
                EXPECT_EQ(a.last_out, b.last_out) << fb;
                EXPECT_EQ(a.prev_out, b.prev_out) << fb;
                // Then channel 8 plays its two operators again.
                both(0xBD, 0x00);
                both(0xB8, 0x32);
            }
        }
}

// Loud voices with feedback on many channels at once (every feedback depth,
// waveform and decay rate, some with vibrato) render by blocks exactly as
// sample by sample, and leave the same phases, envelopes and histories,
// negative values included: with 18, 13 and 9 such voices, and with the
// rhythm mode's tom-tom among them at the deepest feedback (its history is
// heard nowhere, so only the history shows it). Notes are keyed off into
// their release between blocks of uneven lengths.
TEST(OplCore, ManyFeedbackVoicesMatchSampleBySample)
{
    for (auto [voices, rhythm] : {std::pair{18, false}, {13, false}, {9, false}, {18, true}})
    {
        CoreHolder one(1381, 1225), block(1381, 1225);
        auto both = [&](int reg, int v)
        {
            opl_core_write(one.c, reg, (u8)v);
            opl_core_write(block.c, reg, (u8)v);
        };
        both(0x105, 1);
        both(0x01, 0x20);
        for (int ch = 0; ch < voices; ch++)
        {
            const int bank = ch < 9 ? 0 : 0x100, c9 = ch % 9;
            const int modReg = bank + (c9 / 3) * 8 + c9 % 3, carReg = modReg + 3;
            both(0x20 + modReg, 0x20 | (ch % 3 == 0 ? 0x40 : 0) | (1 + ch % 4));
            both(0x20 + carReg, 0x21);
            both(0x40 + modReg, ch % 4);
            both(0x40 + carReg, 0x08);
            both(0x60 + modReg, 0xF0 | (3 + ch % 5));
            both(0x60 + carReg, 0xF2);
            both(0x80 + modReg, 0x35 + 0x10 * (ch % 3));
            both(0x80 + carReg, 0x24);
            both(0xE0 + modReg, ch % 8);
            both(0xC0 + bank + c9, 0x30 | ((1 + (ch + 5) % 7) << 1)); // 7 on channel 8
            const int fnum = 0x120 + ch * 23;
            both(0xA0 + bank + c9, fnum & 0xFF);
            both(0xB0 + bank + c9, 0x20 | ((2 + ch % 5) << 2) | (fnum >> 8));
        }
        if (rhythm)
            both(0xBD, 0xE0 | 0x04 | 0x01); // the tom-tom and hi-hat struck
        std::vector<i16> l(1100), r(1100);
        int part = 0;
        for (int count : {512, 700, 37, 1024, 300, 1100, 513, 1, 900, 1100})
        {
            opl_core_recalc(one.c);
            opl_core_recalc(block.c);
            opl_core_render(block.c, count, l.data(), r.data());
            for (int k = 0; k < count; k++)
            {
                opl_core_sample(one.c);
                ASSERT_EQ(one.c->left, l[k]) << voices << " voices, part " << part << " sample " << k;
                ASSERT_EQ(one.c->right, r[k]) << voices << " voices, part " << part << " sample " << k;
            }
            // A note released now and then.
            const int off = (part * 5) % voices;
            both(0xB0 + (off < 9 ? 0 : 0x100) + off % 9, 0x10);
            part++;
        }
        for (int i = 0; i < 36; i++)
        {
            const opl_operator &a = one.c->op[i], &b = block.c->op[i];
            EXPECT_EQ(a.phase, b.phase) << voices << " voices, operator " << i;
            EXPECT_EQ(a.env_level, b.env_level) << voices << " voices, operator " << i;
            EXPECT_EQ(a.last_out, b.last_out) << voices << " voices, operator " << i;
            EXPECT_EQ(a.prev_out, b.prev_out) << voices << " voices, operator " << i;
        }
    }
}
