// Creative Voice and WAVE writers.
#include "tools/sndwriter/vocWriter.h"

#include <cmath>
#include <cstring>

namespace
{
void put16(std::vector<u8>& o, u32 v)
{
    o.push_back((u8)v);
    o.push_back((u8)(v >> 8));
}
void put24(std::vector<u8>& o, u32 v)
{
    put16(o, v);
    o.push_back((u8)(v >> 16));
}
void put32(std::vector<u8>& o, u32 v)
{
    put16(o, v);
    put16(o, v >> 16);
}
} // namespace

std::vector<u8> VocWrite(const std::vector<u8>& samples, u8 rateByte, int extraBlocks)
{
    std::vector<u8> o(20);
    // The text is 19 characters and the 0x1A makes 20, so the string's terminating zero is not
    // copied.
    std::memcpy(o.data(), "Creative Voice File\x1a", 20);
    put16(o, 26);
    put16(o, 0x010A);
    // Check word derived from the version: ~0x010A + 0x1234 keeps 0x1129 in its low 16 bits.
    put16(o, (u16)(~0x010A + 0x1234));
    o.push_back(1);
    // The block length also counts the rate and pack bytes that precede the samples, hence the 2.
    put24(o, (u32)samples.size() + 2);
    o.push_back(rateByte);
    o.push_back(0);
    o.insert(o.end(), samples.begin(), samples.end());
    for (int i = 0; i < extraBlocks; i++)
    {
        o.push_back(3);
        put24(o, 3);
        put16(o, 99);
        o.push_back(rateByte);
    }
    o.push_back(0);
    return o;
}

std::vector<u8> WavWrite16(const std::vector<i16>& samples, u32 rate, u16 channels)
{
    std::vector<u8> o;
    u32 data = (u32)samples.size() * 2;
    o.insert(o.end(), {'R', 'I', 'F', 'F'});
    // Counts what follows this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples.
    put32(o, 36 + data);
    o.insert(o.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(o, 16);
    put16(o, 1);
    put16(o, channels);
    put32(o, rate);
    put32(o, rate * channels * 2);
    put16(o, channels * 2);
    put16(o, 16);
    o.insert(o.end(), {'d', 'a', 't', 'a'});
    put32(o, data);
    for (i16 s : samples)
        put16(o, (u16)s);
    return o;
}

std::vector<u8> SynthTone8(u32 rate, u32 count, float frequency)
{
    std::vector<u8> o(count);
    for (u32 i = 0; i < count; i++)
    {
        float t = (float)i / (float)rate;
        float env = std::exp(-4.f * (float)i / (float)count);
        // The swing of at most 100 around the midpoint 128 stays within 28 to 228, which fits a
        // byte.
        o[i] = (u8)(128 + 100.f * env * std::sin(6.2831853f * frequency * t));
    }
    return o;
}
