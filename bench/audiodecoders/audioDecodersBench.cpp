// Decoding 60 s of generated 44.1 kHz stereo to signed 16-bit PCM in 4096-byte
// reads: the engine's Vorbis reader beside plain ov_read, the engine's FLAC
// reader beside libFLAC's stream decoder (16-bit output, same block), and
// their rate ratios (engine / plain; goal at least 0.9). Each pair must
// decode the same samples first (the program stops otherwise).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/support/benchmarkPairs.h"
#include "bench/support/sameOutput.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/audio/audioFlac.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/audio/audioVorbis.h"

namespace
{
// One pass decodes 44100 frames x 60 s x 2 channels x 2 bytes = 10,584,000 bytes, or 2583 full
// reads of 4096 bytes and one of 4032.
const u32 kRate = 44100;
const u32 kSeconds = 60;
const size_t kRead = 4096;

struct Files
{
    // The encoded sounds, both made from one 16-bit signal. Vorbis is lossy, so its decoders can
    // only be compared with each other, not with pcm.
    std::vector<u8> vorbis, flac;
    Files()
    {
        const std::vector<i32> pcm = SynthStereo(kRate, kRate * kSeconds, 16);
        vorbis = VorbisWrite(std::vector<i16>(pcm.begin(), pcm.end()), kRate, 2);
        flac = FlacWrite(pcm, kRate, 2, 16);
    }
};

// Encodes on the first call and returns the same object afterwards, so pointers into its vectors
// stay valid for the rest of the run.
const Files& TheFiles()
{
    static Files files;
    return files;
}

// Times whole passes over the sound. Each pass opens a new stream, as the plain loops reopen their
// decoder, so the opening cost counts on both sides. The bytes add up over all passes, which is
// what SetBytesProcessed expects.
void DrainEngine(benchmark::State& state, zulAudioData* data)
{
    std::vector<u8> buf(kRead);
    u64 bytes = 0;
    for (auto _ : state)
    {
        zulStreamedAudio* s = data->CreateStream();
        // The read that returns false ends the loop without being counted, so a pass leaves out at
        // most one 4096-byte block of about 10.6 million bytes.
        while (s->Read(buf.data(), buf.size()))
            bytes += buf.size();
        benchmark::DoNotOptimize(buf.data());
        delete s;
    }
    state.SetBytesProcessed(i64(bytes));
}

// The library may call a benchmark function several times with different iteration counts, so each
// call loads the sound and frees it again under the same name. DrainEngine has deleted its streams
// by then.
void BM_EngineVorbis(benchmark::State& state)
{
    const Files& f = TheFiles();
    zulAudioData* data = zulAudioDataVorbis::InitMemory("bench.ogg", f.vorbis.data(), f.vorbis.size());
    DrainEngine(state, data);
    zulAudioNull::Instance()->FreeAudioData("bench.ogg");
}

void BM_EngineFlac(benchmark::State& state)
{
    const Files& f = TheFiles();
    zulAudioData* data = zulAudioDataFlac::InitMemory("bench.flac", f.flac.data(), f.flac.size());
    DrainEngine(state, data);
    zulAudioNull::Instance()->FreeAudioData("bench.flac");
}

// A read position over bytes owned elsewhere. pos must not pass size: OvRead subtracts the two as
// unsigned numbers, and a larger pos would wrap to a huge remainder.
struct Mem
{
    const u8* p;
    size_t size, pos;
};

// Copies what was asked for or what is left, whichever is less. With size 10000 and pos 8192, a
// request for 4096 gives 1808 and the next gives 0, which both libraries' readers take as the end.
// The result counts bytes, which equals fread's item count only while the item size a is 1.
size_t OvRead(void* out, size_t a, size_t b, void* src)
{
    Mem* m = static_cast<Mem*>(src);
    size_t n = a * b;
    if (n > m->size - m->pos)
        n = m->size - m->pos;
    std::memcpy(out, m->p + m->pos, n);
    m->pos += n;
    return n;
}

// The sums are signed because offsets may be negative: from the end of 1000 bytes, an offset of
// -100 gives 900.
int OvSeek(void* src, ogg_int64_t off, int whence)
{
    Mem* m = static_cast<Mem*>(src);
    m->pos = size_t(whence == SEEK_SET ? off : whence == SEEK_CUR ? i64(m->pos) + off : i64(m->size) + off);
    return 0;
}

long OvTell(void* src)
{
    return long(static_cast<Mem*>(src)->pos);
}

void BM_PlainOvRead(benchmark::State& state)
{
    const Files& f = TheFiles();
    std::vector<char> buf(kRead);
    u64 bytes = 0;
    for (auto _ : state)
    {
        Mem m{f.vorbis.data(), f.vorbis.size(), 0};
        OggVorbis_File vf;
        // The null is the close callback: the bytes belong to TheFiles, so ov_clear has nothing to
        // close.
        ov_callbacks cb = {&OvRead, &OvSeek, nullptr, &OvTell};
        ov_open_callbacks(&m, &vf, nullptr, 0, cb);
        int section = 0;
        long got;
        // The arguments after the size ask for little-endian, 2-byte, signed samples. A call may
        // return fewer bytes than the buffer holds, so the count adds got. Zero is the end and a
        // negative value an error; both stop the loop.
        while ((got = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section)) > 0)
            bytes += u64(got);
        benchmark::DoNotOptimize(buf.data());
        ov_clear(&vf);
    }
    state.SetBytesProcessed(i64(bytes));
}

// Client data for the libFLAC callbacks. It outlives the single passes, so bytes adds up over them
// and out keeps its capacity.
struct PlainFlac
{
    Mem m;
    std::vector<i16> out;
    u64 bytes = 0;
};

// n holds the room in b on entry and must hold the bytes delivered on return.
FLAC__StreamDecoderReadStatus FlRead(const FLAC__StreamDecoder*, FLAC__byte b[], size_t* n, void* c)
{
    Mem& m = static_cast<PlainFlac*>(c)->m;
    *n = OvRead(b, 1, *n, &m);
    return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// libFLAC hands over one array per channel, and this interleaves them: in stereo, frame 3 of
// channel 1 lands at out[7]. Each block overwrites the last. The narrowing loses nothing, as the
// stream was written with 16 bits.
FLAC__StreamDecoderWriteStatus FlWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                       const FLAC__int32* const buffer[], void* c)
{
    PlainFlac* p = static_cast<PlainFlac*>(c);
    const u32 n = frame->header.blocksize, ch = frame->header.channels;
    p->out.resize(size_t(n) * ch);
    for (u32 i = 0; i < n; ++i)
        for (u32 k = 0; k < ch; ++k)
            p->out[i * ch + k] = i16(buffer[k][i]);
    p->bytes += u64(n) * ch * 2;
    benchmark::DoNotOptimize(p->out.data());
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC refuses to initialise a decoder without an error callback, so an empty one is passed.
void FlError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_PlainFlacDecoder(benchmark::State& state)
{
    const Files& f = TheFiles();
    PlainFlac p;
    for (auto _ : state)
    {
        // A fresh Mem puts the position back to 0; without it the second pass would find no data.
        p.m = Mem{f.flac.data(), f.flac.size(), 0};
        FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
        FLAC__stream_decoder_init_stream(d, &FlRead, nullptr, nullptr, nullptr, nullptr, &FlWrite, nullptr,
                                         &FlError, &p);
        FLAC__stream_decoder_process_until_end_of_stream(d);
        FLAC__stream_decoder_delete(d);
    }
    state.SetBytesProcessed(i64(p.bytes));
}

// The whole sound as the engine's reader gives it, in the benchmark's reads:
// the last read is padded with silence, so the sound's size cuts it.
std::vector<i16> EngineSamples(zulAudioData* data)
{
    std::vector<i16> samples;
    zulStreamedAudio* s = data->CreateStream();
    if (!s)
        return samples;
    // For 10,584,000 bytes, 2584 reads collect 10,584,064, and the resize below cuts the 64
    // padding bytes.
    const u64 total = s->GetTotalSize();
    std::vector<u8> buf(kRead);
    std::vector<u8> bytes;
    // The last read fills what is left and says the sound has ended.
    for (bool more = true; more && bytes.size() < total;)
    {
        more = s->Read(buf.data(), buf.size());
        bytes.insert(bytes.end(), buf.begin(), buf.end());
    }
    delete s;
    // The smaller size is taken because growing the vector would add zeros and hide a stream that
    // ended early.
    bytes.resize(std::min<size_t>(bytes.size(), (size_t)total));
    samples.resize(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<i16> PlainVorbisSamples()
{
    const Files& f = TheFiles();
    std::vector<i16> samples;
    Mem m{f.vorbis.data(), f.vorbis.size(), 0};
    OggVorbis_File vf;
    ov_callbacks cb = {&OvRead, &OvSeek, nullptr, &OvTell};
    // A failed open returns no samples, which then differ from any sound the engine did decode.
    if (ov_open_callbacks(&m, &vf, nullptr, 0, cb) != 0)
        return samples;
    std::vector<char> buf(kRead);
    int section = 0;
    long got;
    while ((got = ov_read(&vf, buf.data(), int(buf.size()), 0, 2, 1, &section)) > 0)
    {
        const size_t at = samples.size();
        // got counts bytes: 4096 of them are 2048 samples, or 1024 stereo frames.
        samples.resize(at + size_t(got) / 2);
        std::memcpy(&samples[at], buf.data(), size_t(got) / 2 * 2);
    }
    ov_clear(&vf);
    return samples;
}

// Interleaves in the same order as FlWrite but appends, so the whole sound is kept for the
// comparison.
FLAC__StreamDecoderWriteStatus FlKeep(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                      const FLAC__int32* const buffer[], void* c)
{
    std::vector<i16>& out = *static_cast<std::vector<i16>*>(c);
    for (u32 i = 0; i < frame->header.blocksize; ++i)
        for (u32 k = 0; k < frame->header.channels; ++k)
            out.push_back(i16(buffer[k][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

std::vector<i16> PlainFlacSamples()
{
    const Files& f = TheFiles();
    struct Keep
    {
        Mem m;
        std::vector<i16> out;
    } keep{{f.flac.data(), f.flac.size(), 0}, {}};
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    FLAC__stream_decoder_init_stream(
        d,
        [](const FLAC__StreamDecoder*, FLAC__byte b[], size_t* n, void* c) {
            *n = OvRead(b, 1, *n, &static_cast<Keep*>(c)->m);
            return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
        },
        nullptr, nullptr, nullptr, nullptr,
        [](const FLAC__StreamDecoder* dec, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* c) {
            return FlKeep(dec, frame, buffer, &static_cast<Keep*>(c)->out);
        },
        nullptr, &FlError, &keep);
    FLAC__stream_decoder_process_until_end_of_stream(d);
    FLAC__stream_decoder_delete(d);
    return keep.out;
}

// Both sides of each pair decode the same samples, or there is no figure.
void RequireSameSamples()
{
    const Files& f = TheFiles();
    // A wrong reference: its last sample off by one.
    auto spoiled = [](bool wrong, std::vector<i16> samples)
    {
        // Flipping the lowest bit always changes the value by one, 6 to 7 or 7 to 6, and cannot
        // overflow.
        if (wrong && !samples.empty())
            samples.back() ^= 1;
        return samples;
    };
    zulAudioData* vorbis = zulAudioDataVorbis::InitMemory("check.ogg", f.vorbis.data(), f.vorbis.size());
    // A sound that fails to load is compared as an empty one, so it counts as a difference instead
    // of being dereferenced.
    zulbench::RequireSameSamples("audio.vorbis", vorbis ? EngineSamples(vorbis) : std::vector<i16>(),
                                 spoiled(zulbench::WrongSide("audio.vorbis"), PlainVorbisSamples()));
    zulAudioNull::Instance()->FreeAudioData("check.ogg");
    zulAudioData* flac = zulAudioDataFlac::InitMemory("check.flac", f.flac.data(), f.flac.size());
    zulbench::RequireSameSamples("audio.flac", flac ? EngineSamples(flac) : std::vector<i16>(),
                                 spoiled(zulbench::WrongSide("audio.flac"), PlainFlacSamples()));
    zulAudioNull::Instance()->FreeAudioData("check.flac");
}

// PrintPair in main names these functions as strings, so renaming one means changing it there too.
BENCHMARK(BM_EngineVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineFlac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFlacDecoder)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    using zulbench::Sense;
    zulbench::StartBenchmarks(argc, argv);
    // Encodes both sounds up front, so that no timed run includes it.
    TheFiles();
    RequireSameSamples();
    zulbench::RunTable();
    // The pairs come after RunTable, since their ratios need the measured rates.
    zulbench::PrintPair({"audio.vorbis", "BM_EngineVorbis", "BM_PlainOvRead", Sense::Speed});
    zulbench::PrintPair({"audio.flac", "BM_EngineFlac", "BM_PlainFlacDecoder", Sense::Speed});
    benchmark::Shutdown();
    return 0;
}
