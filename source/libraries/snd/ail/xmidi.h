// The XMIDI sequencer and the driver registry around it. Music is played by
// an XMIDI driver reached only through its procedure table: {function id,
// function} pairs looked up by driver slot (xmidi_get_proc). The sequencer
// half (ids 102..104, 150..194) is device independent; the device half (100,
// 101, 153..159, 186..188) and the device hooks are filled at registration
// by the FM voice driver (opldrv.h) or the MIDI-out path (audio_interface.h).
// Up to 16 sequences play at once in state records the caller owns; a
// 120 Hz service (id 103, run from a sound timer) plays them. Everything runs
// on the game thread.
//
// Usage:
//   int drv = register_xmidi_driver();
//   xmidi_proc<XmidiInitFn>(drv, XMIDI_INIT)(drv, 0x220, 5, 1, 666);
//   int h = xmidi_proc<XmidiRegisterFn>(drv, XMIDI_SEQ_REGISTER)(drv, data, size, 0, &rec, nullptr);
//   xmidi_proc<XmidiHandleFn>(drv, XMIDI_SEQ_START)(drv, h);
#pragma once
#include <atomic>

#include "zulEngine/source/common/ztypes.h"

enum XmidiFunctionId
{
    XMIDI_DESCRIBE = 100,
    XMIDI_DETECT = 101,
    XMIDI_INIT = 102,
    XMIDI_SERVICE = 103,
    XMIDI_SHUTDOWN = 104,
    XMIDI_STATE_SIZE = 150,
    XMIDI_SEQ_REGISTER = 151,
    XMIDI_SEQ_RELEASE = 152,
    XMIDI_TIMBRE_CACHE_SIZE = 153,
    XMIDI_TIMBRE_CACHE = 154,
    XMIDI_TIMBRE_REQUEST = 155,
    XMIDI_TIMBRE_INSTALL = 156,
    XMIDI_TIMBRE_PROTECT = 157,
    XMIDI_TIMBRE_UNPROTECT = 158,
    XMIDI_TIMBRE_STATUS = 159,
    XMIDI_SEQ_START = 170,
    XMIDI_SEQ_STOP = 171,
    XMIDI_SEQ_RESUME = 173,
    XMIDI_SEQ_STATUS = 174,
    XMIDI_SEQ_VOLUME = 175,
    XMIDI_SEQ_TEMPO = 176,
    XMIDI_SEQ_SET_VOLUME = 177,
    XMIDI_SEQ_SET_TEMPO = 178,
    XMIDI_SEQ_BEAT = 179,
    XMIDI_SEQ_BAR = 180,
    XMIDI_SEQ_BRANCH = 181,
    XMIDI_SEQ_CONTROLLER = 182,
    XMIDI_SEQ_SEND_CONTROLLER = 183,
    XMIDI_SEQ_NOTES_ON_CHANNEL = 185,
    XMIDI_CHANNEL_MESSAGE = 186,
    XMIDI_NOP_187 = 187,
    XMIDI_SHUTDOWN_NOTIFY = 188,
    XMIDI_SET_CALLBACK = 189,
    XMIDI_CLEAR_CALLBACK = 190,
    XMIDI_LOCK_CHANNEL = 191,
    XMIDI_SEQ_MAP_CHANNEL = 192,
    XMIDI_RELEASE_CHANNEL = 193,
    XMIDI_SEQ_CHANNEL_MAP = 194
};

constexpr int XMIDI_MAX_SEQUENCES = 16;
constexpr int XMIDI_MAX_DRIVERS = 16;
constexpr int XMIDI_MAX_NOTES = 32;
constexpr int XMIDI_LOGGED = 9;

struct XmidiDriverDesc
{
    u32 version;
    u32 driver_type;
    char kind[8];
    const char* device_name;
    i32 io_address, interrupt, dma_channel, dma_request;
    i32 service_rate;
    i32 display_width;
};

// The sequence state record: owned by the caller for as long as its handle
// is registered.
struct xmidi_sequence
{
    const u8* timbre_list;  // "TIMB" chunk or null
    const u8* branch_table; // "RBRN" chunk or null
    const u8* events;       // "EVNT" chunk
    const u8* position;
    i32 callback_value;
    const u8* controller_values;
    i32 handle;
    i16 started;
    i16 status; // 0 stopped, 1 playing, 2 done
    i16 release_when_done;
    i16 delay;
    i16 pending_notes;
    i32 volume, volume_target, volume_ramp_acc, volume_ramp_period;
    i32 tempo_acc, tempo, tempo_target, tempo_ramp_acc, tempo_ramp_period;
    u16 beat;
    i16 bar;
    i16 beats_per_bar;
    i32 beat_increment;
    i32 beat_acc;
    i32 beat_length;
    const u8* loop_start[4];
    i16 loop_count[4];
    u8 channel_map[16];
    u8 program[16];
    u8 bend_low[16], bend_high[16];
    u8 indirect[16];
    u8 logged[XMIDI_LOGGED][16];
    u8 note_channel[XMIDI_MAX_NOTES];
    u8 note_key[XMIDI_MAX_NOTES];
    i32 note_remaining[XMIDI_MAX_NOTES];
    // The event data ends here: every read is checked against it.
    const u8* events_end;
    u16 timbre_count;
    u16 branch_count;
};

// The device interface of the sequencer. Every hook defaults to a no-op.
struct XmidiDeviceHooks
{
    void (*channel_message)(int status, int data1, int data2);
    void (*long_message)(const u8* data, int status, u32 length);
    void (*device_reset)();
    void (*device_setup)(int io, int irq, int dma, int drq);
    void (*device_shutdown)();
    void (*voice_setup)();
    void (*device_wait)(int units);
    void (*service_done)();
    void (*spare_init)();
    void (*spare_shutdown)();
};

// Driver settings (channels counted from 1), set at registration.
struct XmidiSettings
{
    i32 first_playable;
    i32 last_playable;
    i32 last_lockable;
    i32 initial_volume;
};

typedef void (*XmidiCallback)(int slot, int value);

// Procedure signatures, by id.
typedef XmidiDriverDesc* (*XmidiDescribeFn)(i32 driver, i32 unused);       // 100
typedef i32 (*XmidiDriverIntFn)(i32 driver);                               // 101, 150, 153, 191
typedef i32 (*XmidiInitFn)(i32 driver, i32 io, i32 irq, i32 dma, i32 drq); // 102
typedef void (*XmidiServiceFn)();                                          // 103
typedef void (*XmidiDriverArgFn)(i32 driver, i32 arg);                     // 104, 187, 188, 193
typedef void (*XmidiSetCallbackFn)(i32 driver, XmidiCallback cb);          // 189 (190 with null)
typedef i32 (*XmidiRegisterFn)(i32 driver, const u8* data, u32 size, i32 sequence, xmidi_sequence* rec,
                               const u8* controllerValues);               // 151
typedef void (*XmidiHandleFn)(i32 driver, i32 handle);                    // 152, 170, 171, 173
typedef i32 (*XmidiHandleQueryFn)(i32 driver, i32 handle);                // 155, 174, 175, 176, 179, 180
typedef void (*XmidiRampFn)(i32 driver, i32 handle, i32 percent, i32 ms); // 177, 178
typedef void (*XmidiBranchFn)(i32 driver, i32 handle, i32 marker);        // 181
typedef i32 (*XmidiControllerFn)(i32 driver, i32 handle, i32 channel,
                                 i32 controller); // 182, 185 (controller ignored)
typedef void (*XmidiSendControllerFn)(i32 driver, i32 handle, i32 channel, i32 controller, i32 value); // 183
typedef void (*XmidiMapFn)(i32 driver, i32 handle, i32 seqChannel, i32 channel);                       // 192
typedef i32 (*XmidiChannelQueryFn)(i32 driver, i32 handle, i32 seqChannel);                            // 194
typedef void (*XmidiChannelMessageFn)(i32 driver, i32 status, i32 data1, i32 data2);                   // 186
typedef void (*XmidiCacheFn)(i32 driver, void* buffer, i32 size);                                      // 154
typedef void (*XmidiTimbreInstallFn)(i32 driver, i32 bank, i32 patch, const u8* data);                 // 156
typedef i32 (*XmidiTimbreFn)(i32 driver, i32 bank, i32 patch); // 157, 158, 159

typedef void (*XmidiProc)();
struct XmidiProcEntry
{
    i32 id;
    XmidiProc fn;
};

struct XmidiDriverSlot
{
    XmidiProcEntry* table;
    i32 timer;
    i32 initialised;
};

// ---- registry ----
extern XmidiDriverSlot xmidi_drivers[XMIDI_MAX_DRIVERS];
// The one procedure table of this system's driver.
extern XmidiProcEntry xmidi_procedures[];
// Sets every device entry and hook to its stub and the settings to 0.
void xmidi_reset_procedures();
// Points a device entry of the procedure table at a function.
void xmidi_set_device_proc(i32 id, XmidiProc fn);
int register_xmidi_driver();
XmidiProc xmidi_get_proc(int slot, int id);
template <typename F> F xmidi_proc(int slot, int id)
{
    return reinterpret_cast<F>(xmidi_get_proc(slot, id));
}
void xmidi_driver_shutdown(int slot);
// Empties every registry slot (start of a fresh sound system).
void xmidi_clear_registry();

// ---- sequencer ----
extern XmidiDeviceHooks xmidi_hooks;
extern XmidiSettings xmidi_settings;
// Counts 120 Hz services; the stamp of FM register writes and MIDI-out messages.
extern std::atomic<u32> xmidi_service_count;
extern u8 xmidi_channel_flags[16];
extern u8 xmidi_channel_notes[16];
// Resets every hook to its no-op.
void xmidi_reset_hooks();

i32 xmidi_init_driver(i32 driver, i32 io, i32 irq, i32 dma, i32 drq);
void xmidi_service();
void xmidi_shutdown_driver(i32 driver, i32 unused);
i32 xmidi_state_size(i32 driver);
void xmidi_set_callback(i32 driver, XmidiCallback cb);
void xmidi_clear_callback(i32 driver);
i32 xmidi_seq_register(i32 driver, const u8* data, u32 size, i32 sequence, xmidi_sequence* rec,
                       const u8* controllerValues);
void xmidi_seq_release(i32 driver, i32 handle);
void xmidi_seq_start(i32 driver, i32 handle);
void xmidi_seq_stop(i32 driver, i32 handle);
void xmidi_seq_resume(i32 driver, i32 handle);
i32 xmidi_seq_status(i32 driver, i32 handle);
i32 xmidi_seq_volume(i32 driver, i32 handle);
i32 xmidi_seq_tempo(i32 driver, i32 handle);
void xmidi_seq_set_volume(i32 driver, i32 handle, i32 percent, i32 ms);
void xmidi_seq_set_tempo(i32 driver, i32 handle, i32 percent, i32 ms);
i32 xmidi_seq_beat(i32 driver, i32 handle);
i32 xmidi_seq_bar(i32 driver, i32 handle);
void xmidi_seq_branch(i32 driver, i32 handle, i32 marker);
i32 xmidi_seq_controller(i32 driver, i32 handle, i32 channel, i32 controller);
void xmidi_seq_send_controller(i32 driver, i32 handle, i32 channel, i32 controller, i32 value);
i32 xmidi_seq_notes_on_channel(i32 driver, i32 handle, i32 channel, i32 unused);
void xmidi_seq_map_channel(i32 driver, i32 handle, i32 seqChannel, i32 channel);
i32 xmidi_seq_channel_map(i32 driver, i32 handle, i32 seqChannel);
i32 xmidi_lock_channel(i32 driver);
void xmidi_release_channel(i32 driver, i32 channel);
// The record behind a handle, or null.
xmidi_sequence* xmidi_seq_from_handle(i32 handle);
