// The FM voice driver: chip kinds and ports, the timbre cache, voices and
// channel stealing, and the register updates of each voice.
#include "source/libraries/snd/ail/opldrv.h"

#include <cstring>

#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/audio_interface.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"

// Turns MIDI channel messages into FM register writes. A program change picks a cached timbre, a
// note-on copies that timbre into a voice and finds it a chip channel, and controllers and bends
// mark register groups dirty for update_voice to write out. Writes pass through opl_write_reg to
// the port function chosen at install, which queues them on opl_output_chip. The functions share
// opl_state, so opl_driver_install must run first to pick the chip kind, then the port, reset and
// voice setup hooks that depend on it. The value 255 stands for "none" in timbre, owner and
// channel fields.
opl_chip* opl_output_chip;
OplDriverState opl_state;

namespace
{
OplDriverState& S = opl_state;

// Register offsets of the 18 operators in one bank; the numbering skips 6, 7, 14 and 15.
const u8 kOpOffset[18] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21};
// Index into kOpOffset of a channel's first operator; the second is 3 further on. Channel 3 gives
// indices 6 and 9, so offsets 8 and 11.
const u8 kChannelOp[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
// Channels that can start a four-operator pair; the partner is the channel 3 higher. The position
// in this table is also the pair's bit in register 0x104.
const u8 kFourOpChannel[6] = {0, 1, 2, 9, 10, 11};
// Velocity in steps of 8 to a scale factor: velocity 100 is index 12, giving 118. Even the softest
// note keeps 82 of 127.
const u8 kVelGraph[16] = {82, 85, 88, 91, 94, 97, 100, 103, 106, 109, 112, 115, 118, 121, 124, 127};
// Which operators of a four-operator voice are heard directly and so follow the note level,
// indexed by the two connection bits. Bit 0 is the first operator of the pair of operators, bit 1
// the second. Operators that only modulate keep their timbre level, since scaling them would
// change the tone and not the loudness.
const u8 kScaledFirst[4] = {0, 1, 2, 1};
const u8 kScaledSecond[4] = {2, 2, 2, 3};

// F-numbers per semitone (rows) and sixteenth (columns); negative: used with block - 1.
const i16 kPitch[12][16] = {
    {-690, -692, -695, -697, -700, -702, -705, -707, -710, -713, -715, -718, -720, -723, -726, -728},
    {-731, -733, -736, -739, -741, -744, -747, -749, -752, -755, -758, -760, -763, -766, -769, -771},
    {-774, -777, -780, -783, -785, -788, -791, -794, -797, -800, -803, -806, -809, -811, -814, -817},
    {-820, -823, -826, -829, -832, -835, -838, -841, -844, -847, -850, -854, -857, -860, -863, -866},
    {-869, -872, -875, -879, -882, -885, -888, -891, -895, -898, -901, -904, -908, -911, -914, -917},
    {-921, -924, -927, -931, -934, -937, -941, -944, -948, -951, -955, -958, -961, -965, -968, -972},
    {-975, -979, -983, -986, -990, -993, -997, -1000, -1004, -1008, -1011, -1015, -1019, -1022, 513, 515},
    {517, 519, 520, 522, 524, 526, 528, 530, 532, 534, 536, 538, 540, 542, 544, 545},
    {547, 549, 551, 553, 555, 557, 559, 561, 564, 566, 568, 570, 572, 574, 576, 578},
    {580, 582, 584, 586, 588, 591, 593, 595, 597, 599, 601, 604, 606, 608, 610, 612},
    {615, 617, 619, 621, 623, 626, 628, 630, 633, 635, 637, 639, 642, 644, 646, 649},
    {651, 653, 656, 658, 661, 663, 665, 668, 670, 673, 675, 677, 680, 682, 685, 687},
};

// Rises to full at 63 and stays there, so a centred pan of 64 gives 127 on both sides: 64 directly
// and 127 - 64 = 63 for the other. Pan 0 gives 0 and 127.
u8 pan_table(int i)
{
    return i < 63 ? (u8)(2 * i) : 127;
}

// ---- ports ----

void queue(u16 reg, u8 value)
{
    // With no chip attached the write is dropped, while the voice bookkeeping carries on as usual.
    if (opl_output_chip)
        opl_chip_queue_write(opl_output_chip, (i32)xmidi_service_count.load(std::memory_order_relaxed), reg,
                             value);
}

// Reached when a write goes to a port outside the layout that opl_set_ports set up for the current
// chip kind.
void bad_port()
{
    zul::AssertFailed("0", __FILE__, __LINE__);
}

// Models the address and data pair: the first write latches a register number, the second sends a
// value to it. The address must therefore be written before its data.
void port_single(int port, u8 v) // OPL2 at the register port
{
    if (port == S.register_port)
        S.latch[0] = v;
    else if (port == S.register_port + 1)
        queue(S.latch[0], v);
    else
        bad_port();
}

// Offsets 0 and 2 latch an address, 1 and 3 carry data. The second pair's registers are queued
// with 0x100 added, which is how the second chip or bank is told apart. In dual mode this needs
// the four ports to be consecutive from S.ports[0].
void port_pair(int port, u8 v) // two address/data pairs: dual OPL2 or OPL3's two banks
{
    int base = S.dual ? S.ports[0] : S.register_port;
    int k = port - base;
    switch (k)
    {
        case 0:
        case 2:
            S.latch[k / 2] = v;
            break;
        case 1:
            queue(S.latch[0], v);
            break;
        case 3:
            queue((u16)(0x100 | S.latch[1]), v);
            break;
        default:
            bad_port();
    }
}

void port_none(int, u8)
{
    // These cards have no port layer here: stay silent, and say so once.
    if (!S.warned_no_ports)
    {
        // opl_driver_install clears this flag, so a new install can warn again.
        S.warned_no_ports = true;
        zulPlatform::cApp->Warning("FM music driver \"%s\" has no software chip ports: music is silent\n",
                                   S.music_driver ? S.music_driver : "");
    }
}

void out(int port, u8 v)
{
    S.port_write(port, v);
}

// ---- cache ----

int cache_find(int bank, int patch)
{
    // Flag 0x80 marks an entry in use; bank and patch in an entry without it are stale and must
    // not match.
    for (int i = 0; i < OPL_CACHE_ENTRIES; i++)
        if ((S.entry[i].flags & 0x80) && S.entry[i].bank == bank && S.entry[i].patch == patch)
            return i;
    return 255;
}

const u8* timbre_data(int entry)
{
    return S.cache + S.entry[entry].offset;
}

void release_voice(OplVoice& v);

// Frees the least recently used timbre that is not protected (flag 0x40) and returns false when
// there is none. Timbres lie packed in the cache, so the later ones move down and every index or
// offset that refers to the old layout has to be mended before returning.
bool evict()
{
    int victim = -1;
    for (int i = 0; i < OPL_CACHE_ENTRIES; i++)
    {
        const OplTimbreEntry& e = S.entry[i];
        if ((e.flags & 0x80) && !(e.flags & 0x40) && (victim < 0 || e.stamp <= S.entry[victim].stamp))
            victim = i;
    }
    if (victim < 0)
        return false;
    OplTimbreEntry& e = S.entry[victim];
    // A timbre begins with its own size, low byte first. It must be read before the memmove
    // overwrites it.
    u32 size = (u32)(S.cache[e.offset] | (S.cache[e.offset + 1] << 8));
    std::memmove(S.cache + e.offset, S.cache + e.offset + size, (size_t)(S.cache_used - e.offset - size));
    S.cache_used -= (i32)size;
    u32 gone = e.offset;
    e.flags = 0;
    // Channels and percussion keys that pointed at the victim fall back to 255, otherwise they
    // would play whatever timbre is put in this entry next.
    for (auto& m : S.midi)
        if (m.timbre == victim)
            m.timbre = 255;
    for (u8& p : S.percussion)
        if (p == victim)
            p = 255;
    // Entries behind the gap moved down by size bytes, so their offsets follow.
    for (auto& o : S.entry)
        if ((o.flags & 0x80) && o.offset > gone)
            o.offset -= size;
    for (int i = 0; i < S.voices; i++)
    {
        OplVoice& v = S.voice[i];
        if (v.in_use && v.timbre == victim)
        {
            release_voice(v);
            // release_voice returns early for a voice still waiting for a chip channel, so the
            // slot is freed here as well.
            v.in_use = 0;
        }
    }
    return true;
}

// ---- voices ----

void write_levels(const OplVoice& v, int reg, int op, int level, u8 noteLevel, u8 left, u8 right, bool scaled)
{
    u8 ksl = v.ksl[op];
    if (!S.dual)
    {
        int l = scaled ? level * noteLevel / 127 : level;
        opl_write_reg(reg, (u8)(ksl | (63 - l)));
        return;
    }
    int l = scaled ? level * left / 127 : level;
    int r = scaled ? level * right / 127 : level;
    out(S.ports[0], (u8)reg);
    out(S.ports[2], (u8)reg);
    out(S.ports[1], (u8)(ksl | (63 - l)));
    out(S.ports[3], (u8)(ksl | (63 - r)));
}

// Makes up for what the shift by 7 loses: 127 * 127 >> 7 is 126, and the added 1 restores 127.
// Zero stays zero, so a silent channel remains silent.
u8 level_plus(int v)
{
    return (u8)(v ? v + 1 : 0);
}

// Writes the register groups marked in v.dirty and clears their bits. Bit 0x80 is vibrato and
// multiplier, 0x40 levels, 0x20 envelope, 0x10 waves, 0x08 connection, feedback and pan, 0x01 key
// and pitch. A voice without a chip channel returns at once and keeps its dirty bits.
void update_voice(OplVoice& v)
{
    if (v.opl_channel == 255)
        return;
    const OplMidiChannel& m = S.midi[v.channel];
    u8 noteLevel = 0, left = 0, right = 0;
    {
        int ch = (m.volume * m.expression) >> 7;
        ch = level_plus(ch);
        noteLevel = level_plus((ch * v.vel_scale) >> 7);
        if (S.dual)
        {
            // The first chip's level grows with pan and the second chip's falls. At noteLevel 127,
            // pan 32 gives 64 and 127.
            left = level_plus((pan_table(m.pan) * noteLevel) >> 7);
            right = level_plus((pan_table(127 - m.pan) * noteLevel) >> 7);
        }
    }
    int c = v.opl_channel;
    if (S.opl3)
    {
        // The pair's bit in 0x104 has to match the voice type before its operators are written, as
        // it decides whether the two channels work as one. S.reg104 is a copy of the register,
        // which saves writing it when nothing changes.
        u8 val = S.reg104;
        int pair = -1;
        for (int i = 0; i < 6; i++)
            if (kFourOpChannel[i] == c || kFourOpChannel[i] + 3 == c)
                pair = i;
        if (pair >= 0)
        {
            if (v.type == 3)
                val |= (u8)(1 << pair);
            else
                val &= (u8) ~(1 << pair);
            if (val != S.reg104)
            {
                bool cleared = (S.reg104 & ~val) != 0;
                S.reg104 = val;
                opl_write_reg(0x104, val);
                // Splitting a pair turns its other channel back into a separate one. Giving it the
                // fastest release and keying it off keeps leftovers of the old four-operator note
                // from sounding there.
                if (cleared)
                {
                    int f = kFourOpChannel[pair];
                    int other = c == f ? f + 3 : f;
                    int bank = other / 9, cc = other % 9;
                    int o1 = kOpOffset[kChannelOp[cc]], o2 = kOpOffset[kChannelOp[cc] + 3];
                    opl_write_reg(0x80 + o1 + 0x100 * bank, 0x0F);
                    opl_write_reg(0x80 + o2 + 0x100 * bank, 0x0F);
                    opl_write_reg(0xB0 + cc + 0x100 * bank, 0);
                }
            }
        }
    }
    // A four-operator voice is written in two passes, channel c + 3 first. The key-on is then the
    // last write, after all four operators have been set.
    int passes = v.type == 3 ? 2 : 1;
    u8 done = 0;
    for (int pass = 0; pass < passes; pass++)
    {
        bool second = v.type == 3 && pass == 0; // operators 3 and 4 on channel c + 3
        int chn = second ? c + 3 : c;
        int pi = second ? 1 : 0;
        int opA = 2 * pi, opB = 2 * pi + 1;
        int bank = chn / 9, cc = chn % 9;
        int regA = kOpOffset[kChannelOp[cc]] + 0x100 * bank;
        int regB = kOpOffset[kChannelOp[cc] + 3] + 0x100 * bank;
        if (v.dirty & 0x80)
        {
            // The modulation wheel acts as a switch: from 64 up it forces the vibrato bit on,
            // below that the timbre's own bit in v.upper decides.
            u8 vib = m.modulation >= 64 ? 0x40 : 0;
            opl_write_reg(0x20 + regA, (u8)(v.mult[opA] | v.upper[opA] | vib));
            opl_write_reg(0x20 + regB, (u8)(v.mult[opB] | v.upper[opB] | vib));
            done |= 0x80;
        }
        if (v.dirty & 0x40)
        {
            write_levels(v, 0x40 + regA, opA, v.level[opA], noteLevel, left, right, (v.scaled[pi] & 1) != 0);
            write_levels(v, 0x40 + regB, opB, v.level[opB], noteLevel, left, right, (v.scaled[pi] & 2) != 0);
            done |= 0x40;
        }
        if (v.dirty & 0x20)
        {
            opl_write_reg(0x60 + regA, v.ad[opA]);
            opl_write_reg(0x60 + regB, v.ad[opB]);
            opl_write_reg(0x80 + regA, v.sr[opA]);
            opl_write_reg(0x80 + regB, v.sr[opB]);
            done |= 0x20;
        }
        if (v.dirty & 0x10)
        {
            opl_write_reg(0xE0 + regB, v.wave[opB]);
            opl_write_reg(0xE0 + regA, v.wave[opA]);
            done |= 0x10;
        }
        if (v.dirty & 0x08)
        {
            u8 conn = second ? (u8)((v.connection >> 1) & 1) : (u8)(v.connection & 1);
            u8 fb = second ? 0 : v.feedback[0];
            u8 val = (u8)(conn | (fb << 1));
            if (S.opl3)
            {
                // Both outputs are on by default; a pan at or beyond a threshold clears one of the
                // two bits through the mask of the chip kind. Between the thresholds both stay on,
                // so pan has three positions here.
                val |= 0x30;
                if (m.pan <= S.pan_low)
                    val &= S.mask_low;
                else if (m.pan >= S.pan_high)
                    val &= S.mask_high;
            }
            opl_write_reg(0xC0 + cc + 0x100 * bank, val);
            done |= 0x08;
        }
        if (!second && (v.dirty & 0x01))
        {
            int creg = 0xA0 + cc + 0x100 * bank;
            if (!(v.key_on_bits & 0x20))
            {
                // Clears just the key bit. Block and F-number stay in place, so the release tail
                // keeps its pitch.
                v.last_b0 &= 0xDF;
                opl_write_reg(creg + 0x10, v.last_b0);
            }
            else
            {
                // Bend in 1/256 semitone: the centre 8192 >> 5 is 256, times 12 is 3072, so the
                // result is 0. The full range is about an octave either way.
                int bend = ((((m.bend_high << 7) | m.bend_low) >> 5) * 12) - 3072;
                // Notes outside the chip's eight octaves are folded back by octaves into 0 to 95,
                // keeping the note name.
                int n = v.note + v.transpose - 12;
                while (n < 0)
                    n += 12;
                while (n > 95)
                    n -= 12;
                // Pitch in sixteenths of a semitone, rounded. Bending may push it out of range
                // again, so it is folded by 192, one octave, into 0 to 1535.
                int P = (n * 256 + bend + 8) >> 4;
                while (P < 0)
                    P += 192;
                while (P > 1535)
                    P -= 192;
                // Note 69 with no bend or transpose: n is 57, P is 912, s is 57, so block 4 and
                // row 9, column 0, which gives F-number 580, or 440 Hz.
                int s = P >> 4;
                int block = s / 12;
                int F = kPitch[s % 12][P & 15];
                if (F < 0)
                {
                    F = -F;
                    block--;
                    // The lowest octave has no block below it, so the F-number is halved instead:
                    // 690 in block -1 becomes 345 in block 0.
                    if (block < 0)
                    {
                        block = 0;
                        F /= 2;
                    }
                }
                opl_write_reg(creg, (u8)(F & 0xFF));
                // The byte holds the key bit, three bits of block and the top two of the F-number.
                // For the example above it is 0x20 | 0x10 | 2 = 0x32, after 0x44 in the low
                // register.
                v.last_b0 = (u8)(v.key_on_bits | (block << 2) | (F >> 8));
                opl_write_reg(creg + 0x10, v.last_b0);
            }
            done |= 0x01;
        }
    }
    // Cleared after both passes, because the second pass of a four-operator voice tests the same
    // bits.
    v.dirty &= (u8)~done;
}

// Gives the chip channel back without writing registers. S.owner and the MIDI channel's held count
// must change together with take_channel, as the search for free channels and the stealing
// priorities rest on them.
void free_channels(OplVoice& v)
{
    if (v.opl_channel == 255)
        return;
    S.owner[v.opl_channel] = 255;
    if (v.type == 3 && S.opl3)
        S.owner[v.opl_channel + 3] = 255;
    if (S.midi[v.channel].held)
        S.midi[v.channel].held--;
    v.opl_channel = 255;
}

// Keys the voice off and frees its channel at once; the chip goes on playing the release until
// another voice takes that channel. A voice still waiting is left untouched, so callers that want
// it gone clear in_use themselves.
void release_voice(OplVoice& v)
{
    if (v.opl_channel == 255)
        return;
    v.key_on_bits = 0;
    // The key-off goes out through update_voice, so it has to happen before free_channels forgets
    // the channel number.
    v.dirty |= 0x01;
    update_voice(v);
    free_channels(v);
    v.in_use = 0;
}

bool four_op(const OplVoice& v)
{
    return S.opl3 && v.type == 3;
}

// The caller must have made the channel free first, and c + 3 too for a four-operator voice. The
// owner is stored as a MIDI channel, not a voice index.
void take_channel(OplVoice& v, int c)
{
    v.opl_channel = (u8)c;
    S.owner[c] = v.channel;
    if (four_op(v))
        S.owner[c + 3] = v.channel;
    S.midi[v.channel].held++;
}

// Called when a new note finds no free chip channel. It gives channels to waiting voices in order
// of priority by ending the weakest sounding ones, and stops when no voice waits or the best
// waiting one ranks below its victim. Victims end for good; waiting voices that lose keep their
// slot and may win in a later call.
void steal_voices()
{
    // Sized for the 20 voices of an OPL3. Slots of unused voices stay unset and are skipped below.
    int prio[20];
    int inUse = 0;
    for (int i = 0; i < S.voices; i++)
    {
        OplVoice& v = S.voice[i];
        if (!v.in_use)
            continue;
        inUse++;
        // A protect controller of 64 or more puts the channel above ordinary voices. Subtracting
        // the held count makes busy channels give way: with 3 channels held the priority is 0x7FFF
        // - 3, so a note on a MIDI channel holding none wins.
        int p = S.midi[v.channel].protect >= 64 ? 0xFFFF : v.priority;
        p -= S.midi[v.channel].held;
        prio[i] = p < 0 ? 0 : p;
    }
    for (int round = 0; round < inUse; round++)
    {
        int waiting = -1, victim = -1, victim4 = -1;
        for (int i = 0; i < S.voices; i++)
        {
            OplVoice& v = S.voice[i];
            if (!v.in_use)
                continue;
            if (v.opl_channel == 255)
            {
                // Ties go to the higher slot index, here and for the victims.
                if (waiting < 0 || prio[i] >= prio[waiting])
                    waiting = i;
            }
            else
            {
                if (victim < 0 || prio[i] <= prio[victim])
                    victim = i;
                // A four-operator voice can start only on a channel from kFourOpChannel, so the
                // weakest voice on one of those is tracked separately.
                bool onFour = false;
                for (u8 f : kFourOpChannel)
                    if (v.opl_channel == f)
                        onFour = true;
                if (onFour && (victim4 < 0 || prio[i] <= prio[victim4]))
                    victim4 = i;
            }
        }
        if (waiting < 0)
            return;
        OplVoice& w = S.voice[waiting];
        int vi = four_op(w) ? victim4 : victim;
        // Equal priority is enough to steal; a priority of 0 never steals.
        if (vi < 0 || prio[waiting] < prio[vi] || prio[waiting] == 0)
            return;
        OplVoice& victimVoice = S.voice[vi];
        int c = victimVoice.opl_channel;
        if (four_op(w) && victimVoice.type != 3)
        {
            // The pair's other channel must be free for four operators.
            for (int i = 0; i < S.voices; i++)
                if (S.voice[i].in_use && S.voice[i].opl_channel == c + 3)
                    release_voice(S.voice[i]);
        }
        release_voice(victimVoice);
        take_channel(w, c);
        // The channel still holds the victim's registers, so the full set is rewritten.
        w.dirty = 0xF9;
        update_voice(w);
    }
}

// One operator's five timbre bytes: its characteristic (the upper bits
// and the multiplier), key scale and level, attack and decay, sustain and
// release, and wave.
void load_operator(OplVoice& v, int op, const u8* b)
{
    v.upper[op] = b[0] & 0xF0;
    v.mult[op] = b[0] & 0x0F;
    // Turns the stored attenuation into a loudness so that it can be multiplied by the note level.
    // Byte 0x4A gives key scale 0x40 and level 63 - 10 = 53.
    v.level[op] = (u8)(63 - (b[1] & 0x3F));
    v.ksl[op] = b[1] & 0xC0;
    v.ad[op] = b[2];
    v.sr[op] = b[3];
    v.wave[op] = b[4];
}

// Layout: two bytes of size, one for note or transpose, five for the first operator, one for
// feedback and connection, five for the second, 14 in total. The values are copied into the voice,
// so later updates do not read the cache.
void load_timbre(OplVoice& v, const u8* t)
{
    v.type = 0;
    v.key_on_bits = 0x20;
    v.priority = 0x7FFF;
    load_operator(v, 0, t + 3);
    load_operator(v, 1, t + 9);
    v.feedback[0] = (t[8] >> 1) & 7;
    v.connection = t[8] & 1;
    // The second operator is always heard; the first is heard too when the connection bit puts
    // them side by side.
    v.scaled[0] = (u8)(2 | (v.connection ? 1 : 0));
    v.dirty = 0xF9;
}

// Adds the second pair of operators and must run after load_timbre, whose type, connection and
// scaling it replaces. Bits 0 and 7 of byte 8 become connection bits 0 and 1.
void load_timbre4(OplVoice& v, const u8* t)
{
    v.type = 3;
    v.connection = (u8)((t[8] & 1) | ((t[8] >> 6) & 2));
    load_operator(v, 2, t + 14);
    load_operator(v, 3, t + 20);
    v.feedback[1] = 0;
    v.scaled[0] = kScaledFirst[v.connection];
    v.scaled[1] = kScaledSecond[v.connection];
}

// Ends the matching voices, or marks them as sustained while the pedal is down (64 or more),
// leaving release_sustained to end them later.
void note_off(int channel, int key)
{
    for (int i = 0; i < S.voices; i++)
    {
        OplVoice& v = S.voice[i];
        if (!v.in_use || v.channel != channel || v.key != key)
            continue;
        if (S.midi[channel].sustain < 64)
        {
            release_voice(v);
            v.in_use = 0; // a voice still waiting for a channel ends too
        }
        else
            v.sustained = 1;
    }
}

// The caller must lower the channel's sustain value below 64 first, otherwise note_off would just
// mark the voices again.
void release_sustained(int channel)
{
    for (int i = 0; i < S.voices; i++)
    {
        OplVoice& v = S.voice[i];
        // By the received key: a percussion voice's pitch note is the timbre's.
        if (v.in_use && v.channel == channel && v.sustained)
            note_off(channel, v.key);
    }
}

// Picks the timbre, fills a free voice slot and then looks for a chip channel. The note is dropped
// when the timbre is not cached, when no slot is free or when the timbre does not suit the chip.
void note_on(int channel, int key, int velocity)
{
    int t;
    if (channel == 9)
    {
        t = S.percussion[key];
        if (t == 255)
        {
            // Percussion timbres sit in bank 127 with the key as patch. A failed lookup stores 255
            // again, so the next hit on this key retries and finds a timbre installed in the
            // meantime.
            t = cache_find(127, key);
            S.percussion[key] = (u8)t;
        }
    }
    else
        t = S.midi[channel].timbre;
    if (t == 255)
        return;
    // Marks the timbre as recently used, so evict picks it later.
    S.entry[t].stamp = ++S.use_counter;
    int vi = 0;
    while (vi < S.voices && S.voice[vi].in_use)
        vi++;
    if (vi == S.voices)
        return;
    const u8* data = timbre_data(t);
    u16 size = (u16)(data[0] | (data[1] << 8));
    OplVoice& v = S.voice[vi];
    if (size != 14 && !(size == 25 && S.opl3))
        return; // a four-operator timbre needs an OPL3
    std::memset(&v, 0, sizeof(v));
    v.timbre = t;
    v.channel = (u8)channel;
    v.key = (u8)key;
    // On the percussion channel byte 2 of the timbre is the pitch to play; elsewhere it is a
    // signed transpose. The received key is kept in v.key, since note_off matches on that.
    v.note = channel == 9 ? data[2] : (u8)key;
    v.transpose = channel == 9 ? 0 : (i8)data[2];
    velocity &= 0x7F;
    v.vel_scale = kVelGraph[velocity >> 3];
    v.in_use = 1;
    v.opl_channel = 255;
    load_timbre(v, data);
    if (size == 25)
        load_timbre4(v, data);
    int found = -1;
    if (!four_op(v))
    {
        for (int k = 1; k <= S.opl_channels; k++)
        {
            // The search starts after the channel given out last, so that one is tried last and
            // release tails get more time. With rr_two at -1 the first candidate is channel 0.
            int c = (S.rr_two + k + S.opl_channels) % S.opl_channels;
            if (S.owner[c] == 255)
            {
                found = c;
                S.rr_two = c;
                break;
            }
        }
    }
    else
    {
        for (int k = 1; k <= 6; k++)
        {
            int i = (S.rr_four + k + 6) % 6;
            int c = kFourOpChannel[i];
            // Both halves of the pair must be free, as one voice uses them together.
            if (S.owner[c] == 255 && S.owner[c + 3] == 255)
            {
                found = c;
                S.rr_four = i;
                break;
            }
        }
    }
    if (found >= 0)
        take_channel(v, found);
    else
        steal_voices();
    v.dirty = 0xF9;
    // Does nothing if the voice is still waiting; its registers go out when steal_voices finds it
    // a channel.
    update_voice(v);
}

// ---- device entries ----

XmidiDriverDesc* describe(i32, i32)
{
    return &S.desc;
}
i32 detect(i32, i32)
{
    return 0;
}
void entry_message(i32, i32 status, i32 d1, i32 d2)
{
    opl_channel_message(status, d1, d2);
}
void nop_arg(i32, i32) {}
i32 cache_size(i32)
{
    return OPL_CACHE_BYTES;
}

// The buffer stays the caller's: nothing here frees it. A null buffer gives size 0, and
// opl_timbre_install then adds nothing.
void take_cache(i32, void* buffer, i32 size)
{
    S.cache = (u8*)buffer;
    S.cache_size = buffer ? size : 0;
    S.cache_used = 0;
}

// Sets or clears the flag that evict respects. Bank 255 together with patch 255 addresses every
// cached timbre.
void set_protect(int bank, int patch, bool on)
{
    for (auto& e : S.entry)
    {
        if (!(e.flags & 0x80))
            continue;
        if ((bank == 255 && patch == 255) || (e.bank == bank && e.patch == patch))
            e.flags = on ? (u8)(e.flags | 0x40) : (u8)(e.flags & ~0x40);
    }
}
i32 protect(i32, i32 bank, i32 patch)
{
    set_protect(bank, patch, true);
    return 0;
}
i32 unprotect(i32, i32 bank, i32 patch)
{
    set_protect(bank, patch, false);
    return 0;
}
i32 status(i32, i32 bank, i32 patch)
{
    return cache_find(bank, patch) != 255 ? 1 : 0;
}

struct KindRow
{
    const char* name;
    const char* device;
    i32 desc_io;
    int family; // 1 OPL2, 2 dual OPL2, 3 OPL3
    bool ports;
    // ANDed with the 0x30 output bits at high and low pan: 0xDF drops bit 5 and 0xEF drops bit 4.
    // A row with the two swapped has its sides the other way round.
    u8 mask_high, mask_low;
};
const KindRow kKinds[] = {
    {"sblaster", "Creative Labs Sound Blaster(TM) FM Sound", 544, 1, true, 0, 0},
    {"sbpro1", "Creative Labs Sound Blaster Pro(TM) FM Sound", 544, 2, true, 0, 0},
    {"opl2", "Ad Lib(R) Music Synthesizer Card", 904, 1, true, 0, 0},
    {"adlib", "Ad Lib(R) Music Synthesizer Card", 904, 1, true, 0, 0},
    {"opl3", "Creative Labs Sound Blaster Pro(TM) FM Sound", 544, 3, true, 0xDF, 0xEF},
    {"sbpro2", "Creative Labs Sound Blaster Pro(TM) FM Sound", 544, 3, true, 0xDF, 0xEF},
    {"pas", "Media Vision Pro Audio Spectrum(TM) 8 FM Sound", -1, 2, false, 0, 0},
    {"pasplus", "Media Vision Pro Audio Spectrum(TM) Plus/16 FM Sound", -1, 3, false, 0xDF, 0xEF},
    {"adlibg", "Ad Lib(R) Gold Music Synthesizer Card", 904, 3, false, 0xEF, 0xDF},
};
const KindRow* s_kind;

// Erases the real signature, so whoever calls the entry must cast back to the function's exact
// type.
#define P(f) reinterpret_cast<XmidiProc>(f)
} // namespace

// A register number carries its bank in bit 8. On an OPL3, 0x104 goes out as address 4 on
// register_port + 2 and the value on + 3, and port_pair joins them to 0x104 again. Dual chips get
// the same write twice and the bank bit is dropped.
void opl_write_reg(int reg, u8 value)
{
    if (S.dual)
    {
        out(S.ports[0], (u8)reg);
        out(S.ports[2], (u8)reg);
        out(S.ports[1], value);
        out(S.ports[3], value);
        return;
    }
    int port = S.register_port + (S.opl3 ? 2 * ((reg >> 8) & 1) : 0);
    out(port, (u8)reg);
    out(port + 1, value);
}

// Derives the port layout from the base address and the kind chosen by opl_driver_install. An
// "sblaster" at 0x220 has its registers at 0x228; the "pas" kinds use 0x388 whatever io says.
// Kinds not named here use io itself.
void opl_set_ports(int io, int, int, int)
{
    const char* n = s_kind ? s_kind->name : "";
    S.register_port = io;
    if (!std::strcmp(n, "sblaster"))
        S.register_port = io + 8;
    else if (!std::strcmp(n, "sbpro1"))
    {
        for (int i = 0; i < 4; i++)
            S.ports[i] = io + i;
        S.register_port = io + 8;
    }
    else if (!std::strcmp(n, "pas"))
    {
        for (int i = 0; i < 4; i++)
            S.ports[i] = 0x388 + i;
    }
    else if (!std::strcmp(n, "pasplus"))
        S.register_port = 0x388;
}

void opl_reset_chip()
{
    if (S.opl3)
    {
        // Switches on OPL3 mode before anything else is sent to the second bank. The loop below
        // passes 0x105 again and writes 1 there to keep the mode on.
        opl_write_reg(0x105, 1);
        opl_write_reg(0x104, 0);
        // Must match the register, or update_voice would skip a write it needs.
        S.reg104 = 0;
    }
    for (int bank = 0; bank < (S.opl3 ? 2 : 1); bank++)
        for (int r = 0x01; r <= 0xF5; r++)
        {
            // Registers not listed get 0, which also keys off the channels at 0xB0. Operators are
            // left at full attenuation with the fastest attack, decay and release, so nothing
            // lingers.
            u8 v = 0;
            if (r == 0x01)
                v = 0x20;
            else if (r == 0x04)
                v = bank ? 0 : 0x60; // bank 1's 0x104 is the four-operator switch: all off
            else if (r >= 0x20 && r <= 0x35)
                v = 0x01;
            else if (r >= 0x40 && r <= 0x55)
                v = 0x3F;
            else if (r >= 0x60 && r <= 0x75)
                v = 0xFF;
            else if (r >= 0x80 && r <= 0x95)
                v = 0x0F;
            else if (r == 0xBD && bank == 0)
                v = 0xC0;
            else if (r == 0x05 && bank == 1)
                v = 0x01;
            opl_write_reg(r | (bank << 8), v);
        }
}

void opl_shutdown_chip()
{
    if (S.opl3)
        opl_write_reg(0x105, 0);
}

// Empties the driver's tables without writing to the chip. The round-robin positions start at -1
// so that the first search begins at index 0.
void opl_voice_setup()
{
    S.use_counter = 0;
    for (auto& e : S.entry)
        e.flags = 0;
    for (auto& m : S.midi)
    {
        m.timbre = 255;
        m.program = 255;
        m.bank = 0;
        m.held = 0;
    }
    for (auto& v : S.voice)
    {
        v.in_use = 0;
        v.opl_channel = 255;
    }
    std::memset(S.owner, 255, sizeof(S.owner));
    std::memset(S.percussion, 255, sizeof(S.percussion));
    S.rr_two = S.rr_four = -1;
}

void opl_channel_message(int status, int d1, int d2)
{
    int ch = status & 15;
    OplMidiChannel& m = S.midi[ch];
    switch (status & 0xF0)
    {
        case 0xB0:
        {
            // Register groups the controller affects. They are marked on the channel's voices
            // after the switch, so sounding notes change too.
            u8 dirty = 0;
            switch (d1)
            {
                case 1:
                    m.modulation = (u8)d2;
                    dirty = 0x80;
                    break;
                case 7:
                    m.volume = (u8)d2;
                    dirty = 0x40;
                    break;
                case 11:
                    m.expression = (u8)d2;
                    dirty = 0x40;
                    break;
                case 10:
                    m.pan = (u8)d2;
                    // An OPL3 pans with output bits beside the connection, the other kinds through
                    // the levels.
                    dirty = S.opl3 ? 0x08 : 0x40;
                    break;
                case 64:
                    m.sustain = (u8)d2;
                    if (d2 < 64)
                        release_sustained(ch);
                    break;
                case 112:
                    m.protect = (u8)d2;
                    break;
                case 113:
                    // Protects or releases the timbre the channel is using now; with none selected
                    // there is nothing to flag.
                    if (m.timbre != 255)
                    {
                        if (d2 < 64)
                            S.entry[m.timbre].flags &= (u8)~0x40;
                        else
                            S.entry[m.timbre].flags |= 0x40;
                    }
                    break;
                case 114:
                    // Takes effect with the next program change, which looks up bank and patch
                    // together.
                    m.bank = (u8)d2;
                    break;
                case 121:
                    // Has to come before release_sustained, which relies on the pedal being up.
                    m.sustain = 0;
                    release_sustained(ch);
                    m.modulation = 0;
                    m.expression = 127;
                    m.bend_low = 0;
                    m.bend_high = 64;
                    // Vibrato, levels and pitch, matching the values reset above.
                    dirty = 0xC1;
                    break;
                case 123:
                    // Goes through note_off, so with the pedal down the notes are held until it is
                    // lifted.
                    for (int i = 0; i < S.voices; i++)
                        if (S.voice[i].in_use && S.voice[i].channel == ch)
                            note_off(ch, S.voice[i].key);
                    break;
                default:
                    return;
            }
            for (int i = 0; i < S.voices; i++)
                if (S.voice[i].in_use && S.voice[i].channel == ch)
                {
                    S.voice[i].dirty |= dirty;
                    update_voice(S.voice[i]);
                }
            break;
        }
        case 0xC0:
            m.program = (u8)d1;
            // May be 255 if the timbre is not cached. Notes are dropped until opl_timbre_install
            // finds this bank and program and fills the index in.
            m.timbre = (u8)cache_find(m.bank, d1);
            break;
        case 0xE0:
            m.bend_low = (u8)d1;
            m.bend_high = (u8)d2;
            for (int i = 0; i < S.voices; i++)
                if (S.voice[i].in_use && S.voice[i].channel == ch)
                {
                    S.voice[i].dirty |= 0x01;
                    update_voice(S.voice[i]);
                }
            break;
        case 0x90:
            // Notes start on channels 1 to 9, counted from 0; velocity 0 counts as a note-off.
            if (ch >= 1 && ch <= 9)
            {
                if (d2 > 0)
                    note_on(ch, d1 & 0x7F, d2);
                else
                    note_off(ch, d1 & 0x7F);
            }
            break;
        case 0x80:
            note_off(ch, d1 & 0x7F);
            break;
    }
}

// Returns the first timbre of the sequence's list that is not cached, as bank * 256 + patch, or -1
// if there is none or the handle has no list. Bank 2, patch 5 gives 517. Asking again after an
// install moves on to the next one.
i32 opl_timbre_request(i32, i32 handle)
{
    xmidi_sequence* r = xmidi_seq_from_handle(handle);
    if (!r || !r->timbre_list)
        return -1;
    for (u32 i = 0; i < r->timbre_count; i++)
    {
        // Pairs start at byte 10, patch first and bank second.
        const u8* e = r->timbre_list + 10 + i * 2;
        if (cache_find(e[1], e[0]) == 255)
            return e[1] * 256 + e[0];
    }
    return -1;
}

// Copies a timbre into the cache, evicting old ones until it fits, and then binds it to the
// channels that asked for it. If it is already cached, the data is ignored and only the binding is
// done.
void opl_timbre_install(i32, i32 bank, i32 patch, const u8* data)
{
    int idx = cache_find(bank, patch);
    if (idx == 255 && data)
    {
        u32 size = (u32)(data[0] | (data[1] << 8));
        if (size != 14 && size != 25)
        {
            // No note could play it, and a cached size must stay readable.
            zulPlatform::cApp->Warning("timbre bank %d patch %d has the size %u: not installed\n", bank,
                                       patch, size);
            return;
        }
    }
    // Needs both a free entry and enough bytes. Each failed try evicts one timbre, so the loop
    // ends when this one fits or only protected ones remain.
    while (idx == 255 && data && S.cache)
    {
        u32 size = (u32)(data[0] | (data[1] << 8));
        int free = -1;
        for (int i = 0; i < OPL_CACHE_ENTRIES && free < 0; i++)
            if (!(S.entry[i].flags & 0x80))
                free = i;
        if (free >= 0 && size + (u32)S.cache_used <= (u32)S.cache_size)
        {
            OplTimbreEntry& e = S.entry[free];
            e.flags = 0x80;
            e.bank = (u8)bank;
            e.patch = (u8)patch;
            // Appended at the end, which keeps the timbres packed from 0 to cache_used as evict
            // expects.
            e.offset = (u32)S.cache_used;
            e.stamp = ++S.use_counter;
            std::memcpy(S.cache + S.cache_used, data, size);
            S.cache_used += (i32)size;
            idx = free;
            break;
        }
        if (!evict())
        {
            zulPlatform::cApp->Warning("timbre bank %d patch %d does not fit in the FM timbre cache\n", bank,
                                       patch);
            return;
        }
    }
    if (idx == 255)
        return;
    // Channels whose program change came before the timbre was installed start to sound from here
    // on.
    for (auto& m : S.midi)
        if (m.program == patch && m.bank == bank)
            m.timbre = (u8)idx;
}

void opl_driver_install()
{
    S.warned_no_ports = false;
    if (!music_driver_resolved())
        music_driver_resolve();
    const char* name = music_driver_current().name;
    s_kind = nullptr;
    for (const KindRow& k : kKinds)
        if (!std::strcmp(k.name, name))
            s_kind = &k;
    // An unknown driver name is treated as "sblaster".
    if (!s_kind)
        s_kind = &kKinds[0];
    S.music_driver = s_kind->name;
    S.device_name = s_kind->device;
    S.desc_io = s_kind->desc_io;
    S.opl3 = s_kind->family == 3;
    S.dual = s_kind->family == 2;
    S.has_ports = s_kind->ports;
    S.opl_channels = S.opl3 ? 18 : 9;
    // More voices than chip channels, so some can wait for a channel. The 20 must not grow beyond
    // the prio array in steal_voices.
    S.voices = S.opl3 ? 20 : 16;
    // Without an OPL3 the limits lie outside the pan range 0 to 127.
    S.pan_low = S.opl3 ? 27 : -1;
    S.pan_high = S.opl3 ? 100 : 128;
    S.mask_high = s_kind->mask_high;
    S.mask_low = s_kind->mask_low;
    // Kinds without ports still run the whole voice logic; just their writes go nowhere.
    if (!S.has_ports)
        S.port_write = port_none;
    else if (S.dual || S.opl3)
        S.port_write = port_pair;
    else
        S.port_write = port_single;
    S.desc = XmidiDriverDesc{200, 3, "", S.device_name, S.desc_io, -1, -1, -1, 120, 0};
    std::strcpy(S.desc.kind, S.opl3 ? "opl" : "ad");
    std::strcpy(S.kind_text, S.desc.kind);
    xmidi_settings = XmidiSettings{2, 10, 9, 100};
    xmidi_set_device_proc(XMIDI_DESCRIBE, P(describe));
    xmidi_set_device_proc(XMIDI_DETECT, P(detect));
    xmidi_set_device_proc(XMIDI_CHANNEL_MESSAGE, P(entry_message));
    xmidi_set_device_proc(XMIDI_NOP_187, P(nop_arg));
    xmidi_set_device_proc(XMIDI_SHUTDOWN_NOTIFY, P(nop_arg));
    xmidi_set_device_proc(XMIDI_TIMBRE_CACHE_SIZE, P(cache_size));
    xmidi_set_device_proc(XMIDI_TIMBRE_CACHE, P(take_cache));
    xmidi_set_device_proc(XMIDI_TIMBRE_REQUEST, P(opl_timbre_request));
    xmidi_set_device_proc(XMIDI_TIMBRE_INSTALL, P(opl_timbre_install));
    xmidi_set_device_proc(XMIDI_TIMBRE_PROTECT, P(protect));
    xmidi_set_device_proc(XMIDI_TIMBRE_UNPROTECT, P(unprotect));
    xmidi_set_device_proc(XMIDI_TIMBRE_STATUS, P(status));
    // The sequencer hooks take the driver functions directly, beside the device entries above;
    // both routes end in opl_channel_message.
    xmidi_hooks.channel_message = opl_channel_message;
    xmidi_hooks.device_setup = opl_set_ports;
    xmidi_hooks.device_reset = opl_reset_chip;
    xmidi_hooks.device_shutdown = opl_shutdown_chip;
    xmidi_hooks.voice_setup = opl_voice_setup;
}
