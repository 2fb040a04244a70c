/*
 * Plays a theme as several XMIDI sequences at once: sequence 0 is the base, and sequence n + 1
 * belongs to entry n of the theme's table. The base is started with the timer, and markers in the
 * music then either end a bar or set music_marker_flag. On that flag music_service compares
 * music_requests with music_layers and stops, thins out, fills or starts layers. Layers compete
 * for a voice budget and a small pool of locked driver channels, so each start and stop must keep
 * both counts right. The order is music_sequencer_start, then music_load_theme_data, then
 * music_start_base. Playing a plain file shuts this sequencer down first.
 */
#include "source/tarvo/sound/mlimbs.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "source/host/vdFile.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/oplcore.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/snd_util.h"
#include "source/libraries/tw/datapath.h"
#include "source/tarvo/sound/audiolog.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"

MusicRequest music_requests[MUSIC_LAYERS];
MusicLayer music_layers[MUSIC_LAYERS];
MusicChannelSlot music_channel_slots[MUSIC_CHANNEL_SLOTS];
MusicEntry music_entries[MUSIC_MAX_ENTRIES];
i32 music_entry_count, music_start_unit = 1, music_theme;
u8 music_voices_in_use, music_voice_budget = MUSIC_VOICE_BUDGET;
i32 music_base_slot = -1, music_bar_counter, music_cycle_count;
bool music_marker_flag;
i32 music_playing_count;
u8 music_base_table[8][4];
u8 music_transition_table[9];
u8 music_layer_rows[32][10];
u8 music_column_table[22][2];

namespace
{
bool s_started;
int s_timer = -1;
u8* s_theme_data;
int s_theme_size;
// Only the first music_playing_count items of this array and of s_playing_counts are valid, and
// the two share their indices.
i32 s_playing[MUSIC_PLAYING_MAX];
i8 s_playing_counts[MUSIC_PLAYING_MAX];
i32 s_layer_priority[MUSIC_LAYERS];
int s_plain_slot = -1;
int s_plain_plays;
i32 s_last_volume = -1;

i32 music_vol_setting()
{
    zulCvar* c = Cvar_Find("music_vol");
    return c ? c->GetInt() : 100;
}

// Gives null when no music driver is open, so each caller tests the result before calling through
// it.
template <typename F> F proc(int id)
{
    return music_driver_slot >= 0 ? xmidi_proc<F>(music_driver_slot, id) : nullptr;
}

// The driver's calls take a sequence handle rather than a slot number, and -1 stands for a slot
// that does not exist.
i32 handle_of_slot(int slot)
{
    xmidi_slot* s = xmidi_slot_at(slot);
    return s ? s->handle : -1;
}

void seq_volume(int slot, i32 percent, i32 ms)
{
    xmidi_slot_set_volume(xmidi_slot_at(slot), percent, ms);
}

void seq_call(int slot, int id)
{
    if (auto f = proc<XmidiHandleFn>(id))
        f(music_driver_slot, handle_of_slot(slot));
}

void timer_stop()
{
    if (s_timer >= 0)
        snd_timer_ops.stop(s_timer);
}

void timer_start()
{
    if (s_timer >= 0)
        snd_timer_ops.start(s_timer);
}

// Packs the theme and sequence into one tag: theme 3 with sequence 5 gives 0xFF030005. Only the
// low 8 bits of the theme count, and the sequence must fit in 16 bits to stay clear of them.
u32 theme_tag(i32 sequence)
{
    return 0xFF000000u | ((u32)music_theme & 0xFF) << 16 | (u32)sequence;
}

int playing_find(i32 entry)
{
    for (int i = 0; i < music_playing_count; i++)
        if (s_playing[i] == entry)
            return i;
    return -1;
}

// Fills the gap with the last item instead of shifting, so order is not kept: removing 4 from {4,
// 7, 9} leaves {9, 7}. An entry that is not listed changes nothing.
void playing_remove(i32 entry)
{
    int i = playing_find(entry);
    if (i < 0)
        return;
    music_playing_count--;
    s_playing[i] = s_playing[music_playing_count];
    s_playing_counts[i] = s_playing_counts[music_playing_count];
    s_playing[music_playing_count] = -1;
    s_playing_counts[music_playing_count] = -1;
}

// A count of -1 means no limit, since music_service ends a request only at 0 or 1 and counts down
// only above 1.
void clear_request(MusicRequest& r)
{
    r = MusicRequest{-1, 0, -1, 100, 0, -1, 0, 0, 0};
}

void clear_layer(MusicLayer& l)
{
    l.entry = -1;
    l.mask = 0;
    for (i16& c : l.channels)
        c = -3;
    l.slot = 255;
    l.volume = 100;
    l.channel_control = 0;
    l.next_channel = 11;
}

int free_channel_slot()
{
    for (int i = 0; i < MUSIC_CHANNEL_SLOTS; i++)
        if (!music_channel_slots[i].in_use)
            return i;
    return -1;
}

int free_channel_slot_count()
{
    int n = 0;
    for (auto& c : music_channel_slots)
        n += !c.in_use;
    return n;
}

int find_request(i32 entry)
{
    for (int i = 0; i < MUSIC_LAYERS; i++)
        if (music_requests[i].entry == entry)
            return i;
    return -1;
}

// End callback of a plain file: it owns the buffer that music_play_xmidi loaded and frees it.
// Clearing the pointer afterwards keeps a second call from freeing it again.
void plain_end(xmidi_request* r)
{
    if (r->data)
        ZUL_FREE(const_cast<u8*>(r->data));
    r->data = nullptr;
    if (s_plain_plays > 0)
        s_plain_plays--;
}

vdGameFile* open_music(const char* name)
{
    return datapath_open_file(datapath_find("music"), name, "rb");
}
} // namespace

void music_clear_all()
{
    for (auto& r : music_requests)
        clear_request(r);
    for (auto& l : music_layers)
        clear_layer(l);
    std::memset(music_entries, 0, sizeof(music_entries));
    // The memset left every granularity at 0, and music_service takes a remainder by it, so it has
    // to be at least 1.
    for (auto& e : music_entries)
        e.granularity = 1;
    music_base_slot = -1;
    if (!s_started)
        return;
    // The timer and the running sequences go before the theme data is freed, because the sequences
    // were started with a pointer into that buffer.
    timer_stop();
    xmidi_release_running();
    if (s_theme_data)
        ZUL_FREE(s_theme_data);
    s_theme_data = nullptr;
    s_theme_size = 0;
    music_marker_flag = false;
    for (auto& c : music_channel_slots)
    {
        c.layer = -1;
        c.channel = -1;
        c.in_use = 0;
    }
    music_entry_count = 0;
    music_start_unit = 1;
    music_voices_in_use = 0;
    music_bar_counter = 0;
}

void music_clear_layers()
{
    for (auto& r : music_requests)
        r.entry = -1;
    if (s_started)
        music_reset_channels();
}

// Silences the base and all layers but keeps the theme data and its entries, so the same theme can
// start again without loading. The timer stays stopped until music_start_base sees music_base_slot
// at -1, starts the base and restarts the timer.
void music_reset_channels()
{
    if (!s_started)
        return;
    timer_stop();
    music_marker_flag = false;
    for (int k = 0; k < MUSIC_LAYERS; k++)
    {
        music_layer_stop(k);
        clear_request(music_requests[k]);
    }
    if (music_base_slot >= 0)
        xmidi_stop_slot(music_base_slot);
    music_base_slot = -1;
    music_voices_in_use = 0;
}

// A nonzero marker value only sets the flag, leaving the work to the next music_service call,
// while a zero value runs the bar end at once.
static void marker_callback(xmidi_request*, int value)
{
    if (value)
        music_marker_flag = true;
    else
        music_bar_end();
}

int music_sequencer_start()
{
    if (!music_available)
        return -1;
    if (s_started)
        return 1;
    for (int i = 0; i < MUSIC_PLAYING_MAX; i++)
    {
        s_playing[i] = -1;
        s_playing_counts[i] = -1;
    }
    music_playing_count = 0;
    music_voice_budget = MUSIC_VOICE_BUDGET;
    xmidi_slots_allocate();
    xmidi_sequence_callback = marker_callback;
    music_skip_timbres = true;
    s_timer = snd_timer_ops.register_divisor(music_service, 0, 9943);
    if (s_timer < 0)
    {
        // music_sequencer_stop returns at once unless s_started is set, so it is set here to let
        // that call undo the callback and music_skip_timbres.
        s_started = true;
        music_sequencer_stop();
        return -1;
    }
    // Each slot reserves one driver channel for as long as the sequencer runs. A physical channel
    // of 0 means that none was obtained, and music_sequencer_stop gives back only nonzero ones.
    auto lock = proc<XmidiDriverIntFn>(XMIDI_LOCK_CHANNEL);
    for (auto& c : music_channel_slots)
    {
        c.physical = lock ? lock(music_driver_slot) : 0;
        c.layer = -1;
        c.channel = -1;
        c.in_use = 0;
    }
    s_started = true;
    return 1;
}

// s_started is cleared last because music_clear_all frees the theme and stops its sequences only
// while it is set. The sequences also end before their locked channels are handed back.
void music_sequencer_stop()
{
    if (!s_started)
        return;
    music_clear_all();
    if (s_timer >= 0)
        snd_timer_ops.release(s_timer);
    s_timer = -1;
    music_skip_timbres = false;
    xmidi_sequence_callback = nullptr;
    auto give = proc<XmidiDriverArgFn>(XMIDI_RELEASE_CHANNEL);
    for (auto& c : music_channel_slots)
    {
        if (c.physical && give)
            give(music_driver_slot, c.physical);
        c = MusicChannelSlot{-1, -1, 0, 0};
    }
    s_started = false;
}

bool music_sequencer_running()
{
    return s_started;
}

int music_read_theme_bin(const char* name)
{
    vdGameFile* f = open_music(name);
    if (!f)
        return 8;
    // The tables lie back to back in 405 bytes, at offsets 0, 32, 41 and 361. Reading them in one
    // piece lets a short file be refused before any table is touched.
    u8 buffer[32 + 9 + 320 + 44];
    size_t got = vd_fread(buffer, 1, sizeof(buffer), f);
    vd_fclose(f);
    // A file shorter than its four tables is refused and the tables kept.
    if (got != sizeof(buffer))
        return 8;
    std::memcpy(music_base_table, buffer, 32);
    std::memcpy(music_transition_table, buffer + 32, 9);
    std::memcpy(music_layer_rows, buffer + 41, 320);
    std::memcpy(music_column_table, buffer + 361, 44);
    return 0;
}

// Returns 1 on success, -1 without a running sequencer, -2 without the xmi file and -3 without the
// dat file. The previous theme is cleared before either file is opened, so a failure does not
// bring it back.
int music_load_theme_data(const char* xmi, const char* dat, int n)
{
    if (!s_started)
        return -1;
    music_clear_all();
    int size = 0;
    s_theme_data = (u8*)music_load_file(xmi, &size);
    if (!s_theme_data)
        return -2;
    s_theme_size = size;
    vdGameFile* f = open_music(dat);
    if (!f)
        return -3;
    music_theme = n;
    u8 head[2] = {0, 1};
    int count = 0;
    // The first byte is the number of 16-byte records, cut to the table's size: 90 becomes 80. The
    // second is the start unit that music_service multiplies by the bar counter.
    if (vd_fread(head, 1, 2, f) == 2)
    {
        count = std::min<int>(head[0], MUSIC_MAX_ENTRIES);
        music_start_unit = head[1];
    }
    // Only the entries actually present are used.
    int read = 0;
    for (; read < count; read++)
    {
        u8 e[16];
        if (vd_fread(e, 1, 16, f) != 16)
            break;
        MusicEntry& m = music_entries[read];
        m.free_voices = e[1];
        m.channel_mask = (u16)(e[2] | e[3] << 8);
        m.granularity = e[4] ? e[4] : 1;
        // Built byte by byte as a little-endian value, so the host's byte order does not matter:
        // 2C 01 00 00 gives 300.
        m.priority = (i32)((u32)e[5] | (u32)e[6] << 8 | (u32)e[7] << 16 | (u32)e[8] << 24);
        m.base_voices = e[9];
        std::memcpy(m.optional_voices, e + 10, 6);
    }
    music_entry_count = read;
    vd_fclose(f);
    return 1;
}

// A failed table read is not fatal: the tables from before stay in use and the result depends on
// the sequence data alone.
int start_music_theme(int n)
{
    char xmi[32], dat[32], bin[32];
    std::snprintf(xmi, sizeof(xmi), "thm%d.xmi", n);
    std::snprintf(dat, sizeof(dat), "thm%d.dat", n);
    std::snprintf(bin, sizeof(bin), "thm%d.bin", n);
    music_clear_layers();
    music_read_theme_bin(bin);
    int r = music_load_theme_data(xmi, dat, n);
    if (r == 1)
        music_start_base(true);
    return r;
}

// With the base already playing this does not restart it, but still steps the state machine on
// request and sets the bar counter back to 0. Needs a loaded theme, or it returns -1.
int music_start_base(bool step)
{
    if (!s_started || !s_theme_data)
        return -1;
    if (music_base_slot < 0)
    {
        music_base_slot = xmidi_play_sequence(theme_tag(0), s_theme_data, (u32)s_theme_size, 0);
        if (music_base_slot < 0)
            return -1;
        timer_start();
    }
    if (step)
    {
        music_state_step(music_immediate);
        if (!music_immediate)
            music_start_pending_layers();
    }
    music_bar_counter = 0;
    return 0;
}

// Gives one optional channel of a layer a locked driver channel and charges its voices. The layer
// must have a valid entry and the channel must be 11 to 16. An absent or already sounding channel
// returns 1 unchanged. When voices or slots run out it returns -1 and leaves the state at -1, so
// music_service can retry later. With a budget of 18 and 16 in use, a channel of 3 voices is
// refused, as 19 is over 18.
int music_layer_channel_on(int layer, int channel)
{
    MusicLayer& l = music_layers[layer];
    i16& state = l.channels[channel - 11];
    if (state == -2)
        state = -1;
    if (state != -1)
        return 1;
    const MusicEntry& e = music_entries[l.entry];
    int cs = free_channel_slot();
    if (music_voice_budget < music_voices_in_use + e.optional_voices[channel - 11] || cs < 0)
        return -1;
    // The sequence is halted while its channel moves to another driver channel, and resumed once
    // the new mapping is in place.
    seq_call(l.slot, XMIDI_SEQ_STOP);
    xmidi_slot_map_channel(xmidi_slot_at(l.slot), channel, music_channel_slots[cs].physical);
    seq_call(l.slot, XMIDI_SEQ_RESUME);
    music_channel_slots[cs].layer = layer;
    music_channel_slots[cs].channel = channel;
    music_channel_slots[cs].in_use = 1;
    music_voices_in_use += e.optional_voices[channel - 11];
    state = (i16)cs;
    l.mask |= (u16)(1u << cs);
    return 1;
}

// Takes a channel's driver slot and voices back. With later set the state ends at -2, which keeps
// step 2 of music_service from switching it on again at once; otherwise it ends at -1 and is a
// candidate at the next marker.
void music_layer_channel_off(int layer, int channel, bool later)
{
    MusicLayer& l = music_layers[layer];
    i16& state = l.channels[channel - 11];
    if (later && state == -1)
    {
        state = -2;
        return;
    }
    if (state < 0 || state >= MUSIC_CHANNEL_SLOTS || !music_channel_slots[state].in_use)
        return;
    int cs = state;
    auto ctl = proc<XmidiControllerFn>(XMIDI_SEQ_CONTROLLER);
    i32 logged = ctl ? ctl(music_driver_slot, handle_of_slot(l.slot), channel, 114) : 255;
    // A driver without the controller query yields 255 and so takes this path too. MIDI status
    // bytes count channels from 0, so channel 12 is sent as 0xBB.
    if (logged >= 128)
        if (auto send = proc<XmidiChannelMessageFn>(XMIDI_CHANNEL_MESSAGE))
            send(music_driver_slot, 0xB0 | (channel - 1), 114, 0);
    seq_call(l.slot, XMIDI_SEQ_STOP);
    xmidi_slot_map_channel(xmidi_slot_at(l.slot), channel, channel);
    seq_call(l.slot, XMIDI_SEQ_RESUME);
    music_channel_slots[cs].in_use = 0;
    music_channel_slots[cs].layer = -1;
    music_channel_slots[cs].channel = -1;
    // The subtraction is capped because the counter is an unsigned byte: taking 3 from 2 would
    // wrap to 255 and block every later layer.
    music_voices_in_use -=
        std::min<u8>(music_voices_in_use, music_entries[l.entry].optional_voices[channel - 11]);
    state = later ? -2 : -1;
    l.mask &= (u16) ~(1u << cs);
}

// Ends a layer and returns its base voices, the voices of its sounding channels and their slots.
// The freed slots keep their physical channel, which stays locked for the next user. clear_layer
// comes last because it wipes the entry and channel states that this accounting reads.
void music_layer_stop(int k)
{
    MusicLayer& l = music_layers[k];
    if (l.entry < 0 || l.entry >= music_entry_count)
    {
        clear_layer(l);
        return;
    }
    playing_remove(l.entry);
    xmidi_stop_slot(k + 1);
    const MusicEntry& e = music_entries[l.entry];
    for (int c = 0; c < 6; c++)
    {
        i16 s = l.channels[c];
        if (s >= 0 && s < MUSIC_CHANNEL_SLOTS)
        {
            music_voices_in_use -= std::min<u8>(music_voices_in_use, e.optional_voices[c]);
            music_channel_slots[s] = MusicChannelSlot{-1, -1, music_channel_slots[s].physical, 0};
        }
    }
    music_voices_in_use -= std::min<u8>(music_voices_in_use, e.base_voices);
    clear_layer(l);
}

// Tries to free enough voices and channel slots for an entry, returning 1 when there is room and
// -1 when not. voicesNeeded is the excess over the budget, so 0 or less already fits. A controlled
// layer that fades in needs just its base voices at first: 4 base voices with 16 in use and a
// budget of 18 leave 2 to free.
int music_make_room(i32 priority, i32 entry, i32 voicesNeeded, bool fadeIn, u8 channelControl)
{
    if (entry < 0 || entry >= music_entry_count)
        return -1;
    const MusicEntry& e = music_entries[entry];
    int channelsNeeded = 0;
    if (!(fadeIn && channelControl))
        for (int c = 12; c <= 16; c++)
            channelsNeeded += (e.channel_mask >> (c - 1)) & 1;
    if (fadeIn && channelControl)
        voicesNeeded = e.base_voices + music_voices_in_use - music_voice_budget;
    int freeSlots = free_channel_slot_count();
    if (voicesNeeded < 1 && freeSlots >= channelsNeeded)
        return 1;
    // Adds up what could be given up before anything is stopped, so a request that this total
    // rules out leaves the playing layers untouched.
    int freeable = 0, freeableSlots = 0;
    for (int k = 0; k < MUSIC_LAYERS; k++)
    {
        const MusicLayer& l = music_layers[k];
        if (l.entry < 0 || s_layer_priority[k] > priority)
            continue;
        const MusicEntry& le = music_entries[l.entry];
        if (l.channel_control)
        {
            freeable += le.base_voices;
            for (int c = 0; c < 6; c++)
                if (l.channels[c] >= 0)
                {
                    freeable += le.optional_voices[c];
                    freeableSlots++;
                }
        }
        else
            freeable += le.free_voices;
    }
    bool possible = channelControl ? freeable >= voicesNeeded && freeSlots + freeableSlots >= 1
                                   : freeable >= voicesNeeded && freeSlots + freeableSlots >= channelsNeeded;
    if (!possible)
        return -1;
    bool done[MUSIC_LAYERS] = {};
    int freedVoices = 0;
    for (;;)
    {
        // Each turn takes one layer not yet marked done, so the loop ends after at most
        // MUSIC_LAYERS picks. When none is left, a controlled entry may pass on voices alone,
        // because its channels can still come in at later markers.
        int pick = -1;
        for (int k = 0; k < MUSIC_LAYERS; k++)
            if (!done[k] && music_layers[k].entry >= 0 && s_layer_priority[k] <= priority &&
                (pick < 0 || s_layer_priority[k] < s_layer_priority[pick]))
                pick = k;
        if (pick < 0)
            return channelControl && freedVoices >= voicesNeeded ? 1 : -1;
        done[pick] = true;
        MusicLayer& l = music_layers[pick];
        auto enough = [&]
        { return freedVoices >= voicesNeeded && free_channel_slot_count() >= channelsNeeded; };
        if (l.channel_control)
        {
            const MusicEntry& le = music_entries[l.entry];
            // A controlled layer first loses its optional channels, from 16 downwards, and is
            // stopped whole only if that is not enough.
            for (int c = 16; c >= 11 && !enough(); c--)
                if (l.channels[c - 11] >= 0)
                {
                    freedVoices += le.optional_voices[c - 11];
                    music_layer_channel_off(pick, c, false);
                }
            if (!enough())
            {
                freedVoices += le.base_voices;
                music_layer_stop(pick);
            }
        }
        else
        {
            freedVoices += music_entries[l.entry].free_voices;
            music_layer_stop(pick);
        }
        if (enough())
            return 1;
    }
}

// Returns the new layer's index, -1 on failure, or 1 when the count is 0 or the entry already
// plays. As 1 is also a valid index, a caller must check the layer itself to know whether it has
// just started.
int music_layer_start(i32 entry, i32 priority, i32 count, i32 volume, u8 channelControl, bool fadeIn)
{
    if (entry < 0 || entry >= music_entry_count)
        return -1;
    if (count == 0)
        return 1;
    if (music_playing_count < MUSIC_PLAYING_MAX && playing_find(entry) >= 0)
        return 1;
    const MusicEntry& e = music_entries[entry];
    if (priority < 0)
        priority = e.priority;
    int need;
    if (channelControl)
    {
        need = 0;
        if (!fadeIn)
        {
            need = e.base_voices;
            for (u8 v : e.optional_voices)
                need += v;
        }
        // Turns the voices wanted into the excess over the budget: 10 wanted with 12 in use and a
        // budget of 18 gives 4 to free.
        need += music_voices_in_use - music_voice_budget;
    }
    else
        need = e.free_voices + music_voices_in_use - music_voice_budget;
    if (music_make_room(priority, entry, need, fadeIn, channelControl) < 0)
        return -1;
    int slot = xmidi_play_sequence(theme_tag(entry + 1), s_theme_data, (u32)s_theme_size, entry + 1);
    if (slot < 0)
        return -1;
    // Layer k always plays in sequence slot k + 1: slot 0 has no layer.
    if (slot == 0 || slot > MUSIC_LAYERS)
    {
        xmidi_stop_slot(slot);
        return -1;
    }
    int k = slot - 1;
    MusicLayer& l = music_layers[k];
    clear_layer(l);
    l.entry = entry;
    l.slot = (u8)slot;
    l.channel_control = channelControl;
    l.next_channel = 11;
    // Only the base voices are charged here; music_layer_channel_on adds each optional channel's
    // voices when that channel gets a slot.
    music_voices_in_use += e.base_voices;
    if (music_playing_count < MUSIC_PLAYING_MAX)
    {
        s_playing[music_playing_count] = entry;
        s_playing_counts[music_playing_count++] = (i8)count;
    }
    // Bit c - 1 of the mask stands for channel c, so 0x0C00 means channels 11 and 12. A fade-in
    // parks them at -2 for music_service to admit one by one. Otherwise all are tried now, and a
    // refusal undoes the layer unless it is controlled, in which case the channel waits at -1.
    for (int c = 11; c <= 16; c++)
    {
        i16& st = l.channels[c - 11];
        if (!((e.channel_mask >> (c - 1)) & 1))
            st = -3;
        else if (fadeIn)
            st = -2;
        else
        {
            st = -1;
            if (music_layer_channel_on(k, c) < 0 && !channelControl)
            {
                music_layer_stop(k);
                return -1;
            }
        }
    }
    // Both values are percentages: volume 80 under an effective volume of 65 gives 52.
    seq_volume(slot, volume * music_effective_volume() / 100, 0);
    return k;
}

// The timer's callback, which does its work once per marker and holds back while a bar end is
// pending. Existing layers are trimmed first, so the voices and slots they release can serve
// waiting channels and then new layers in the same pass.
void music_service()
{
    if (!music_marker_flag || music_bar_pending)
        return;
    // 1. Layers against their requests.
    for (int k = 0; k < MUSIC_LAYERS; k++)
    {
        MusicLayer& l = music_layers[k];
        if (l.entry < 0)
            continue;
        int ri = find_request(l.entry);
        if (ri < 0)
        {
            music_layer_stop(k);
            continue;
        }
        MusicRequest& r = music_requests[ri];
        if (r.volume_fade == -1 && l.volume != 0)
        {
            l.volume = 0;
            seq_volume(l.slot, 0, r.ramp);
        }
        int p = playing_find(l.entry);
        if (p >= 0)
            s_playing_counts[p] = (i8)r.count;
        // A count of 3 becomes 2 and then 1 on two passes, and the third pass stops the layer.
        // Clearing the request as well keeps step 3 from starting it again.
        bool expired = r.count == 0 || r.count == 1;
        if (r.count > 1)
            r.count--;
        if (expired)
        {
            music_layer_stop(k);
            clear_request(r);
            continue;
        }
        // Fades a layer out by one channel per marker, from the top down. With 16 absent and 15
        // sounding, 15 is switched off and next_channel becomes 14; at 10 nothing is left to
        // remove.
        if (l.channel_control && r.channel_fade == -1)
        {
            int c = std::min<int>(l.next_channel, 16);
            while (c >= 11 && l.channels[c - 11] <= -2)
                c--;
            if (c >= 11)
            {
                if (l.channels[c - 11] >= 0)
                    music_layer_channel_off(k, c, true);
                else
                    l.channels[c - 11] = -2;
                l.next_channel = (u8)std::max(c - 1, 10);
            }
        }
    }
    // 2. Channels in, the highest priority first.
    for (;;)
    {
        int pick = -1, channel = 0;
        for (int k = 0; k < MUSIC_LAYERS; k++)
        {
            const MusicLayer& l = music_layers[k];
            if (l.entry < 0)
                continue;
            for (int c = 11; c <= 16; c++)
                if (l.channels[c - 11] == -1)
                {
                    if (pick < 0 || s_layer_priority[k] > s_layer_priority[pick])
                    {
                        pick = k;
                        channel = c;
                    }
                    break;
                }
        }
        // One refusal ends the whole step, and channels still at -1 wait for the next marker.
        if (pick < 0 || music_layer_channel_on(pick, channel) < 0)
            break;
        if (music_layers[pick].channels[channel - 11] == -1)
            break; // nothing changed: avoid spinning
    }
    // 3. Requests.
    for (auto& r : music_requests)
    {
        if (r.entry < 0 || r.entry >= music_entry_count || !music_entries[r.entry].channel_mask)
            continue;
        int layer = -1;
        for (int k = 0; k < MUSIC_LAYERS; k++)
            if (music_layers[k].entry == r.entry)
                layer = k;
        // Fades in by one channel per marker, from 11 upwards. The channel only becomes allowed
        // here; as step 2 has already run, it sounds from the next marker at the earliest.
        if (layer >= 0 && r.channel_fade == 1)
        {
            MusicLayer& l = music_layers[layer];
            int c = std::max<int>(l.next_channel, 11);
            while (c <= 16 && (l.channels[c - 11] == -3 || l.channels[c - 11] >= 0))
                c++;
            if (c <= 16 && l.channels[c - 11] == -2)
                l.channels[c - 11] = -1;
            l.next_channel = (u8)std::min(c + 1, 17);
        }
        const MusicEntry& e = music_entries[r.entry];
        // Lets an entry begin only on its own grid: with a start unit of 2 and a granularity of 8,
        // that is at bar counters 0, 4, 8 and so on.
        if ((music_bar_counter * music_start_unit) % e.granularity == 0)
        {
            int k = music_layer_start(r.entry, r.priority, r.count, r.volume_fade == 1 ? 0 : r.volume,
                                      r.channel_control, r.channel_fade > 0);
            // Tells a layer started just now from the plain 1 that music_layer_start also returns
            // for an entry already playing, whose volume and channel position must not be reset.
            if (k >= 0 && k < MUSIC_LAYERS && music_layers[k].entry == r.entry &&
                music_layers[k].slot == k + 1 && layer < 0)
            {
                MusicLayer& l = music_layers[k];
                l.volume = 100;
                // A fade-in counts channels up from 11, while any other layer stands at 16, ready
                // for a later fade-out.
                l.next_channel = r.channel_fade == 1 ? 11 : 16;
                seq_volume(l.slot, l.volume * music_effective_volume() / 100,
                           r.volume_fade == 1 ? r.ramp : 0);
            }
        }
    }
    music_marker_flag = false;
    music_bar_counter++;
}

// Starts nothing itself: it registers the sequences of requested entries that no layer plays yet,
// using an idle slot. music_skip_timbres is off just for these registrations and goes back on, as
// the sequencer keeps it set while running.
void music_start_pending_layers()
{
    if (!s_started || !s_theme_data)
        return;
    int slot = xmidi_find_free_slot();
    xmidi_slot* s = xmidi_slot_at(slot);
    if (!s)
        return;
    music_skip_timbres = false;
    for (auto& r : music_requests)
    {
        if (r.entry < 0 || r.entry >= music_entry_count || !music_entries[r.entry].channel_mask)
            continue;
        bool playing = false;
        for (auto& l : music_layers)
            playing |= l.entry == r.entry;
        if (playing)
            continue;
        xmidi_register_sequence(s, s_theme_data, (u32)s_theme_size, r.entry + 1);
        s->tag = theme_tag(r.entry + 1);
    }
    music_skip_timbres = true;
}

void music_register_playing_layers()
{
    if (!s_started || !s_theme_data)
        return;
    xmidi_slot* s = xmidi_slot_at(xmidi_find_free_slot());
    if (!s)
        return;
    music_skip_timbres = false;
    for (const MusicLayer& l : music_layers)
        if (l.entry >= 0 && l.entry < music_entry_count && music_entries[l.entry].channel_mask)
        {
            xmidi_register_sequence(s, s_theme_data, (u32)s_theme_size, l.entry + 1);
            s->tag = theme_tag(l.entry + 1);
        }
    music_skip_timbres = true;
}

int music_register_datapaths()
{
    music_set_prefix("kor");
    // The driver has to be resolved before its gm_folder flag can choose the folder below.
    if (!music_driver_resolved())
        music_driver_resolve();
    music_driver_folder = music_driver_current().gm_folder ? "genmidi" : "sblaster";
    const char* pairs[2][2] = {{"base_music_driver", "base_music"},
                               {"mission_music_driver", "mission_music"}};
    for (auto& p : pairs)
    {
        Datapath* to = datapath_find(p[0]);
        datapath_clear(to);
        datapath_add_driver_subdir(to, datapath_find(p[1]));
    }
    return 0;
}

// The duck is a ceiling and not a factor: a music_vol of 100 drops to 65 during a log, while 40
// stays at 40.
i32 music_effective_volume()
{
    i32 v = music_vol_setting();
    return std::min(v, audiolog_duck);
}

void music_forget_volume()
{
    s_last_volume = -1;
}

// Scales each layer's own volume, so a layer faded to 0 stays silent at any level. The base
// sequence's volume is left alone, but the output mask acts on the whole synthesiser.
void music_apply_level(i32 level)
{
    if (!s_started)
        return;
    level = std::min(level, audiolog_duck);
    for (const MusicLayer& l : music_layers)
        if (l.entry >= 0)
            seq_volume(l.slot, l.volume * level / 100, 0);
    if (opl_output_chip)
        for (opl_core* core : opl_output_chip->cores)
            if (core)
                core->output_mask = level == 0 ? 0 : -1;
}

// Sends the volume only when music_vol has changed since the last call, and only to the plain
// file's slot.
void music_update_volume()
{
    i32 v = music_vol_setting();
    if (v == s_last_volume)
        return;
    s_last_volume = v;
    seq_volume(s_plain_slot, v, 0);
    if (opl_output_chip)
        for (opl_core* core : opl_output_chip->cores)
            if (core)
                core->output_mask = v == 0 ? 0 : -1;
}

// Returns the slot of the started file or -1. The sequencer is stopped first, and it is started
// again here only if the sequence cannot play.
int music_play_xmidi(const char* file, i32 sequence)
{
    music_sequencer_stop();
    int size = 0;
    u8* data = (u8*)music_load_file(file, &size);
    if (!data)
        return -1;
    // Set just around the call, so that plain_end is tied to this sequence and not to a later
    // theme layer, whose data it must not free. If the call fails, the buffer is freed here
    // instead.
    xmidi_next_end_callback = plain_end;
    int slot = xmidi_play_sequence((u32)sequence, data, (u32)size, sequence);
    if (slot < 0)
    {
        xmidi_next_end_callback = nullptr;
        ZUL_FREE(data);
        music_sequencer_start();
        return -1;
    }
    xmidi_next_end_callback = nullptr;
    s_plain_slot = slot;
    // Forgetting the last volume makes the update below apply to the new slot even if music_vol
    // has not changed.
    s_last_volume = -1;
    music_update_volume();
    s_plain_plays++;
    return slot;
}
