// The sound decoders on files made by our writers: WAVE chunk walks, Ogg
// Vorbis and FLAC readers from memory and from disk, looping, seeking and
// the failures a broken or missing file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tests/support/tempDir.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/audio/audioFlac.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/audio/audioVorbis.h"
#include "zulEngine/source/audio/audioWave.h"
#include "zulEngine/source/core/cvar.h"
#include "zulEngine/source/core/taggedMemory.h"
#include "zulEngine/source/core/zpf.h"

namespace
{
using AppScope = zultest::ScopedRecordingApp;

// Narrows each sample without clamping, so the input has to fit in 16 bits already.
std::vector<i16> To16(const std::vector<i32>& s)
{
    return std::vector<i16>(s.begin(), s.end());
}

// Encoded on first use and then shared by the tests, which copy it before changing it. It decodes
// to 44100 frames of 2 channels and 2 bytes, 176400 bytes in all.
const std::vector<u8>& OneSecondVorbis()
{
    static const std::vector<u8> file = VorbisWrite(To16(SynthStereo(44100, 44100, 16)), 44100, 2);
    return file;
}

// Keeps zero bytes, since the string is built from the whole range and not from a C string.
std::string Bytes(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}

// Points zf_basepath at a directory for one scope and puts the old value back at its end. Declared
// after the TempDir, it is undone before that directory object is destroyed.
struct BasePath
{
    explicit BasePath(const std::string& path) : old(zf_basepath.GetString())
    {
        zf_basepath.Set(path.c_str());
    }
    ~BasePath() { zf_basepath.Set(old.c_str()); }
    std::string old;
};

// Drops the named sounds from the shared cache when the test ends, including when an ASSERT
// returns early. Names can be listed before they are decoded. Streams made from the sounds are
// deleted earlier in the tests, while their data still exists.
struct Freed
{
    ~Freed()
    {
        for (const std::string& n : names)
            zulAudioNull::Instance()->FreeAudioData(n.c_str());
    }
    std::vector<std::string> names;
};

// True for an empty range as well.
bool AllZero(const u8* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

TEST(VorbisDecoder, OneSecondReadsToItsEndThenPadsWithZeros)
{
    AppScope app;
    Freed freed{{"one.ogg"}};
    zulAudioData* data =
        zulAudioDataVorbis::InitMemory("one.ogg", OneSecondVorbis().data(), OneSecondVorbis().size());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(zulAudio::FindCachedAudioData("one.ogg"), data);
    EXPECT_EQ(data->m_totalSize, 176400u);
    EXPECT_EQ(data->m_channels, 2);
    EXPECT_EQ(data->m_sampleRate, 44100u);
    EXPECT_EQ(data->m_bytesPerSecond, 176400u);
    EXPECT_EQ(data->m_blockAlign, 4);
    EXPECT_EQ(data->m_bitsPerSample, 16);

    zulStreamedAudio* s = data->CreateStream();
    ASSERT_TRUE(s && s->IsValid());
    std::vector<u8> buf(4096);
    int full = 0;
    // Read returns true only while it can fill the whole buffer. The call that ends the loop
    // returns false but has still written to buf, which the checks below rely on.
    while (s->Read(buf.data(), buf.size()))
        ++full;
    // 43 full reads cover 176128 of the 176400 bytes.
    EXPECT_EQ(full, 176400 / 4096);
    // The last call holds the remaining 272 bytes, then zeros.
    EXPECT_FALSE(AllZero(buf.data(), 176400 % 4096));
    EXPECT_TRUE(AllZero(buf.data() + 176400 % 4096, 4096 - 176400 % 4096));
    delete s;
}

TEST(VorbisDecoder, LoopingContinuesWithTheFirstSamples)
{
    AppScope app;
    Freed freed{{"loop.ogg"}};
    zulAudioData* data =
        zulAudioDataVorbis::InitMemory("loop.ogg", OneSecondVorbis().data(), OneSecondVorbis().size());
    ASSERT_NE(data, nullptr);
    zulStreamedAudio* s = data->CreateStream();
    std::vector<u8> first(1000);
    ASSERT_TRUE(s->Read(first.data(), first.size()));
    // Rewinds after sampling the opening bytes, so that the long read below starts at the first
    // sample again.
    s->SeekTime(0.f);
    s->m_bLooping = true;
    // Asks for 1000 bytes more than the sound holds. With looping on, the bytes from offset 176400
    // must equal the opening ones kept in first.
    std::vector<u8> all(176400 + 1000);
    EXPECT_TRUE(s->Read(all.data(), all.size()));
    EXPECT_EQ(0, std::memcmp(all.data() + 176400, first.data(), first.size()));
    // 60 reads of 4096 bytes are 245760 bytes, more than one whole pass, so the end is crossed
    // again in the middle of a small read.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(s->Read(all.data(), 4096));
    delete s;
}

TEST(VorbisDecoder, SeekPastTheEndReadsZeros)
{
    AppScope app;
    Freed freed{{"seek.ogg"}};
    zulAudioData* data =
        zulAudioDataVorbis::InitMemory("seek.ogg", OneSecondVorbis().data(), OneSecondVorbis().size());
    ASSERT_NE(data, nullptr);
    zulStreamedAudio* s = data->CreateStream();
    s->SeekTime(1000.f);
    // Filled with a value other than zero, so the zeros found afterwards must have been written by
    // Read.
    std::vector<u8> buf(4096, 0xAB);
    EXPECT_FALSE(s->Read(buf.data(), buf.size()));
    EXPECT_TRUE(AllZero(buf.data(), buf.size()));
    delete s;
}

TEST(VorbisDecoder, FromDiskEveryStreamReadsOnItsOwn)
{
    AppScope app;
    zultest::TempDir dir;
    dir.Write("music/theme.ogg", Bytes(OneSecondVorbis()));
    // The base path ends in a slash here and has none in the FLAC disk test, so both forms are
    // exercised.
    BasePath base(dir.Path() + "/");
    Freed freed{{"music/theme.ogg"}};
    zulAudioData* data = zulAudioDataVorbis::Init("music/theme.ogg");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->m_bFromFile);
    EXPECT_EQ(data->m_totalSize, 176400u);
    zulStreamedAudio* a = data->CreateStream();
    zulStreamedAudio* b = data->CreateStream();
    std::vector<u8> all(176400), pa(8192), pb(8192);
    // The first stream runs to its end before the second reads anything. The second must still
    // begin at the first sample, which shows that the two share no file position.
    a->ReadAll(all.data());
    ASSERT_TRUE(b->Read(pb.data(), pb.size()));
    EXPECT_EQ(0, std::memcmp(all.data(), pb.data(), pb.size()));
    // Sound in the last 4096 bytes shows that ReadAll reached the end and did not pad.
    EXPECT_FALSE(AllZero(all.data() + 176400 - 4096, 4096));
    delete a;
    delete b;

    EXPECT_EQ(zulAudioDataVorbis::Init("music/none.ogg"), nullptr);
    EXPECT_NE(app.app.warnings.find("zulAudioDataVorbis::Init - Unable to open file music/none.ogg"),
              std::string::npos);
}

// A lost page is a hole: decoding goes on after it.
TEST(VorbisDecoder, AHoleIsSkipped)
{
    AppScope app;
    // Noise fills many pages.
    std::vector<i16> noise(2 * 44100);
    u32 seed = 1;
    // A fixed seed gives the same noise on every run. The unsigned product wraps by definition,
    // and the upper 16 bits become the sample.
    for (i16& v : noise)
        v = i16((seed = seed * 1103515245u + 12345u) >> 16);
    // The noise is written as one channel, so its 88200 samples last two seconds.
    std::vector<u8> file = VorbisWrite(noise, 44100, 1);
    std::vector<size_t> pages;
    // Finds the pages by the "OggS" mark that each Ogg page begins with.
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (std::memcmp(file.data() + i, "OggS", 4) == 0)
            pages.push_back(i);
    ASSERT_GE(pages.size(), 6u);
    // With at least six pages, the middle one has pages on both sides. For six, page 3 goes, from
    // its own start up to the start of page 4, and the bytes around it stay whole.
    const size_t lost = pages.size() / 2;
    file.erase(file.begin() + long(pages[lost]), file.begin() + long(pages[lost + 1]));
    Freed freed{{"hole.ogg"}};
    zulAudioData* data = zulAudioDataVorbis::InitMemory("hole.ogg", file.data(), file.size());
    ASSERT_NE(data, nullptr);
    zulStreamedAudio* s = data->CreateStream();
    std::vector<u8> all(size_t(data->m_totalSize));
    s->ReadAll(all.data());
    delete s;
    // The lost page's samples are missing from the end; what follows the
    // hole plays.
    EXPECT_FALSE(AllZero(all.data() + all.size() * 5 / 8, all.size() / 16)) << "the sound after the hole";
}

// A chained file whose second link is mono at half the rate plays in the
// first link's format.
TEST(VorbisDecoder, ChainedLinksAreConvertedToTheFirstLinksFormat)
{
    AppScope app;
    std::vector<i16> mono(22050);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = i16(8000 * std::sin(double(i) * 0.05));
    std::vector<u8> file = OneSecondVorbis();
    const std::vector<u8> second = VorbisWrite(mono, 22050, 1, 0x5a554d);
    // Appending one complete Ogg stream to another is what makes a chained file.
    file.insert(file.end(), second.begin(), second.end());
    Freed freed{{"chain.ogg"}};
    zulAudioData* data = zulAudioDataVorbis::InitMemory("chain.ogg", file.data(), file.size());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_channels, 2);
    EXPECT_EQ(data->m_sampleRate, 44100u);
    // The second link's 22050 frames become 44100 at the first link's rate. With the first link's
    // 44100 frames at 4 bytes each, that is 352800 bytes.
    EXPECT_EQ(data->m_totalSize, (44100u + 44100u) * 4);
    zulStreamedAudio* s = data->CreateStream();
    // The 8 extra samples hold a marker value, so a write past the total size would show.
    std::vector<i16> all(size_t(data->m_totalSize / 2) + 8, 0x7777);
    s->ReadAll(all.data());
    delete s;
    EXPECT_EQ(all[size_t(data->m_totalSize / 2)], 0x7777) << "ReadAll writes exactly the total size";
    // The mono link comes out on both channels, at its own pitch.
    i32 loud = 0;
    // Looks at the second link alone, leaving out 100 frames at each end where the join or the
    // finish could disturb the samples.
    for (size_t f = 44100 + 100; f < 88200 - 100; ++f)
    {
        ASSERT_EQ(all[2 * f], all[2 * f + 1]) << "frame " << f;
        loud = std::max(loud, std::abs(i32(all[2 * f])));
    }
    // The tone was written with a peak of 8000, so half of that rules out silence or a badly
    // weakened signal.
    EXPECT_GT(loud, 4000);
    // Half the rate: each second-link sample spans two output frames, so
    // the wave repeats every 2 * 2 * pi / 0.05 frames.
    const size_t period = size_t(2 * 2 * 3.14159265 / 0.05);
    // The period comes to 251 frames. The tolerance of 1200 leaves room for the dropped fraction
    // of a frame and for the lossy coding.
    for (size_t f = 50000; f < 50100; ++f)
        EXPECT_NEAR(all[2 * f], all[2 * (f + period)], 1200) << f;
}

TEST(VorbisDecoder, BytesThatAreNotVorbisAreRefused)
{
    AppScope app;
    const std::string junk(5000, 'x');
    EXPECT_EQ(zulAudioDataVorbis::InitMemory("junk.ogg", junk.data(), junk.size()), nullptr);
    EXPECT_EQ(zulAudio::FindCachedAudioData("junk.ogg"), nullptr);
    // The text is matched up to the minus sign, so the test asks for a negative code without
    // fixing which one.
    EXPECT_NE(app.app.warnings.find("zulAudioDataVorbis::InitMemory - Error opening junk.ogg (error code: -"),
              std::string::npos);
}

// Every depth comes out as signed 16 bits, exactly (FLAC is lossless).
TEST(FlacDecoder, DepthsDecodeToSigned16)
{
    AppScope app;
    for (u32 bits : {8u, 12u, 16u, 20u, 24u})
    {
        SCOPED_TRACE(bits);
        const std::vector<i32> pcm = SynthStereo(22050, 5000, bits);
        const std::vector<u8> file = FlacWrite(pcm, 22050, 2, bits);
        ASSERT_FALSE(file.empty());
        const std::string name = "depth" + std::to_string(bits) + ".flac";
        Freed freed{{name}};
        zulAudioData* data = zulAudioDataFlac::InitMemory(name.c_str(), file.data(), file.size());
        ASSERT_NE(data, nullptr);
        // The decoded size does not depend on the source depth: 5000 frames of 2 channels at 2
        // bytes are 20000 bytes.
        EXPECT_EQ(data->m_totalSize, 5000u * 2 * 2);
        EXPECT_EQ(data->m_bitsPerSample, 16);
        EXPECT_EQ(data->m_bytesPerSecond, 22050u * 4);
        zulStreamedAudio* s = data->CreateStream();
        // The 10 spare samples keep the value 7 unless ReadAll writes too far.
        std::vector<i16> out(pcm.size() + 10, 7);
        s->ReadAll(out.data());
        for (size_t i = 0; i < pcm.size(); ++i)
        {
            // Deeper samples lose their low bits: 20 bits shift right by 4, so 1000 becomes 62.
            // Shallower ones are scaled up: a 12-bit 100 times 16 is 1600. The product also serves
            // negative samples, for which a left shift is not defined in older C++.
            const i32 want = bits >= 16 ? pcm[i] >> (bits - 16) : pcm[i] * (1 << (16 - bits));
            ASSERT_EQ(out[i], want) << "sample " << i;
        }
        EXPECT_EQ(out[pcm.size()], 7) << "ReadAll writes exactly the total size";
        delete s;
    }
}

TEST(FlacDecoder, ReadPadsAtTheEndAndLoopsWhenAsked)
{
    AppScope app;
    const std::vector<i32> pcm = SynthStereo(44100, 3000, 16);
    const std::vector<u8> file = FlacWrite(pcm, 44100, 2, 16);
    Freed freed{{"loop.flac"}};
    zulAudioData* data = zulAudioDataFlac::InitMemory("loop.flac", file.data(), file.size());
    ASSERT_NE(data, nullptr);
    zulStreamedAudio* s = data->CreateStream();
    std::vector<i16> buf(pcm.size() + 100, 1);
    // Read counts bytes, hence the factor of 2. The request is 100 samples longer than the sound,
    // so it returns false, with the last real sample in place and the 200 bytes after it cleared.
    EXPECT_FALSE(s->Read(buf.data(), buf.size() * 2));
    EXPECT_EQ(buf[pcm.size() - 1], pcm.back());
    EXPECT_TRUE(AllZero(reinterpret_cast<u8*>(buf.data() + pcm.size()), 200));
    delete s;

    // A new stream starts from the first sample, and this time it loops.
    s = data->CreateStream();
    s->m_bLooping = true;
    std::vector<i16> twice(pcm.size() * 2 + 50);
    EXPECT_TRUE(s->Read(twice.data(), twice.size() * 2));
    // Checks the whole second pass and the 50 samples that begin a third; the remainder wraps the
    // index back to the start.
    for (size_t i = 0; i < pcm.size() + 50; ++i)
        ASSERT_EQ(twice[pcm.size() + i], pcm[i % pcm.size()]) << i;
    delete s;
}

// The sound is as long as what decodes: a damaged frame drops out without
// shifting what follows, and a cut file ends where its last whole frame does.
TEST(FlacDecoder, DamagedAndCutFilesKeepTheirSamplesInPlace)
{
    AppScope app;
    // Eight FLAC frames of 4096 sample frames each, 65536 samples over both channels.
    const u32 frames = 8 * 4096;
    const std::vector<i32> pcm = SynthStereo(44100, frames, 16);
    const std::vector<u8> file = FlacWrite(pcm, 44100, 2, 16);
    // Frame headers: the sync code 0xFFF8 (fixed block size), then 4096
    // frames at 44100 Hz (codes 12 and 9).
    std::vector<size_t> starts;
    // The search starts after the "fLaC" mark (4 bytes) and the STREAMINFO block (4 bytes of
    // header and 34 of content). Coded audio may hold the same three bytes by chance, so the check
    // below asks for at least 8 matches and not exactly 8.
    for (size_t i = 42; i + 2 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xF8 && file[i + 2] == 0xC9)
            starts.push_back(i);
    ASSERT_GE(starts.size(), 8u);
    std::vector<u8> damaged = file;
    // Changes 16 bytes inside the third frame, 40 bytes past its start, so the header stays
    // readable. The file keeps its length, which the loop below uses to tell this case from the
    // cut one.
    for (size_t k = 0; k < 16; ++k)
        damaged[starts[2] + 40 + k] ^= 0x5A;
    // Ends halfway between the starts of frames 5 and 6, counted from 0, so frames 0 to 4 are
    // whole and frame 5 is not.
    const std::vector<u8> cut(file.begin(), file.begin() + (starts[5] + starts[6]) / 2);
    struct Case
    {
        const char* what;
        const std::vector<u8>& bytes;
    } cases[] = {{"damaged frame", damaged}, {"cut in frame 5", cut}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Freed freed{{"hurt.flac"}};
        zulAudioData* data = zulAudioDataFlac::InitMemory("hurt.flac", c.bytes.data(), c.bytes.size());
        ASSERT_NE(data, nullptr);
        const u64 samples = data->m_totalSize / 2;
        ASSERT_GT(samples, 0u);
        EXPECT_LE(samples, pcm.size());
        // A FLAC frame holds 4096 times 2 samples, so any remainder would mean that part of a
        // frame was counted.
        EXPECT_EQ(samples % (4096 * 2), 0u) << "whole frames";
        zulStreamedAudio* s = data->CreateStream();
        EXPECT_EQ(s->GetTotalSize(), data->m_totalSize);
        std::vector<i16> out(samples);
        s->ReadAll(out.data());
        delete s;
        // The output ends on the original's last sample before the loss.
        const size_t end = c.bytes.size() == file.size() ? pcm.size() : samples;
        // Lines the output up with the original from the end. If one frame drops out of the
        // damaged file, 57344 samples remain and the shift is 8192. For the cut file it is 0,
        // since the output is simply a shorter beginning.
        const size_t shift = end - samples;
        // Compares the last 4096 frames of the output, which in the damaged file come after the
        // loss.
        for (size_t i = samples - 4096 * 2; i < samples; ++i)
            ASSERT_EQ(out[i], pcm[i + shift]) << "sample " << i;
    }
}

TEST(FlacDecoder, FromDiskAndTheFailures)
{
    AppScope app;
    zultest::TempDir dir;
    const std::vector<i32> pcm = SynthStereo(44100, 2000, 16, 1);
    dir.Write("sfx/hum.flac", Bytes(FlacWrite(pcm, 44100, 1, 16)));
    // This file exists but holds no FLAC data, so its warning must differ from the one for a
    // missing file.
    dir.Write("sfx/bad.flac", std::string(300, 'f'));
    BasePath base(dir.Path());
    Freed freed{{"sfx/hum.flac"}};
    zulAudioData* data = zulAudioDataFlac::Init("sfx/hum.flac");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->m_bFromFile);
    EXPECT_EQ(data->m_channels, 1);
    // One channel here: 2000 samples at 2 bytes.
    EXPECT_EQ(data->m_totalSize, 4000u);
    zulStreamedAudio* s = data->CreateStream();
    std::vector<i16> out(2000);
    s->ReadAll(out.data());
    EXPECT_EQ(out[1999], pcm[1999]);
    delete s;

    EXPECT_EQ(zulAudioDataFlac::Init("sfx/none.flac"), nullptr);
    EXPECT_NE(app.app.warnings.find("zulAudioDataFlac::Init - File sfx/none.flac doesn't exist\n"),
              std::string::npos);
    EXPECT_EQ(zulAudioDataFlac::Init("sfx/bad.flac"), nullptr);
    EXPECT_NE(app.app.warnings.find("zulAudioDataFlac::Init - Error opening sfx/bad.flac\n"),
              std::string::npos);
    EXPECT_EQ(zulAudio::FindCachedAudioData("sfx/bad.flac"), nullptr);

    const std::string junk = "not a flac file at all";
    EXPECT_EQ(zulAudioDataFlac::InitMemory("junk.flac", junk.data(), junk.size()), nullptr);
    EXPECT_NE(app.app.warnings.find("zulAudioDataFlac::InitMemory - Error opening junk.flac\n"),
              std::string::npos);
    EXPECT_EQ(zulAudio::FindCachedAudioData("junk.flac"), nullptr);
}

// Byte i is i * 7 + 1 modulo 256: 1, 8, 15 and so on. A shorter result is the beginning of a
// longer one, so Pcm(300) also describes what is left of 400 bytes after a cut of 100.
std::vector<u8> Pcm(size_t n)
{
    std::vector<u8> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = u8(i * 7 + 1);
    return v;
}

// Each image is read as far as it holds; the result: format fields and PCM.
TEST(WaveDecoder, ChunkWalks)
{
    const WavChunk fmt = WavFmtChunk(2, 22050, 16);
    const WavChunk data{"data", Pcm(400)};
    WavChunk fmt14 = fmt;
    // Cuts off the last two bytes of the format, which hold the bits per sample. The case using it
    // still expects 16.
    fmt14.content.resize(14);
    // An odd length shows whether the walk finds the next chunk both with and without a padding
    // byte.
    const WavChunk odd{"LIST", Pcm(5)};
    const WavChunk oddData{"data", Pcm(401)};
    std::vector<u8> truncated = WavWriteChunks({fmt, data}, false);
    // The chunk size still says 400, but only 300 bytes of samples are left.
    truncated.resize(truncated.size() - 100);
    std::vector<u8> bigRiff = WavWriteChunks({fmt, data}, false);
    // Sets the RIFF size, stored low byte first at offsets 4 to 7, to 0x7FFFFFFF, far beyond the
    // image.
    bigRiff[4] = 0xFF, bigRiff[5] = 0xFF, bigRiff[6] = 0xFF, bigRiff[7] = 0x7F;
    std::vector<u8> hugeData = WavWriteChunks({fmt, data}, false);
    // The samples are the last 400 bytes and their size field is the 4 bytes before them, so this
    // is the field's top byte. The offset holds only while data is the last chunk and has no
    // padding.
    hugeData[hugeData.size() - 400 - 4 + 3] = 0x40; // the data size: 0x40000190

    // Channels of 0 stand for a sound without a usable format: the format checks are skipped and
    // no samples are expected.
    struct Case
    {
        const char* name;
        std::vector<u8> image;
        u16 channels;
        u64 pcm;
    } cases[] = {
        {"fmt then data", WavWriteChunks({fmt, data}, false), 2, 400},
        {"data then fmt", WavWriteChunks({data, fmt}, false), 2, 400},
        {"odd chunk unpadded", WavWriteChunks({fmt, odd, data}, false), 2, 400},
        {"odd chunk padded", WavWriteChunks({fmt, odd, data}, true), 2, 400},
        {"odd data last, padded", WavWriteChunks({fmt, oddData}, true), 2, 401},
        {"data cut short", truncated, 2, 300},
        {"RIFF size past the end", bigRiff, 2, 400},
        {"data size past the end", hugeData, 2, 400},
        // A format cut short leaves samples that cannot be played: no sound.
        {"short fmt", WavWriteChunks({WavChunk{"fmt ", Pcm(10)}, data}, false), 0, 0},
        {"no fmt", WavWriteChunks({data}, false), 0, 0},
        {"fmt without the sample size", WavWriteChunks({fmt14, data}, false), 2, 400},
        {"no chunks", WavWriteChunks({}, false), 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AppScope app;
        Freed freed{{"case.wav"}};
        zulAudioData* d = zulAudioDataWave::InitMemory("case.wav", c.image.data(), c.image.size());
        // Even an image without any chunks gives an object; what is missing shows in its zero
        // fields.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->m_channels, c.channels);
        EXPECT_EQ(d->m_totalSize, c.pcm);
        EXPECT_FALSE(d->m_bFromFile);
        // Wave sounds offer no stream. Their samples are reached through GetPCMData.
        EXPECT_EQ(d->CreateStream(), nullptr);
        if (c.channels)
        {
            EXPECT_EQ(d->m_formatTag, 1);
            EXPECT_EQ(d->m_sampleRate, 22050u);
            // 22050 frames a second at 4 bytes each.
            EXPECT_EQ(d->m_bytesPerSecond, 88200u);
            EXPECT_EQ(d->m_blockAlign, 4);
            EXPECT_EQ(d->m_bitsPerSample, 16);
        }
        if (c.pcm)
        {
            ASSERT_NE(d->GetPCMData(), nullptr);
            const std::vector<u8> want = Pcm(c.pcm);
            EXPECT_EQ(0, std::memcmp(d->GetPCMData(), want.data(), want.size()));
        }
    }
}

TEST(WaveDecoder, MissingHeadersLeaveAnEmptySoundInTheCache)
{
    std::vector<u8> notRiff = WavWriteChunks({WavFmtChunk(1, 8000, 8)}, false);
    // Byte 0 belongs to the "RIFF" mark and byte 8, changed below, to "WAVE", so each image fails
    // a different check. The third image is five bytes long and is reported as lacking the RIFF
    // header.
    notRiff[0] = 'X';
    std::vector<u8> notWave = WavWriteChunks({WavFmtChunk(1, 8000, 8)}, false);
    notWave[8] = 'A';
    struct
    {
        std::vector<u8> image;
        const char* warning;
    } cases[] = {{notRiff, "RIFF header not found in bad.wav"},
                 {notWave, "WAVE header not found in bad.wav"},
                 {std::vector<u8>(5, 'R'), "RIFF header not found in bad.wav"}};
    for (const auto& c : cases)
    {
        AppScope app;
        Freed freed{{"bad.wav"}};
        zulAudioData* d = zulAudioDataWave::InitMemory("bad.wav", c.image.data(), c.image.size());
        // Unlike the Vorbis and FLAC decoders, which return null and cache nothing for bad input,
        // this one gives an empty sound and keeps it in the cache.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(zulAudio::FindCachedAudioData("bad.wav"), d);
        EXPECT_EQ(d->GetPCMData(), nullptr);
        EXPECT_EQ(d->m_channels, 0);
        EXPECT_NE(app.app.warnings.find(c.warning), std::string::npos) << app.app.warnings;
    }
    AppScope app;
    // A name found in no package gives null without a warning, again unlike the other two
    // decoders.
    EXPECT_EQ(zulAudioDataWave::Init("sounds/not/packaged.wav"), nullptr);
    EXPECT_TRUE(app.app.warnings.empty());
}
} // namespace

namespace
{
// Packages holding files given by the test.
class MemoryPak : public zulPakFileLocal
{
public:
    // Maps the exact file name to its content; a test fills it before decoding and may clear it
    // afterwards.
    std::map<std::string, std::string> files;
    i64 ReadFile(const char* name, void** data, zulMemoryTag& tag) override
    {
        *data = nullptr;
        auto it = files.find(name);
        if (it == files.end())
            return -1;
        // The block is a fresh copy under the caller's tag and is left to the caller. It has one
        // byte more than the file for a closing zero, which the returned size does not count.
        char* block = static_cast<char*>(ZUL_MALLOC(it->second.size() + 1, tag));
        std::memcpy(block, it->second.data(), it->second.size());
        block[it->second.size()] = 0;
        *data = block;
        return i64(it->second.size());
    }
};

// Packaged sounds decode from their image in memory, which the data owns.
TEST(PackagedSounds, EveryFormatFromThePackages)
{
    AppScope app;
    MemoryPak pak;
    const std::vector<i32> pcm = SynthStereo(22050, 3000, 16);
    const std::vector<i16> pcm16(pcm.begin(), pcm.end());
    pak.files["s/a.flac"] = Bytes(FlacWrite(pcm, 22050, 2, 16));
    pak.files["s/a.ogg"] = Bytes(VorbisWrite(pcm16, 22050, 2));
    pak.files["s/a.wav"] =
        Bytes(WavWriteChunks({WavFmtChunk(2, 22050, 16), WavChunk{"data", Pcm(12000)}}, false));
    zulPakFileLocal* old = zul::cPakFile;
    // The global points at a local object, so it is put back before the ASSERT below, which could
    // leave the test early.
    zul::cPakFile = &pak;
    Freed freed{{"s/a.flac", "s/a.ogg", "s/a.wav"}};
    zulAudioData* flac = zulAudioDataFlac::Init("s/a.flac");
    zulAudioData* ogg = zulAudioDataVorbis::Init("s/a.ogg");
    zulAudioData* wav = zulAudioDataWave::Init("s/a.wav");
    zul::cPakFile = old;
    ASSERT_TRUE(flac && ogg && wav);
    // Empties the package before anything is read, so the streams and samples below cannot depend
    // on its strings.
    pak.files.clear();
    for (zulAudioData* d : {flac, ogg, wav})
    {
        EXPECT_FALSE(d->m_bFromFile);
        // 3000 frames of 2 channels at 2 bytes are 12000 bytes, and the wave file was given the
        // same amount, so one loop can check all three.
        EXPECT_EQ(d->m_totalSize, 12000u);
        EXPECT_EQ(d->m_sampleRate, 22050u);
    }
    for (zulAudioData* d : {flac, ogg})
    {
        zulStreamedAudio* s = d->CreateStream();
        std::vector<i16> out(6000);
        s->ReadAll(out.data());
        // A last sample other than zero shows that the stream ran to its full length and was not
        // padded.
        EXPECT_NE(out[5999], 0);
        delete s;
    }
    EXPECT_EQ(std::memcmp(wav->GetPCMData(), Pcm(12000).data(), 12000), 0);
}
} // namespace
