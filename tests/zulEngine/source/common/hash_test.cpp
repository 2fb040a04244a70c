// Hash algorithms: published vectors, random data against zlib and OpenSSL,
// the processor-specific paths against the portable ones, and long inputs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/hashBlocks.h"

namespace
{
// The fixed seed gives the same bytes on each run, since the output of std::mt19937 is laid down
// by the standard, so a failing length can be reproduced.
std::vector<u8> RandomBytes(size_t size, u32 seed)
{
    std::mt19937 rng(seed);
    std::vector<u8> d(size);
    for (auto& b : d)
        b = static_cast<u8>(rng());
    return d;
}

// Prints the words as numbers, eight digits each with leading zeros. The MD5 and SHA-1 comparisons
// with byte digests therefore hold only if Final leaves the words in the order in which the digest
// is written.
std::string Hex(const zulHash& h)
{
    std::string s;
    char buf[9];
    for (u32 i = 0; i < h.DigestSize(); ++i)
    {
        snprintf(buf, sizeof(buf), "%08x", h.words[i]);
        s += buf;
    }
    return s;
}

// The byte form is for OpenSSL's output. Two digits per byte give 32 characters for MD5 and 40 for
// SHA-1, the same text as the word form above.
std::string Hex(const unsigned char* bytes, size_t n)
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i)
    {
        snprintf(buf, sizeof(buf), "%02x", bytes[i]);
        s += buf;
    }
    return s;
}

// Runs the required order of calls for one whole input: construct, Update, Final. The digest words
// are read from the returned record.
zulHash Digest(i32 algorithm, const void* data, size_t size)
{
    zulHash h(algorithm);
    h.Update(data, size);
    h.Final();
    return h;
}

// The reference digest of each algorithm, as the text ToHexString prints.
std::string Reference(i32 algorithm, const u8* data, size_t size)
{
    // Sized for SHA-1, the longest digest here; MD5 fills just the first 16 bytes.
    unsigned char out[20];
    char buf[9];
    switch (algorithm)
    {
        case HASH_CRC32:
            // zlib returns an unsigned long, hence the l in the format. A CRC-32 starts from 0,
            // whereas the Adler-32 below starts from 1.
            snprintf(buf, sizeof(buf), "%08lx", crc32(0, data, static_cast<uInt>(size)));
            return buf;
        case HASH_ADLER32:
            snprintf(buf, sizeof(buf), "%08lx", adler32(1, data, static_cast<uInt>(size)));
            return buf;
        case HASH_MD5:
            MD5(data, size, out);
            return Hex(out, 16);
        case HASH_SHA1:
            SHA1(data, size, out);
            return Hex(out, 20);
    }
    // Reached by MurmurHash, for which neither library has a counterpart. The empty text would
    // match no digest, so the random test leaves that algorithm out.
    return {};
}
} // namespace

TEST(Hash, PublishedVectors)
{
    struct Case
    {
        i32 algorithm;
        const char* input;
        const char* digest;
    };
    // The table rows keep bare pointers into this string, so it has to be built before them and
    // outlive the loop.
    const std::string million_a(1000000, 'a');
    const Case cases[] = {
        {HASH_CRC32, "", "00000000"},
        {HASH_CRC32, "123456789", "cbf43926"},
        {HASH_CRC32, "The quick brown fox jumps over the lazy dog", "414fa339"},
        {HASH_ADLER32, "", "00000001"},
        {HASH_ADLER32, "Wikipedia", "11e60398"},
        {HASH_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {HASH_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {HASH_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {HASH_MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {HASH_MD5, million_a.c_str(), "7707d6ae4e027c70eea2a935c2296f21"},
        {HASH_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {HASH_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {HASH_SHA1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {HASH_SHA1, million_a.c_str(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // MurmurHash2 values from an independent implementation.
        {HASH_MURMUR, "", "00000000"},
        {HASH_MURMUR, "a", "92685f5e"},
        {HASH_MURMUR, "abc", "13577c9b"},
        {HASH_MURMUR, "hello world", "44a81419"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("algorithm ") + std::to_string(c.algorithm) + " input length " +
                     std::to_string(strlen(c.input)));
        zulHash h = Digest(c.algorithm, c.input, strlen(c.input));
        EXPECT_EQ(Hex(h), c.digest);
        // Hex reads the words directly, so checking ToHexString against the same text tests the
        // record's own printing apart from the hashing.
        const char* text = h.ToHexString();
        EXPECT_STREQ(text, c.digest);
    }
}

TEST(Hash, RecordStartsCleanAndFreshDigests)
{
    // Nothing hashed: CRC-32 is 0, Adler-32 is 1, MurmurHash is its seed 0.
    EXPECT_STREQ(zulHash(HASH_CRC32).ToHexString(), "00000000");
    EXPECT_STREQ(zulHash(HASH_ADLER32).ToHexString(), "00000001");
    EXPECT_STREQ(zulHash(HASH_MURMUR).ToHexString(), "00000000");
    // Digest sizes in 32-bit words, indexed by algorithm number. If HASH_COUNT grows without a new
    // entry here, the missing one is zero and the size check fails.
    const u32 expectedSizes[HASH_COUNT] = {1, 1, 4, 5, 1};
    for (i32 a = 0; a < HASH_COUNT; ++a)
    {
        zulHash h(a);
        EXPECT_EQ(h.algorithm, a);
        EXPECT_EQ(h.bitCount, 0u);
        EXPECT_EQ(h.blockIndex, 0);
        EXPECT_EQ(h.corrupted, 0);
        EXPECT_EQ(h.DigestSize(), expectedSizes[a]);
        // Each word prints as eight digits: the 5 words of SHA-1 make 40 characters, the single
        // word of a CRC makes 8.
        EXPECT_EQ(strlen(h.ToHexString()), expectedSizes[a] * 8);
    }
}

// Every length around the 56/64-byte padding edges and some long ones, each
// hashed at every alignment and in three Updates split at random points.
TEST(Hash, RandomDataMatchesZlibAndOpenSSL)
{
    const std::vector<u8> data = RandomBytes(300000, 7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    // The longest length starts at offset 299990 % 8 = 6 and ends at 299996, which still lies
    // inside the 300000 bytes.
    for (size_t n : {511u, 512u, 513u, 4096u, 65537u, 299990u})
        lengths.push_back(n);
    std::mt19937 rng(99);
    for (i32 algorithm : {HASH_CRC32, HASH_ADLER32, HASH_MD5, HASH_SHA1})
    {
        for (size_t n : lengths)
        {
            // The start moves with the length: 56 begins at offset 0, 57 at 1 and 63 at 7, so
            // eight neighbouring lengths go through the eight alignments.
            const size_t offset = n % 8;
            const u8* p = data.data() + offset;
            SCOPED_TRACE("algorithm " + std::to_string(algorithm) + " length " + std::to_string(n));
            const std::string expected = Reference(algorithm, p, n);
            ASSERT_EQ(Hex(Digest(algorithm, p, n)), expected);

            // The cuts obey 0 <= a <= b <= n, so the three pieces add up to n and may be empty.
            // With n = 10 and a = 4, b is drawn from 4 to 10.
            const size_t a = n ? rng() % (n + 1) : 0;
            const size_t b = a + (n - a ? rng() % (n - a + 1) : 0);
            zulHash split(algorithm);
            split.Update(p, a);
            split.Update(p + a, b - a);
            split.Update(p + b, n - b);
            split.Final();
            ASSERT_EQ(Hex(split), expected) << "split at " << a << ", " << b;
        }
    }
}

TEST(Hash, FastCrcMatchesZlibForEveryAlignmentAndChaining)
{
    const std::vector<u8> data = RandomBytes(70000, 3);
    // The lengths lie on and next to multiples of 4, 8, 16, 64 and 128, where a checksum working
    // in wider steps has to hand over to its loop for the remaining bytes.
    for (u32 n : {0u,  1u,  3u,  4u,  5u,  7u,   8u,   9u,   15u,   16u,   17u,
                  63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4099u, 65536u})
    {
        for (u32 offset = 0; offset < 8; ++offset)
        {
            const u8* p = data.data() + offset;
            const u32 expected = static_cast<u32>(crc32(0, p, n));
            ASSERT_EQ(zulCRC32::Update(p, n, 0), expected) << "length " << n << " offset " << offset;
            // Adding the offset also moves the cut, so the second part starts at varied
            // alignments. For n = 3, offset 2 cuts at 3 and leaves an empty second part; offset 3
            // would cut at 4 and is skipped, as n - half would wrap.
            const u32 half = n / 2 + offset;
            if (half <= n)
            {
                // The finished CRC of the first part goes in as the start value of the second,
                // with no conversion between, just as zlib's crc32 chains.
                const u32 first = zulCRC32::Update(p, half, 0);
                ASSERT_EQ(zulCRC32::Update(p + half, n - half, first), expected)
                    << "chained, length " << n << " offset " << offset;
            }
        }
    }
}

// The masked copy: each byte XORed by the key's bytes in turn (most
// significant first) and the CRC of either side, for lengths around the
// folding steps, odd offsets, chaining and a copy onto its own input.
TEST(Hash, MaskedCopyMasksAndSumsEitherSide)
{
    const std::vector<u8> data = RandomBytes(5000, 5);
    const u32 key = 0x3C5A96E1;
    // The key's bytes written out from the most significant down, so the expected result does not
    // depend on the byte order of the machine.
    const u8 k[4] = {0x3C, 0x5A, 0x96, 0xE1};
    for (u32 n :
         {0u, 1u, 3u, 15u, 16u, 63u, 64u, 65u, 127u, 128u, 143u, 255u, 256u, 383u, 1196u, 1200u, 4099u})
    {
        for (u32 offset : {0u, 1u, 5u})
        {
            const u8* in = data.data() + offset;
            // One spare byte keeps data() valid for zlib when n is 0.
            std::vector<u8> masked(n + 1);
            // The key position counts from the start of the input, not from an aligned address:
            // byte 5 is XORed with k[1], 0x5A, at each of the three offsets.
            for (u32 i = 0; i < n; ++i)
                masked[i] = u8(in[i] ^ k[i & 3]);
            // A start value other than 0 shows that the running CRC is really taken in. Both sides
            // are summed by zlib, so the choice of side can be checked on its own.
            const u32 ofIn = static_cast<u32>(crc32(0x1234, in, n));
            const u32 ofOut = static_cast<u32>(crc32(0x1234, masked.data(), n));
            for (bool ofOutput : {false, true})
            {
                // The extra last byte is a guard: it must still be 0xEE afterwards, or the copy
                // wrote more than n bytes.
                std::vector<u8> out(n + 1, 0xEE);
                EXPECT_EQ(zulCRC32::UpdateMasked(in, out.data(), n, key, ofOutput, 0x1234),
                          ofOutput ? ofOut : ofIn)
                    << "length " << n << " offset " << offset << " of output " << ofOutput;
                EXPECT_TRUE(std::equal(masked.begin(), masked.begin() + n, out.begin()))
                    << "length " << n << " offset " << offset;
                EXPECT_EQ(out[n], 0xEE) << "wrote past the end, length " << n;
                // Source and destination are now the same memory. When the input side is summed,
                // its bytes must be read before the masked ones replace them, or the CRC would
                // come out as that of the output.
                std::vector<u8> same(in, in + n + 1);
                EXPECT_EQ(zulCRC32::UpdateMasked(same.data(), same.data(), n, key, ofOutput, 0x1234),
                          ofOutput ? ofOut : ofIn)
                    << "in place, length " << n << " of output " << ofOutput;
                EXPECT_TRUE(std::equal(masked.begin(), masked.begin() + n, same.begin()))
                    << "in place, length " << n;
            }
        }
    }
}

// Whichever body the processor picks, the other one must agree with it.
TEST(Hash, ProcessorPathsMatchPortableBodies)
{
    // The longest run is 64 * 300 = 19200 bytes and starts at most 3 bytes in, so the 16 spare
    // bytes cover it.
    const std::vector<u8> data = RandomBytes(64 * 300 + 16, 11);
    // The native body may be called only where the processor has the instructions for it.
    // Elsewhere the block is skipped and the test passes without comparing anything.
    if (zulSHA1HasNative())
    {
        for (size_t blocks : {1u, 2u, 7u, 300u})
        {
            u32 portable[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
            u32 native[5];
            // Both bodies update their state in place, so the copy has to be taken before either
            // of them runs. The five values are the standard SHA-1 start state.
            memcpy(native, portable, sizeof(native));
            zulSHA1BlocksPortable(portable, data.data() + 1, blocks);
            zulSHA1BlocksNative(native, data.data() + 1, blocks);
            EXPECT_EQ(0, memcmp(portable, native, sizeof(native))) << blocks << " blocks";
        }
    }
    if (zulCRC32HasNative())
    {
        for (size_t n : {64u, 80u, 112u, 128u, 144u, 64u * 300})
        {
            // The register is passed in raw form. All ones is the state in which a standard CRC-32
            // starts; the other values show that the result does not rely on that start.
            for (u32 reg : {0u, 0xffffffffu, 0x12345678u})
            {
                EXPECT_EQ(zulCRC32FoldNative(data.data() + 3, n, reg),
                          zulCRC32SliceBy8(data.data() + 3, n, reg))
                    << "length " << n << " register " << reg;
            }
        }
    }
    if (zulCRC32HasWide())
    {
        // 128-byte steps, then the 64-byte step and the 16-byte ones.
        for (size_t n : {128u, 144u, 192u, 208u, 256u, 336u, 1184u, 64u * 300})
        {
            // The lengths combine the steps in different ways: 192 is 128 + 64, 208 is 128 + 64 +
            // 16, and 144 goes from the widest step straight to a 16-byte one.
            for (u32 reg : {0u, 0xffffffffu, 0x12345678u})
            {
                EXPECT_EQ(zulCRC32FoldWide(data.data() + 3, n, reg),
                          zulCRC32SliceBy8(data.data() + 3, n, reg))
                    << "length " << n << " register " << reg;
            }
        }
    }
    if (zulCRC32HasWidest())
    {
        // 256-byte steps, then the 128-, 64- and 16-byte ones.
        for (size_t n : {256u, 272u, 384u, 448u, 512u, 1184u, 64u * 300})
        {
            // Here 272 is 256 + 16, 384 is 256 + 128 and 448 is 256 + 128 + 64, so a smaller step
            // is tried with and without the ones before it.
            for (u32 reg : {0u, 0xffffffffu, 0x12345678u})
            {
                EXPECT_EQ(zulCRC32FoldWidest(data.data() + 3, n, reg),
                          zulCRC32SliceBy8(data.data() + 3, n, reg))
                    << "length " << n << " register " << reg;
            }
        }
    }
}

// The bit count is 64 bits wide: crossing 2^32 bits (2^29 bytes) carries on
// with standard digests. Checked by starting both sides at a count just
// below the boundary, which OpenSSL's context allows too.
TEST(Hash, LongInputCountCarriesPastTwoToThe29Bytes)
{
    const std::vector<u8> data = RandomBytes(1000, 5);
    const u32 startLow = 0xFFFFFE00u; // 2^32 bits - 64 bytes, a whole number of blocks

    zulHash md5(HASH_MD5);
    // A count that is a multiple of 512 bits fits a record with no buffered bytes, so it can be
    // set by hand. The 1000 bytes add 8000 bits and take the count to 2^32 + 7488.
    md5.bitCount = startLow;
    md5.Update(data.data(), data.size());
    md5.Final();
    MD5_CTX mctx;
    MD5_Init(&mctx);
    // Nl is the low half of OpenSSL's bit count; the high half is 0 after MD5_Init and becomes 1
    // through the carry.
    mctx.Nl = startLow;
    MD5_Update(&mctx, data.data(), data.size());
    unsigned char out[20];
    MD5_Final(out, &mctx);
    EXPECT_EQ(md5.corrupted, 0);
    EXPECT_EQ(Hex(md5), Hex(out, 16));

    zulHash sha(HASH_SHA1);
    sha.bitCount = startLow;
    sha.Update(data.data(), data.size());
    sha.Final();
    SHA_CTX sctx;
    SHA1_Init(&sctx);
    sctx.Nl = startLow;
    SHA1_Update(&sctx, data.data(), data.size());
    SHA1_Final(out, &sctx);
    EXPECT_EQ(sha.corrupted, 0);
    EXPECT_EQ(Hex(sha), Hex(out, 20));
}

// A real run over 2^29 + 1000 bytes, fed in 1 MiB pieces.
TEST(Hash, Sha1OfMoreThanHalfAGibibyteIsStandard)
{
    // One piece is hashed again and again, so the test needs 1 MiB of data instead of half a
    // gibibyte. 512 pieces of 2^20 bytes make 2^29.
    const std::vector<u8> piece = RandomBytes(1u << 20, 8);
    zulHash h(HASH_SHA1);
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    for (int i = 0; i < 512; ++i)
    {
        h.Update(piece.data(), piece.size());
        SHA1_Update(&ctx, piece.data(), piece.size());
    }
    // The last 1000 bytes are 15 blocks and 40 bytes, so Final also has a partly filled block to
    // pad after the count has passed 2^32 bits.
    h.Update(piece.data(), 1000);
    SHA1_Update(&ctx, piece.data(), 1000);
    h.Final();
    unsigned char out[20];
    SHA1_Final(out, &ctx);
    EXPECT_EQ(h.corrupted, 0);
    EXPECT_EQ(Hex(h), Hex(out, 20));
}

TEST(Hash, CountWrapMarksRecordCorruptAndIgnoresData)
{
    for (i32 algorithm : {HASH_MD5, HASH_SHA1})
    {
        zulHash h(algorithm);
        h.Update("abc", 3);
        // The count is now 2^64 - 8, and the 8 bits of one more byte would bring it to 0.
        h.bitCount = ~0ull - 7; // one more byte wraps the count
        u32 before[5];
        memcpy(before, h.words, sizeof(before));
        h.Update("x", 1);
        EXPECT_EQ(h.corrupted, 1);
        h.Update(std::string(200, 'y').data(), 200);
        // The three bytes of abc are still all that is buffered, so neither x nor the later 200
        // bytes were taken. Accepted, those 200 would have completed three blocks and changed the
        // words.
        EXPECT_EQ(h.blockIndex, 3);
        EXPECT_EQ(0, memcmp(before, h.words, sizeof(before)));
    }
}

TEST(Hash, MurmurIsSeededByStateAndNotStreaming)
{
    const char* text = "abcdefgh";
    zulHash seed0(HASH_MURMUR);
    seed0.Update(text, 8);
    zulHash seed1(HASH_MURMUR);
    // The state word doubles as the seed, so it has to be set after construction and before
    // Update.
    seed1.words[0] = 1;
    seed1.Update(text, 8);
    EXPECT_NE(seed0.words[0], seed1.words[0]);

    zulHash twice(HASH_MURMUR);
    twice.Update(text, 4);
    const u32 afterFirst = twice.words[0];
    twice.Update(text + 4, 4);
    // MurmurHash2 mixes the length in at the start and finishes off at the end of each call, so
    // two Updates of 4 bytes differ from one of 8. Callers must pass the whole input at once to
    // get the standard value.
    EXPECT_NE(twice.words[0], seed0.words[0]);
    // The second Update is the hash of its own four bytes seeded with the first result.
    zulHash seeded(HASH_MURMUR);
    seeded.words[0] = afterFirst;
    seeded.Update(text + 4, 4);
    EXPECT_EQ(twice.words[0], seeded.words[0]);
}
