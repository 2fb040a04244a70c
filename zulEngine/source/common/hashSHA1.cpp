// SHA-1 compression function over whole 64-byte blocks: a portable body and
// one built on the x86 SHA extensions, picked once from the CPUID bits.
#include "zulEngine/source/common/hashBlocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZUL_SHA1_NATIVE 1
#endif

namespace
{
inline u32 Rotl(u32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Most significant byte first, unlike MD5: bytes 01 02 03 04 give 0x01020304 on any host.
inline u32 LoadBE(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}
} // namespace

void zulSHA1BlocksPortable(u32 state[5], const u8* data, size_t blockCount)
{
    u32 h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
    for (; blockCount != 0; --blockCount, data += 64)
    {
        // A ring of the last 16 schedule words stands in for the full 80.
        u32 w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBE(data + i * 4);
        u32 a = h0, b = h1, c = h2, d = h3, e = h4;
        for (int t = 0; t < 80; ++t)
        {
            u32 wt;
            if (t < 16)
                wt = w[t];
            else
            {
                // Modulo 16, these indexes are t-3, t-8, t-14 and t-16. At t = 16 they read slots
                // 13, 8, 2 and 0, and the result replaces slot 0, whose old word no later round
                // needs.
                wt = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = wt;
            }
            u32 f, k;
            if (t < 20)
            {
                f = d ^ (b & (c ^ d));
                k = 0x5a827999;
            }
            else if (t < 40)
            {
                f = b ^ c ^ d;
                k = 0x6ed9eba1;
            }
            else if (t < 60)
            {
                // Bitwise majority: a bit is set when at least two of b, c and d have it set.
                f = (b & c) | (d & (b | c));
                k = 0x8f1bbcdc;
            }
            else
            {
                f = b ^ c ^ d;
                k = 0xca62c1d6;
            }
            // Computed before the shuffle because it needs the old a and e. The moves then run
            // from e back to a, so each value is copied before it is overwritten.
            const u32 temp = Rotl(a, 5) + f + e + k + wt;
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = temp;
        }
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
        h4 += e;
    }
    state[0] = h0;
    state[1] = h1;
    state[2] = h2;
    state[3] = h3;
    state[4] = h4;
}

#ifdef ZUL_SHA1_NATIVE

// Requires SSSE3 and SSE4.1 besides the SHA bit, because the native body also uses byte shuffles
// and lane extraction. The leaf 1 flags are saved first, as the second query overwrites the same
// registers.
bool zulSHA1HasNative()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    const bool sse41 = (c & bit_SSE4_1) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// Four rounds per step. E holds the E term of the step in its top lane and is
// derived from the A of four rounds earlier by sha1nexte; the message words
// W[4g..4g+3] sit in M[g % 4] with W[4g] in the top lane.
#define SHA1_NEXT_MSG(g)                                                                                     \
    m[(g)&3] = _mm_sha1msg2_epu32(                                                                           \
        _mm_xor_si128(_mm_sha1msg1_epu32(m[(g)&3], m[((g) + 1) & 3]), m[((g) + 2) & 3]), m[((g) + 3) & 3])
// On entry prevAbcd is the state from before the previous step; its A, rotated by 30, is the E due
// now. Step 0 has no such predecessor and adds E directly. prevAbcd must be updated after e is
// formed and before abcd advances. From g = 4 the schedule comes first: step 5 builds W[20..23] in
// m[1] from m[1], m[2], m[3] and m[0].
#define SHA1_STEP(g, f)                                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if ((g) >= 4)                                                                                        \
            SHA1_NEXT_MSG(g);                                                                                \
        e = ((g) == 0) ? _mm_add_epi32(e, m[0]) : _mm_sha1nexte_epu32(prevAbcd, m[(g)&3]);                   \
        prevAbcd = abcd;                                                                                     \
        abcd = _mm_sha1rnds4_epu32(abcd, e, f);                                                              \
    } while (0)

// The target attribute enables these instructions for this function alone, so call it only when
// zulSHA1HasNative returns true; other CPUs would fault on them.
__attribute__((target("sha,sse4.1,ssse3"))) void zulSHA1BlocksNative(u32 state[5], const u8* data,
                                                                     size_t blockCount)
{
    // Reverses all 16 bytes, which both turns the big-endian words into native ones and puts the
    // first word in the top lane.
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1b reverses the four lanes, since the SHA instructions expect A on top while state[0]
    // loads into the lowest lane. The load is unaligned because a u32 array promises no 16-byte
    // alignment.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; blockCount != 0; --blockCount, data += 64)
    {
        const __m128i savedAbcd = abcd;
        const __m128i savedE = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i)
            m[i] =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), reverse);
        __m128i e = e0;
        __m128i prevAbcd = abcd;
        // The second argument selects the round function and constant and must be a compile-time
        // constant. It changes every five steps, or 20 rounds: step 5 starts at round 20.
        SHA1_STEP(0, 0);
        SHA1_STEP(1, 0);
        SHA1_STEP(2, 0);
        SHA1_STEP(3, 0);
        SHA1_STEP(4, 0);
        SHA1_STEP(5, 1);
        SHA1_STEP(6, 1);
        SHA1_STEP(7, 1);
        SHA1_STEP(8, 1);
        SHA1_STEP(9, 1);
        SHA1_STEP(10, 2);
        SHA1_STEP(11, 2);
        SHA1_STEP(12, 2);
        SHA1_STEP(13, 2);
        SHA1_STEP(14, 2);
        SHA1_STEP(15, 3);
        SHA1_STEP(16, 3);
        SHA1_STEP(17, 3);
        SHA1_STEP(18, 3);
        SHA1_STEP(19, 3);
        // prevAbcd now holds the state after 76 rounds, so its rotated A is the final E. The same
        // instruction adds the saved E, matching h4 += e in the portable body.
        e0 = _mm_sha1nexte_epu32(prevAbcd, savedE);
        abcd = _mm_add_epi32(abcd, savedAbcd);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<u32>(_mm_extract_epi32(e0, 3));
}

#else

bool zulSHA1HasNative()
{
    return false;
}

// Forwards to the portable body, so a direct call still gives the right result without the
// extensions.
void zulSHA1BlocksNative(u32 state[5], const u8* data, size_t blockCount)
{
    zulSHA1BlocksPortable(state, data, blockCount);
}

#endif

void zulSHA1Blocks(u32 state[5], const u8* data, size_t blockCount)
{
    // Initialised once, on the first call, and safely even if several threads arrive together;
    // later calls skip the CPUID queries.
    static const bool native = zulSHA1HasNative();
    if (native)
        zulSHA1BlocksNative(state, data, blockCount);
    else
        zulSHA1BlocksPortable(state, data, blockCount);
}
