// The XMIDI sequencer: registration and parsing, the 120 Hz service, notes
// with durations, controllers, channel locking, volume and tempo ramps, loops,
// branches and beat counting.
#include <cstring>

#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/snd_util.h"
#include "zulEngine/source/common/zassert.h"
#include "zulEngine/source/common/platformApp.h"

// Plays XMIDI event streams into the device hooks, several sequences at a time. Registration
// parses a file into a record the caller owns and returns a handle; start, stop and resume change
// its status, and the periodic service turns tempo into ticks that run note endings, events and
// beat counting. Status 1 is playing, 0 stopped and 2 finished. Sequences share sixteen device
// channels, so shadow tables remember what a channel was last told and restore it after a lock.
// Init must run first, since it builds the controller lookup and clears the shared state.
XmidiDeviceHooks xmidi_hooks;
XmidiSettings xmidi_settings;
std::atomic<u32> xmidi_service_count{0};
// Bit 0x80 marks a locked channel. Bit 0x40 marks a protected one, which xmidi_lock_channel takes
// only when no unprotected channel is left.
u8 xmidi_channel_flags[16];
// Notes sounding per device channel, used to pick the least busy one for locking.
u8 xmidi_channel_notes[16];

namespace
{
// Events one sequence may play in one 120 Hz tick.
constexpr u32 kEventsPerTick = 4096;
// The order fixes the rows of the logged and shadow tables; the L_ constants and kLoggedDefault
// depend on it. Row 4, for example, is controller 64, the sustain pedal.
const int kLogged[XMIDI_LOGGED] = {7, 1, 10, 11, 64, 114, 110, 111, 112};
const u8 kLoggedDefault[XMIDI_LOGGED] = {127, 0, 64, 127, 0, 0, 0, 0, 0};
// Indexed by channel from 0; -1 sends no program change.
const int kDefaultProgram[16] = {-1, 68, 48, 95, 78, 41, 3, 110, 122, -1, -1, -1, -1, -1, -1, -1};
enum
{
    L_VOLUME = 0,
    L_SUSTAIN = 4,
    L_LOCK = 6,
    L_PROTECT = 7,
    L_112 = 8
};
constexpr int kMaxHandle = 32; // handle units: 8 music slots

xmidi_sequence* s_seq[XMIDI_MAX_SEQUENCES];
int s_seq_count;
// Maps a controller number to its row in kLogged, with 255 for controllers that are not logged.
u8 s_ctl_index[256];
// The last values meant for a channel, updated even while it is locked so that
// xmidi_release_channel can send them again. 255 means nothing was set.
u8 s_shadow_ctl[XMIDI_LOGGED][16];
u8 s_shadow_prog[16], s_shadow_bend_lo[16], s_shadow_bend_hi[16];
XmidiCallback s_callback;
// s_active lets shutdown run once per init; s_guard turns away a service call made from inside the
// service.
bool s_active, s_guard;
// The slot being serviced, or -1 outside the service; end_of_track frees this one.
int s_current_slot = -1;

void nop0() {}
void nop_msg(int, int, int) {}
void nop_long(const u8*, int, u32) {}
void nop_setup(int, int, int, int) {}
void nop_wait(int) {}

void send(int status, int d1, int d2)
{
    xmidi_hooks.channel_message(status, d1, d2);
}

u16 le16(const u8* p)
{
    return (u16)(p[0] | (p[1] << 8));
}
u32 le32(const u8* p)
{
    return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24);
}
u32 be32(const u8* p)
{
    return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | (u32)p[3];
}

// A variable-length value of at most 4 bytes inside [p, end); bytes used or -1.
int read_vlq(const u8* p, const u8* end, u32* value)
{
    u32 v = 0;
    for (int n = 0; n < 4; n++)
    {
        if (p + n >= end)
            return -1;
        v = (v << 7) | (p[n] & 0x7F);
        if (!(p[n] & 0x80))
        {
            *value = v;
            return n + 1;
        }
    }
    return -1;
}

// Handles step by 4, so handle 8 is slot 2. Null covers negative, out-of-range and released
// handles alike.
xmidi_sequence* from_handle(i32 handle)
{
    if (handle < 0)
        return nullptr;
    int slot = handle >> 2;
    if (slot >= XMIDI_MAX_SEQUENCES)
        return nullptr;
    return s_seq[slot];
}

// Drops only the pointer; the record's memory stays with the caller.
void free_entry(int slot)
{
    if (slot >= 0 && slot < XMIDI_MAX_SEQUENCES && s_seq[slot])
    {
        s_seq[slot] = nullptr;
        s_seq_count--;
    }
}

bool locked(int c)
{
    return (xmidi_channel_flags[c] & 0x80) != 0;
}

// Prepares a record for playing from the top. The value 255 marks a channel setting the sequence
// has not made yet, and -1 marks a free loop entry.
void reset_record(xmidi_sequence* r)
{
    for (int i = 0; i < 4; i++)
    {
        r->loop_count[i] = -1;
        r->loop_start[i] = nullptr;
    }
    for (int c = 0; c < 16; c++)
    {
        r->channel_map[c] = (u8)c;
        r->program[c] = 255;
        r->bend_low[c] = r->bend_high[c] = 255;
        r->indirect[c] = 255;
        for (int l = 0; l < XMIDI_LOGGED; l++)
            r->logged[l][c] = 255;
    }
    for (int n = 0; n < XMIDI_MAX_NOTES; n++)
    {
        r->note_channel[n] = 255;
        r->note_key[n] = 0;
        r->note_remaining[n] = 0;
    }
    // Volume and tempo go back to their starting values here, so a caller's own settings must be
    // made after xmidi_seq_start.
    r->volume = r->volume_target = xmidi_settings.initial_volume;
    r->volume_ramp_acc = 0;
    r->volume_ramp_period = 1;
    r->beats_per_bar = 4;
    r->callback_value = -1;
    r->delay = 0;
    r->pending_notes = 0;
    r->tempo = r->tempo_target = 100;
    r->tempo_acc = 0;
    r->tempo_ramp_acc = 0;
    r->tempo_ramp_period = 1;
    r->beat = 0;
    // The first time signature event raises this to bar 0.
    r->bar = -1;
    // Beats stand still until a time signature supplies an increment.
    r->beat_increment = 0;
    r->beat_acc = 0;
    // 500000 microseconds per quarter note times 16, the same scale the tempo event uses.
    r->beat_length = 8000000;
}

// Leaves pending_notes to the caller. The note-off goes through the current channel map, so notes
// have to end before a channel is mapped elsewhere.
void end_note(xmidi_sequence* r, int n)
{
    int c = r->note_channel[n];
    int phys = r->channel_map[c] & 15;
    r->note_channel[n] = 255;
    if (xmidi_channel_notes[phys])
        xmidi_channel_notes[phys]--;
    send(0x80 | phys, r->note_key[n], 0);
}

void end_notes(xmidi_sequence* r)
{
    for (int n = 0; n < XMIDI_MAX_NOTES; n++)
        if (r->note_channel[n] != 255)
            end_note(r, n);
    r->pending_notes = 0;
}

// Goes through all registered sequences and compares their own channel numbers, before mapping.
void end_channel_notes(int c)
{
    for (xmidi_sequence* r : s_seq)
    {
        if (!r)
            continue;
        for (int n = 0; n < XMIDI_MAX_NOTES; n++)
            if (r->note_channel[n] == c)
            {
                end_note(r, n);
                r->pending_notes--;
            }
    }
}

// Undoes the lasting effects a sequence leaves on the device: sustain, locks and protection. The
// logged values are kept, because resume replays them. The test against 255 is needed since an
// unset entry would otherwise count as on.
void reset_controllers(xmidi_sequence* r)
{
    for (int c = 0; c < 16; c++)
    {
        if (r->logged[L_SUSTAIN][c] != 255 && r->logged[L_SUSTAIN][c] >= 64)
        {
            s_shadow_ctl[L_SUSTAIN][c] = 0;
            send(0xB0 | c, 64, 0);
        }
        if (r->logged[L_LOCK][c] != 255 && r->logged[L_LOCK][c] >= 64)
        {
            end_channel_notes(c);
            // The channel number passed counts from 1; if the earlier lock found no channel, the
            // call returns without doing anything.
            xmidi_release_channel(0, r->channel_map[c] + 1);
            r->channel_map[c] = (u8)c;
        }
        if (r->logged[L_PROTECT][c] != 255 && r->logged[L_PROTECT][c] >= 64)
            xmidi_channel_flags[c] &= (u8)~0x40;
        if (r->logged[L_112][c] != 255 && r->logged[L_112][c] >= 64)
            send(0xB0 | c, 112, 0);
    }
}

// Scales from the logged value, which stays unscaled, so repeated changes do not add up rounding
// losses. A logged 90 at volume 50 sends 45; at 150 it would be 135 and is held at 127.
void apply_volume(xmidi_sequence* r)
{
    for (int c = 0; c < 16; c++)
    {
        u8 v = r->logged[L_VOLUME][c];
        if (v == 255)
            continue;
        i32 scaled = v * r->volume / 100;
        if (scaled > 127)
            scaled = 127;
        s_shadow_ctl[L_VOLUME][c] = (u8)scaled;
        if (!locked(c))
            send(0xB0 | r->channel_map[c], 7, scaled);
    }
}

// Relies on s_current_slot, so it may run only inside the service. Status 2 cannot be resumed,
// only started again.
void end_of_track(xmidi_sequence* r)
{
    reset_controllers(r);
    r->status = 2;
    if (r->release_when_done)
        free_entry(s_current_slot);
}

// Handles a controller from the stream, from the caller or from a resume. The value is logged
// first, then the sequencer's own controllers are acted on and return, while the rest go out to
// the device.
void controller(xmidi_sequence* r, int c, int ctl, int value)
{
    // A preceding controller 115 left an index here: this one event takes its value from the
    // caller's table, and the index is used up even when there is no table.
    if (r->indirect[c] != 255)
    {
        int idx = r->indirect[c];
        r->indirect[c] = 255;
        if (r->controller_values)
            value = r->controller_values[idx];
    }
    int li = s_ctl_index[ctl & 0xFF];
    if (li != 255)
    {
        r->logged[li][c] = (u8)value;
        s_shadow_ctl[li][c] = (u8)value;
    }
    switch (ctl)
    {
        case 7:
            // Only the shadow and the message get the scaled value; the log keeps the original for
            // apply_volume.
            if (r->volume != 100)
            {
                value = value * r->volume / 100;
                if (value > 127)
                    value = 127;
                s_shadow_ctl[L_VOLUME][c] = (u8)value;
            }
            break;
        case 110:
            if (value < 64)
            {
                end_channel_notes(c);
                xmidi_release_channel(0, r->channel_map[c] + 1);
                r->channel_map[c] = (u8)c;
            }
            else
            {
                int ch = xmidi_lock_channel(0);
                // Lock results count from 1, with 0 for none; in that case the sequence keeps its
                // own channel.
                r->channel_map[c] = (u8)(ch ? ch - 1 : c);
            }
            return;
        case 111:
            xmidi_channel_flags[c] |= 0x40;
            if (value < 64)
                xmidi_channel_flags[c] = 0x40;
            return;
        case 115:
            // The index into the caller's 128 controller values is a MIDI
            // data byte: a larger one from damaged data names no value.
            if (value < 128)
                r->indirect[c] = (u8)value;
            return;
        case 116:
            // Takes the first free of four loop entries; a loop start beyond that is ignored. The
            // saved position is that of this event itself.
            for (int i = 0; i < 4; i++)
                if (r->loop_count[i] == -1)
                {
                    r->loop_count[i] = (i16)value;
                    r->loop_start[i] = r->position;
                    break;
                }
            return;
        case 117:
            if (value >= 64)
            {
                // The highest entry in use is taken as the innermost loop. A count of 2 drops to 1
                // and jumps back, then reaches 0 and plays on, so the passage is heard twice. A
                // count of 0 repeats without end.
                for (int i = 3; i >= 0; i--)
                    if (r->loop_count[i] != -1)
                    {
                        if (r->loop_count[i] != 0)
                        {
                            if (--r->loop_count[i] == 0)
                            {
                                r->loop_count[i] = -1;
                                return;
                            }
                        }
                        // The caller moves on past the loop-start event.
                        r->position = r->loop_start[i];
                        return;
                    }
            }
            return;
        case 118:
            r->beat = 0;
            r->bar = 0;
            // The tick adds one increment after its events, so starting one below zero makes the
            // new beat begin exactly at 0.
            r->beat_acc = -r->beat_increment;
            return;
        case 119:
            r->callback_value = value;
            if (s_callback)
            {
                if (!(r->handle >= 0 && r->handle < kMaxHandle))
                {
                    zul::AssertFailed("hseq >= 0 && hseq < MAX_HSEQUENCE", __FILE__, __LINE__);
                    return;
                }
                // Handles advance by 4, so the division gives the sequence slot, which is then
                // translated into the number the callback expects. A negative result skips the
                // callback.
                int slot = xmidi_slot_for_handle(r->handle / 4);
                if (slot >= 0)
                    s_callback(slot, value);
            }
            return;
    }
    // The lock is tested on the sequence's own channel but the message goes to the mapped one, so
    // a sequence that locked another channel can still play on it.
    if (!locked(c))
        send(0xB0 | r->channel_map[c], ctl, value);
}

// One event at r->position; its length, or 0 when the stream is broken.
u32 event(xmidi_sequence* r)
{
    const u8* p = r->position;
    const u8* end = r->events_end;
    u8 status = p[0];
    int c = status & 15;
    int phys = r->channel_map[c];
    auto has = [&](u32 n) { return (u32)(end - p) >= n; };
    switch (status & 0xF0)
    {
        case 0x80:
        // Both statuses start a note, since XMIDI stores a duration with the note instead of a
        // later note-off.
        case 0x90:
        {
            if (!has(4))
                return 0;
            u32 dur;
            // Read before the lock test because the event's length depends on it even when the
            // note is not played.
            int n = read_vlq(p + 3, end, &dur);
            if (n < 0)
                return 0;
            if (!locked(c))
            {
                int e = 0;
                while (e < XMIDI_MAX_NOTES && r->note_channel[e] != 255)
                    e++;
                if (e == XMIDI_MAX_NOTES)
                {
                    // Every entry is in use: the displaced note is ended first.
                    e = 0;
                    // pending_notes stays as it is: one note ends and one begins.
                    end_note(r, 0);
                }
                else
                    r->pending_notes++;
                r->note_channel[e] = (u8)c;
                r->note_key[e] = p[1];
                // A duration of 3 is stored as 2 and counts 1, 0, -1, so the note ends on the
                // third tick after this one. A duration of 0 is treated as 1.
                r->note_remaining[e] = (dur ? (i32)dur : 1) - 1;
                xmidi_channel_notes[phys & 15]++;
                send(0x90 | phys, p[1], p[2]);
            }
            return 3 + n;
        }
        case 0xA0:
            if (!has(3))
                return 0;
            if (!locked(c))
                send(0xA0 | phys, p[1], p[2]);
            return 3;
        case 0xB0:
            if (!has(3))
                return 0;
            controller(r, c, p[1], p[2]);
            return 3;
        case 0xC0:
            if (!has(2))
                return 0;
            // Recorded even while the channel is locked, so that resume and release can restore
            // the right program.
            r->program[c] = p[1];
            s_shadow_prog[c] = p[1];
            if (!locked(c))
                send(0xC0 | phys, p[1], 0);
            return 2;
        case 0xD0:
            if (!has(2))
                return 0;
            if (!locked(c))
                send(0xD0 | phys, p[1], 0);
            return 2;
        case 0xE0:
            if (!has(3))
                return 0;
            r->bend_low[c] = p[1];
            r->bend_high[c] = p[2];
            s_shadow_bend_lo[c] = p[1];
            s_shadow_bend_hi[c] = p[2];
            if (!locked(c))
                send(0xE0 | phys, p[1], p[2]);
            return 3;
    }
    if (status != 0xFF)
    {
        u32 len;
        int n = read_vlq(p + 1, end, &len);
        // Subtracting from the bytes left, rather than adding to the length, keeps a huge length
        // from wrapping past the test.
        if (n < 0 || (u32)(end - p) - 1 - n < len)
            return 0;
        xmidi_hooks.long_message(p + 1 + n, status, len);
        return 1 + n + len;
    }
    if (!has(3))
        return 0;
    u8 type = p[1];
    u32 len;
    int n = read_vlq(p + 2, end, &len);
    if (n < 0 || (u32)(end - p) - 2 - n < len)
        return 0;
    const u8* d = p + 2 + n;
    switch (type)
    {
        case 0x2F:
            end_of_track(r);
            break;
        case 0x51:
            if (len >= 3)
                r->beat_length = (i32)(((u32)d[0] << 16 | (u32)d[1] << 8 | d[2]) * 16u);
            break;
        case 0x58:
            if (len >= 2)
            {
                int dp = d[1] > 7 ? 7 : d[1]; // beyond 128th notes the beat would overflow
                r->beats_per_bar = d[0];
                // At 120 ticks a second, 133333 per tick adds up to about 16 million, one second
                // in the scale of beat_length. That is right for quarter notes (dp 2); eighths (dp
                // 3) double it to 266666 and halves (dp 1) use 66666.
                r->beat_increment = dp >= 2 ? 133333 << (dp - 2) : 133333 >> (2 - dp);
                r->bar++;
                r->beat = 0;
                r->beat_acc = -r->beat_increment;
            }
            break;
    }
    return 2 + n + len;
}

// Advances one sequence by one tick. Note endings come before new events, so a note is not
// shortened by the tick that starts it and its entry is free for the next one.
void sequence_tick(xmidi_sequence* r)
{
    if (r->pending_notes)
    {
        for (int n = 0; n < XMIDI_MAX_NOTES && r->pending_notes > 0; n++)
        {
            if (r->note_channel[n] == 255)
                continue;
            if (--r->note_remaining[n] < 0)
            {
                end_note(r, n);
                r->pending_notes--;
            }
        }
    }
    // A delay of 3 lets two ticks pass and plays on the third. Several delay bytes in a row add
    // up, as the next is read when the former runs out.
    if (--r->delay <= 0)
    {
        // A file can loop back without any wait: after this many events the
        // rest waits for the next tick, so the service always returns.
        for (u32 steps = 0;; steps++)
        {
            if (steps == kEventsPerTick)
            {
                r->delay = 1;
                break;
            }
            if (r->position >= r->events_end)
            {
                end_of_track(r); // the stream ends without its end event
                return;
            }
            u8 b = *r->position;
            if (b < 0x80)
            {
                r->delay = b;
                r->position++;
                break;
            }
            u32 len = event(r);
            if (len == 0)
            {
                // A broken event ends the track as a regular end would, so a waiting release is
                // still carried out.
                if (r->status == 1)
                    end_of_track(r);
                return;
            }
            r->position += len;
            // The event may have ended the track, or a callback may have stopped it; nothing more
            // may be played then.
            if (r->status != 1)
                return;
        }
    }
    r->beat_acc += r->beat_increment;
    if (r->beat_acc >= r->beat_length)
    {
        r->beat_acc -= r->beat_length;
        if (++r->beat >= (u16)r->beats_per_bar)
        {
            r->bar++;
            r->beat = 0;
        }
    }
}

// Moves one service call towards the target without passing it. A 120 Hz call lasts about 83
// tenths of a millisecond, and period is the tenths per percent. With a period of 200 the sum goes
// 83, 166, 249: the third call takes one step and keeps 49. The period must not be 0.
i32 ramp(i32 current, i32 target, i32* acc, i32 period)
{
    *acc += 83;
    i32 steps = *acc / period;
    *acc %= period;
    if (current < target)
        return current + steps > target ? target : current + steps;
    return current - steps < target ? target : current - steps;
}

// Fills the record's chunk pointers and succeeds once an EVNT chunk is found. Chunk lengths are
// big-endian, the counts and offsets inside little-endian. The pointers name chunk headers, so the
// body is at +8 and the first branch entry at +10.
bool find_chunk_walk(const u8* p, const u8* end, xmidi_sequence* rec)
{
    rec->timbre_list = rec->branch_table = rec->events = nullptr;
    rec->timbre_count = rec->branch_count = 0;
    while ((u32)(end - p) >= 8)
    {
        u32 len = be32(p + 4);
        if (len > (u32)(end - p) - 8)
            return false;
        const u8* body = p + 8;
        if (!std::memcmp(p, "TIMB", 4))
        {
            if (len < 2 || (u32)le16(body) * 2 > len - 2)
                return false;
            rec->timbre_list = p;
            rec->timbre_count = le16(body);
        }
        else if (!std::memcmp(p, "RBRN", 4))
        {
            if (len < 2 || (u32)le16(body) * 6 > len - 2)
                return false;
            rec->branch_table = p;
            rec->branch_count = le16(body);
        }
        else if (!std::memcmp(p, "EVNT", 4))
        {
            rec->events = p;
            rec->events_end = body + len;
            // Branch targets are checked once here, so xmidi_seq_branch can use them without a
            // test. The walk stops at EVNT, which means a branch table has to come before it.
            for (u32 i = 0; i < rec->branch_count; i++)
                if (le32(rec->branch_table + 10 + i * 6 + 2) >= len)
                    return false;
            return true;
        }
        p = body + len;
    }
    return false;
}
} // namespace

// Gives the hooks empty functions, so the sequencer calls them without null tests; a back end then
// replaces those it needs.
void xmidi_reset_hooks()
{
    xmidi_hooks.channel_message = nop_msg;
    xmidi_hooks.long_message = nop_long;
    xmidi_hooks.device_reset = nop0;
    xmidi_hooks.device_setup = nop_setup;
    xmidi_hooks.device_shutdown = nop0;
    xmidi_hooks.voice_setup = nop0;
    xmidi_hooks.device_wait = nop_wait;
    xmidi_hooks.service_done = nop0;
    xmidi_hooks.spare_init = nop0;
    xmidi_hooks.spare_shutdown = nop0;
}

xmidi_sequence* xmidi_seq_from_handle(i32 handle)
{
    return from_handle(handle);
}

// Clears the shared state, sets up the device, then sends defaults to the playable channels.
// Records registered before this call are forgotten, and the callback has to be set again
// afterwards.
i32 xmidi_init_driver(i32 driver, i32 io, i32 irq, i32 dma, i32 drq)
{
    if (!xmidi_hooks.channel_message)
        xmidi_reset_hooks();
    s_guard = false;
    for (auto& s : s_seq)
        s = nullptr;
    s_seq_count = 0;
    std::memset(s_shadow_ctl, 255, sizeof(s_shadow_ctl));
    std::memset(s_shadow_prog, 255, sizeof(s_shadow_prog));
    std::memset(s_shadow_bend_lo, 255, sizeof(s_shadow_bend_lo));
    std::memset(s_shadow_bend_hi, 255, sizeof(s_shadow_bend_hi));
    std::memset(xmidi_channel_flags, 0, sizeof(xmidi_channel_flags));
    std::memset(xmidi_channel_notes, 0, sizeof(xmidi_channel_notes));
    std::memset(s_ctl_index, 255, sizeof(s_ctl_index));
    for (int i = 0; i < XMIDI_LOGGED; i++)
        s_ctl_index[kLogged[i]] = (u8)i;
    xmidi_hooks.device_setup(io, irq, dma, drq);
    xmidi_hooks.spare_init();
    xmidi_hooks.device_reset();
    xmidi_hooks.voice_setup();
    s_callback = nullptr;
    int first = xmidi_settings.first_playable - 1, last = xmidi_settings.last_playable - 1;
    // The shadow gets the same values as the device, so a later channel release restores them.
    for (int l = 0; l < XMIDI_LOGGED; l++)
        for (int c = first; c <= last && c >= 0 && c < 16; c++)
        {
            s_shadow_ctl[l][c] = kLoggedDefault[l];
            send(0xB0 | c, kLogged[l], kLoggedDefault[l]);
        }
    xmidi_hooks.device_wait(10);
    for (int c = first; c <= last && c >= 0 && c < 16; c++)
    {
        s_shadow_bend_lo[c] = 0;
        s_shadow_bend_hi[c] = 64;
        // The data bytes 0 and 64 form 8192, the centre of the pitch bend range.
        send(0xE0 | c, 0, 64);
        if (kDefaultProgram[c] >= 0)
        {
            s_shadow_prog[c] = (u8)kDefaultProgram[c];
            send(0xC0 | c, kDefaultProgram[c], 0);
        }
    }
    xmidi_hooks.device_wait(10);
    s_active = true;
    return 1;
}

void xmidi_service()
{
    xmidi_service_count.fetch_add(1, std::memory_order_relaxed);
    if (s_guard)
        return;
    s_guard = true;
    for (int slot = 0; slot < XMIDI_MAX_SEQUENCES; slot++)
    {
        xmidi_sequence* r = s_seq[slot];
        if (!r || r->status != 1)
            continue;
        s_current_slot = slot;
        // Adds up tempo percent and runs one tick per full 100. At 150, the first call runs one
        // tick and keeps 50, the second reaches 200 and runs two. At 50, every second call runs a
        // tick.
        i32 n = r->tempo + r->tempo_acc - 100;
        if (n < 0)
            r->tempo_acc = r->tempo + r->tempo_acc;
        bool stopped = false;
        while (n >= 0)
        {
            r->tempo_acc = n;
            sequence_tick(r);
            // The tick may have finished the sequence or removed it from its slot, so the ramps
            // below are skipped for it.
            if (s_seq[slot] != r || r->status != 1)
            {
                stopped = true;
                break;
            }
            n = r->tempo_acc - 100;
        }
        if (stopped)
            continue;
        if (r->tempo != r->tempo_target)
            r->tempo = ramp(r->tempo, r->tempo_target, &r->tempo_ramp_acc, r->tempo_ramp_period);
        if (r->volume != r->volume_target)
        {
            i32 v = ramp(r->volume, r->volume_target, &r->volume_ramp_acc, r->volume_ramp_period);
            if (v != r->volume)
            {
                r->volume = v;
                apply_volume(r);
            }
        }
    }
    s_current_slot = -1;
    xmidi_hooks.service_done();
    s_guard = false;
}

void xmidi_shutdown_driver(i32 driver, i32 unused)
{
    if (!s_active)
        return;
    for (int slot = 0; slot < XMIDI_MAX_SEQUENCES; slot++)
    {
        xmidi_sequence* r = s_seq[slot];
        if (r && r->status == 1)
        {
            // Notes and controllers are ended while the device still accepts messages; the reset
            // and shutdown hooks follow.
            end_notes(r);
            reset_controllers(r);
            r->status = 0;
        }
    }
    for (int slot = 0; slot < XMIDI_MAX_SEQUENCES; slot++)
        free_entry(slot);
    xmidi_hooks.device_reset();
    if (auto notify = xmidi_proc<XmidiDriverArgFn>(0, XMIDI_SHUTDOWN_NOTIFY))
        notify(0, 0);
    xmidi_hooks.spare_shutdown();
    xmidi_hooks.device_shutdown();
    s_active = false;
}

// Lets callers allocate the record themselves before passing it to xmidi_seq_register.
i32 xmidi_state_size(i32)
{
    return (i32)sizeof(xmidi_sequence);
}
void xmidi_set_callback(i32, XmidiCallback cb)
{
    s_callback = cb;
}
void xmidi_clear_callback(i32)
{
    s_callback = nullptr;
}

// Finds the requested XMID form, counting from 0, and ties its record to a free slot. Returns the
// handle or -1. The record points into data and controllerValues, so both must outlive the
// registration.
i32 xmidi_seq_register(i32 driver, const u8* data, u32 size, i32 sequence, xmidi_sequence* rec,
                       const u8* controllerValues)
{
    if (!data || !rec || sequence < 0)
        return -1;
    int slot = 0;
    while (slot < XMIDI_MAX_SEQUENCES && s_seq[slot])
        slot++;
    if (slot == XMIDI_MAX_SEQUENCES)
        return -1;
    const u8* p = data;
    const u8* end = data + size;
    const u8* form = nullptr;
    u32 formLen = 0;
    while (!form)
    {
        if ((u32)(end - p) < 12)
            return -1;
        bool isForm = !std::memcmp(p, "FORM", 4), isCat = !std::memcmp(p, "CAT ", 4);
        if (!isForm && !isCat)
            return -1;
        u32 len = be32(p + 4);
        if (len < 4 || len > (u32)(end - p) - 8)
            return -1;
        // Forms of other types ahead of the music, such as a directory, are stepped over.
        if (std::memcmp(p + 8, "XMID", 4) != 0)
        {
            p += 8 + len;
            continue;
        }
        if (isForm)
        {
            // A form outside a catalogue holds a single sequence, so only number 0 exists.
            if (sequence != 0)
                return -1;
            form = p;
            formLen = len;
            break;
        }
        const u8* q = p + 12;
        const u8* catEnd = p + 8 + len;
        int index = 0;
        while (!form)
        {
            // Running out of entries before the wanted index also ends here.
            if ((u32)(catEnd - q) < 12)
                return -1;
            u32 sub = be32(q + 4);
            if (sub < 4 || sub > (u32)(catEnd - q) - 8)
                return -1;
            if (!std::memcmp(q + 8, "XMID", 4))
            {
                if (index == sequence)
                {
                    form = q;
                    formLen = sub;
                }
                index++;
            }
            q += 8 + sub;
        }
    }
    // The form's length includes its four type bytes, so chunks begin at +12 and end at +8 plus
    // the length. The slot is claimed only after this succeeds.
    if (!find_chunk_walk(form + 12, form + 8 + formLen, rec))
        return -1;
    s_seq[slot] = rec;
    s_seq_count++;
    rec->controller_values = controllerValues;
    rec->handle = slot * 4;
    rec->status = 0;
    rec->release_when_done = 0;
    rec->started = 0;
    rec->position = rec->events + 8;
    reset_record(rec);
    return rec->handle;
}

void xmidi_seq_release(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return;
    // A playing sequence keeps its slot until its track ends; end_of_track then frees it, and the
    // record must stay valid until then.
    if (r->status == 1)
        r->release_when_done = 1;
    else
        free_entry(handle >> 2);
}

void xmidi_seq_start(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return;
    if (r->status == 1)
    {
        // Has to happen before reset_record, which wipes the note table and channel map needed to
        // silence the old run.
        end_notes(r);
        reset_controllers(r);
    }
    reset_record(r);
    r->started = 1;
    r->status = 1;
    r->position = r->events + 8;
}

void xmidi_seq_stop(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || r->status != 1)
        return;
    end_notes(r);
    reset_controllers(r);
    r->status = 0;
}

void xmidi_seq_resume(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    // Continues only a sequence that was started and then stopped; a finished one has status 2 and
    // is refused.
    if (!r || r->status != 0 || !r->started)
        return;
    // Locks are taken again first, so that the controllers, bends and programs below go to the new
    // channels.
    for (int c = 0; c < 16; c++)
        if (r->logged[L_LOCK][c] != 255 && r->logged[L_LOCK][c] >= 64)
        {
            int ch = xmidi_lock_channel(0);
            r->channel_map[c] = (u8)(ch ? ch - 1 : c);
        }
    for (int l = 0; l < XMIDI_LOGGED; l++)
    {
        // Replaying the lock controller would take a second channel.
        if (kLogged[l] == 110)
            continue;
        for (int c = 0; c < 16; c++)
            if (r->logged[l][c] != 255)
                controller(r, c, kLogged[l], r->logged[l][c]);
    }
    for (int c = 0; c < 16; c++)
    {
        int phys = r->channel_map[c];
        if (r->bend_low[c] != 255 && r->bend_high[c] != 255)
            send(0xE0 | phys, r->bend_low[c], r->bend_high[c]);
        if (r->program[c] != 255)
            send(0xC0 | phys, r->program[c], 0);
    }
    r->status = 1;
}

i32 xmidi_seq_status(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    return r ? r->status : -1;
}

i32 xmidi_seq_volume(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    return r ? r->volume : -1;
}

i32 xmidi_seq_tempo(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    return r ? r->tempo : -1;
}

// Sets the volume at once when ms is 0, otherwise leaves the change to the service's ramp.
void xmidi_seq_set_volume(i32, i32 handle, i32 percent, i32 ms)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return;
    r->volume_target = percent;
    if (ms == 0)
    {
        r->volume = percent;
        apply_volume(r);
    }
    else if (r->volume != percent)
    {
        r->volume_ramp_acc = 0;
        i32 d = percent > r->volume ? percent - r->volume : r->volume - percent;
        // Tenths of a millisecond per percent step: 100 to 50 in 1000 ms gives 10000 / 50 = 200.
        // Very short ramps would give 0, which ramp() cannot divide by, hence the minimum of 1.
        r->volume_ramp_period = ms * 10 / d;
        if (r->volume_ramp_period < 1)
            r->volume_ramp_period = 1;
    }
}

void xmidi_seq_set_tempo(i32, i32 handle, i32 percent, i32 ms)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return;
    r->tempo_target = percent;
    if (ms == 0)
        r->tempo = percent;
    else if (r->tempo != percent)
    {
        r->tempo_ramp_acc = 0;
        i32 d = percent > r->tempo ? percent - r->tempo : r->tempo - percent;
        // The same scale as the volume ramp; d is not 0 because equal values were excluded above.
        r->tempo_ramp_period = ms * 10 / d;
        if (r->tempo_ramp_period < 1)
            r->tempo_ramp_period = 1;
    }
}

i32 xmidi_seq_beat(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return -1;
    // Looks one tick ahead and reports the beat the next tick will reach, wrapping to 0 at the end
    // of a bar.
    if (r->beat_acc + r->beat_increment >= r->beat_length)
        return (r->beat + 1 >= r->beats_per_bar) ? 0 : r->beat + 1;
    return r->beat;
}

i32 xmidi_seq_bar(i32, i32 handle)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r)
        return -1;
    // Uses the same look-ahead as xmidi_seq_beat, so the two answers agree when a bar turns over.
    if (r->beat_acc + r->beat_increment >= r->beat_length && r->beat + 1 >= r->beats_per_bar)
        return r->bar + 1;
    return r->bar;
}

void xmidi_seq_branch(i32, i32 handle, i32 marker)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || !r->branch_table)
        return;
    for (u32 i = 0; i < r->branch_count; i++)
    {
        const u8* e = r->branch_table + 10 + i * 6;
        // Only the low byte of the marker counts, so 257 selects the same branch as 1.
        if ((le16(e) & 0xFF) == (u32)(marker & 0xFF))
        {
            // The next tick plays from the target without waiting. Sounding notes are ended and
            // open loops dropped, because both belong to the passage being left.
            r->delay = 0;
            r->position = r->events + 8 + le32(e + 2);
            end_notes(r);
            for (int l = 0; l < 4; l++)
                r->loop_count[l] = -1;
            return;
        }
    }
}

// Reports the logged value before volume scaling, or 255 if the sequence has not set it.
// Controller 119 gives the last callback value whatever the channel; -1 means a bad argument or a
// controller that is not logged.
i32 xmidi_seq_controller(i32, i32 handle, i32 channel, i32 ctl)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || channel < 1 || channel > 16)
        return -1;
    if (ctl == 119)
        return r->callback_value;
    if (ctl < 0 || ctl > 255 || s_ctl_index[ctl] == 255)
        return -1;
    return r->logged[s_ctl_index[ctl]][channel - 1];
}

void xmidi_seq_send_controller(i32, i32 handle, i32 channel, i32 ctl, i32 value)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || channel < 1 || channel > 16)
        return;
    // Takes the same path as a stream event, so the value is logged and the sequencer's own
    // controllers act here too.
    controller(r, channel - 1, ctl & 0x7F, value & 0x7F);
}

i32 xmidi_seq_notes_on_channel(i32, i32 handle, i32 channel, i32)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || channel < 1 || channel > 16)
        return -1;
    int n = 0;
    for (int e = 0; e < XMIDI_MAX_NOTES; e++)
        if (r->note_channel[e] == channel - 1)
            n++;
    return n;
}

void xmidi_seq_map_channel(i32, i32 handle, i32 seqChannel, i32 channel)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || seqChannel < 1 || seqChannel > 16 || channel < 1 || channel > 16)
        return;
    r->channel_map[seqChannel - 1] = (u8)(channel - 1);
}

i32 xmidi_seq_channel_map(i32, i32 handle, i32 seqChannel)
{
    xmidi_sequence* r = from_handle(handle);
    if (!r || seqChannel < 1 || seqChannel > 16)
        return -1;
    return r->channel_map[seqChannel - 1] + 1;
}

// Takes the least busy lockable channel for one owner and silences it. Returns its number counted
// from 1, or 0 when all are locked.
i32 xmidi_lock_channel(i32)
{
    int best = -1;
    for (int pass = 0; pass < 2 && best < 0; pass++)
    {
        // The first pass avoids protected and locked channels, the second only locked ones.
        u8 mask = pass == 0 ? 0xC0 : 0x80;
        for (int c = xmidi_settings.last_lockable - 1; c >= xmidi_settings.first_playable - 1 && c >= 0; c--)
        {
            if (c > 15 || (xmidi_channel_flags[c] & mask))
                continue;
            // The scan runs downwards and needs a strictly smaller count, so a tie goes to the
            // higher channel: counts of 2, 1 and 1 on channels 9, 8 and 7 select 8.
            if (best < 0 || xmidi_channel_notes[c] < xmidi_channel_notes[best])
                best = c;
        }
    }
    if (best < 0)
        return 0;
    // Sustain goes off first, or the pedal would hold the notes ended below.
    send(0xB0 | best, 64, 0);
    for (xmidi_sequence* r : s_seq)
    {
        if (!r)
            continue;
        for (int n = 0; n < XMIDI_MAX_NOTES; n++)
            if (r->note_channel[n] == best)
            {
                end_note(r, n);
                r->pending_notes--;
            }
    }
    xmidi_channel_flags[best] |= 0x80;
    xmidi_channel_notes[best] = 0;
    return best + 1;
}

// Gives a locked channel back: silences it, then sends the shadowed controllers, program and bend,
// including changes sequences made during the lock. A channel that is not locked is left alone.
void xmidi_release_channel(i32, i32 channel)
{
    int c = channel - 1;
    if (c < 0 || c > 15 || !locked(c))
        return;
    xmidi_channel_flags[c] &= (u8)~0x80;
    xmidi_channel_notes[c] = 0;
    send(0xB0 | c, 64, 0);
    send(0xB0 | c, 123, 0);
    for (int l = 0; l < XMIDI_LOGGED; l++)
        if (s_shadow_ctl[l][c] != 255)
            send(0xB0 | c, kLogged[l], s_shadow_ctl[l][c]);
    if (s_shadow_prog[c] != 255)
        send(0xC0 | c, s_shadow_prog[c], 0);
    if (s_shadow_bend_lo[c] != 255 && s_shadow_bend_hi[c] != 255)
        send(0xE0 | c, s_shadow_bend_lo[c], s_shadow_bend_hi[c]);
}
