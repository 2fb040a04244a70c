// The XMIDI driver registry and the one procedure table of this system's
// driver, whose device entries registration fills for the chosen back end.
#include <cstring>

#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"

// Chooses the music back end and publishes it as a numbered slot whose procedures callers look up
// by id. Registration first fills the device entries with stubs, then lets either the OPL
// installer or the MIDI ring adapters replace them, and last claims a free slot and checks the
// driver's description. Slots registered here share one procedure table, so registering again also
// changes what earlier slots call. It has to come before the sequencer's init, which reads the
// hooks and settings chosen here.
XmidiDriverSlot xmidi_drivers[XMIDI_MAX_DRIVERS];

namespace
{
// The driver kit's notice; a driver's header must begin with its first four characters.
const char kKitNotice[] = "Classic sound kit XMIDI driver";
const char kDriverHeader[] = "Classic sound kit XMIDI driver, software FM and MIDI out";

XmidiDriverDesc s_nullDesc = {200, 3, "NULL", "NULL", -1, -1, -1, -1, 120, 0};
XmidiDriverDesc s_midiDesc = {
    200, 3, "MT", "Roland MT-32 or compatible with Roland MPU MIDI Interface", 544, -1, -1, -1, 120, 20};

XmidiDriverDesc* describe_null(i32, i32)
{
    return &s_nullDesc;
}
XmidiDriverDesc* describe_midi(i32, i32)
{
    return &s_midiDesc;
}
i32 zero_driver(i32)
{
    return 0;
}
i32 zero_detect(i32, i32)
{
    return 0;
}
// Answers -1 where the other stubs answer 0, since 0 could pass for a real timbre.
i32 minus_one_handle(i32, i32)
{
    return -1;
}
i32 zero_timbre(i32, i32, i32)
{
    return 0;
}
// The empty procedures differ in their parameter lists because each must match the signature its
// callers cast back to.
void nop_arg(i32, i32) {}
void nop_cache(i32, void*, i32) {}
void nop_install(i32, i32, i32, const u8*) {}
i32 nop_timbre(i32, i32, i32)
{
    return 0;
}
void nop_message(i32, i32, i32, i32) {}
// Table form of the ring output: it takes the driver number that callers of a procedure pass and
// drops it.
void ring_message(i32, i32 status, i32 d1, i32 d2)
{
    midi_ring_short(status, d1, d2);
}
// Hook form of the same output, for the sequencer, which passes no driver number.
void ring_short_hook(int status, int d1, int d2)
{
    midi_ring_short(status, d1, d2);
}
void ring_long_hook(const u8* data, int status, u32 length)
{
    midi_ring_long(data, status, length);
}

// Stores functions of different signatures under one pointer type. A call is valid only after
// casting back to the exact signature, so an entry and the type named at its lookup must change
// together.
#define P(f) reinterpret_cast<XmidiProc>(f)
} // namespace

// Null entries are filled by xmidi_reset_procedures before registration publishes the table. The
// row with id -1 ends both searches and has to stay last.
XmidiProcEntry xmidi_procedures[] = {
    {XMIDI_DESCRIBE, nullptr},
    {XMIDI_DETECT, nullptr},
    {XMIDI_INIT, P(xmidi_init_driver)},
    {XMIDI_SERVICE, P(xmidi_service)},
    {XMIDI_SHUTDOWN, P(xmidi_shutdown_driver)},
    {XMIDI_STATE_SIZE, P(xmidi_state_size)},
    {XMIDI_SET_CALLBACK, P(xmidi_set_callback)},
    {XMIDI_CLEAR_CALLBACK, P(xmidi_clear_callback)},
    {XMIDI_SEQ_REGISTER, P(xmidi_seq_register)},
    {XMIDI_SEQ_RELEASE, P(xmidi_seq_release)},
    {XMIDI_SEQ_START, P(xmidi_seq_start)},
    {XMIDI_SEQ_STOP, P(xmidi_seq_stop)},
    {XMIDI_SEQ_RESUME, P(xmidi_seq_resume)},
    {XMIDI_SEQ_STATUS, P(xmidi_seq_status)},
    {XMIDI_SEQ_VOLUME, P(xmidi_seq_volume)},
    {XMIDI_SEQ_SET_VOLUME, P(xmidi_seq_set_volume)},
    {XMIDI_SEQ_TEMPO, P(xmidi_seq_tempo)},
    {XMIDI_SEQ_SET_TEMPO, P(xmidi_seq_set_tempo)},
    {XMIDI_SEQ_CONTROLLER, P(xmidi_seq_controller)},
    {XMIDI_SEQ_SEND_CONTROLLER, P(xmidi_seq_send_controller)},
    {XMIDI_SEQ_NOTES_ON_CHANNEL, P(xmidi_seq_notes_on_channel)},
    {XMIDI_SEQ_MAP_CHANNEL, P(xmidi_seq_map_channel)},
    {XMIDI_SEQ_CHANNEL_MAP, P(xmidi_seq_channel_map)},
    {XMIDI_SEQ_BEAT, P(xmidi_seq_beat)},
    {XMIDI_SEQ_BAR, P(xmidi_seq_bar)},
    {XMIDI_SEQ_BRANCH, P(xmidi_seq_branch)},
    {XMIDI_CHANNEL_MESSAGE, nullptr},
    {XMIDI_NOP_187, nullptr},
    {XMIDI_SHUTDOWN_NOTIFY, nullptr},
    {XMIDI_LOCK_CHANNEL, P(xmidi_lock_channel)},
    {XMIDI_RELEASE_CHANNEL, P(xmidi_release_channel)},
    {XMIDI_TIMBRE_CACHE_SIZE, nullptr},
    {XMIDI_TIMBRE_CACHE, nullptr},
    {XMIDI_TIMBRE_REQUEST, nullptr},
    {XMIDI_TIMBRE_INSTALL, nullptr},
    {XMIDI_TIMBRE_PROTECT, nullptr},
    {XMIDI_TIMBRE_UNPROTECT, nullptr},
    {XMIDI_TIMBRE_STATUS, nullptr},
    {-1, nullptr},
};

// An id without a row is ignored silently, so a new device procedure needs its row in the table
// first.
void xmidi_set_device_proc(i32 id, XmidiProc fn)
{
    for (XmidiProcEntry* e = xmidi_procedures; e->id >= 0; e++)
        if (e->id == id)
        {
            e->fn = fn;
            return;
        }
}

// Covers every entry that starts out null, and so also removes whatever an earlier back end had
// installed.
void xmidi_reset_procedures()
{
    xmidi_set_device_proc(XMIDI_DESCRIBE, P(describe_null));
    xmidi_set_device_proc(XMIDI_DETECT, P(zero_detect));
    xmidi_set_device_proc(XMIDI_TIMBRE_CACHE_SIZE, P(zero_driver));
    xmidi_set_device_proc(XMIDI_TIMBRE_REQUEST, P(minus_one_handle));
    xmidi_set_device_proc(XMIDI_TIMBRE_STATUS, P(zero_timbre));
    xmidi_set_device_proc(XMIDI_TIMBRE_CACHE, P(nop_cache));
    xmidi_set_device_proc(XMIDI_TIMBRE_INSTALL, P(nop_install));
    xmidi_set_device_proc(XMIDI_TIMBRE_PROTECT, P(nop_timbre));
    xmidi_set_device_proc(XMIDI_TIMBRE_UNPROTECT, P(nop_timbre));
    xmidi_set_device_proc(XMIDI_CHANNEL_MESSAGE, P(nop_message));
    xmidi_set_device_proc(XMIDI_NOP_187, P(nop_arg));
    xmidi_set_device_proc(XMIDI_SHUTDOWN_NOTIFY, P(nop_arg));
    xmidi_reset_hooks();
    // With zeros the first playable channel becomes index -1, which stops the channel loops in
    // init and locking before they touch a channel.
    xmidi_settings = XmidiSettings{0, 0, 0, 0};
}

// Returns the slot number, or -1 when the slots are full or the description is refused.
int register_xmidi_driver()
{
    // The reset comes first because a back end replaces only part of the entries and hooks.
    xmidi_reset_procedures();
    if (!music_driver_resolved())
        music_driver_resolve();
    if (music_driver_current().kind != 0)
        opl_driver_install();
    else
    {
        // Channel numbers in the settings count from 1; the sequencer subtracts one before using
        // them as indexes.
        xmidi_settings = XmidiSettings{2, 10, 9, 100};
        xmidi_set_device_proc(XMIDI_DESCRIBE, P(describe_midi));
        xmidi_set_device_proc(XMIDI_CHANNEL_MESSAGE, P(ring_message));
        // The sequencer sends through the hooks, not through the table, so both need the ring
        // output.
        xmidi_hooks.channel_message = ring_short_hook;
        xmidi_hooks.long_message = ring_long_hook;
    }
    int slot = 0;
    while (slot < XMIDI_MAX_DRIVERS && xmidi_drivers[slot].table)
        slot++;
    if (slot == XMIDI_MAX_DRIVERS)
        return -1;
    if (std::strncmp(kDriverHeader, kKitNotice, 4) != 0)
        return -1;
    // The table goes in before the lookup below, which searches by slot and finds nothing in an
    // empty one.
    xmidi_drivers[slot].table = xmidi_procedures;
    auto describe = xmidi_proc<XmidiDescribeFn>(slot, XMIDI_DESCRIBE);
    XmidiDriverDesc* desc = describe ? describe(slot, 0) : nullptr;
    if (!desc || desc->version >= 216)
        return -1;
    return slot;
}

// Null means a bad slot, an empty slot or an unknown id, so callers test the result before calling
// it.
XmidiProc xmidi_get_proc(int slot, int id)
{
    if (slot < 0 || slot >= XMIDI_MAX_DRIVERS || !xmidi_drivers[slot].table)
        return nullptr;
    for (XmidiProcEntry* e = xmidi_drivers[slot].table; e->id >= 0; e++)
        if (e->id == id)
            return e->fn;
    return nullptr;
}

void xmidi_driver_shutdown(int slot)
{
    if (slot < 0 || slot >= XMIDI_MAX_DRIVERS || !xmidi_drivers[slot].initialised)
        return;
    // The timer is released before the shutdown procedure runs, so that it cannot fire into a
    // driver being taken down.
    if (xmidi_drivers[slot].timer >= 0 && xmidi_drivers[slot].timer < SND_TIMER_SLOTS)
        snd_timer_release(xmidi_drivers[slot].timer);
    if (auto fn = xmidi_proc<XmidiDriverArgFn>(slot, XMIDI_SHUTDOWN))
        fn(slot, 0);
}

// Forgets the slots without shutting anything down. Run xmidi_driver_shutdown first, as it needs
// the timer and state erased here.
void xmidi_clear_registry()
{
    for (auto& d : xmidi_drivers)
        d = XmidiDriverSlot{nullptr, -1, 0};
}
