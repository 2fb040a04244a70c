// The software FM chip rendering 60 s of a dense generated piece (all 18
// OPL3 channels busy) at 49716 Hz: from a recorded register stream alone,
// with a drum pattern in rhythm mode added to it, and with the XMIDI
// sequencer and the FM voice driver producing the writes as it plays.
// Prints both as multiples of real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "source/libraries/snd/ail/oplchip.h"
#include "source/libraries/snd/ail/opldrv.h"
#include "source/libraries/snd/ail/xmidi.h"
#include "source/libraries/snd/audio_interface.h"
#include "tools/sndwriter/xmiWriter.h"

namespace
{
const int kRate = OPL_NATIVE_RATE;
const int kSeconds = 60;
const int kFrames = 512;
// The chip's output fingerprint, printed in full: a speed-up must keep it.
u32 g_outputHash = 0;

struct Piece
{
    std::vector<u8> file;
    std::vector<opl_queue_entry> stream; // the register writes, stamped
};

// Eight melodic channels take turns: a note every 4 ticks lasting 72 ticks
// keeps 18 notes sounding; pans, modulation and bends add register traffic.
std::vector<u8> dense_piece()
{
    XmiStream s;
    for (int c = 1; c <= 8; c++)
    {
        s.Program(c, c);
        s.Controller(c, 10, (c * 16) & 0x7F);
    }
    int ticks = kSeconds * 120;
    for (int t = 0, k = 0; t < ticks; t += 4, k++)
    {
        int c = 1 + k % 8;
        s.Note(c, 36 + (k * 7) % 48, 64 + (k * 5) % 64, 72);
        if (k % 16 == 0)
            s.Bend(c, 0x2000 + ((k * 97) % 0x800));
        if (k % 24 == 0)
            s.Controller(c, 1, (k % 3) ? 0 : 100);
        s.Wait(4);
    }
    s.End();
    XmiSequence q;
    q.events = s.Bytes();
    return XmiWriteForm(q);
}

std::vector<u8> timbre(int n)
{
    FmOperator mod{(u8)(0x20 | (1 + n % 4)), (u8)(0x10 + n), 0xF3, 0x35, (u8)(n % 4)};
    FmOperator car{0x21, 0x00, 0xF2, 0x44, 0x00};
    return FmTimbre2(0, mod, (u8)((n % 7) << 1), car);
}

struct Driver
{
    u8 cache[OPL_CACHE_BYTES];
    xmidi_sequence rec;
    std::vector<u8> file;
    int slot = -1;

    void Start(opl_chip* chip)
    {
        opl_output_chip = chip;
        music_driver_set("opl3");
        xmidi_clear_registry();
        slot = register_xmidi_driver();
        xmidi_init_driver(slot, 0x220, 5, 1, 666);
        xmidi_proc<XmidiCacheFn>(slot, XMIDI_TIMBRE_CACHE)(slot, cache, sizeof(cache));
        for (int p = 1; p <= 8; p++)
        {
            auto t = timbre(p);
            opl_timbre_install(slot, 0, p, t.data());
        }
        int h = xmidi_seq_register(slot, file.data(), (u32)file.size(), 0, &rec, nullptr);
        xmidi_seq_start(slot, h);
    }
    void Stop()
    {
        xmidi_shutdown_driver(slot, 0);
        xmidi_clear_registry();
        opl_output_chip = nullptr;
    }
};

// The recorded writes with rhythm mode switched on after the driver's set-up
// and the five drums struck in a pattern: hi-hat every eighth of a second,
// bass drum and snare in turn, tom-tom and cymbal now and then. Each strike
// writes 0xBD with the drum's bit newly set (the keying edge) and clears it
// a few ticks later. Channels 6 to 8 keep the driver's voices' settings.
std::vector<opl_queue_entry> with_drums(const std::vector<opl_queue_entry>& stream)
{
    std::vector<opl_queue_entry> drums;
    for (i32 t = 10; t < kSeconds * 120; t += 15)
    {
        const int beat = t / 15;
        u8 bits = 0x01;
        bits |= beat % 4 == 0 ? 0x10 : 0;
        bits |= beat % 4 == 2 ? 0x08 : 0;
        bits |= beat % 6 == 3 ? 0x04 : 0;
        bits |= beat % 8 == 5 ? 0x02 : 0;
        drums.push_back({t, 0xBD, (u8)(0xE0 | bits)});
        drums.push_back({t + 4, 0xBD, 0xE0});
    }
    std::vector<opl_queue_entry> out(stream.size() + drums.size());
    std::merge(stream.begin(), stream.end(), drums.begin(), drums.end(), out.begin(),
               [](const opl_queue_entry& a, const opl_queue_entry& b) { return a.time < b.time; });
    return out;
}

const Piece& piece()
{
    static Piece p;
    if (p.file.empty())
    {
        p.file = dense_piece();
        opl_chip* chip = create_opl_chip(3, kRate, 2, 1);
        Driver d;
        d.file = p.file;
        xmidi_service_count = 0;
        d.Start(chip);
        for (int t = 0; t < kSeconds * 120; t++)
        {
            xmidi_service();
            u32 w = chip->write_count.load();
            for (u32 r = chip->read_count.load(); r != w; r++)
                p.stream.push_back(chip->queue[r & (OPL_QUEUE_SIZE - 1)]);
            chip->read_count.store(w);
        }
        d.Stop();
        destroy_opl_chip(chip);
        p.stream = with_drums(p.stream);
    }
    return p;
}

void BM_ChipAlone(benchmark::State& state)
{
    const Piece& p = piece();
    std::vector<i16> buffer(kFrames * 2);
    u32 sum = 0;
    for (auto _ : state)
    {
        sum = 0;
        opl_chip* chip = create_opl_chip(3, kRate, 2, 1);
        size_t next = 0;
        double now = 1;
        for (long done = 0; done < (long)kRate * kSeconds; done += kFrames)
        {
            while (next < p.stream.size() && p.stream[next].time <= (i32)now)
            {
                const opl_queue_entry& e = p.stream[next++];
                if (!opl_chip_queue_write(chip, e.time, e.reg, e.value))
                    break;
            }
            opl_chip_render(chip, buffer.data(), kFrames * 4, (i32)now);
            now += kFrames * 120.0 / kRate;
            u32 block = 0;
            for (size_t k = 0; k < buffer.size(); k++)
                block += (u32)(u16)buffer[k] * (u32)(k + 1);
            sum = sum * 31 + block;
        }
        benchmark::DoNotOptimize(buffer.data());
        destroy_opl_chip(chip);
    }
    state.counters["stream_writes"] = (double)p.stream.size();
    // A fingerprint of the output: changes to the synthesis show up here.
    state.counters["output_hash"] = (double)sum;
    g_outputHash = sum;
}
BENCHMARK(BM_ChipAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SequencerDriverChip(benchmark::State& state)
{
    const Piece& p = piece();
    std::vector<i16> buffer(kFrames * 2);
    for (auto _ : state)
    {
        opl_chip* chip = create_opl_chip(3, kRate, 2, 1);
        Driver d;
        d.file = p.file;
        xmidi_service_count = 0;
        d.Start(chip);
        double now = 1;
        for (long done = 0; done < (long)kRate * kSeconds; done += kFrames)
        {
            while ((double)xmidi_service_count.load() < now)
                xmidi_service();
            opl_chip_render(chip, buffer.data(), kFrames * 4, (i32)xmidi_service_count.load());
            now += kFrames * 120.0 / kRate;
        }
        benchmark::DoNotOptimize(buffer.data());
        d.Stop();
        destroy_opl_chip(chip);
    }
}
BENCHMARK(BM_SequencerDriverChip)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    zulbench::StartBenchmarks(argc, argv);
    zulbench::RunTable();
    // Multiples of real time: 60 s of music over the seconds one rendering took.
    auto realTime = [](const char* name)
    {
        return zulbench::Repeat(
            [name]
            {
                const double s = zulbench::RunRegistered(name, zulbench::Clock::ThreadCpu);
                return s > 0 ? kSeconds / s : 0.0;
            },
            zulbench::Clock::ThreadCpu, 9);
    };
    zulbench::Print("fm.chip", realTime("BM_ChipAlone/iterations:1"), "x real time");
    zulbench::Print("fm.sequencer", realTime("BM_SequencerDriverChip/iterations:1"), "x real time");
    if (g_outputHash)
        std::printf("FM chip output hash %08x\n", g_outputHash);
    benchmark::Shutdown();
    return 0;
}
