// The FM voice driver: turns the sequencer's MIDI channel messages into OPL2
// and OPL3 register writes the way a sound card's driver would. It caches FM
// timbres, gives each note a voice and each voice an OPL channel (two
// operators, or four on OPL3), steals channels when they run out, and writes
// registers through the card's I/O ports; a small port layer turns each
// address/data pair into one stamped write in the software chip's queue.
// opl_driver_install (called at driver registration) picks the chip kind
// from music_driver and fills the device entries and hooks. Game thread only.
//
// Usage:
//   opl_output_chip = create_opl_chip(...);   // the music output's chip
//   int drv = register_xmidi_driver();         // installs this driver for an FM kind
#pragma once
#include "source/libraries/snd/ail/xmidi.h"

struct opl_chip;

// The chip that receives the port layer's writes (null: writes are dropped).
extern opl_chip* opl_output_chip;

constexpr int OPL_CACHE_BYTES = 3584;
constexpr int OPL_CACHE_ENTRIES = 192;

struct OplTimbreEntry
{
    u8 flags; // bit 7 used, bit 6 protected
    u8 bank, patch;
    u32 offset;
    u32 stamp;
};

struct OplVoice
{
    u8 in_use;
    i32 timbre; // cache entry
    u8 channel; // MIDI channel
    u8 key;
    u8 note;
    i8 transpose;
    u8 vel_scale;
    u8 type;        // 0 two-operator, 3 four-operator
    u8 opl_channel; // 255: waiting for one
    u8 key_on_bits;
    u8 last_b0;
    u8 sustained;
    i32 priority;
    u8 dirty;
    // Per operator (0..3): register 0x20 upper bits and multiplier, key-scale
    // bits, level (63 - total level), attack/decay, sustain/release, waveform.
    u8 upper[4], mult[4], ksl[4], level[4], ad[4], sr[4], wave[4];
    u8 feedback[2];
    u8 connection;
    u8 scaled[2]; // bit 0 first operator of the pair, bit 1 the second
};

struct OplMidiChannel
{
    u8 volume, pan, expression, modulation, sustain, bend_low, bend_high, protect, bank, program;
    u8 timbre; // cache entry, 255 none
    u8 held;
};

struct OplDriverState
{
    const char* music_driver;
    const char* device_name;
    char kind_text[8];
    i32 desc_io;
    bool opl3, dual, has_ports;
    int opl_channels;
    int voices;
    int pan_low, pan_high; // stereo thresholds, OPL3 only
    u8 mask_high, mask_low;
    int register_port;
    int ports[4];
    void (*port_write)(int port, u8 value);
    u8 latch[2];
    bool warned_no_ports;
    u8 reg104;
    // Voices, channels and the cache.
    OplVoice voice[20];
    OplMidiChannel midi[16];
    u8 owner[18];
    u8 percussion[128];
    int rr_two, rr_four;
    u8* cache;
    i32 cache_size;
    i32 cache_used;
    u32 use_counter;
    OplTimbreEntry entry[OPL_CACHE_ENTRIES];
    XmidiDriverDesc desc;
};

extern OplDriverState opl_state;

void opl_driver_install();
// Device entries and hooks (exposed for tests).
void opl_channel_message(int status, int data1, int data2);
void opl_set_ports(int io, int irq, int dma, int drq);
void opl_reset_chip();
void opl_shutdown_chip();
void opl_voice_setup();
void opl_write_reg(int reg, u8 value);
i32 opl_timbre_request(i32 driver, i32 handle);
void opl_timbre_install(i32 driver, i32 bank, i32 patch, const u8* data);
