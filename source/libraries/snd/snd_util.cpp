/*
 * Plays XMIDI sequences through a fixed pool of slots on the driver that music_driver_slot names.
 * xmidi_slots_allocate has to fill the slot table first; xmidi_play_sequence then picks a free
 * slot, registers the data with the driver, starts it and applies corrections for the device, and
 * xmidi_stop_slot undoes this. Driver functions are looked up through proc at the time of use, and
 * a missing one skips the call. A slot's handle is -1 while it holds nothing, and s_by_handle
 * leads from a driver handle back to its slot. music_load_file stands apart and only reads data
 * into memory.
 */
#include "source/libraries/snd/snd_util.h"
#include <cstring>
#include "source/host/vdFile.h"
#include "source/libraries/snd/audio_interface.h"
#include "source/libraries/snd/digivoice.h"
#include "source/libraries/tw/datapath.h"
#include "zulEngine/source/core/taggedMemory.h"

static_assert(sizeof(xmidi_sequence) <= XMIDI_SLOT_STATE_SIZE, "a slot's state area holds a sequence record");

xmidi_request xmidi_requests[XMIDI_SLOT_COUNT];
int xmidi_slot_count;
XmidiSequenceCallback xmidi_sequence_callback;
XmidiEndCallback xmidi_next_end_callback;

namespace
{
xmidi_slot s_pool[XMIDI_SLOT_COUNT];
xmidi_slot* s_slots[XMIDI_SLOT_COUNT];
// Entry handle / 4 -> slot index, -1 none.
int s_by_handle[XMIDI_SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};

template <typename F> F proc(int id)
{
    // The index check keeps a negative slot from reaching the lookup. Callers must test the
    // result, since it is null while no driver is up.
    return music_driver_slot >= 0 ? xmidi_proc<F>(music_driver_slot, id) : nullptr;
}

i32 slot_status_raw(const xmidi_slot* s)
{
    auto status = proc<XmidiHandleQueryFn>(XMIDI_SEQ_STATUS);
    // Without a driver this gives 0, which differs from the 2 that marks a finished sequence, so a
    // started slot does not become free.
    return status ? status(music_driver_slot, s->handle) : 0;
}

void release_handle(i32 handle)
{
    if (auto release = proc<XmidiHandleFn>(XMIDI_SEQ_RELEASE))
        release(music_driver_slot, handle);
}

void channel_message(i32 status, i32 d1, i32 d2)
{
    if (auto send = proc<XmidiChannelMessageFn>(XMIDI_CHANNEL_MESSAGE))
        send(music_driver_slot, status, d1, d2);
}

// Per-device corrections (controller channels count from 1) of a sequence just started, chosen by its tag.
void device_fixes(xmidi_slot* s)
{
    if (!music_driver_resolved())
        return;
    // The system MIDI driver gets the full set of corrections; other drivers with a non-zero id
    // only have channel 10 raised for tag 3.
    i32 id = music_driver_current().id;
    if (id == MUSIC_DRIVER_SYSMIDI)
    {
        if (s->tag == 3)
        {
            xmidi_slot_channel_volume(s, 10, 127);
            for (int c = 1; c <= 9; c++)
                xmidi_slot_channel_volume(s, c, 1);
            // Status 0xE0 is pitch bend and its channels count from 0, so 9 here is channel 10
            // above. Data 0 and 64 make 64 * 128 = 8192, the centre position.
            for (int c = 9; c < 16; c++)
                channel_message(0xE0 | c, 0, 64);
        }
        else if (s->tag == 0xFF040005u)
            xmidi_slot_channel_volume(s, 1, 127);
        else if (s->tag == 0xFF010013u)
            for (int c = 0; c < 16; c++)
                channel_message(0xE0 | c, 0, 64);
    }
    else if (id != 0 && s->tag == 3)
        xmidi_slot_channel_volume(s, 10, 127);
}
} // namespace

xmidi_slot* xmidi_slot_at(int index)
{
    return index >= 0 && index < xmidi_slot_count ? s_slots[index] : nullptr;
}

int xmidi_slots_allocate()
{
    if (music_driver_slot < 0)
        return 3;
    // Continues from the current count, so a call with all slots taken changes nothing and returns
    // 0.
    while (xmidi_slot_count < XMIDI_SLOT_COUNT)
    {
        xmidi_slot* s = &s_pool[xmidi_slot_count];
        // Happens when the count was set back to 0 but the pool entries were not;
        // xmidi_slots_clear resets both.
        if (s->allocated)
            return 2;
        s->allocated = 1;
        s->started = 0;
        s->handle = -1;
        s->number = xmidi_slot_count;
        s->end_callback = nullptr;
        s_slots[xmidi_slot_count++] = s;
    }
    return 0;
}

int xmidi_register_sequence(xmidi_slot* slot, const u8* data, u32 size, i32 sequence)
{
    if (!slot)
        return 0;
    // The old registration goes before its state area is zeroed, because the driver is given that
    // area as the sequence's record.
    if (slot->handle != -1)
        release_handle(slot->handle);
    auto reg = proc<XmidiRegisterFn>(XMIDI_SEQ_REGISTER);
    std::memset(slot->state, 0, sizeof(slot->state));
    slot->handle = reg ? reg(music_driver_slot, data, size, sequence,
                             reinterpret_cast<xmidi_sequence*>(slot->state), nullptr)
                       : -1;
    slot->started = 0;
    if (slot->handle < 0 || slot->handle > 31)
        return 0;
    // Handles 0 to 31 fold to table entries 0 to 7; handle 8, for example, is entry 2.
    s_by_handle[slot->handle / 4] = slot->number;
    xmidi_service_timbres(slot->handle);
    return 1;
}

int xmidi_find_free_slot()
{
    for (int i = 0; i < xmidi_slot_count; i++)
    {
        xmidi_slot* s = s_slots[i];
        // A slot is free if it was not started or its sequence is done. Status 0 on a started slot
        // does not free it.
        if (s->allocated && (!s->started || slot_status_raw(s) == 2))
            return i;
    }
    return -1;
}

int xmidi_play_sequence(u32 tag, const u8* data, u32 size, i32 sequence)
{
    int index = xmidi_find_free_slot();
    if (index < 0)
    {
        snd_error = SND_ERROR_NO_SLOT;
        return -1;
    }
    xmidi_slot* s = s_slots[index];
    // A finished plain play may still hold its end callback: it runs before
    // the slot is reused, so whatever it frees is not leaked.
    if (s->end_callback)
    {
        XmidiEndCallback cb = s->end_callback;
        s->end_callback = nullptr;
        cb(&xmidi_requests[s->number]);
    }
    xmidi_request& r = xmidi_requests[s->number];
    // Filled only after the old end callback has run, so that callback still sees its own request.
    // The data pointer is stored, not copied. A tag such as 0xFF040005 turns negative here, while
    // slot->tag keeps it unsigned.
    r = xmidi_request{64, 127, 63, 0, (i32)tag, data, size, sequence, {0, 0, 0, 0}};
    int ok = xmidi_register_sequence(s, data, size, sequence);
    s->tag = tag;
    // snd_error is left as it was on this path; it is set only when no slot is free.
    if (!ok)
        return -1;
    if (auto start = proc<XmidiHandleFn>(XMIDI_SEQ_START))
        start(music_driver_slot, s->handle);
    s->started = 1;
    device_fixes(s);
    // The shared callback is read at this point and not cleared, so it must be set before the call
    // and also applies to later plays until it is changed.
    s->end_callback = xmidi_next_end_callback;
    if (xmidi_sequence_callback)
        if (auto set = proc<XmidiSetCallbackFn>(XMIDI_SET_CALLBACK))
            set(music_driver_slot, xmidi_slot_callback);
    return index;
}

int xmidi_slot_status(xmidi_slot* slot)
{
    if (!slot)
        return 4;
    if (!slot->allocated)
        return 3;
    if (!slot->started)
        return 2;
    return slot_status_raw(slot);
}

void xmidi_slot_set_volume(xmidi_slot* slot, i32 percent, i32 ms)
{
    if (!slot)
        return;
    if (auto set = proc<XmidiRampFn>(XMIDI_SEQ_SET_VOLUME))
        set(music_driver_slot, slot->handle, percent, ms);
}

void xmidi_slot_channel_volume(xmidi_slot* slot, i32 channel, i32 value)
{
    if (!slot)
        return;
    // Controller 7 is channel volume in MIDI.
    if (auto send = proc<XmidiSendControllerFn>(XMIDI_SEQ_SEND_CONTROLLER))
        send(music_driver_slot, slot->handle, channel, 7, value);
}

void xmidi_slot_map_channel(xmidi_slot* slot, i32 seqChannel, i32 channel)
{
    if (!slot)
        return;
    if (auto map = proc<XmidiMapFn>(XMIDI_SEQ_MAP_CHANNEL))
        map(music_driver_slot, slot->handle, seqChannel, channel);
}

void xmidi_stop_slot(int index)
{
    xmidi_slot* s = xmidi_slot_at(index);
    if (!s)
        return;
    // The callback runs while the sequence is still registered. Its pointer is cleared first, so a
    // nested stop of the same slot cannot run it twice.
    if (s->end_callback)
    {
        XmidiEndCallback cb = s->end_callback;
        s->end_callback = nullptr;
        cb(&xmidi_requests[s->number]);
    }
    if (auto stop = proc<XmidiHandleFn>(XMIDI_SEQ_STOP))
        stop(music_driver_slot, s->handle);
    release_handle(s->handle);
    // The driver hands the released handle to the next sequence registered,
    // perhaps another slot's: a handle kept here would be released again when
    // this slot registers anew, taking that sequence with it.
    s->handle = -1;
    s->started = 0;
}

void xmidi_release_running()
{
    // Finished sequences are passed over, so their end callbacks wait until xmidi_play_sequence
    // reuses the slot or xmidi_stop_slot is called on it.
    for (int i = 0; i < xmidi_slot_count; i++)
        if (s_slots[i]->started && slot_status_raw(s_slots[i]) != 2)
            xmidi_stop_slot(i);
}

void xmidi_slot_callback(int slot, int value)
{
    if (xmidi_sequence_callback && slot >= 0 && slot < XMIDI_SLOT_COUNT)
        xmidi_sequence_callback(&xmidi_requests[slot], value);
}

int xmidi_slot_for_handle(int handleIndex)
{
    if (handleIndex < 0 || handleIndex >= XMIDI_SLOT_COUNT)
        return -1;
    // Entries survive xmidi_stop_slot and change only when a registration receives the same handle
    // or xmidi_slots_clear runs. An entry of -1 gives a null slot, and so -1.
    int slot = s_by_handle[handleIndex];
    xmidi_slot* s = xmidi_slot_at(slot);
    return s && s->allocated ? slot : -1;
}

void xmidi_slots_clear()
{
    // Handles are forgotten without telling the driver and pending end callbacks are dropped
    // without running, so held handles need xmidi_slots_release first.
    for (xmidi_slot& s : s_pool)
    {
        s.handle = -1;
        s.allocated = 0;
        s.started = 0;
        s.end_callback = nullptr;
    }
    for (int& e : s_by_handle)
        e = -1;
    xmidi_slot_count = 0;
}

void xmidi_slots_release()
{
    // The handle fields keep their old values here; xmidi_slots_clear is what resets them.
    for (int i = 0; i < xmidi_slot_count; i++)
        if (s_slots[i]->handle != -1)
            release_handle(s_slots[i]->handle);
}

void* music_load_file(const char* name, int* size)
{
    // Zeroed up front, so every failure below leaves the size at 0.
    if (size)
        *size = 0;
    vdGameFile* f = datapath_open_file(datapath_find("music"), name, "rb");
    if (!f)
        return nullptr;
    i64 length = vd_fsize(f);
    void* data = nullptr;
    if (length >= 0 && length < 0x7FFFFFFF)
    {
        // The extra byte keeps the request above zero for an empty file, so that case returns a
        // valid pointer with size 0. The byte itself is not written.
        data = ZUL_MALLOC((size_t)length + 1, zulTag_Static);
        if (data && vd_fread(data, 1, (size_t)length, f) != (size_t)length)
        {
            ZUL_FREE(data);
            data = nullptr;
        }
    }
    vd_fclose(f);
    if (data && size)
        *size = (int)length;
    return data;
}
