// The Vorbis reader's own float-to-16-bit step: every sample must come out
// as the decoder library's 16-bit reads make it, whatever the channel count,
// the read size or the alignment of the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/recordingApp.h"
#include "tools/sndwriter/codecWriter.h"
#include "zulEngine/source/audio/audioNull.h"
#include "zulEngine/source/audio/audioVorbis.h"

namespace
{
struct Memory
{
    const std::vector<u8>* bytes;
    size_t pos = 0;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    Memory* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->pos);
    std::memcpy(out, m->bytes->data() + m->pos, n);
    m->pos += n;
    return n;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    Memory* m = static_cast<Memory*>(source);
    const i64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? i64(m->pos) : i64(m->bytes->size());
    m->pos = size_t(base + offset);
    return 0;
}

long MemoryTell(void* source)
{
    return long(static_cast<Memory*>(source)->pos);
}

// The whole file through the library's own 16-bit reads.
std::vector<i16> LibraryPcm(const std::vector<u8>& file)
{
    Memory m{&file};
    OggVorbis_File vf;
    ov_callbacks cb = {&MemoryRead, &MemorySeek, nullptr, &MemoryTell};
    EXPECT_EQ(ov_open_callbacks(&m, &vf, nullptr, 0, cb), 0);
    std::vector<i16> out;
    char buf[4096];
    int section = 0;
    long got;
    while ((got = ov_read(&vf, buf, int(sizeof buf), 0, 2, 1, &section)) > 0)
        out.insert(out.end(), reinterpret_cast<i16*>(buf), reinterpret_cast<i16*>(buf + got));
    ov_clear(&vf);
    return out;
}

// Loud enough to clip after coding: a swept tone over full scale with
// stretches of full-scale square wave.
std::vector<i16> LoudPcm(u32 frames, u32 channels)
{
    std::vector<i16> pcm(size_t(frames) * channels);
    for (size_t i = 0; i < pcm.size(); ++i)
    {
        const double tone = 40000.0 * std::sin(double(i) * 0.003 * double(1 + i % channels));
        pcm[i] = (i / 3000) % 2 ? i16((i / 40) % 2 ? 32767 : -32768)
                                : i16(std::max(-32768.0, std::min(32767.0, tone)));
    }
    return pcm;
}
} // namespace

TEST(VorbisDecoder, SamplesMatchTheLibrarys16BitReads)
{
    zultest::ScopedRecordingApp app;
    for (u32 channels : {1u, 2u, 3u})
    {
        SCOPED_TRACE(channels);
        const std::vector<u8> file = VorbisWrite(LoudPcm(22050, channels), 44100, channels);
        const std::vector<i16> want = LibraryPcm(file);
        ASSERT_FALSE(want.empty());
        const std::string name = "same" + std::to_string(channels) + ".ogg";
        zulAudioData* data = zulAudioDataVorbis::InitMemory(name.c_str(), file.data(), file.size());
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(data->m_totalSize, want.size() * 2);
        // Whole frames per read: one frame, an odd number of frames, more
        // than a decoded block; each into a buffer one byte off alignment.
        const u64 frame = 2 * u64(channels);
        for (u64 readSize : {frame, frame * 7, frame * 1000, want.size() * 2})
        {
            SCOPED_TRACE(readSize);
            zulStreamedAudio* s = data->CreateStream();
            std::vector<u8> got(want.size() * 2 + readSize + 1);
            for (u64 pos = 0; pos < want.size() * 2; pos += readSize)
                s->Read(got.data() + 1 + pos, readSize);
            delete s;
            for (size_t i = 0; i < want.size(); ++i)
            {
                i16 v;
                std::memcpy(&v, got.data() + 1 + 2 * i, 2);
                ASSERT_EQ(v, want[i]) << "sample " << i;
            }
        }
        zulAudioNull::Instance()->FreeAudioData(name.c_str());
    }
}

// A looping read whose size leaves half a frame at the very end: the end
// still rewinds the stream (the half frame is padded), so the next read
// starts again from the first frame even with looping off.
TEST(VorbisDecoder, HalfAFrameAtTheEndStillRewinds)
{
    zultest::ScopedRecordingApp app;
    const std::vector<u8> file = VorbisWrite(LoudPcm(4000, 2), 44100, 2);
    const std::vector<i16> want = LibraryPcm(file);
    zulAudioData* data = zulAudioDataVorbis::InitMemory("half.ogg", file.data(), file.size());
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->m_totalSize, want.size() * 2);
    zulStreamedAudio* s = data->CreateStream();
    s->m_bLooping = true;
    std::vector<i16> all(want.size() + 1);
    EXPECT_FALSE(s->Read(all.data(), want.size() * 2 + 2));
    EXPECT_EQ(all.back(), 0);
    s->m_bLooping = false;
    i16 first[2] = {0, 0};
    EXPECT_TRUE(s->Read(first, sizeof first));
    EXPECT_EQ(first[0], want[0]);
    EXPECT_EQ(first[1], want[1]);
    delete s;
    zulAudioNull::Instance()->FreeAudioData("half.ogg");
}

TEST(VorbisDecoder, FloatSamplesRoundAndClampAsTheLibraryDoes)
{
    const float u = 1.0f / 32768;
    const struct
    {
        float in;
        i16 out;
    } cases[] = {
        {0.0f, 0},
        {0.25f, 8192},
        {0.5f * u, 0}, // ties go to the even neighbour
        {1.5f * u, 2},
        {2.5f * u, 2},
        {-1.5f * u, -2},
        {-2.5f * u, -2},
        {0.49f * u, 0},
        {-0.51f * u, -1},
        {32766.6f * u, 32767},
        {1.0f, 32767}, // full scale clamps on the positive side only
        {-1.0f, -32768},
        {3.0f, 32767},
        {-3.0f, -32768},
        // Past the 32-bit range, or not a number: the lowest sample.
        {1e6f, -32768},
        {-1e6f, -32768},
        {std::numeric_limits<float>::infinity(), -32768},
        {std::numeric_limits<float>::quiet_NaN(), -32768},
    };
    const size_t kinds = sizeof cases / sizeof cases[0];
    // Every channel count the reader treats alike or apart, and lengths on
    // both sides of its eight-frame steps.
    for (int channels : {1, 2, 3, 6})
        for (long frames : {1L, 7L, 8L, 9L, 16L, 37L})
        {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
            std::vector<std::vector<float>> planes(size_t(channels),
                                                   std::vector<float>(size_t(frames), 0.0f));
            std::vector<float*> pcm;
            for (int c = 0; c < channels; ++c)
            {
                for (long k = 0; k < frames; ++k)
                    planes[size_t(c)][size_t(k)] = cases[size_t(k * channels + c * 5) % kinds].in;
                pcm.push_back(planes[size_t(c)].data());
            }
            const size_t bytes = size_t(frames) * size_t(channels) * 2;
            std::vector<u8> out(bytes + 3, 0xab);
            zulStreamedAudioVorbis::ToPcm16(pcm.data(), frames, channels, out.data() + 1);
            EXPECT_EQ(out[0], 0xab);
            EXPECT_EQ(out[bytes + 1], 0xab) << "nothing past the last sample";
            for (long k = 0; k < frames; ++k)
                for (int c = 0; c < channels; ++c)
                {
                    i16 v;
                    std::memcpy(&v, out.data() + 1 + 2 * (size_t(k) * size_t(channels) + size_t(c)), 2);
                    const auto& want = cases[size_t(k * channels + c * 5) % kinds];
                    ASSERT_EQ(v, want.out) << "frame " << k << " channel " << c << " in " << want.in;
                }
        }
}
