// The FM synthesis core: register decoding, operator routing, envelopes and
// the per-sample operator loop.
#include "source/libraries/snd/ail/oplcore.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "zulEngine/source/core/taggedMemory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define OPL_SSE2 1
#else
#define OPL_SSE2 0
#endif

i32 opl_exp_table[4097];
i16 opl_logsin_table[512];
u8 opl_tremolo_table[210];
i16 opl_wave_atten[8][2048];
i8 opl_wave_sign[8][2048];
u16 opl_wave_packed[8][2048];

namespace
{
// The exp table in 16 bits: half the cache footprint in the sample loop.
// Zeros past 4096 let a sum of two terms each up to 4096 index it unclamped.
i16 s_exp16[8193];
// The same followed by its complements (-value - 1, a negative half's
// value), and the wave rows with a negative half's sign as an offset of
// 8193: a level plus a row entry indexes the signed value in one lookup.
i16 s_signedExp[2 * 8193];
u16 s_waveSplit[8 * 2048];
// The noise generator eight steps on: it shifts right and feeds back from bit
// 0, so the next state is the state shifted 8 down with what its low byte
// fed back (s_noiseNext), and the eight noise bits on the way (one a byte)
// follow from that byte alone.
const u32 kNoisePoly = 0x805B6C;
u32 s_noiseNext[256];
u8 s_noiseBits[256][8];
} // namespace

namespace
{
const int kRegToOp[32] = {0,  2,  4,  1,  3,  5,  -1, -1, 6,  8,  10, 7,  9,  11, -1, -1,
                          12, 14, 16, 13, 15, 17, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
const int kMultFactor[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
const int kKslTable[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
const int kVibPos[16] = {0, 1, 2, 1, 0, 4, 5, 4, 0, 2, 3, 2, 0, 5, 6, 5};
const int kSnare[4] = {1, 0, 2, 3};
const u8 kFourOpBit[18] = {0x01, 0x02, 0x04, 0x01, 0x02, 0x04, 0, 0, 0,
                           0x08, 0x10, 0x20, 0x08, 0x10, 0x20, 0, 0, 0};

enum
{
    OP_HIHAT = 14,
    OP_SNARE = 15,
    OP_TOM = 16,
    OP_CYMBAL = 17
};

std::once_flag s_tablesOnce;

void build_tables()
{
    for (int i = 0; i < 4096; i++)
        opl_exp_table[i] = (i32)(8168.0 * std::pow(2.0, -i / 256.0));
    opl_exp_table[4096] = 0;
    for (int i = 0; i <= 4096; i++)
        s_exp16[i] = (i16)opl_exp_table[i];
    for (int i = 0; i < 8193; i++)
    {
        s_signedExp[i] = s_exp16[i];
        s_signedExp[8193 + i] = (i16)~s_exp16[i];
    }
    for (int j = 0; j < 512; j++)
    {
        double v = 0.5 - 256.0 * std::log2(std::sin((j + 0.5) * 3.14159265358979323846 / 1024.0));
        opl_logsin_table[j] = (i16)v;
    }
    int s = 0;
    for (int k = 0; k < 210; k++)
    {
        if (k >= 4)
            s += (k <= 108) ? 1 : -1;
        opl_tremolo_table[k] = (u8)(s / 4);
    }
    for (int p = 0; p < 2048; p++)
    {
        int q = p & 0x1FF, h = (p >> 10) & 1, m = (p >> 9) & 1;
        int Q = opl_logsin_table[m ? 0x1FF - q : q];
        int w45 = opl_logsin_table[(p & 0x100) ? 0x1FF - 2 * (p & 0xFF) : 2 * (p & 0xFF)];
        int v = 4 * p;
        int a[8] = {Q,
                    h ? 4096 : Q,
                    Q,
                    m ? 4096 : opl_logsin_table[q],
                    h ? w45 : 4096,
                    h ? w45 : 4096,
                    opl_logsin_table[511],
                    v == 0 ? 4096 : (v < 4096 ? v : 8192 - v)};
        int sg[8] = {h ? -1 : 1, 1, 1, 1, (h && m) ? -1 : 1, 1, h ? -1 : 1, v >= 4096 ? -1 : 1};
        for (int w = 0; w < 8; w++)
        {
            opl_wave_atten[w][p] = (i16)a[w];
            opl_wave_sign[w][p] = (i8)sg[w];
            opl_wave_packed[w][p] = (u16)(a[w] | (sg[w] < 0 ? 0x8000 : 0));
            s_waveSplit[w * 2048 + p] = (u16)(a[w] + (sg[w] < 0 ? 8193 : 0));
        }
    }
    for (u32 b = 0; b < 256; b++)
    {
        u32 n = b;
        for (int j = 0; j < 8; j++)
        {
            s_noiseBits[b][j] = (u8)(n & 1);
            n = (n >> 1) ^ ((n & 1) ? kNoisePoly : 0);
        }
        s_noiseNext[b] = n;
    }
}

inline i32 clamp16(i32 v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// 64-bit products: the same result as 32 bits wherever those do not overflow.
inline u32 scale(const opl_core* c, u64 v)
{
    return (u32)(v * c->num / c->den);
}

u32 env_rate(const opl_core* c, const opl_operator& op, int rate)
{
    if (rate == 0)
        return 0;
    int fnum = 0, block = 0;
    if (op.channel >= 0)
    {
        fnum = c->ch[op.channel].fnum;
        block = c->ch[op.channel].block;
    }
    int keycode = block * 2 + ((fnum >> (9 - c->note_sel)) & 1);
    int offset = op.ksr ? keycode : block >> 1;
    int r = 4 * rate + offset;
    u64 inc = (u64)((r & 3) + 4) << (r >> 2);
    if (inc > 0x20000)
        inc = 0x20000;
    return scale(c, inc);
}

void key_on_op(opl_core* c, opl_operator& op)
{
    op.env_state = 1;
    op.env_frac = 0;
    op.env_rate = env_rate(c, op, op.attack);
    op.env_level = 512;
}

bool is_rhythm_op(const opl_core* c, int i)
{
    return c->rhythm && i >= 12 && i <= 17;
}

void remove_from_channel(opl_core* c, int opIndex)
{
    opl_operator& op = c->op[opIndex];
    if (op.channel < 0)
        return;
    opl_channel& ch = c->ch[op.channel];
    ch.nops = 0;
    for (int s = 0; s < 4; s++)
    {
        if (ch.ops[s] == opIndex)
            ch.ops[s] = -1;
        if (ch.ops[s] >= 0)
            ch.nops++;
    }
}

void give_op(opl_core* c, int opIndex, int channel, int slot)
{
    opl_operator& op = c->op[opIndex];
    bool changed = op.channel != channel;
    if (changed)
        remove_from_channel(c, opIndex);
    opl_channel& ch = c->ch[channel];
    ch.ops[slot] = (i8)opIndex;
    ch.nops = 0;
    for (int s = 0; s < 4; s++)
        if (ch.ops[s] >= 0)
            ch.nops++;
    if (changed)
    {
        op.channel = (i8)channel;
        op.freq_mark = 1;
        op.env_state = 0;
        op.env_rate = 0;
        op.env_frac = 0;
        op.env_level = 512;
    }
}

i32* out_sink(opl_core* c, int channel)
{
    if (!c->opl3)
        return &c->acc_centre;
    switch (c->ch[channel].out_bits & 0x30)
    {
        case 0x10:
            return &c->acc_left;
        case 0x20:
            return &c->acc_right;
        case 0x30:
            return &c->acc_centre;
        default:
            return &c->acc_discard;
    }
}

void configure_channel(opl_core* c, int ch)
{
    int f = -1;
    if (c->opl3 && kFourOpBit[ch] && (c->fourop & kFourOpBit[ch]))
        f = (ch % 9) < 3 ? ch : ch - 3;
    if (f < 0)
    {
        opl_channel& C = c->ch[ch];
        for (int s = 2; s < 4; s++)
            if (C.ops[s] >= 0)
            {
                int o = C.ops[s];
                C.ops[s] = -1;
                c->op[o].channel = -1; // returns home when its own channel is configured
                c->op[o].freq_mark = 1;
            }
        int a = 2 * ch, b = 2 * ch + 1;
        give_op(c, a, ch, 0);
        give_op(c, b, ch, 1);
        i32* out = out_sink(c, ch);
        c->op[a].sink = C.connection == 0 ? &c->op[b].mod_in : out;
        c->op[b].sink = out;
        c->op[a].fb = C.feedback;
        c->op[b].fb = 0;
        return;
    }
    int s = f + 3;
    int o1 = 2 * f, o2 = 2 * f + 1, o3 = 2 * s, o4 = 2 * s + 1;
    give_op(c, o1, f, 0);
    give_op(c, o2, f, 1);
    give_op(c, o3, f, 2);
    give_op(c, o4, f, 3);
    i32* out = out_sink(c, f);
    int k = c->ch[f].connection + 2 * c->ch[s].connection;
    opl_operator* o = c->op;
    switch (k)
    {
        case 0:
            o[o1].sink = &o[o2].mod_in;
            o[o2].sink = &o[o3].mod_in;
            o[o3].sink = &o[o4].mod_in;
            break;
        case 1:
            o[o1].sink = out;
            o[o2].sink = &o[o3].mod_in;
            o[o3].sink = &o[o4].mod_in;
            break;
        case 2:
            o[o1].sink = &o[o2].mod_in;
            o[o2].sink = out;
            o[o3].sink = &o[o4].mod_in;
            break;
        default:
            o[o1].sink = out;
            o[o2].sink = &o[o3].mod_in;
            o[o3].sink = out;
            break;
    }
    o[o4].sink = out;
    o[o1].fb = c->ch[f].feedback;
    o[o2].fb = o[o3].fb = o[o4].fb = 0;
}

void set_wave_rows(opl_core* c)
{
    for (auto& op : c->op)
        op.wave_row = opl_wave_packed[op.wave & c->wave_mask];
}

void mark_channel(opl_core* c, int ch)
{
    opl_channel& C = c->ch[ch];
    for (int s = 0; s < 4; s++)
        if (C.ops[s] >= 0)
        {
            c->op[C.ops[s]].freq_mark = 1;
            c->op[C.ops[s]].level_mark = 1;
        }
}

u32 phase_inc(const opl_core* c, int fnum, int block, int mult)
{
    u32 base = scale(c, (u64)((u32)fnum << block));
    return mult == 0 ? base : base * (u32)kMultFactor[mult] * 2;
}

inline void step_envelope(opl_core* c, opl_operator& op, int i)
{
    op.env_frac += op.env_rate;
    u32 n = op.env_frac >> 15;
    op.env_frac &= 0x7FFF;
    switch (op.env_state)
    {
        case 0:
            op.env_level = 512;
            break;
        case 1:
            if (n > 0)
            {
                i32 l = op.env_level - (i32)(((i64)op.env_level * n) >> 3) - 1;
                op.env_level = l < 0 ? 0 : l;
            }
            if (op.env_level == 0)
            {
                op.env_state = 2;
                op.env_frac = 0;
                op.env_rate = env_rate(c, op, op.decay);
            }
            break;
        case 2:
            op.env_level += (i32)n;
            if (op.env_level >= op.sustain_level)
            {
                op.env_state = 3;
                op.env_rate = 0;
                op.env_frac = 0;
                op.env_level = op.sustain_level;
            }
            break;
        case 3:
            if (!(op.sustain && !is_rhythm_op(c, i)))
            {
                op.env_state = 4;
                op.env_frac = 0;
                op.env_rate = env_rate(c, op, op.release);
            }
            break;
        case 4:
        {
            i32 l = op.env_level + (i32)n;
            op.env_level = l > 512 ? 512 : l;
            if (op.env_level >= 512)
            {
                op.env_state = 0;
                op.env_rate = 0;
                op.env_frac = 0;
            }
            break;
        }
    }
}
} // namespace

void opl_build_tables()
{
    std::call_once(s_tablesOnce, build_tables);
}

opl_core* opl_core_create(u32 num, u32 den)
{
    opl_build_tables();
    opl_core* c = (opl_core*)ZUL_MALLOC(sizeof(opl_core), zulTag_Static);
    std::memset(c, 0, sizeof(*c));
    c->num = num ? num : 1;
    c->den = den ? den : 1;
    c->wave_mask = 3;
    c->noise = 1;
    c->active_ops = 18;
    c->active_channels = 9;
    c->output_mask = -1;
    for (auto& op : c->op)
    {
        op.channel = -1;
        op.env_level = 512;
        op.sink = &c->acc_discard;
    }
    for (auto& ch : c->ch)
        for (auto& s : ch.ops)
            s = -1;
    for (int ch = 0; ch < 18; ch++)
        configure_channel(c, ch);
    set_wave_rows(c);
    return c;
}

void opl_core_destroy(opl_core* core)
{
    if (core)
        ZUL_FREE(core);
}

void opl_core_write(opl_core* c, int reg, u8 v)
{
    int bank = (reg >> 8) & 1;
    int r = reg & 0xFF;
    if (r == 0x01)
    {
        c->wave_mask = c->opl3 ? 7 : 3;
        set_wave_rows(c);
        return;
    }
    if (bank && r == 0x04)
    {
        if (!c->opl3)
            return;
        u8 old = c->fourop;
        c->fourop = v & 0x3F;
        u8 diff = old ^ c->fourop;
        for (int ch = 0; ch < c->active_channels; ch++)
            if (kFourOpBit[ch] & diff)
                configure_channel(c, ch);
        return;
    }
    if (bank && r == 0x05)
    {
        c->opl3 = v & 1;
        c->wave_mask = c->opl3 ? 7 : 3;
        set_wave_rows(c);
        c->active_ops = c->opl3 ? 36 : 18;
        c->active_channels = c->opl3 ? 18 : 9;
        return;
    }
    if (r == 0x08)
    {
        c->note_sel = (v >> 6) & 1;
        return;
    }
    if (r == 0xBD)
    {
        bool wasRhythm = c->rhythm;
        c->deep_trem = (v >> 7) & 1;
        c->vib_depth = (v & 0x40) ? 8 : 0;
        c->rhythm = (v >> 5) & 1;
        if (c->rhythm && (v & 0x1F))
        {
            u8 fresh = wasRhythm ? (u8)(v & ~c->reg_bd & 0x1F) : (u8)(v & 0x1F);
            if (fresh & 0x01)
                key_on_op(c, c->op[OP_HIHAT]);
            if (fresh & 0x02)
                key_on_op(c, c->op[OP_CYMBAL]);
            if (fresh & 0x04)
                key_on_op(c, c->op[OP_TOM]);
            if (fresh & 0x08)
                key_on_op(c, c->op[OP_SNARE]);
            if (fresh & 0x10)
            {
                opl_channel& C = c->ch[6];
                for (int s = 0; s < 4; s++)
                    if (C.ops[s] >= 0)
                        key_on_op(c, c->op[C.ops[s]]);
            }
        }
        c->reg_bd = v;
        return;
    }
    if (r >= 0xA0 && r <= 0xA8)
    {
        int ch = (r & 0x0F) + 9 * bank;
        c->ch[ch].fnum = (u16)((c->ch[ch].fnum & 0x300) | v);
        mark_channel(c, ch);
        return;
    }
    if (r >= 0xB0 && r <= 0xB8)
    {
        int ch = (r & 0x0F) + 9 * bank;
        opl_channel& C = c->ch[ch];
        C.fnum = (u16)((C.fnum & 0xFF) | ((v & 3) << 8));
        C.block = (v >> 2) & 7;
        mark_channel(c, ch);
        bool key = (v & 0x20) != 0;
        if (C.keyed && !key)
        {
            for (int s = 0; s < 4; s++)
            {
                int o = C.ops[s];
                if (o < 0 || is_rhythm_op(c, o))
                    continue;
                opl_operator& op = c->op[o];
                if (op.env_state >= 1 && op.env_state <= 3)
                {
                    op.env_state = 4;
                    op.env_frac = 0;
                    op.env_rate = env_rate(c, op, op.release);
                }
            }
        }
        else if (!C.keyed && key)
        {
            for (int s = 0; s < 4; s++)
                if (C.ops[s] >= 0)
                    key_on_op(c, c->op[C.ops[s]]);
        }
        C.keyed = key;
        return;
    }
    if (r >= 0xC0 && r <= 0xC8)
    {
        int ch = (r & 0x0F) + 9 * bank;
        opl_channel& C = c->ch[ch];
        C.out_bits = v & 0xF0;
        C.connection = v & 1;
        C.feedback = (v >> 1) & 7;
        configure_channel(c, ch);
        if (kFourOpBit[ch])
            configure_channel(c, (ch % 9) < 3 ? ch + 3 : ch - 3);
        return;
    }
    int group = r & 0xE0;
    if ((group >= 0x20 && group <= 0x80) || group == 0xE0)
    {
        if (r > (group | 0x15))
            return;
        int o = kRegToOp[r & 0x1F];
        if (o < 0)
            return;
        opl_operator& op = c->op[o + 18 * bank];
        switch (group)
        {
            case 0x20:
                op.mult = v & 15;
                op.ksr = (v >> 4) & 1;
                op.sustain = (v >> 5) & 1;
                op.vibrato = (v >> 6) & 1;
                op.tremolo = (v >> 7) & 1;
                op.freq_mark = 1;
                break;
            case 0x40:
                op.ksl = (u8)((((v >> 6) & 1) << 1) | ((v >> 7) & 1));
                op.total_level = v & 63;
                op.level_mark = 1;
                break;
            case 0x60:
                op.attack = v >> 4;
                op.decay = v & 15;
                break;
            case 0x80:
            {
                int sl = v >> 4;
                op.sustain_level = (sl == 15 ? 31 : sl) * 16;
                op.release = v & 15;
                break;
            }
            case 0xE0:
                op.wave = v & 7;
                op.wave_row = opl_wave_packed[op.wave & c->wave_mask];
                break;
        }
    }
}

void opl_core_recalc(opl_core* c)
{
    for (int i = 0; i < c->active_ops; i++)
    {
        opl_operator& op = c->op[i];
        int fnum = 0, block = 0;
        if (op.channel >= 0)
        {
            fnum = c->ch[op.channel].fnum;
            block = c->ch[op.channel].block;
        }
        if (op.freq_mark)
        {
            op.inc = phase_inc(c, fnum, block, op.mult);
            if (op.vibrato)
            {
                if (fnum < 128)
                {
                    for (u32& v : op.vib_inc)
                        v = op.inc;
                }
                else
                {
                    int d1 = (fnum >> 9) & 1, d2 = (fnum >> 8) & 3, d3 = (fnum >> 7) & 7;
                    int f[6] = {fnum + d1, fnum + d2, fnum + d3, fnum - d1, fnum - d2, fnum - d3};
                    for (int k = 0; k < 6; k++)
                        op.vib_inc[k] = phase_inc(c, f[k], block, op.mult);
                }
            }
            op.incs[0] = op.inc;
            for (int k = 0; k < 6; k++)
                op.incs[k + 1] = op.vibrato ? op.vib_inc[k] : op.inc;
            op.freq_mark = 0;
            op.level_mark = 1;
        }
        if (op.level_mark)
        {
            i32 a = op.total_level * 32;
            if (op.ksl > 0)
            {
                i32 k = kKslTable[fnum >> 6] + (block - 8) * 8;
                if (k > 0)
                    a += k << (op.ksl + 2);
            }
            op.atten = a;
            op.level_mark = 0;
        }
    }
}

namespace
{
// Wave position of a rhythm operator in rhythm mode; false for the ones
// whose value goes nowhere (hi-hat and tom-tom).
inline u32 rhythm_position(int i, u32 phase, u32 hihatPhase, int z, i32 m)
{
    switch (i)
    {
        case OP_HIHAT:
        {
            int k = (phase >> 12) & 0x3F;
            bool low = !(k & 2) && !(k & 8) && ((k & 1) == ((k >> 5) & 1));
            int h = low ? (z ? 52 : 13) : (z ? 141 : 180);
            return (u32)(h * 4) & 0x7FF;
        }
        case OP_SNARE:
            return (u32)kSnare[((hihatPhase >> 17) & 2) + z] * 256;
        case OP_CYMBAL:
        {
            int row = (phase >> 14) & 7;
            int col = (hihatPhase >> 13) & 0x3F;
            bool one = ((row & 1) == ((row >> 2) & 1)) && !(col & 2) && ((col & 1) == ((col >> 5) & 1));
            return (one ? 1u : 3u) * 512;
        }
    }
    return ((u32)((i32)phase + m) >> 10) & 0x7FF;
}
} // namespace

namespace
{
// One operator outside rhythm mode's special ones.
inline void plain_operator(opl_core* c, opl_operator& op, int i, int vp, int waveMask, i32 T)
{
    op.phase = (op.phase + op.incs[vp]) & 0x1FFFFF;
    if (op.env_state == 0)
    {
        op.mod_in = 0;
        return;
    }
    // A held sustain has no rate and nothing to step.
    if (!(op.env_state == 3 && op.sustain))
        step_envelope(c, op, i);
    i32 m = op.mod_in * 1024;
    op.mod_in = 0;
    if (op.fb)
        m += ((op.last_out + op.prev_out) * 1024) >> (9 - op.fb);
    u32 w = op.wave_row[((u32)((i32)op.phase + m) >> 10) & 0x7FF];
    i32 atten = op.atten + op.env_level * 8 + (i32)(w & 0x1FFF) + (T & op.trem_mask);
    if (atten > 4096)
        atten = 4096;
    i32 value = s_exp16[atten];
    if (w & 0x8000)
        value = -value - 1;
    // Only first operators read their history; keeping it for all costs less
    // than testing.
    op.prev_out = op.last_out;
    op.last_out = value;
    *op.sink += value;
}

// Operators 12..17 in rhythm mode.
void rhythm_operator(opl_core* c, opl_operator& op, int i, int vp, int waveMask, i32 T, u32 hihatPhase, int z)
{
    op.phase = (op.phase + op.incs[vp]) & 0x1FFFFF;
    if (op.env_state == 0)
    {
        op.mod_in = 0;
        return;
    }
    step_envelope(c, op, i);
    i32 m = op.mod_in * 1024;
    op.mod_in = 0;
    if (op.fb)
        m += ((op.last_out + op.prev_out) * 1024) >> (9 - op.fb);
    const bool silent = i == OP_HIHAT || i == OP_TOM;
    u32 w = opl_wave_packed[op.wave & waveMask][rhythm_position(i, op.phase, hihatPhase, z, m)];
    i32 atten = (silent ? 0 : op.atten) + op.env_level * 8 + (i32)(w & 0x1FFF) + (T & op.trem_mask);
    if (atten > 4096)
        atten = 4096;
    i32 value = opl_exp_table[atten];
    if (w & 0x8000)
        value = -value - 1;
    if (i >= OP_HIHAT)
        value = clamp16(value * 2);
    if (!(i & 1))
    {
        op.prev_out = op.last_out;
        op.last_out = value;
    }
    if (!silent)
        *op.sink += value;
}
} // namespace

namespace
{
// The noise generator and the vibrato and tremolo counters, one sample on.
inline void advance_lfo(opl_core* c)
{
    u32 old = c->noise;
    c->noise >>= 1;
    if (old & 1)
        c->noise ^= kNoisePoly;
    c->lfo_acc += c->num;
    while (c->lfo_acc >= c->den)
    {
        c->lfo_acc -= c->den;
        u32 prev = c->vib_counter;
        c->vib_counter = (c->vib_counter + 1) & 0x1FFF;
        if ((prev >> 10) != (c->vib_counter >> 10))
            c->vib_pos = kVibPos[(((c->vib_counter >> 10) + 2) & 7) + c->vib_depth];
        c->trem_counter = c->trem_counter >= 13439 ? 0 : c->trem_counter + 1;
    }
}
} // namespace

void opl_core_sample(opl_core* c)
{
    c->acc_centre = c->acc_left = c->acc_right = c->acc_discard = 0;
    i32 T = opl_tremolo_table[c->trem_counter >> 6];
    if (!c->deep_trem)
        T /= 4;
    T *= 8;
    const int vp = c->vib_pos;
    const int waveMask = c->wave_mask;
    const int n = c->active_ops;
    if (!c->rhythm)
    {
        for (int i = 0; i < n; i++)
            plain_operator(c, c->op[i], i, vp, waveMask, T);
    }
    else
    {
        const int z = c->noise & 1;
        for (int i = 0; i < 12; i++)
            plain_operator(c, c->op[i], i, vp, waveMask, T);
        // The snare and cymbal read the hi-hat's phase after its step.
        u32 hihatPhase = (c->op[OP_HIHAT].phase + c->op[OP_HIHAT].incs[vp]) & 0x1FFFFF;
        for (int i = 12; i < 18; i++)
            rhythm_operator(c, c->op[i], i, vp, waveMask, T, hihatPhase, z);
        for (int i = 18; i < n; i++)
            plain_operator(c, c->op[i], i, vp, waveMask, T);
    }
    i32 l, r;
    if (!c->opl3)
        l = r = clamp16(c->acc_centre);
    else
    {
        l = clamp16(c->acc_centre + c->acc_left);
        r = clamp16(c->acc_centre + c->acc_right);
    }
    advance_lfo(c);
    c->left = (i16)(l & c->output_mask);
    c->right = (i16)(r & c->output_mask);
}

namespace
{
const int kBlock = 512;
// A row of zeros: the input of an operator that has none.
const i32 kSilence[kBlock] = {};

// The per-sample steps must sit inside their loops, whatever the
// compiler's size estimate says.
#if defined(__GNUC__)
#define OPL_INLINE inline __attribute__((always_inline))
#else
#define OPL_INLINE inline
#endif

// What an operator's quiet samples need beyond the wave and the level: the
// quiet loop is compiled per combination in use, so that a lane holds and
// reads only what it uses. Every lane is right under LANE_ALL.
enum
{
    LANE_FB = 1,   // feedback from its own last two outputs
    LANE_MOD = 2,  // a modulation input that other operators feed
    LANE_VIB = 4,  // vibrato: the increment follows the vibrato position
    LANE_TREM = 8, // tremolo
    LANE_ANY = 16, // lanes of any kind together: feedback may be off
    LANE_ALL = 31
};

// A pointer the compiler must hold as it is, rather than as a table's base
// plus an index kept aside: in a chain of lookups that addition would wait.
template <class P> OPL_INLINE P opaque(P p)
{
#if defined(__GNUC__)
    __asm__("" : "+r"(p));
#endif
    return p;
}

// One operator's state over a block, held in locals. Sinks always lie above
// their source, so an operator's modulation input is complete before it runs.
struct Lane
{
    opl_core* c;
    opl_operator* op;
    const u32* incs;
    const u16* row;
    const i32* modIn;
    i32* sink;
    u32 phase, rate, frac;
    i32 state, level, sustainLevel, base, tremMask, last, prev;
    // (last + prev) * 1024 >> (9 - fb) as one product: the low ten bits
    // are clear, so the shift is exact.
    i32 fbMul;
    u32 fbShift; // the same as a shift, when fb is not 0
    int flags;
    bool held, keepHistory, halved;

    void Load(opl_core* core, opl_operator& o, int i, const i32* in, i32* out, bool fed)
    {
        c = core;
        op = &o;
        incs = o.incs;
        row = o.wave_row;
        modIn = in;
        sink = out;
        phase = o.phase;
        rate = o.env_rate;
        frac = o.env_frac;
        state = o.env_state;
        level = o.env_level;
        sustainLevel = o.sustain_level;
        base = o.atten;
        tremMask = o.trem_mask;
        last = o.last_out;
        prev = o.prev_out;
        fbMul = o.fb ? 1 << (o.fb + 1) : 0;
        fbShift = o.fb + 1u;
        // A rhythm operator's sustain does not hold.
        held = o.sustain && !is_rhythm_op(core, i);
        // Rhythm mode keeps the history of the first operators only.
        keepHistory = !(is_rhythm_op(core, i) && (i & 1));
        flags = (o.fb ? LANE_FB : 0) | (fed || o.mod_in ? LANE_MOD : 0) | (tremMask ? LANE_TREM : 0);
        for (int k = 1; k < 7; k++)
            if (o.incs[k] != o.incs[0])
                flags |= LANE_VIB;
        halved = false;
    }

    // The tom-tom of rhythm mode with feedback, as any feedback lane: its
    // values are doubled (never past 16 bits) and heard nowhere, so the lane
    // runs on halves of its history with the feedback shifted one bit more;
    // its level leaves the total level out. The history must be doubled
    // already (even).
    void AsTomTom(i32* nowhere)
    {
        halved = true;
        base = 0;
        last /= 2;
        prev /= 2;
        fbMul *= 2;
        fbShift += 1;
        sink = nowhere;
    }

    void Store()
    {
        op->phase = phase;
        op->env_rate = rate;
        op->env_frac = frac;
        op->env_state = state;
        op->env_level = level;
        if (keepHistory)
        {
            op->last_out = halved ? last * 2 : last;
            op->prev_out = halved ? prev * 2 : prev;
        }
        op->mod_in = 0;
    }

    // How many of the next samples (at most `limit`) leave the level and
    // state alone: the fraction stays below a whole step. `quietRate` is
    // what the fraction gains per sample meanwhile.
    int Quiet(int limit, u32& quietRate) const
    {
        quietRate = rate;
        if (state == 3 && held)
        {
            quietRate = 0; // a held sustain steps nothing
            return limit;
        }
        bool steady =
            (state == 1 && level != 0) || (state == 2 && level < sustainLevel) || (state == 4 && level < 512);
        if (!steady)
            return 0;
        if (rate == 0)
            return limit;
        u32 r = (0x7FFF - frac) / rate;
        return r < (u32)limit ? (int)r : limit;
    }

    // The envelope one sample on, as step_envelope steps it.
    OPL_INLINE void Envelope()
    {
        if (state == 3 && held)
            return;
        frac += rate;
        u32 n = frac >> 15;
        frac &= 0x7FFF;
        switch (state)
        {
            case 1:
                if (n > 0)
                {
                    i32 l = level - (i32)(((i64)level * n) >> 3) - 1;
                    level = l < 0 ? 0 : l;
                }
                if (level == 0)
                {
                    state = 2;
                    frac = 0;
                    rate = env_rate(c, *op, op->decay);
                }
                break;
            case 2:
                level += (i32)n;
                if (level >= sustainLevel)
                {
                    state = 3;
                    rate = 0;
                    frac = 0;
                    level = sustainLevel;
                }
                break;
            case 3:
                state = 4;
                frac = 0;
                rate = env_rate(c, *op, op->release);
                break;
            default:
            {
                i32 l = level + (i32)n;
                level = l > 512 ? 512 : l;
                if (level >= 512)
                {
                    state = 0;
                    rate = 0;
                    frac = 0;
                }
                break;
            }
        }
    }

    // One sample: the phase, the envelope, the wave and the output.
    OPL_INLINE void Step(int k, const u8* vp, const i32* T)
    {
        phase = (phase + incs[vp[k]]) & 0x1FFFFF;
        if (state == 0)
            return;
        Envelope();
        i32 m = modIn[k] * 1024 + (last + prev) * fbMul;
        u32 w = row[((u32)((i32)phase + m) >> 10) & 0x7FF];
        i32 atten = base + level * 8 + (i32)(w & 0x1FFF) + (T[k] & tremMask);
        if (atten > 4096)
            atten = 4096;
        // A negative half gives -value - 1, all bits flipped.
        i32 value = s_exp16[atten] ^ -(i32)(w >> 15);
        prev = last;
        last = value;
        sink[k] += value;
    }
};

// A lane's registers over a quiet run: the envelope stands, so the level
// is a constant and the fraction is settled once at the end.
// The phase runs unmasked: bits above 21 never reach the wave position. A
// level of 4096 or more silences as the clamp would, and below that the
// sum with the wave's attenuation stays inside the widened exp table.
// Without tremolo the level is fixed for the run, and one lookup from it
// (s_signedExp) gives the signed value. A feedback lane keeps its phase
// shifted up by 11 bits, where the wave position is simply the top 11: the
// wrap at 32 bits is the phase's own wrap, and the feedback term, shifted
// the same, needs no mask.
template <int F> struct QuietLane
{
    static constexpr bool kSplit = !(F & LANE_TREM);
    static constexpr bool kHigh = (F & LANE_FB) != 0;
    static constexpr u32 kUp = kHigh ? 11 : 0;
    u32 incs[7];
    const u16* row;
    const i16* exp; // s_signedExp from the level on
    const i32* modIn;
    i32* sink;
    u32 phase, inc;
    i32 level, tremMask, fbMul;
    u32 fbShift;
    i32 last, prev;

    QuietLane(const Lane& L, int vibPos)
        : row(opaque(kSplit ? s_waveSplit + ((uintptr_t)L.row - (uintptr_t)opl_wave_packed) / 2 : L.row)),
          modIn(L.modIn), sink(L.sink), phase(L.phase << kUp), inc(L.incs[vibPos] << kUp),
          level(std::min(L.base + L.level * 8, 4096)), tremMask(L.tremMask), fbMul(L.fbMul << kUp),
          fbShift(L.fbShift + kUp), last(L.last), prev(L.prev)
    {
        exp = opaque(s_signedExp + level);
        if (F & LANE_VIB)
            for (int j = 0; j < 7; j++)
                incs[j] = L.incs[j] << kUp;
    }

    OPL_INLINE void Step(int k, const u8* vp, const i32* T)
    {
        phase += (F & LANE_VIB) ? incs[vp[k]] : inc;
        u32 at;
        if (F & LANE_FB)
        {
            // Lanes that surely have feedback shift, which waits less than
            // a multiply; a multiplier of 0 stands for none.
            u32 m = (F & LANE_ANY) ? (u32)((last + prev) * fbMul) : (u32)(last + prev) << fbShift;
            if (F & LANE_MOD)
                m += (u32)modIn[k] << 21;
            at = (phase + m) >> 21;
        }
        else if (F & LANE_MOD)
            at = ((phase >> 10) + (u32)modIn[k]) & 0x7FF; // the input's low ten bits are clear
        else
            at = (phase >> 10) & 0x7FF;
        i32 value;
        if (kSplit)
            value = exp[row[at]];
        else
        {
            // Sign-extended, the top bit of the entry fills the word: all ones
            // for a negative half, which flips every bit (-value - 1).
            const i32 w = (i16)row[at];
            i32 atten = level + (w & 0x1FFF) + (T[k] & tremMask);
            atten = atten > 4096 ? 4096 : atten;
            value = s_exp16[atten] ^ (w >> 31);
        }
        prev = last;
        last = value;
        sink[k] += value;
    }

    void Back(Lane& L) const
    {
        L.phase = kHigh ? phase >> 11 : phase & 0x1FFFFF;
        L.last = last;
        L.prev = prev;
    }
};

#if OPL_SSE2
// Lanes of feedback operators over a quiet run, four to a vector, V vectors:
// the phases, histories and wave positions move in vectors and only the
// wave and exp lookups go lane by lane, so many chains share one sample's
// work. As in QuietLane, phases sit shifted up by 11 bits and the wave
// position is their top 11. The feedback term (last + prev) << shift comes
// from a 16 x 16 multiply: the sum fits 16 bits (its upper half is never
// read, so the histories keep only their low halves up to date) and the
// factor 2^(shift - 8) is at most 2^12; the 8 bits left are one shift for all.
template <int V> struct QuietFbVec
{
    static constexpr int kUp = 11;
    static constexpr int N = 4 * V;
    // rowAt: where each lane's wave row starts in s_waveSplit.
    __m128i phase[V], inc[V], last[V], prev[V], factor[V], rowAt[V];
    const i16* exp[N];
    i32* sink[N];

    QuietFbVec(const Lane* L, int vibPos)
    {
        alignas(16) i32 p[N], d[N], a[N], b[N], f[N], r[N];
        for (int j = 0; j < N; j++)
        {
            p[j] = (i32)(L[j].phase << kUp);
            d[j] = (i32)(L[j].incs[vibPos] << kUp);
            a[j] = L[j].last;
            b[j] = L[j].prev;
            f[j] = 1 << (L[j].fbShift + kUp - 8);
            r[j] = (i32)(L[j].row - &opl_wave_packed[0][0]);
            exp[j] = s_signedExp + std::min(L[j].base + L[j].level * 8, 4096);
            sink[j] = L[j].sink;
        }
        for (int h = 0; h < V; h++)
        {
            phase[h] = _mm_load_si128((const __m128i*)(p + 4 * h));
            inc[h] = _mm_load_si128((const __m128i*)(d + 4 * h));
            last[h] = _mm_load_si128((const __m128i*)(a + 4 * h));
            prev[h] = _mm_load_si128((const __m128i*)(b + 4 * h));
            factor[h] = _mm_load_si128((const __m128i*)(f + 4 * h));
            rowAt[h] = _mm_load_si128((const __m128i*)(r + 4 * h));
        }
    }

    // Where vector h's lanes read their waves this sample, as indices into
    // s_waveSplit (below 2^14, so a 16-bit extract takes each whole): one
    // base for all lanes rather than a pointer each to reload.
    OPL_INLINE __m128i Position(int h)
    {
        phase[h] = _mm_add_epi32(phase[h], inc[h]);
        const __m128i m = _mm_slli_epi32(_mm_madd_epi16(_mm_add_epi32(last[h], prev[h]), factor[h]), 8);
        prev[h] = last[h];
        return _mm_add_epi32(_mm_srli_epi32(_mm_add_epi32(phase[h], m), 32 - kUp), rowAt[h]);
    }

    OPL_INLINE i32 Value(int j, int at, int k)
    {
        const i32 v = opaque(exp[j])[s_waveSplit[at]];
        sink[j][k] += v;
        return v;
    }

    OPL_INLINE void Vector(int h, const __m128i& at, int k)
    {
        const int j = 4 * h;
        const i32 v0 = Value(j, _mm_cvtsi128_si32(at), k);
        const i32 v1 = Value(j + 1, _mm_extract_epi16(at, 2), k);
        const i32 v2 = Value(j + 2, _mm_extract_epi16(at, 4), k);
        const i32 v3 = Value(j + 3, _mm_extract_epi16(at, 6), k);
        __m128i x = _mm_cvtsi32_si128(v0);
        x = _mm_insert_epi16(x, v1, 2);
        x = _mm_insert_epi16(x, v2, 4);
        last[h] = _mm_insert_epi16(x, v3, 6);
    }

    void Run(int k, int e)
    {
        for (; k < e; k++)
        {
            __m128i at[V];
            for (int h = 0; h < V; h++)
                at[h] = Position(h);
            for (int h = 0; h < V; h++)
                Vector(h, at[h], k);
        }
    }

    void Back(Lane* L) const
    {
        alignas(16) i32 p[N], a[N], b[N];
        for (int h = 0; h < V; h++)
        {
            // The histories' low halves, sign-extended: their true values.
            _mm_store_si128((__m128i*)(p + 4 * h), _mm_srli_epi32(phase[h], kUp));
            _mm_store_si128((__m128i*)(a + 4 * h), _mm_srai_epi32(_mm_slli_epi32(last[h], 16), 16));
            _mm_store_si128((__m128i*)(b + 4 * h), _mm_srai_epi32(_mm_slli_epi32(prev[h], 16), 16));
        }
        for (int j = 0; j < N; j++)
        {
            L[j].phase = (u32)p[j];
            L[j].last = a[j];
            L[j].prev = b[j];
        }
    }
};
#endif

// N lanes (up to four, or 8 and 12 of plain feedback lanes) sample by
// sample: runs of samples whose envelopes all stand still take the quiet
// step. The vibrato position moves seldom (vpEnd: where each sample's
// position ends), so a quiet run keeps to one and its increments stay
// constant.
template <int F, int N> void run_lanes(Lane* L, int count, const u8* vp, const u16* vpEnd, const i32* T)
{
    constexpr int Q = F & ~LANE_VIB;
    int k = 0;
    while (k < count)
    {
        u32 qr[N] = {};
        int q = (F & LANE_VIB) ? vpEnd[k] - k : count - k;
        for (int j = 0; j < N && q > 0; j++)
            q = L[j].Quiet(q, qr[j]);
        if (q == 0)
        {
            for (int j = 0; j < N; j++)
                L[j].Step(k, vp, T);
            k++;
            continue;
        }
        const int e = k + q;
        const int v = vp[k];
#if OPL_SSE2
        if constexpr (N > 4)
        {
            QuietFbVec<N / 4> g(L, v);
            g.Run(k, e);
            g.Back(L);
            k = e;
            for (int j = 0; j < N; j++)
                L[j].frac += (u32)q * qr[j];
            continue;
        }
#endif
        // Separate locals rather than an array, so that they live in registers.
        QuietLane<Q> a(L[0], v), b(L[N > 1 ? 1 : 0], v), c(L[N > 2 ? 2 : 0], v), d(L[N > 3 ? 3 : 0], v);
        // A lone lane has no chain to wait on: two samples a turn halve the
        // loop's own work.
        if (N == 1)
            for (; k + 1 < e; k += 2)
            {
                a.Step(k, vp, T);
                a.Step(k + 1, vp, T);
            }
        for (; k < e; k++)
        {
            a.Step(k, vp, T);
            if (N > 1)
                b.Step(k, vp, T);
            if (N > 2)
                c.Step(k, vp, T);
            if (N > 3)
                d.Step(k, vp, T);
        }
        a.Back(L[0]);
        if (N > 1)
            b.Back(L[1]);
        if (N > 2)
            c.Back(L[2]);
        if (N > 3)
            d.Back(L[3]);
        for (int j = 0; j < N; j++)
            L[j].frac += (u32)q * qr[j];
    }
}

// Lanes of this kind run 8 or 12 together (QuietFbVec): feedback alone,
// with or without vibrato, where SSE2 is there.
template <int F> constexpr bool kFbVec = OPL_SSE2 && (F | LANE_VIB) == (LANE_FB | LANE_VIB);

template <int F> void run_group(Lane* L, int n, int count, const u8* vp, const u16* vpEnd, const i32* T)
{
    switch (n)
    {
        case 1:
            run_lanes<F, 1>(L, count, vp, vpEnd, T);
            break;
        case 2:
            run_lanes<F, 2>(L, count, vp, vpEnd, T);
            break;
        case 3:
            run_lanes<F, 3>(L, count, vp, vpEnd, T);
            break;
        case 4:
            run_lanes<F, 4>(L, count, vp, vpEnd, T);
            break;
        default:
            if constexpr (kFbVec<F>)
            {
                if (n == 8)
                    run_lanes<F, 8>(L, count, vp, vpEnd, T);
                else
                    run_lanes<F, 12>(L, count, vp, vpEnd, T);
            }
            break;
    }
}

// Lanes of feedback operators go in groups: each waits on its own last
// output every sample, and running several together overlaps those waits.
// Others have no such chain and run one at a time.
void run_any(Lane* L, int n, int count, const u8* vp, const u16* vpEnd, const i32* T)
{
    int f = 0;
    for (int j = 0; j < n; j++)
        f |= L[j].flags;
    switch (f)
    {
        case LANE_FB:
            run_group<LANE_FB>(L, n, count, vp, vpEnd, T);
            break;
        case LANE_FB | LANE_VIB:
            run_group<LANE_FB | LANE_VIB>(L, n, count, vp, vpEnd, T);
            break;
        case 0:
            run_group<0>(L, n, count, vp, vpEnd, T);
            break;
        case LANE_MOD:
            run_group<LANE_MOD>(L, n, count, vp, vpEnd, T);
            break;
        case LANE_VIB:
            run_group<LANE_VIB>(L, n, count, vp, vpEnd, T);
            break;
        case LANE_MOD | LANE_VIB:
            run_group<LANE_MOD | LANE_VIB>(L, n, count, vp, vpEnd, T);
            break;
        default:
            run_group<LANE_ALL>(L, n, count, vp, vpEnd, T);
            break;
    }
}

// An operator that is off stays off for the block: only its phase moves.
void block_idle(opl_operator& op, int count, const u8* vp)
{
    u32 phase = op.phase;
    for (int k = 0; k < count; k++)
        phase += op.incs[vp[k]];
    op.phase = phase & 0x1FFFFF;
    op.mod_in = 0;
}

// One sample of drum I: its wave position, level and value, kept and sent
// as block_drum needs them. `level` is the operator's total level plus its
// envelope's (the hi-hat and tom-tom leave the total out).
template <int I>
OPL_INLINE void drum_sample(Lane& L, int k, i32 level, const i32* T, const u32* hp, const u8* z,
                            const i32* modIn, i32* sink)
{
    const i32 m = modIn[k] * 1024 + (L.last + L.prev) * L.fbMul;
    u32 w = L.row[rhythm_position(I, L.phase, hp[k], z[k], m)];
    i32 atten = level + (i32)(w & 0x1FFF) + (T[k] & L.tremMask);
    if (atten > 4096)
        atten = 4096;
    const i32 value = clamp16((s_exp16[atten] ^ -(i32)(w >> 15)) * 2);
    // Rhythm mode keeps the history of the first operators (the even ones).
    if (!(I & 1))
    {
        L.prev = L.last;
        L.last = value;
    }
    if (I != OP_HIHAT && I != OP_TOM)
        sink[k] += value;
}

// A quiet run of the tom-tom with feedback, as a feedback lane: its values
// are doubled (never past 16 bits) and heard nowhere, so the lane runs on
// halves of its history with the feedback shifted one bit more. Its level
// leaves the total level out.
template <int F> void tom_run(Lane& L, int k, int e, const u8* vp, const i32* T)
{
    i32 nowhere[kBlock];
    Lane H = L;
    H.sink = nowhere;
    H.base = 0;
    H.last = L.last / 2;
    H.prev = L.prev / 2;
    H.fbMul = L.fbMul * 2;
    H.fbShift = L.fbShift + 1;
    QuietLane<F> t(H, vp[k]);
    for (; k < e; k++)
        t.Step(k, vp, T);
    t.Back(H);
    L.phase = H.phase;
    L.last = H.last * 2;
    L.prev = H.prev * 2;
}

// The hi-hat, snare, tom-tom and cymbal of rhythm mode, one sample after
// another: hp holds the hi-hat's phase and z the noise bit of each sample.
// Runs in which the envelope stands (Lane::Quiet) skip its step, and the
// drum's position rule is fixed at compile time.
template <int I>
void block_drum(opl_core* c, int count, const u8* vp, const i32* T, const u32* hp, const u8* z,
                const i32* modIn, i32* sink)
{
    Lane L;
    L.Load(c, c->op[I], I, modIn, sink, false);
    const i32 base = (I == OP_HIHAT || I == OP_TOM) ? 0 : L.base;
    int k = 0;
    while (k < count)
    {
        if (L.state == 0)
        {
            // Off stays off: only the phase moves on.
            for (; k < count; k++)
                L.phase = (L.phase + L.incs[vp[k]]) & 0x1FFFFF;
            break;
        }
        u32 quietRate = 0;
        const int q = L.Quiet(count - k, quietRate);
        if (q == 0)
        {
            L.phase = (L.phase + L.incs[vp[k]]) & 0x1FFFFF;
            L.Envelope();
            drum_sample<I>(L, k, base + L.level * 8, T, hp, z, modIn, sink);
            k++;
            continue;
        }
        const i32 level = base + L.level * 8;
        const int e = k + q;
        // A history not yet doubled (rhythm mode just begun) takes the
        // sample steps below once.
        if (I == OP_TOM && L.fbMul != 0 && !((L.last | L.prev) & 1))
        {
            switch (L.flags & (LANE_VIB | LANE_TREM))
            {
                case 0:
                    tom_run<LANE_FB | LANE_MOD>(L, k, e, vp, T);
                    break;
                case LANE_VIB:
                    tom_run<LANE_FB | LANE_MOD | LANE_VIB>(L, k, e, vp, T);
                    break;
                case LANE_TREM:
                    tom_run<LANE_FB | LANE_MOD | LANE_TREM>(L, k, e, vp, T);
                    break;
                default:
                    tom_run<LANE_FB | LANE_MOD | LANE_VIB | LANE_TREM>(L, k, e, vp, T);
                    break;
            }
            k = e;
            L.frac += (u32)q * quietRate;
            continue;
        }
        // Without tremolo the snare's and cymbal's wave positions take a few
        // fixed values, and so do their values over the run.
        if ((I == OP_SNARE || I == OP_CYMBAL) && L.tremMask == 0)
        {
            i32 value[4];
            for (int p = 0; p < 4; p++)
            {
                const u32 w = L.row[I == OP_SNARE ? kSnare[p] * 256 : (p ? 1 : 3) * 512];
                const i32 atten = std::min(level + (i32)(w & 0x1FFF), 4096);
                value[p] = clamp16((s_exp16[atten] ^ -(i32)(w >> 15)) * 2);
            }
            for (; k < e; k++)
            {
                L.phase = (L.phase + L.incs[vp[k]]) & 0x1FFFFF;
                int p;
                if (I == OP_SNARE)
                    p = (int)((hp[k] >> 17) & 2) + z[k];
                else
                {
                    const u32 row = (L.phase >> 14) & 7, col = (hp[k] >> 13) & 0x3F;
                    p = ((row & 1) == ((row >> 2) & 1)) && !(col & 2) && ((col & 1) == ((col >> 5) & 1));
                }
                sink[k] += value[p];
            }
            L.frac += (u32)q * quietRate;
            continue;
        }
        // The hi-hat and tom-tom are heard nowhere: their values only make
        // the history. When a value does not depend on the history (the
        // hi-hat's never does, the tom-tom's without feedback), only the
        // run's last two values can reach it.
        if ((I == OP_HIHAT || I == OP_TOM) && (I == OP_HIHAT || L.fbMul == 0))
            for (; k < e - 2; k++)
                L.phase = (L.phase + L.incs[vp[k]]) & 0x1FFFFF;
        for (; k < e; k++)
        {
            L.phase = (L.phase + L.incs[vp[k]]) & 0x1FFFFF;
            drum_sample<I>(L, k, level, T, hp, z, modIn, sink);
        }
        L.frac += (u32)q * quietRate;
    }
    L.Store();
}

// Operators with an input get a row of the block each, in turn: two- and
// four-operator routing feeds at most 24 of them.
constexpr int kInputRows = 24;

// The block's sink of each operator, and the input row (`row`, -1 for none)
// of each operator fed by others or holding an input already; false when a
// sink points at or below its source, which only sample-by-sample rendering
// gets right, or when the rows run out.
bool block_sinks(opl_core* c, int n, i32 (*acc)[kBlock], i32 (*mod)[kBlock], i32** sinks, u64* feeders,
                 int* row)
{
    int rows = 0;
    for (int i = 0; i < n; i++)
    {
        feeders[i] = 0;
        row[i] = -1;
        if (c->op[i].mod_in)
        {
            if (rows == kInputRows)
                return false;
            row[i] = rows++;
        }
    }
    for (int i = 0; i < n; i++)
    {
        i32* s = c->op[i].sink;
        if (s == &c->acc_centre)
            sinks[i] = acc[0];
        else if (s == &c->acc_left)
            sinks[i] = acc[1];
        else if (s == &c->acc_right)
            sinks[i] = acc[2];
        else if (s == &c->acc_discard)
            sinks[i] = acc[3];
        else
        {
            // The operator whose input it is, from its place in the array.
            const uintptr_t at = (uintptr_t)s - (uintptr_t)&c->op[0].mod_in;
            const int j = (int)(at / sizeof(opl_operator));
            if (at % sizeof(opl_operator) != 0 || j <= i || j >= n)
                return false;
            if (row[j] < 0)
            {
                if (rows == kInputRows)
                    return false;
                row[j] = rows++;
            }
            sinks[i] = mod[row[j]];
            feeders[j] |= 1ull << i;
        }
    }
    return true;
}

// Each sample's tremolo term, vibrato position and noise bit over the block,
// and the core's counters moved past it, as count steps of advance_lfo leave
// them. The noise goes eight steps at a time. The tremolo term and the
// vibrato position change only when a tick of the LFO clock takes the
// tremolo counter to its next 64 or the vibrato counter to its next 1024, so
// they fill the runs of samples between such ticks.
void lfo_block(opl_core* c, int count, i32* T, u8* vp, u8* z)
{
    u32 noise = c->noise;
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        std::memcpy(z + k, s_noiseBits[noise & 0xFF], 8);
        noise = (noise >> 8) ^ s_noiseNext[noise & 0xFF];
    }
    for (; k < count; k++)
    {
        z[k] = (u8)(noise & 1);
        noise = (noise >> 1) ^ ((noise & 1) ? kNoisePoly : 0);
    }
    c->noise = noise;
    const u64 num = c->num, den = c->den;
    u64 acc = c->lfo_acc;
    u32 vib = c->vib_counter, trem = c->trem_counter;
    i32 pos = c->vib_pos;
    for (k = 0; k < count;)
    {
        i32 t = opl_tremolo_table[trem >> 6];
        if (!c->deep_trem)
            t /= 4;
        // The ticks to the next change, and the samples whose steps make them.
        const u64 d = std::min(64 - (trem & 63), 1024 - (vib & 1023));
        const u64 s = std::min<u64>((d * den - acc + num - 1) / num, (u64)(count - k));
        std::fill(T + k, T + k + s, t * 8);
        std::memset(vp + k, pos, s);
        k += (int)s;
        acc += s * num;
        const u64 ticks = acc / den;
        acc %= den;
        if ((vib & 1023) + ticks >= 1024)
        {
            vib = (u32)((vib + ticks) & 0x1FFF);
            pos = kVibPos[(((vib >> 10) + 2) & 7) + c->vib_depth];
        }
        else
            vib = (u32)((vib + ticks) & 0x1FFF);
        trem = (u32)((trem + ticks) % 13440);
    }
    c->lfo_acc = (u32)acc;
    c->vib_counter = vib;
    c->trem_counter = trem;
    c->vib_pos = pos;
}

// The block's sums clamped to 16 bits and masked: the centre alone on an
// OPL2, the centre plus each side on an OPL3.
void mix_out(const i32 (*acc)[kBlock], bool opl3, i32 mask, int count, i16* left, i16* right)
{
    const i32* centre = acc[0];
    const i32* sideL = opl3 ? acc[1] : kSilence;
    const i32* sideR = opl3 ? acc[2] : kSilence;
    int k = 0;
#if OPL_SSE2
    // A signed pack saturates exactly as clamp16 does.
    const __m128i m = _mm_set1_epi16((short)mask);
    for (; k + 8 <= count; k += 8)
    {
        const __m128i c0 = _mm_loadu_si128((const __m128i*)(centre + k));
        const __m128i c1 = _mm_loadu_si128((const __m128i*)(centre + k + 4));
        const __m128i l =
            _mm_packs_epi32(_mm_add_epi32(c0, _mm_loadu_si128((const __m128i*)(sideL + k))),
                            _mm_add_epi32(c1, _mm_loadu_si128((const __m128i*)(sideL + k + 4))));
        const __m128i r =
            _mm_packs_epi32(_mm_add_epi32(c0, _mm_loadu_si128((const __m128i*)(sideR + k))),
                            _mm_add_epi32(c1, _mm_loadu_si128((const __m128i*)(sideR + k + 4))));
        _mm_storeu_si128((__m128i*)(left + k), _mm_and_si128(l, m));
        _mm_storeu_si128((__m128i*)(right + k), _mm_and_si128(r, m));
    }
#endif
    for (; k < count; k++)
    {
        left[k] = (i16)(clamp16(centre[k] + sideL[k]) & mask);
        right[k] = (i16)(clamp16(centre[k] + sideR[k]) & mask);
    }
}

void render_block(opl_core* c, int count, i16* left, i16* right)
{
    const int n = c->active_ops;
    i32 acc[4][kBlock];
    i32 mod[kInputRows][kBlock];
    i32 nowhere[kBlock]; // where the tom-tom's values go
    int row[36];
    const i32* modRow[36];
    i32* sinks[36];
    u64 feeders[36];
    if (!block_sinks(c, n, acc, mod, sinks, feeders, row))
    {
        for (int k = 0; k < count; k++)
        {
            opl_core_sample(c);
            left[k] = c->left;
            right[k] = c->right;
        }
        return;
    }
    i32 T[kBlock];
    u8 vp[kBlock];
    u8 z[kBlock];
    lfo_block(c, count, T, vp, z);
    // Only the block's own samples: a short block clears less.
    const size_t used = sizeof(i32) * (size_t)count;
    int rows = 0;
    for (int i = 0; i < n; i++)
        rows = std::max(rows, row[i] + 1);
    if (count == kBlock)
    {
        // Whole rows lie end to end: one clear each for all.
        std::memset(acc, 0, sizeof(acc));
        std::memset(mod, 0, sizeof(mod[0]) * (size_t)rows);
    }
    else
    {
        for (auto& a : acc)
            std::memset(a, 0, used);
        for (int r = 0; r < rows; r++)
            std::memset(mod[r], 0, used);
    }
    for (int i = 0; i < n; i++)
    {
        modRow[i] = kSilence;
        if (row[i] >= 0)
        {
            i32* m = mod[row[i]];
            m[0] = c->op[i].mod_in;
            modRow[i] = m;
        }
    }
    // Integer sums come out the same in any order.
    u64 done = 0;
    if (c->rhythm)
    {
        // The snare and cymbal read the hi-hat's phase after its step; the
        // hi-hat and tom-tom feed nothing, so the drums can run first.
        u32 hp[kBlock];
        const opl_operator& hh = c->op[OP_HIHAT];
        u32 p = hh.phase;
        for (int k = 0; k < count; k++)
            hp[k] = p = (p + hh.incs[vp[k]]) & 0x1FFFFF;
        typedef void (*Drum)(opl_core*, int, const u8*, const i32*, const u32*, const u8*, const i32*, i32*);
        static const Drum kDrums[4] = {block_drum<OP_HIHAT>, block_drum<OP_SNARE>, block_drum<OP_TOM>,
                                       block_drum<OP_CYMBAL>};
        for (int i = OP_HIHAT; i <= OP_CYMBAL; i++)
        {
            const opl_operator& op = c->op[i];
            if (op.env_state == 0)
                block_idle(c->op[i], count, vp);
            else if (i == OP_TOM && op.fb && !((op.last_out | op.prev_out) & 1))
                continue; // a feedback lane among the others (Lane::AsTomTom)
            else
                kDrums[i - OP_HIHAT](c, count, vp, T, hp, z, modRow[i], sinks[i]);
            done |= 1ull << i;
        }
    }
    for (int i = 0; i < n; i++)
        if (!(done >> i & 1) && c->op[i].env_state == 0)
        {
            block_idle(c->op[i], count, vp);
            done |= 1ull << i;
        }
    u16 vpEnd[kBlock];
    for (int k = count - 1, end = count; k >= 0; k--)
    {
        if (k + 1 < count && vp[k + 1] != vp[k])
            end = k + 1;
        vpEnd[k] = (u16)end;
    }
    // Rounds: every operator whose feeders have all run is ready. Feedback
    // operators go four at a time by the work they share (up to twelve when
    // feedback is all they have), the rest alone.
    u64 all = n == 64 ? ~0ull : (1ull << n) - 1;
    while ((done & all) != all)
    {
        int ready[36], nReady = 0;
        for (int i = 0; i < n; i++)
            if (!(done >> i & 1) && !(feeders[i] & ~done))
                ready[nReady++] = i;
        Lane lanes[36];
        for (int j = 0; j < nReady; j++)
        {
            const int i = ready[j];
            lanes[j].Load(c, c->op[i], i, modRow[i], sinks[i], feeders[i] != 0);
            if (c->rhythm && i == OP_TOM)
            {
                std::memset(nowhere, 0, sizeof(i32) * (size_t)count);
                lanes[j].AsTomTom(nowhere);
            }
        }
        // Feedback lanes of one kind together.
        bool taken[36] = {};
        for (int j = 0; j < nReady; j++)
        {
            if (taken[j])
                continue;
            const int kind = lanes[j].flags | LANE_VIB;
            int most = 4;
            if (OPL_SSE2 && kind == (LANE_FB | LANE_VIB))
            {
                int alike = 0;
                for (int o = j; o < nReady; o++)
                    alike += !taken[o] && (lanes[o].flags | LANE_VIB) == kind;
                // Sixteen together measured slower than twelve.
                most = alike >= 12 ? 12 : alike >= 8 ? 8 : 4;
            }
            Lane group[12];
            int size = 0;
            group[size++] = lanes[j];
            taken[j] = true;
            if (lanes[j].flags & LANE_FB)
                for (int o = j + 1; o < nReady && size < most; o++)
                    if (!taken[o] && (lanes[o].flags | LANE_VIB) == kind)
                    {
                        group[size++] = lanes[o];
                        taken[o] = true;
                    }
            run_any(group, size, count, vp, vpEnd, T);
            for (int g = 0; g < size; g++)
                group[g].Store();
        }
        for (int j = 0; j < nReady; j++)
            done |= 1ull << ready[j];
    }
    mix_out(acc, c->opl3 != 0, c->output_mask, count, left, right);
    c->acc_centre = acc[0][count - 1];
    c->acc_left = acc[1][count - 1];
    c->acc_right = acc[2][count - 1];
    c->acc_discard = acc[3][count - 1];
    c->left = left[count - 1];
    c->right = right[count - 1];
}
} // namespace

void opl_core_render(opl_core* c, int count, i16* left, i16* right)
{
    while (count > 0)
    {
        int len = count < kBlock ? count : kBlock;
        render_block(c, len, left, right);
        left += len;
        right += len;
        count -= len;
    }
}
