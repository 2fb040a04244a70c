// The chip's register queue, timed rendering and the 40 store variants.
#include "source/libraries/snd/ail/oplchip.h"

#include <cstring>
#include <new>

#include "zulEngine/source/core/taggedMemory.h"

namespace
{
// Plays time-stamped register writes into mixer buffers. One thread adds entries with
// opl_chip_queue_write, another takes them out inside opl_chip_render, and atomic counters pass
// the ring's slots between them. create_opl_chip picks a renderer compiled for one sample format
// and channel count; it alternates between applying due writes and synthesising frames up to the
// next stamp. After each buffer opl_chip_render compares the chip's clock with the caller's count
// and corrects drift.
const int kSampleSize[5] = {4, 2, 2, 1, 1};
// Frames rendered at once between register writes.
const int kRenderBlock = 512;

template <int F> struct Store;
template <> struct Store<0>
{
    typedef float T;
    static T Value(i32 s)
    {
        // Two scales let both ends reach full range: -32768 gives -1.0 and 32767 rounds to 1.0.
        return s < 0 ? (float)s * (1.0f / 32768.0f) : (float)((double)s * 32769.0 / 1073741824.0);
    }
    static T Silence() { return 0.0f; }
};
template <> struct Store<1>
{
    typedef i16 T;
    static T Value(i32 s) { return (i16)s; }
    static T Silence() { return 0; }
};
template <> struct Store<2>
{
    typedef u16 T;
    // Wraps modulo 65536: -32768 gives 0 and 0 gives 0x8000, the same as Silence.
    static T Value(i32 s) { return (u16)(s - 0x8000); }
    static T Silence() { return 0x8000; }
};
template <> struct Store<3>
{
    typedef i8 T;
    static T Value(i32 s) { return (i8)(s >> 8); }
    static T Silence() { return 0; }
};
template <> struct Store<4>
{
    typedef u8 T;
    static T Value(i32 s) { return (u8)((s + 0x8000) >> 8); }
    static T Silence() { return 0x80; }
};

// Frame layouts: 'L' left, 'R' right, 'M' mid, '0' silence.
const char* const kLayout[9] = {"", "M", "LR", "LR0", "LRLR", "LR0LR", "LR00LR", "LR000LR", "LR00LRLR"};

void sample_one(opl_chip* chip)
{
    opl_core_sample(chip->cores[0]);
    chip->left = chip->cores[0]->left;
    chip->right = chip->cores[0]->right;
}

// Core 0 is heard on the left and core 1 on the right; the other side of each is dropped.
void sample_two(opl_chip* chip)
{
    opl_core_sample(chip->cores[0]);
    opl_core_sample(chip->cores[1]);
    chip->left = chip->cores[0]->left;
    chip->right = chip->cores[1]->right;
}

// Writes to pitch and level registers only mark operators; opl_core_recalc turns the marks into
// phase steps and attenuation. It must run between the writes and the next rendering, or notes
// keep their old pitch.
void recalc(opl_chip* chip)
{
    opl_core_recalc(chip->cores[0]);
    if (chip->cores[1])
        opl_core_recalc(chip->cores[1]);
}

template <int F, int C> void render_frames(opl_chip* chip, void* buffer, int frames, i32 now)
{
    typedef typename Store<F>::T T;
    T* out = (T*)buffer;
    const char* layout = kLayout[C];
    // When nothing is pending this is 0x7FFFFFFF, so writes queued during the call wait for the
    // next one.
    i32 next = opl_chip_apply_due(chip);
    recalc(chip);
    i16 lefts[kRenderBlock], rights[kRenderBlock], spare[kRenderBlock];
    for (int f = 0; f < frames;)
    {
        // Render up to the frame whose clock step applies writes, so no
        // write lands inside a block.
        int have = 0;
        i32 acc = chip->sample_acc, clock = chip->clock;
        bool due = false;
        // Counts the frames up to and including the one that reaches the next stamp. At 44100 Hz
        // and 120 ticks, from an accumulator of 0, the first tick falls on frame 368 and the
        // second 367 frames later. At least one frame is counted, which keeps the have - 1 index
        // below valid.
        while (!due && have < kRenderBlock && f + have < frames)
        {
            acc += chip->ticks_per_second;
            while (acc >= chip->output_rate)
            {
                acc -= chip->output_rate;
                if (++clock >= next)
                    due = true;
            }
            have++;
        }
        // The function's address also selects the block path, so assigning another sample function
        // switches block rendering off.
        if (chip->sample == sample_one)
            opl_core_render(chip->cores[0], have, lefts, rights);
        else if (chip->sample == sample_two)
        {
            opl_core_render(chip->cores[0], have, lefts, spare);
            opl_core_render(chip->cores[1], have, spare, rights);
        }
        else
        {
            // A replaced sample step (tests) runs frame by frame.
            for (int k = 0; k < have; k++)
            {
                chip->sample(chip);
                lefts[k] = chip->left;
                rights[k] = chip->right;
            }
        }
        chip->left = lefts[have - 1];
        chip->right = rights[have - 1];
        for (int u = 0; u < have; u++)
        {
            const i32 l = lefts[u], r = rights[u];
            for (int k = 0; k < C; k++)
            {
                switch (layout[k])
                {
                    case 'L':
                        *out++ = Store<F>::Value(l);
                        break;
                    case 'R':
                        *out++ = Store<F>::Value(r);
                        break;
                    case 'M':
                        *out++ = Store<F>::Value((l + r) / 2);
                        break;
                    default:
                        *out++ = Store<F>::Silence();
                        break;
                }
            }
        }
        f += have;
        // The clock where the chunk's frames stepped it: only its last
        // frame can have reached a write, which applies before the next.
        chip->sample_acc = acc;
        chip->clock = clock;
        if (due)
        {
            next = opl_chip_apply_due(chip);
            recalc(chip);
        }
    }
}

// Channel counts outside 1 to 8 give null, and opl_chip_render then returns without touching the
// buffer.
template <int F> opl_renderer pick(int channels)
{
    switch (channels)
    {
        case 1:
            return render_frames<F, 1>;
        case 2:
            return render_frames<F, 2>;
        case 3:
            return render_frames<F, 3>;
        case 4:
            return render_frames<F, 4>;
        case 5:
            return render_frames<F, 5>;
        case 6:
            return render_frames<F, 6>;
        case 7:
            return render_frames<F, 7>;
        case 8:
            return render_frames<F, 8>;
    }
    return nullptr;
}

opl_renderer choose_renderer(int channels, int format)
{
    switch (format)
    {
        case 0:
            return pick<0>(channels);
        case 1:
            return pick<1>(channels);
        case 2:
            return pick<2>(channels);
        case 3:
            return pick<3>(channels);
        case 4:
            return pick<4>(channels);
    }
    return nullptr;
}

// Greatest common divisor of the native rate and rate. Traced with 12 and 18: one shared halving
// gives 6 and 9, a drops to 3, b goes 9, 6, 3, 0, and 3 << 1 is 6.
u32 gcd_native(u32 rate)
{
    u32 a = OPL_NATIVE_RATE, b = rate;
    if (b == 0)
        return a;
    // Binary method: halve common factors, then subtract.
    int shift = 0;
    while (((a | b) & 1) == 0)
    {
        a >>= 1;
        b >>= 1;
        shift++;
    }
    while ((a & 1) == 0)
        a >>= 1;
    while (b != 0)
    {
        while ((b & 1) == 0)
            b >>= 1;
        if (a > b)
        {
            u32 t = a;
            a = b;
            b = t;
        }
        b -= a;
    }
    return a << shift;
}
} // namespace

opl_chip* create_opl_chip(int mode, int outputRate, int channels, int format)
{
    if (mode < 1 || mode > 3)
        return nullptr;
    opl_build_tables();
    void* mem = ZUL_MALLOC(sizeof(opl_chip), zulTag_Static);
    std::memset(mem, 0, sizeof(opl_chip));
    // Constructed in place, so destroy_opl_chip calls the destructor by hand before freeing the
    // memory.
    opl_chip* chip = new (mem) opl_chip();
    chip->mode = mode;
    chip->native_rate = OPL_NATIVE_RATE;
    chip->output_rate = outputRate;
    chip->channels = channels;
    chip->format = format;
    chip->renderer = (outputRate > 0) ? choose_renderer(channels, format) : nullptr;
    chip->ticks_per_second = 120;
    chip->latency = 12;
    chip->max_lag = 24;
    // Nonzero makes the first render with a count of at least 1 set the clock.
    chip->resync_tick = 1;
    u32 g = gcd_native(outputRate > 0 ? (u32)outputRate : 0);
    // Native over output rate in lowest terms, by which the cores scale their phase and envelope
    // steps. Without a positive output rate it is 1/1.
    u32 num = OPL_NATIVE_RATE / g;
    u32 den = outputRate > 0 ? (u32)outputRate / g : 1;
    chip->cores[0] = opl_core_create(num, den);
    if (mode == 2)
        chip->cores[1] = opl_core_create(num, den);
    chip->sample = mode == 2 ? sample_two : sample_one;
    return chip;
}

void destroy_opl_chip(opl_chip* chip)
{
    if (!chip)
        return;
    opl_core_destroy(chip->cores[0]);
    opl_core_destroy(chip->cores[1]);
    chip->~opl_chip();
    ZUL_FREE(chip);
}

bool opl_chip_queue_write(opl_chip* chip, i32 time, u16 reg, u8 value)
{
    u32 w = chip->write_count.load(std::memory_order_relaxed);
    // The unsigned difference stays right after the counters wrap. The acquire pairs with the
    // consumer's release, so a slot is reused only once it has been read.
    if (w - chip->read_count.load(std::memory_order_acquire) >= OPL_QUEUE_SIZE)
    {
        chip->dropped_writes++;
        return false;
    }
    opl_queue_entry& e = chip->queue[w & (OPL_QUEUE_SIZE - 1)];
    e.time = time;
    e.reg = reg & 0x1FF;
    e.value = value;
    // Published last, so the consumer can't see the count before the entry is filled in.
    chip->write_count.store(w + 1, std::memory_order_release);
    return true;
}

// Works strictly in queue order: an entry stamped in the future holds back those behind it, even
// ones with earlier stamps.
i32 opl_chip_apply_due(opl_chip* chip)
{
    u32 r = chip->read_count.load(std::memory_order_relaxed);
    u32 w = chip->write_count.load(std::memory_order_acquire);
    while (r != w)
    {
        const opl_queue_entry& e = chip->queue[r & (OPL_QUEUE_SIZE - 1)];
        if (e.time > chip->clock)
        {
            chip->read_count.store(r, std::memory_order_release);
            return e.time;
        }
        switch (chip->mode)
        {
            case 2:
                // Bit 8 of the register picks the core here; mode 3 passes it on as the register
                // bank, and mode 1 drops it.
                opl_core_write(chip->cores[(e.reg >> 8) & 1], e.reg & 0xFF, e.value);
                break;
            case 3:
                opl_core_write(chip->cores[0], e.reg, e.value);
                break;
            default:
                opl_core_write(chip->cores[0], e.reg & 0xFF, e.value);
                break;
        }
        r++;
    }
    chip->read_count.store(r, std::memory_order_release);
    return 0x7FFFFFFF;
}

int opl_chip_frame_size(const opl_chip* chip)
{
    if (chip->format < 0 || chip->format > 4)
        return 0;
    return chip->channels * kSampleSize[chip->format];
}

void opl_chip_render(opl_chip* chip, void* buffer, int bytes, i32 now)
{
    if (!chip || !chip->renderer || chip->output_rate <= 0)
        return;
    // A renderer exists only for valid formats and channel counts, so the divisor isn't 0.
    // Leftover bytes of a partial frame stay unwritten.
    int frames = bytes / opl_chip_frame_size(chip);
    if (chip->resync_tick != 0)
    {
        if (now < chip->resync_tick)
            return;
        chip->resync_tick = 0;
        // Sets the clock back by the buffer's length plus the latency. With now 1000 and 4410
        // frames at 44100 Hz it starts at 976 and ends near 988, 12 ticks behind.
        chip->clock = now - (i32)(((i64)frames * chip->ticks_per_second) / chip->output_rate) - chip->latency;
    }
    chip->renderer(chip, buffer, frames, now);
    // Adds one extra tick per call until the lag is down to 18 ticks, the midpoint of 24 and 12.
    // Starting above 24 and stopping at 18 keeps it from toggling on every buffer.
    if (chip->catch_up == 1)
    {
        if (chip->clock < now - (chip->max_lag + chip->latency) / 2)
            chip->clock += 1;
        else
            chip->catch_up = 0;
    }
    // The clock has overtaken the count, so the next call with a larger count sets it afresh.
    if (now < chip->clock)
    {
        chip->catch_up = 0;
        chip->resync_tick = now + 1;
    }
    else if (chip->clock < now - chip->max_lag)
        chip->catch_up = 1;
}

// True stores a zero mask, which blanks the output while the cores keep running, so notes resume
// in step when unmuted.
void opl_chip_set_muted(opl_chip* chip, bool muted)
{
    if (!chip)
        return;
    for (opl_core* c : chip->cores)
        if (c)
            c->output_mask = muted ? 0 : -1;
}
