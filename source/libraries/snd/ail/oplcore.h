// Software model of an OPL2/OPL3 FM chip: one register set of 18 channels and
// 36 operators, written register by register, producing one 16-bit stereo
// sample per call at the output rate. Integer only; nothing is allocated
// after opl_core_create. The chip object (oplchip.h) owns cores and feeds
// them from its register queue.
//
// Usage:
//   opl_core* c = opl_core_create(1381, 1225);     // 49716 Hz scaled to 44100
//   opl_core_write(c, 0xA0, 0xB2); ...; opl_core_recalc(c);
//   opl_core_sample(c); use c->left, c->right;
//   opl_core_destroy(c);
#pragma once
#include "zulEngine/source/common/ztypes.h"

constexpr int OPL_NATIVE_RATE = 49716;

struct opl_operator
{
    u32 inc;
    u32 vib_inc[6];
    // The increment for each vibrato position: 0 plain, 1..6 with vibrato.
    u32 incs[7];
    // Feedback of the channel when this is its first operator, else 0.
    u8 fb;
    // The packed wave row of waveform & wave mask.
    const u16* wave_row;
    // All ones when the tremolo flag is set.
    i32 trem_mask;
    u32 phase;
    i32 env_state; // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
    u32 env_rate;
    u32 env_frac;
    i32 env_level; // 0 loudest .. 512 silent
    i32 mod_in;
    i32* sink;
    i32 last_out, prev_out;
    u8 mult;
    i32 sustain_level;
    u8 attack, decay, release;
    u8 ksl;
    u8 total_level;
    u8 wave;
    i8 channel;
    u8 ksr, sustain, vibrato, tremolo;
    i32 atten;
    u8 freq_mark, level_mark;
};

struct opl_channel
{
    u16 fnum;
    u8 block;
    u8 feedback;
    u8 connection;
    u8 out_bits;
    u8 keyed;
    i8 ops[4];
    u8 nops;
};

struct opl_core
{
    u32 num, den;
    u32 lfo_acc;
    u32 vib_counter;
    i32 vib_pos;
    i32 vib_depth;
    u32 trem_counter;
    u8 deep_trem;
    u32 noise;
    u8 wave_mask;
    u8 opl3;
    i32 active_ops, active_channels;
    u8 fourop;
    u8 rhythm;
    u8 note_sel;
    u8 reg_bd;
    i32 acc_centre, acc_left, acc_right, acc_discard;
    i16 left, right;
    i32 output_mask; // 0 mutes, -1 passes
    opl_operator op[36];
    opl_channel ch[18];
};

// Tables built once for every core.
extern i32 opl_exp_table[4097];
extern i16 opl_logsin_table[512];
extern u8 opl_tremolo_table[210];
extern i16 opl_wave_atten[8][2048];
extern i8 opl_wave_sign[8][2048];
// Both in one: the attenuation, with bit 15 set for a negative sign.
extern u16 opl_wave_packed[8][2048];

void opl_build_tables();
opl_core* opl_core_create(u32 num, u32 den);
void opl_core_destroy(opl_core* core);
void opl_core_write(opl_core* core, int reg, u8 value);
void opl_core_recalc(opl_core* core);
void opl_core_sample(opl_core* core);
// The same as count calls of opl_core_sample, each sample's left and right
// stored in turn; faster, as each operator runs a block of samples at once.
void opl_core_render(opl_core* core, int count, i16* left, i16* right);
