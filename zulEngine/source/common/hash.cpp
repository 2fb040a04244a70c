// The algorithm table and the record's running-state handling.
#include "zulEngine/source/common/hash.h"

#include <cstring>

#include "zulEngine/source/common/hashBlocks.h"

namespace
{
inline u32 ByteSwap(u32 v)
{
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
}

// Shared by MD5 and SHA-1: fills the block, processes full blocks straight
// from the data, keeps the rest.
void BlockUpdate(zulHash& h, const u8* data, u64 length, void (*blocks)(u32*, const u8*, size_t))
{
    if (h.corrupted || length == 0)
        return;
    const u64 bits = length << 3;
    if ((length >> 61) != 0 || h.bitCount + bits < h.bitCount)
    {
        h.corrupted = 1;
        return;
    }
    h.bitCount += bits;
    if (h.blockIndex > 0)
    {
        const u64 room = 64 - static_cast<u64>(h.blockIndex);
        const u64 take = length < room ? length : room;
        memcpy(h.block + h.blockIndex, data, static_cast<size_t>(take));
        h.blockIndex += static_cast<i32>(take);
        data += take;
        length -= take;
        if (h.blockIndex < 64)
            return;
        blocks(h.words, h.block, 1);
        h.blockIndex = 0;
    }
    if (length >= 64)
    {
        const u64 whole = length / 64;
        blocks(h.words, data, static_cast<size_t>(whole));
        data += whole * 64;
        length -= whole * 64;
    }
    memcpy(h.block, data, static_cast<size_t>(length));
    h.blockIndex = static_cast<i32>(length);
}

// Appends 0x80, zero-fills, and leaves room for the 8-byte length at 56..63.
void BlockPad(zulHash& h, void (*blocks)(u32*, const u8*, size_t))
{
    h.block[h.blockIndex++] = 0x80;
    if (h.blockIndex > 56)
    {
        memset(h.block + h.blockIndex, 0, static_cast<size_t>(64 - h.blockIndex));
        blocks(h.words, h.block, 1);
        h.blockIndex = 0;
    }
    memset(h.block + h.blockIndex, 0, static_cast<size_t>(56 - h.blockIndex));
}

class OneWordHash : public HashAlgorithm
{
public:
    void Final(zulHash&) const override {}
    u32 DigestSize() const override { return 1; }
};

class CRC32Hash : public OneWordHash
{
public:
    void Init(zulHash&) const override {}
    // The one fast routine, in pieces its 32-bit length can take.
    void Update(zulHash& h, const u8* data, u64 length) const override
    {
        while (length > 0)
        {
            const u32 piece = length > 0x40000000u ? 0x40000000u : (u32)length;
            h.words[0] = zulCRC32::Update(data, piece, h.words[0]);
            data += piece;
            length -= piece;
        }
    }
};

class Adler32Hash : public OneWordHash
{
public:
    void Init(zulHash& h) const override { h.words[0] = 1; }
    void Update(zulHash& h, const u8* data, u64 length) const override
    {
        // Reducing once per 5552 bytes gives the same sums as after every
        // byte: the sums cannot overflow 32 bits in between.
        const u32 base = 65521;
        u32 a = h.words[0] & 0xffff;
        u32 b = h.words[0] >> 16;
        while (length > 0)
        {
            const u64 run = length < 5552 ? length : 5552;
            for (u64 i = 0; i < run; ++i)
            {
                a += data[i];
                b += a;
            }
            a %= base;
            b %= base;
            data += run;
            length -= run;
        }
        h.words[0] = a | (b << 16);
    }
};

// MD5 and SHA-1 differ only in their block function, start words, digest
// size and byte order: MD5 stores the bit count little-endian and gives its
// words swapped, so that printing each word most significant digit first
// gives the usual MD5 text.
class BlockHash : public HashAlgorithm
{
public:
    using BlocksFn = void (*)(u32*, const u8*, size_t);
    constexpr BlockHash(BlocksFn blocks, const u32* start, u32 words, bool littleEndian)
        : m_blocks(blocks), m_start(start), m_words(words), m_littleEndian(littleEndian)
    {
    }
    void Init(zulHash& h) const override
    {
        for (u32 i = 0; i < m_words; ++i)
            h.words[i] = m_start[i];
    }
    void Update(zulHash& h, const u8* data, u64 length) const override
    {
        BlockUpdate(h, data, length, m_blocks);
    }
    void Final(zulHash& h) const override
    {
        BlockPad(h, m_blocks);
        for (int i = 0; i < 8; ++i)
            h.block[m_littleEndian ? 56 + i : 63 - i] = static_cast<u8>(h.bitCount >> (8 * i));
        m_blocks(h.words, h.block, 1);
        h.blockIndex = 0;
        if (m_littleEndian)
            for (u32 i = 0; i < m_words; ++i)
                h.words[i] = ByteSwap(h.words[i]);
    }
    u32 DigestSize() const override { return m_words; }

private:
    BlocksFn m_blocks;
    const u32* m_start;
    u32 m_words;
    bool m_littleEndian;
};

constexpr u32 kMD5Start[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
constexpr u32 kSHA1Start[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

// MurmurHash2, 32-bit. Each Update hashes only its own data, seeded with the
// previous state; it is not a streaming hash of the concatenation.
class MurMurHash : public OneWordHash
{
public:
    void Init(zulHash& h) const override { h.words[0] = 0; }
    void Update(zulHash& h, const u8* data, u64 length) const override
    {
        const u32 m = 0x5bd1e995;
        const int r = 24;
        u32 hv = h.words[0] ^ static_cast<u32>(length);
        while (length >= 4)
        {
            u32 k = u32(data[0]) | (u32(data[1]) << 8) | (u32(data[2]) << 16) | (u32(data[3]) << 24);
            k *= m;
            k ^= k >> r;
            k *= m;
            hv *= m;
            hv ^= k;
            data += 4;
            length -= 4;
        }
        switch (length)
        {
            case 3:
                hv ^= u32(data[2]) << 16;
                [[fallthrough]];
            case 2:
                hv ^= u32(data[1]) << 8;
                [[fallthrough]];
            case 1:
                hv ^= data[0];
                hv *= m;
        }
        hv ^= hv >> 13;
        hv *= m;
        hv ^= hv >> 15;
        h.words[0] = hv;
    }
};

const CRC32Hash s_crc32;
const Adler32Hash s_adler32;
constexpr BlockHash s_md5(zulMD5Blocks, kMD5Start, 4, true);
constexpr BlockHash s_sha1(zulSHA1Blocks, kSHA1Start, 5, false);
const MurMurHash s_murmur;
} // namespace

const HashAlgorithm* const zulHashAlgorithms[HASH_COUNT] = {&s_crc32, &s_adler32, &s_md5, &s_sha1, &s_murmur};

zulHash::zulHash(i32 algorithmIndex)
{
    memset(words, 0, sizeof(words));
    bitCount = 0;
    memset(block, 0, sizeof(block));
    blockIndex = 0;
    corrupted = 0;
    algorithm = algorithmIndex;
    Init();
}
