// Music output: driver table and cvar, start-up and shutdown, the MIDI-out
// ring and thread, the mixer hook, the timbre bank and timbre requests.
#include "source/libraries/snd/audio_interface.h"

#include <SDL_mixer.h>
#include <cstring>
#include <string>

#include "source/libraries/snd/bind.h"
#include "source/host/vdGameHooks.h"
#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/sndtimer.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/snd_util.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/platform/midiOut.h"
#include "zulEngine/source/common/platformApp.h"
#include "zulEngine/source/common/threads.h"
#include "zulEngine/source/platform/platformDefaults.h"
#include "zulEngine/source/common/timer.h"

// Each row's id equals its index, and row 0 is the fallback for an unknown name. A kind of 0 makes
// start-up create no FM chip, and only the row with id 14 takes the MIDI-out thread path.
const MusicDriverRow music_driver_table[MUSIC_DRIVER_COUNT] = {
    {"null", 0, 0, false},    {"sblaster", 1, 1, false}, {"sbpro1", 2, 2, false},   {"opl2", 3, 1, false},
    {"opl3", 4, 3, false},    {"adlib", 5, 1, false},    {"mt32mpu", 6, 0, false},  {"pcspkr", 7, 0, false},
    {"tandy", 8, 0, false},   {"pas", 9, 2, false},      {"pasplus", 10, 3, false}, {"adlibg", 11, 3, false},
    {"ultra", 12, 0, true},   {"umid", 13, 0, true},     {"sysmidi", 14, 0, true},  {"sbawe32", 15, 0, true},
    {"snscape", 16, 0, true}, {"sbpro2", 17, 3, false},  {"rap10", 18, 0, true},
};

i32 music_driver_slot = -1;
bool music_skip_timbres;
std::atomic<u32> midi_ring_dropped{0};

namespace
{
void music_driver_changed(zulCvar*);
zulCvar music_driver(zulCvar::kListed, "music_driver", zulPlatform::DefaultMusicDriver(),
                     "Set which music driver to use", CVF_STRING | CVF_ARCHIVE, 0.f, 0.f, false,
                     music_driver_changed);

int s_resolved_row;
bool s_resolved;
// Remembers which path start-up took, because a cvar change moves the resolved row before the
// music restarts, and shutdown must still stop the thread of the old path.
bool s_midi_path;
void* s_state_buffer;
std::string s_prefix;
u8* s_bank;
int s_bank_size;

// The ring: positions count bytes for ever; an index is the position & mask.
u8 s_ring[MIDI_RING_SIZE];
// The positions may wrap at 32 bits: unsigned subtraction still gives the bytes in use, and the
// ring size is a power of two, so the mask stays continuous across the wrap.
std::atomic<u32> s_ring_write{0};
std::atomic<u32> s_ring_read{0};
std::atomic<bool> s_stop{false};
zulThreadHandle s_thread;

void music_driver_changed(zulCvar*)
{
    // Resolving comes first so that the restart finds the new row; midi_startup resolves by itself
    // only if nothing has been resolved yet.
    music_driver_resolve();
    vd::MusicRestart();
}

// Appends head and data as one entry or not at all, so the reader never meets half an entry. It
// relies on a single writer, since the write position is loaded and stored separately. With w at
// index 16380, a 9-byte entry fills 16380 to 16383 and then 0 to 4.
bool ring_put(const u8* head, u32 headLen, const u8* data, u32 dataLen)
{
    u32 w = s_ring_write.load(std::memory_order_relaxed);
    // Acquire pairs with the MIDI thread's release, so bytes are overwritten only after that
    // thread has finished reading them.
    u32 used = w - s_ring_read.load(std::memory_order_acquire);
    if (used + headLen + dataLen > MIDI_RING_SIZE)
    {
        midi_ring_dropped++;
        return false;
    }
    for (u32 i = 0; i < headLen; i++)
        s_ring[(w + i) & (MIDI_RING_SIZE - 1)] = head[i];
    for (u32 i = 0; i < dataLen; i++)
        s_ring[(w + headLen + i) & (MIDI_RING_SIZE - 1)] = data[i];
    // The release store follows the copying, so a reader that sees the new position also sees the
    // entry's bytes.
    s_ring_write.store(w + headLen + dataLen, std::memory_order_release);
    return true;
}

u8 ring_at(u32 pos)
{
    return s_ring[pos & (MIDI_RING_SIZE - 1)];
}
u32 ring_u32(u32 pos)
{
    return (u32)ring_at(pos) | ((u32)ring_at(pos + 1) << 8) | ((u32)ring_at(pos + 2) << 16) |
           ((u32)ring_at(pos + 3) << 24);
}

// Uses 120 units per millisecond, which makes a tick of 1/120 second exactly 1000 units and keeps
// the thread's schedule in whole numbers.
i64 now_units()
{
    return zulPlatform::cTimer->GetMS() * 120;
}

void send_short(u32 message)
{
    if (zulPlatform::cMidiOut->ShortMessage(message) != 0)
        zulPlatform::cApp->Warning("Error in MIDI MSg");
}

// Gives the format number passed to create_opl_chip, or -1 for a format outside these five, which
// makes start-up go on without a chip.
int sample_format(Uint16 format)
{
    switch (format)
    {
        case AUDIO_F32SYS:
            return 0;
        case AUDIO_S16SYS:
            return 1;
        case AUDIO_U16SYS:
            return 2;
        case AUDIO_S8:
            return 3;
        case AUDIO_U8:
            return 4;
    }
    return -1;
}
} // namespace

// Matching is exact and case-sensitive: "opl3" selects row 4, while "OPL3" or an unknown name
// leaves row 0, the null driver.
void music_driver_resolve()
{
    const char* text = music_driver.GetString();
    s_resolved_row = 0;
    for (int i = 0; i < MUSIC_DRIVER_COUNT; i++)
        if (!std::strcmp(music_driver_table[i].name, text))
            s_resolved_row = i;
    s_resolved = true;
}

bool music_driver_resolved()
{
    return s_resolved;
}
const MusicDriverRow& music_driver_current()
{
    return music_driver_table[s_resolved_row];
}
void music_driver_set(const char* name)
{
    music_driver.Set(name);
}
void music_set_prefix(const char* prefix)
{
    s_prefix = prefix ? prefix : "";
}

// The entry holds the stamp, low byte first, a zero kind byte, the three message bytes and one
// unused byte, so the reader steps over a fixed 9 bytes.
void midi_ring_short(int status, int d1, int d2)
{
    u32 stamp = xmidi_service_count.load(std::memory_order_relaxed);
    u8 e[9] = {
        (u8)stamp, (u8)(stamp >> 8), (u8)(stamp >> 16), (u8)(stamp >> 24), 0, (u8)status, (u8)d1, (u8)d2, 0};
    ring_put(e, 9, nullptr, 0);
}

void midi_ring_long(const u8* data, int status, u32 length)
{
    // A zero status is refused because a zero kind byte marks a short entry. The added 1 is the
    // status byte, which shares the thread's buffer with the data.
    if (length + 1 > ZUL_MIDI_LONG_BUFFER || (u8)status == 0)
    {
        midi_ring_dropped++;
        return;
    }
    u32 stamp = xmidi_service_count.load(std::memory_order_relaxed);
    // The status serves as the kind byte, and the length after it counts the data alone.
    u8 e[9] = {(u8)stamp,  (u8)(stamp >> 8),  (u8)(stamp >> 16),  (u8)(stamp >> 24), (u8)status,
               (u8)length, (u8)(length >> 8), (u8)(length >> 16), (u8)(length >> 24)};
    ring_put(e, 9, data, length);
}

void midi_thread_request_stop()
{
    s_stop = true;
}

// Call this only while no MIDI thread runs: the positions are cleared one after the other, and a
// reader in between would see a false fill level.
void midi_ring_reset()
{
    s_ring_write = 0;
    s_ring_read = 0;
    s_stop = false;
}
// The handle stays set until midi_shutdown joins the thread, so this is also true for a thread
// that has already returned.
bool midi_thread_running()
{
    return s_thread != nullptr;
}

// Plays the entries whose stamp the playback tick P has reached. A first count of 1 gives P = -12,
// so an entry stamped 1 goes out 13 ticks, about 108 ms, later.
int midi_thread(void*)
{
    zulPlatformTimer* timer = zulPlatform::cTimer;
    // Start-up zeroes the count, so the first sequencer service is the signal to begin.
    while (xmidi_service_count.load() == 0)
    {
        if (s_stop)
            return 0;
        timer->Sleep(5);
    }
    i64 P = (i64)xmidi_service_count.load() - MIDI_LEAD_TICKS;
    // The cap lets a thread that starts late play the early entries at tick pace instead of in one
    // burst.
    if (P > 0)
        P = 0;
    i64 e = now_units();
    i64 f = e;
    u8 longBuf[ZUL_MIDI_LONG_BUFFER];
    for (;;)
    {
        // Sleeps until one tick after the scheduled time e. As e advances by exactly 1000 units,
        // truncated milliseconds are made up later: with exact sleeps the first waits are 8, 8 and
        // 9 ms, or 25 ms for three ticks. When the thread is late the wait is not positive, and it
        // catches up without sleeping.
        i64 wait = (e - f + 1000) / 120;
        if (wait > 0)
            timer->Sleep((u32)wait);
        f = now_units();
        for (;;)
        {
            u32 r = s_ring_read.load(std::memory_order_relaxed);
            if (r == s_ring_write.load(std::memory_order_acquire))
                break;
            u32 stamp = ring_u32(r);
            // The first entry not yet due ends the pass and stays queued for a later tick.
            if ((i64)stamp > P)
                break;
            u8 kind = ring_at(r + 4);
            bool open = zulPlatform::cMidiOut->IsOpen();
            if (kind == 0)
            {
                if (open)
                    send_short((u32)ring_at(r + 5) | ((u32)ring_at(r + 6) << 8) |
                               ((u32)ring_at(r + 7) << 16));
                // The entry is consumed even when the device is closed, so the ring does not fill
                // up with unplayed messages.
                s_ring_read.store(r + 9, std::memory_order_release);
            }
            else
            {
                u32 n = ring_u32(r + 5);
                // The status goes back in front of the data, so an entry with n data bytes becomes
                // a message of n + 1 bytes.
                longBuf[0] = kind;
                for (u32 i = 0; i < n && i + 1 < ZUL_MIDI_LONG_BUFFER; i++)
                    longBuf[i + 1] = ring_at(r + 9 + i);
                if (open)
                    zulPlatform::cMidiOut->LongMessage(longBuf, n + 1);
                s_ring_read.store(r + 9 + n, std::memory_order_release);
            }
            if (s_stop)
                return 0;
        }
        P++;
        i64 count = xmidi_service_count.load();
        // P has overtaken a stalled sequencer. If the count stops at 100, the thread waits at P =
        // 101; when the count moves to 101, P drops to 88 and the clock restarts, which restores
        // the delay. Entries already consumed are not repeated.
        if (P > count)
        {
            while (xmidi_service_count.load() == (u32)count)
            {
                if (s_stop)
                    return 0;
                timer->Sleep(1);
            }
            timer->Sleep(5);
            e = f = now_units();
            P = (i64)xmidi_service_count.load() - MIDI_LEAD_TICKS;
        }
        else
            e += 1000;
        if (s_stop)
            return 0;
    }
}

// Runs on the audio thread and needs a live chip, so it is installed after the chip is created and
// removed before the chip is destroyed.
void midi_mixer_hook(void*, u8* buffer, int length)
{
    opl_chip_render(opl_output_chip, buffer, length,
                    (i32)xmidi_service_count.load(std::memory_order_relaxed));
}

// Counter and ring are cleared before anything can write to them, the driver is initialised next,
// and the mixer hook and MIDI thread, which run concurrently, come last.
int midi_startup()
{
    s_midi_path = false;
    xmidi_service_count = 0;
    midi_ring_reset();
    music_skip_timbres = false;
    if (!s_resolved)
        music_driver_resolve();
    const MusicDriverRow& row = music_driver_current();
    s_midi_path = row.id == MUSIC_DRIVER_SYSMIDI;
    if (row.kind != 0)
    {
        int freq = 0, channels = 0;
        Uint16 format = 0;
        int fmt = -1;
        // With the mixer closed the query returns 0 and fmt stays -1, so that case ends in the
        // same warning as an unsuitable format.
        if (Mix_QuerySpec(&freq, &format, &channels))
            fmt = sample_format(format);
        if (fmt < 0)
            zulPlatform::cApp->Warning(
                "Music output: the mixer's format does not suit the FM chip; no music\n");
        else
            opl_output_chip = create_opl_chip(row.kind, freq, channels, fmt);
    }
    xmidi_slots_clear();
    music_driver_slot = register_xmidi_driver();
    int slot = music_driver_slot;
    if (slot >= 0 && slot < XMIDI_MAX_DRIVERS)
    {
        XmidiDriverSlot& reg = xmidi_drivers[slot];
        reg.timer = -1;
        auto describe = xmidi_proc<XmidiDescribeFn>(slot, XMIDI_DESCRIBE);
        XmidiDriverDesc* desc = describe ? describe(slot, 0) : nullptr;
        // A negative rate means no timer, and a rate of 0 gets a timer whose period is not set
        // here. A rate of 120 gives a period of 1000000 / 120 = 8333.
        if (desc && desc->service_rate >= 0)
        {
            auto service = xmidi_proc<XmidiServiceFn>(slot, XMIDI_SERVICE);
            reg.timer = snd_timer_alloc(service);
            if (reg.timer >= 0 && desc->service_rate > 0)
                snd_timer_set_period(reg.timer, 1000000 / desc->service_rate);
        }
        if (auto init = xmidi_proc<XmidiInitFn>(slot, XMIDI_INIT))
            init(slot, 0x220, 5, 1, 666);
        reg.initialised = 1;
        // The status changes from 1 to 2 only after the driver's init has run.
        if (reg.timer >= 0 && reg.timer < SND_TIMER_SLOTS && snd_timers[reg.timer].status == 1)
            snd_timers[reg.timer].status = 2;
        // The driver works in this buffer but the file owns it; without a size the driver is
        // handed null and 0.
        auto sizeFn = xmidi_proc<XmidiDriverIntFn>(slot, XMIDI_TIMBRE_CACHE_SIZE);
        i32 size = sizeFn ? sizeFn(slot) : 0;
        if (size > 0)
            s_state_buffer = ZUL_MALLOC((size_t)size, zulTag_Static);
        if (auto give = xmidi_proc<XmidiCacheFn>(slot, XMIDI_TIMBRE_CACHE))
            give(slot, s_state_buffer, size);
    }
    if (opl_output_chip)
        Mix_HookMusic(midi_mixer_hook, nullptr);
    if (s_midi_path)
    {
        s_thread = zulPlatform::cThread->CreateThread("zthread_midi", nullptr, midi_thread, 0x14000);
        if (!s_thread)
            zulPlatform::cApp->Error("Unable to start MIDI thread");
        zulPlatform::cThread->SetPriority(s_thread, 1);
    }
    return 1;
}

// The driver goes down before the thread and chip it feeds, and its cache buffer is freed last.
void midi_shutdown()
{
    xmidi_slots_release();
    int slot = music_driver_slot;
    if (slot >= 0 && slot < XMIDI_MAX_DRIVERS)
    {
        if (xmidi_drivers[slot].initialised)
            xmidi_driver_shutdown(slot);
        xmidi_drivers[slot] = XmidiDriverSlot{nullptr, -1, 0};
    }
    if (s_midi_path)
    {
        if (s_thread)
        {
            // The flag must be set before the join, or the thread would keep looping and the join
            // would not return.
            s_stop = true;
            zulPlatform::cThread->Join(s_thread);
            s_thread = nullptr;
        }
        if (zulPlatform::cMidiOut->IsOpen())
            for (int c = 0; c < 16; c++)
            {
                // Controllers 120, 121 and 123 silence sound, reset controllers and release notes.
                // Channel 2 gets 0x78B2 first. The thread has been joined, so nothing it sends can
                // follow these.
                send_short((u32)(0xB0 | c) | (120u << 8));
                send_short((u32)(0xB0 | c) | (121u << 8));
                send_short((u32)(0xB0 | c) | (123u << 8));
            }
        s_midi_path = false;
    }
    if (opl_output_chip)
    {
        // The hook is removed first, as the audio thread would otherwise render from a destroyed
        // chip.
        Mix_HookMusic(nullptr, nullptr);
        destroy_opl_chip(opl_output_chip);
        opl_output_chip = nullptr;
    }
    music_driver_slot = -1;
    if (s_state_buffer)
    {
        ZUL_FREE(s_state_buffer);
        s_state_buffer = nullptr;
    }
}

void free_timbre_bank()
{
    if (s_bank)
        ZUL_FREE(s_bank);
    s_bank = nullptr;
    s_bank_size = 0;
}

bool timbre_bank_loaded()
{
    return s_bank != nullptr;
}

// Needs midi_startup first, since the driver's description supplies the extension. Prefix "kor"
// with kind "opl" tries "kor.opl" and then "kor.ad". If neither loads, the present bank stays.
void load_timbre_bank()
{
    if (s_prefix.empty())
        return;
    auto describe = xmidi_proc<XmidiDescribeFn>(music_driver_slot, XMIDI_DESCRIBE);
    XmidiDriverDesc* desc = describe ? describe(music_driver_slot, 0) : nullptr;
    if (!desc || !desc->kind[0])
        return;
    std::string kind(desc->kind, strnlen(desc->kind, sizeof(desc->kind)));
    std::string names[2] = {s_prefix + "." + kind, ""};
    if (SDL_strcasecmp(kind.c_str(), "opl") == 0)
        names[1] = s_prefix + ".ad";
    for (const std::string& name : names)
    {
        if (name.empty())
            continue;
        int size = 0;
        void* data = music_load_file(name.c_str(), &size);
        if (data)
        {
            free_timbre_bank();
            s_bank = (u8*)data;
            s_bank_size = size < 0 ? 0 : size;
            return;
        }
    }
}

// Asks the driver for one wanted timbre at a time until the answer is negative. An answer of
// 0x7F05 means bank 127, patch 5.
void xmidi_service_timbres(i32 handle)
{
    if (music_skip_timbres)
        return;
    auto request = xmidi_proc<XmidiHandleQueryFn>(music_driver_slot, XMIDI_TIMBRE_REQUEST);
    auto install = xmidi_proc<XmidiTimbreInstallFn>(music_driver_slot, XMIDI_TIMBRE_INSTALL);
    if (!request)
        return;
    i32 previous = -1;
    for (;;)
    {
        i32 want = request(music_driver_slot, handle);
        if (want < 0)
            return;
        u32 bank = (u32)want >> 8, patch = (u32)want & 0xFF;
        const u8* timbre = nullptr;
        // The directory ends at the entry whose bank byte is 0xFF; the walk
        // also stops where the file does.
        for (int off = 0; s_bank && off + 6 <= s_bank_size; off += 6)
        {
            const u8* e = s_bank + off;
            if (e[1] == 0xFF)
                break;
            if (e[0] == patch && e[1] == bank)
            {
                u32 at = (u32)e[2] | ((u32)e[3] << 8) | ((u32)e[4] << 16) | ((u32)e[5] << 24);
                // Comparing the remaining bytes avoids computing at + 2, which could wrap for a
                // huge offset.
                if (at <= (u32)s_bank_size && (u32)s_bank_size - at >= 2)
                {
                    // The size field counts its own two bytes, hence the minimum of 2, and the
                    // pointer handed on starts at that field.
                    u32 size = (u32)s_bank[at] | ((u32)s_bank[at + 1] << 8);
                    if (size >= 2 && size <= (u32)s_bank_size - at)
                        timbre = s_bank + at;
                }
                break;
            }
        }
        if (!timbre || want == previous)
        {
            // Missing, or installed and still asked for (the cache is full).
            zulPlatform::cApp->Warning("timbre not found: bank %u patch %u\n", bank, patch);
            return;
        }
        // Without an install function the same request comes back, and the comparison with
        // previous ends the loop.
        if (install)
            install(music_driver_slot, (i32)bank, (i32)patch, timbre);
        previous = want;
    }
}

void audio_interface_register_settings()
{
    Cvar_Register({&music_driver});
}
