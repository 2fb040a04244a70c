// zulCRC32::Update: CRC-32 by slicing-by-8 over eight tables of the
// polynomial built at compile time. On processors with carry-less multiply,
// runs of 64 bytes or more are first folded 64 bytes per step (128 or 256
// bytes per step in 256- or 512-bit registers where the processor
// multiplies those) and only
// the folded remainder goes through the tables; the result is the same CRC.
// The masked copy folds a run's last bytes short of 16 in as well.
#include <cstdint>
#include <cstring>

#include "zulEngine/source/common/hash.h"
#include "zulEngine/source/common/hashBlocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZUL_CRC32_NATIVE 1
#endif

namespace
{
struct SliceTables
{
    u32 t[8][256];
};

constexpr SliceTables MakeSliceTables()
{
    SliceTables s{};
    for (u32 i = 0; i < 256; ++i)
    {
        u32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        s.t[0][i] = c;
    }
    for (u32 i = 0; i < 256; ++i)
        for (int j = 1; j < 8; ++j)
            s.t[j][i] = (s.t[j - 1][i] >> 8) ^ s.t[0][s.t[j - 1][i] & 0xff];
    return s;
}

constexpr SliceTables kSlice = MakeSliceTables();

// Runs this long or longer fold 128 bytes a step when the processor can: the
// extra step that brings the wide lanes back to 64 bytes pays off from here.
constexpr u32 kWideFrom = 256;
// Runs this long or longer fold 256 bytes a step in 512-bit registers where
// the processor multiplies those.
constexpr u32 kWidestFrom = 512;

inline u32 Load32LE(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

#ifdef ZUL_CRC32_NATIVE
// x^n mod P in the bit-reflected domain, shifted so that bit j stands for
// x^(32 - j): the layout in which a carry-less product with a reflected data
// lane comes out aligned to the 128-bit fold register.
constexpr u64 FoldConstant(int n)
{
    u32 r = 0x80000000u; // x^0
    for (int i = 0; i < n; ++i)
        r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return static_cast<u64>(r) << 1;
}

// Folding a 128-bit lane pair over D bits multiplies its high-order half by
// x^(D+32) and its low-order half by x^(D-32).
constexpr u64 kFold2048Hi = FoldConstant(2048 + 32);
constexpr u64 kFold2048Lo = FoldConstant(2048 - 32);
constexpr u64 kFold1024Hi = FoldConstant(1024 + 32);
constexpr u64 kFold1024Lo = FoldConstant(1024 - 32);
constexpr u64 kFold512Hi = FoldConstant(512 + 32);
constexpr u64 kFold512Lo = FoldConstant(512 - 32);
constexpr u64 kFold128Hi = FoldConstant(128 + 32);
constexpr u64 kFold128Lo = FoldConstant(128 - 32);
static_assert(kFold128Hi == 0x1751997d0ull && kFold128Lo == 0x0ccaa009eull, "fold constants");

// The constants that fold a lane over d lanes (row d, 1 to 6), in the order
// Fold takes them from memory.
alignas(16) constexpr u64 kFoldOver[7][2] = {
    {0, 0},
    {FoldConstant(128 + 32), FoldConstant(128 - 32)},
    {FoldConstant(256 + 32), FoldConstant(256 - 32)},
    {FoldConstant(384 + 32), FoldConstant(384 - 32)},
    {FoldConstant(512 + 32), FoldConstant(512 - 32)},
    {FoldConstant(640 + 32), FoldConstant(640 - 32)},
    {FoldConstant(768 + 32), FoldConstant(768 - 32)},
};

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load128(const u8* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Two lanes at once, each 128-bit half as Fold does.
#define ZUL_CRC32_WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))
ZUL_CRC32_WIDE_TARGET inline __m256i FoldWide(__m256i x, __m256i k, __m256i next)
{
    const __m256i hi = _mm256_clmulepi64_epi128(x, k, 0x00);
    const __m256i lo = _mm256_clmulepi64_epi128(x, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(hi, lo), next);
}

ZUL_CRC32_WIDE_TARGET inline __m256i Load256(const u8* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZUL_CRC32_WIDE_TARGET inline __m256i FoldConstants(u64 hi, u64 lo)
{
    return _mm256_set_epi64x(static_cast<long long>(lo), static_cast<long long>(hi),
                             static_cast<long long>(lo), static_cast<long long>(hi));
}

// Four lanes at once.
#define ZUL_CRC32_WIDEST_TARGET __attribute__((target("avx512f,vpclmulqdq,avx2,pclmul,sse4.1")))
ZUL_CRC32_WIDEST_TARGET inline __m512i FoldWidest(__m512i x, __m512i k, __m512i next)
{
    const __m512i hi = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i lo = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_xor_si512(_mm512_xor_si512(hi, lo), next);
}

ZUL_CRC32_WIDEST_TARGET inline __m512i Load512(const u8* p)
{
    return _mm512_loadu_si512(p);
}

ZUL_CRC32_WIDEST_TARGET inline __m512i FoldConstantsWidest(u64 hi, u64 lo)
{
    return _mm512_broadcast_i32x4(_mm_set_epi64x(static_cast<long long>(lo), static_cast<long long>(hi)));
}
#endif
} // namespace

u32 zulCRC32SliceBy8(const u8* p, size_t length, u32 reg)
{
    const auto& t = kSlice.t;
    const size_t gap = static_cast<size_t>(-reinterpret_cast<uintptr_t>(p) & 3);
    if (length > gap)
    {
        length -= gap;
        for (size_t i = 0; i < gap; ++i)
            reg = t[0][(reg ^ *p++) & 0xff] ^ (reg >> 8);
    }
    while (length >= 8)
    {
        const u32 one = Load32LE(p) ^ reg;
        const u32 two = Load32LE(p + 4);
        reg = t[7][one & 0xff] ^ t[6][(one >> 8) & 0xff] ^ t[5][(one >> 16) & 0xff] ^ t[4][one >> 24] ^
              t[3][two & 0xff] ^ t[2][(two >> 8) & 0xff] ^ t[1][(two >> 16) & 0xff] ^ t[0][two >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0)
        reg = t[0][(reg ^ *p++) & 0xff] ^ (reg >> 8);
    return reg;
}

#ifdef ZUL_CRC32_NATIVE

bool zulCRC32HasNative()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return (c & bit_PCLMUL) != 0 && (c & bit_SSE4_1) != 0;
}

// The 64-bytes-per-step fold over whole 16-byte lanes; lane(at) gives the
// 16 bytes at offset at (read plainly, or masked on the way). length is at
// least 64; a tail under 16 bytes is left to the caller. The reader comes by
// value: held by reference, every store of a masked lane could overwrite its
// pointers and mask, and they would be read again from memory for each lane.
// FinishLanes carries the four lanes of the 64 bytes before `at` on to the
// end.
template <class Lane>
__attribute__((target("pclmul,sse4.1"))) inline __m128i
FinishLanes(__m128i x0, __m128i x1, __m128i x2, __m128i x3, size_t at, size_t length, const Lane lane)
{
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(kFold512Lo), static_cast<long long>(kFold512Hi));
    for (; at + 64 <= length; at += 64)
    {
        x0 = Fold(x0, k512, lane(at));
        x1 = Fold(x1, k512, lane(at + 16));
        x2 = Fold(x2, k512, lane(at + 32));
        x3 = Fold(x3, k512, lane(at + 48));
    }
    // The four lanes and the whole lanes after them (up to three) each fold
    // straight onto the last one over their own distance: the multiplies
    // run side by side instead of waiting on each other.
    __m128i v[7] = {x0, x1, x2, x3};
    size_t count = 4;
    for (; at + 16 <= length; at += 16)
        v[count++] = lane(at);
    __m128i x = v[count - 1];
    for (size_t i = 0; i + 1 < count; ++i)
        x = Fold(v[i], _mm_load_si128(reinterpret_cast<const __m128i*>(kFoldOver[count - 1 - i])), x);
    return x;
}

// The folded 16 bytes are congruent to everything taken so far, so their
// CRC from a zero register is the register after the whole run: folded to
// 64 bits, then 32, then Barrett's reduction by the polynomial (a few
// multiplies in place of two table steps that wait on each other).
constexpr u64 kFold64 = FoldConstant(64);        // x^64 mod P, as the fold constants
constexpr u64 kBarrettQuotient = 0x1F7011641ull; // floor(x^64 / P), bit-reflected
constexpr u64 kPolynomial = 0x1DB710641ull;      // P, bit-reflected, shifted as the constants
static_assert(kFold64 == 0x163cd6124ull, "fold constant");

__attribute__((target("pclmul,sse4.1"))) inline u32 Reduce(__m128i x)
{
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_srli_si128(x, 8),
                      _mm_clmulepi64_si128(x, _mm_set_epi64x(0, static_cast<long long>(kFold128Lo)), 0x00));
    x = _mm_xor_si128(_mm_srli_si128(x, 4),
                      _mm_clmulepi64_si128(_mm_and_si128(x, low32),
                                           _mm_cvtsi64_si128(static_cast<long long>(kFold64)), 0x00));
    const __m128i barrett =
        _mm_set_epi64x(static_cast<long long>(kBarrettQuotient), static_cast<long long>(kPolynomial));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<u32>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

// pshufb controls that move a register's bytes by n places: the 16 bytes
// from kShifts + n move them up by 16 - n (zeros below), those from
// kShifts + 16 + n down by n (zeros above).
alignas(16) constexpr u8 kShifts[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The folded 16 bytes x followed by the run's last n bytes (1 to 15, in the
// top n bytes of `end`, zeros below), as 16 congruent bytes. Zeros before a
// message leave its CRC from a zero register as it is, so x || tail is the
// 32 bytes (16 - n zeros, x's first n bytes) (x's other bytes, the tail):
// one fold of the first 16 onto the second, in place of n table steps that
// wait on each other.
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldTail(__m128i x, __m128i end, u32 n)
{
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShifts + n));
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShifts + 16 + n));
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    return Fold(_mm_shuffle_epi8(x, up), k128, _mm_or_si128(_mm_shuffle_epi8(x, down), end));
}

template <class Lane>
__attribute__((target("pclmul,sse4.1"))) inline __m128i FoldLanes(size_t length, u32 reg, const Lane lane)
{
    const __m128i x0 = _mm_xor_si128(lane(0), _mm_cvtsi32_si128(static_cast<int>(reg)));
    return FinishLanes(x0, lane(16), lane(32), lane(48), 64, length, lane);
}

// FinishWide carries the four lane pairs of the 128 bytes before `at` on to
// the end, 128 bytes a step: lane.Wide(at) gives the 32 bytes at `at`.
template <class Lane>
ZUL_CRC32_WIDE_TARGET inline __m128i FinishWide(__m256i y0, __m256i y1, __m256i y2, __m256i y3, size_t at,
                                                size_t length, const Lane lane)
{
    const __m256i k1024 = FoldConstants(kFold1024Hi, kFold1024Lo);
    for (; at + 128 <= length; at += 128)
    {
        y0 = FoldWide(y0, k1024, lane.Wide(at));
        y1 = FoldWide(y1, k1024, lane.Wide(at + 32));
        y2 = FoldWide(y2, k1024, lane.Wide(at + 64));
        y3 = FoldWide(y3, k1024, lane.Wide(at + 96));
    }
    // The first 64 bytes of the window fold over 64 bytes onto the last 64.
    const __m256i k512 = FoldConstants(kFold512Hi, kFold512Lo);
    const __m256i z0 = FoldWide(y0, k512, y2);
    const __m256i z1 = FoldWide(y1, k512, y3);
    return FinishLanes(_mm256_castsi256_si128(z0), _mm256_extracti128_si256(z0, 1),
                       _mm256_castsi256_si128(z1), _mm256_extracti128_si256(z1, 1), at, length, lane);
}

// The same over 128 bytes a step; length is at least 128.
template <class Lane>
ZUL_CRC32_WIDE_TARGET inline __m128i FoldLanesWide(size_t length, u32 reg, const Lane lane)
{
    const __m256i y0 =
        _mm256_xor_si256(lane.Wide(0), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(reg)));
    return FinishWide(y0, lane.Wide(32), lane.Wide(64), lane.Wide(96), 128, length, lane);
}

// The same over 256 bytes a step: lane.Widest(at) gives the 64 bytes at
// `at`. length is at least 256.
template <class Lane>
ZUL_CRC32_WIDEST_TARGET inline __m128i FoldLanesWidest(size_t length, u32 reg, const Lane lane)
{
    __m512i z0 =
        _mm512_xor_si512(lane.Widest(0), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z1 = lane.Widest(64);
    __m512i z2 = lane.Widest(128);
    __m512i z3 = lane.Widest(192);
    size_t at = 256;
    const __m512i k2048 = FoldConstantsWidest(kFold2048Hi, kFold2048Lo);
    for (; at + 256 <= length; at += 256)
    {
        z0 = FoldWidest(z0, k2048, lane.Widest(at));
        z1 = FoldWidest(z1, k2048, lane.Widest(at + 64));
        z2 = FoldWidest(z2, k2048, lane.Widest(at + 128));
        z3 = FoldWidest(z3, k2048, lane.Widest(at + 192));
    }
    // The first 128 bytes of the window fold over 128 bytes onto the last 128.
    const __m512i k1024 = FoldConstantsWidest(kFold1024Hi, kFold1024Lo);
    const __m512i w0 = FoldWidest(z0, k1024, z2);
    const __m512i w1 = FoldWidest(z1, k1024, z3);
    return FinishWide(_mm512_castsi512_si256(w0), _mm512_extracti64x4_epi64(w0, 1),
                      _mm512_castsi512_si256(w1), _mm512_extracti64x4_epi64(w1, 1), at, length, lane);
}

struct PlainLanes
{
    const u8* p;
    __attribute__((target("pclmul,sse4.1"))) __m128i operator()(size_t at) const { return Load128(p + at); }
    ZUL_CRC32_WIDE_TARGET __m256i Wide(size_t at) const { return Load256(p + at); }
    ZUL_CRC32_WIDEST_TARGET __m512i Widest(size_t at) const { return Load512(p + at); }
};

__attribute__((target("pclmul,sse4.1"))) u32 zulCRC32FoldNative(const u8* p, size_t length, u32 reg)
{
    return Reduce(FoldLanes(length, reg, PlainLanes{p}));
}

bool zulCRC32HasWide()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!zulCRC32HasNative() || !__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // AVX state saved by the system (OSXSAVE, then XCR0's SSE and AVX bits).
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0)
        return false;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6) != 6 || !__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX2) != 0 && (c & bit_VPCLMULQDQ) != 0;
}

ZUL_CRC32_WIDE_TARGET u32 zulCRC32FoldWide(const u8* p, size_t length, u32 reg)
{
    return Reduce(FoldLanesWide(length, reg, PlainLanes{p}));
}

bool zulCRC32HasWidest()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!zulCRC32HasWide() || !__get_cpuid_count(7, 0, &a, &b, &c, &d) || (b & bit_AVX512F) == 0)
        return false;
    // The 512-bit state saved by the system: XCR0's opmask and upper ZMM bits.
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    return (xcr0 & 0xE6) == 0xE6;
}

ZUL_CRC32_WIDEST_TARGET u32 zulCRC32FoldWidest(const u8* p, size_t length, u32 reg)
{
    return Reduce(FoldLanesWidest(length, reg, PlainLanes{p}));
}

#else

bool zulCRC32HasNative()
{
    return false;
}

u32 zulCRC32FoldNative(const u8* p, size_t length, u32 reg)
{
    return zulCRC32SliceBy8(p, length, reg);
}

bool zulCRC32HasWide()
{
    return false;
}

u32 zulCRC32FoldWide(const u8* p, size_t length, u32 reg)
{
    return zulCRC32SliceBy8(p, length, reg);
}

bool zulCRC32HasWidest()
{
    return false;
}

u32 zulCRC32FoldWidest(const u8* p, size_t length, u32 reg)
{
    return zulCRC32SliceBy8(p, length, reg);
}

#endif

namespace
{
// out = in with every byte XORed by its lane of `lanes` (byte i by byte
// i % 4 of the little-endian word), `length` bytes.
void MaskBytes(const u8* in, u8* out, size_t length, u32 lanes)
{
    const u64 k64 = (u64(lanes) << 32) | lanes;
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        u64 v;
        std::memcpy(&v, in + i, 8);
        v ^= k64;
        std::memcpy(out + i, &v, 8);
    }
    for (; i < length; ++i)
        out[i] = u8(in[i] ^ (lanes >> (8 * (i & 3))));
}

#ifdef ZUL_CRC32_NATIVE
// Each 16 bytes masked and stored as they are read; the lane folded is the
// input or the masked copy.
template <bool kOfOutput> struct MaskedLanes
{
    const u8* in;
    u8* out;
    __m128i mask; // the key's lanes over all 16 bytes
    __attribute__((target("pclmul,sse4.1"))) __m128i operator()(size_t at) const
    {
        const __m128i raw = Load128(in + at);
        const __m128i masked = _mm_xor_si128(raw, mask);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), masked);
        return kOfOutput ? masked : raw;
    }
    ZUL_CRC32_WIDE_TARGET __m256i Wide(size_t at) const
    {
        const __m256i raw = Load256(in + at);
        const __m256i masked = _mm256_xor_si256(raw, _mm256_broadcastsi128_si256(mask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), masked);
        return kOfOutput ? masked : raw;
    }
    ZUL_CRC32_WIDEST_TARGET __m512i Widest(size_t at) const
    {
        const __m512i raw = Load512(in + at);
        const __m512i masked = _mm512_xor_si512(raw, _mm512_broadcast_i32x4(mask));
        _mm512_storeu_si512(out + at, masked);
        return kOfOutput ? masked : raw;
    }
};

// The run's last n bytes after its whole lanes (length at least 64, n 1 to
// 15): masked and stored, and the side summed in the top n bytes of a
// register for FoldTail, the bytes below zero. The register comes from one
// load of the run's last 16 bytes (those below the tail were read already;
// in place they may hold the copy, hence the zeros), as bytes gathered
// through memory would wait for their stores. Into another buffer the
// whole 16 masked bytes are stored; in place, only the tail's.
alignas(16) constexpr u8 kKeepTop[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

template <bool kOfOutput>
__attribute__((target("pclmul,sse4.1"))) inline __m128i TailLane(const u8* in, u8* out, size_t length, u32 n,
                                                                 u32 lanes)
{
    const __m128i last = Load128(in + length - 16);
    // Byte j of the last 16 lies n + j bytes past a multiple of 4.
    const u32 turn = 8 * (n & 3);
    const u32 shifted = turn ? (lanes >> turn) | (lanes << (32 - turn)) : lanes;
    const __m128i masked = _mm_xor_si128(last, _mm_set1_epi32(static_cast<int>(shifted)));
    if (in != out)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + length - 16),
                         masked); // below the tail: the same bytes again
    else
        for (size_t i = length - n; i < length; ++i)
            out[i] = u8(in[i] ^ (lanes >> (8 * (i & 3))));
    return _mm_and_si128(kOfOutput ? masked : last,
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepTop + n)));
}

// The whole run, its tail included (whole lanes start at multiples of 16,
// so the tail's lanes of the key are in step).
template <bool kOfOutput>
__attribute__((target("pclmul,sse4.1"))) u32 FoldMasked(const u8* in, u8* out, size_t length, u32 reg,
                                                        u32 lanes)
{
    const size_t whole = length & ~size_t(15);
    const u32 n = u32(length - whole);
    __m128i x =
        FoldLanes(whole, reg, MaskedLanes<kOfOutput>{in, out, _mm_set1_epi32(static_cast<int>(lanes))});
    if (n)
        x = FoldTail(x, TailLane<kOfOutput>(in, out, length, n, lanes), n);
    return Reduce(x);
}

template <bool kOfOutput>
ZUL_CRC32_WIDE_TARGET u32 FoldMaskedWide(const u8* in, u8* out, size_t length, u32 reg, u32 lanes)
{
    const size_t whole = length & ~size_t(15);
    const u32 n = u32(length - whole);
    __m128i x =
        FoldLanesWide(whole, reg, MaskedLanes<kOfOutput>{in, out, _mm_set1_epi32(static_cast<int>(lanes))});
    if (n)
        x = FoldTail(x, TailLane<kOfOutput>(in, out, length, n, lanes), n);
    return Reduce(x);
}

template <bool kOfOutput>
ZUL_CRC32_WIDEST_TARGET u32 FoldMaskedWidest(const u8* in, u8* out, size_t length, u32 reg, u32 lanes)
{
    const size_t whole = length & ~size_t(15);
    const u32 n = u32(length - whole);
    __m128i x =
        FoldLanesWidest(whole, reg, MaskedLanes<kOfOutput>{in, out, _mm_set1_epi32(static_cast<int>(lanes))});
    if (n)
        x = FoldTail(x, TailLane<kOfOutput>(in, out, length, n, lanes), n);
    return Reduce(x);
}
#endif
} // namespace

u32 zulCRC32::UpdateMasked(const void* data, void* out, u32 length, u32 key, bool ofOutput, u32 crc)
{
    static const bool native = zulCRC32HasNative();
    static const bool wide = zulCRC32HasWide();
    static const bool widest = zulCRC32HasWidest();
    const u8* p = static_cast<const u8*>(data);
    u8* q = static_cast<u8*>(out);
    // The key's first byte masks the first byte: its lanes in memory order.
    const u32 lanes = (key >> 24) | ((key >> 8) & 0xFF00u) | ((key << 8) & 0xFF0000u) | (key << 24);
    u32 reg = ~crc;
    size_t done = 0;
#ifdef ZUL_CRC32_NATIVE
    if (widest && length >= kWidestFrom)
    {
        done = length;
        reg = ofOutput ? FoldMaskedWidest<true>(p, q, done, reg, lanes)
                       : FoldMaskedWidest<false>(p, q, done, reg, lanes);
    }
    else if (wide && length >= kWideFrom)
    {
        done = length;
        reg = ofOutput ? FoldMaskedWide<true>(p, q, done, reg, lanes)
                       : FoldMaskedWide<false>(p, q, done, reg, lanes);
    }
    else if (native && length >= 64)
    {
        done = length;
        reg = ofOutput ? FoldMasked<true>(p, q, done, reg, lanes) : FoldMasked<false>(p, q, done, reg, lanes);
    }
#else
    (void)native;
    (void)wide;
    (void)widest;
#endif
    // The rest a cache-sized piece at a time: masked, then summed while hot.
    // Pieces start at multiples of four, so the lanes stay in step.
    while (done < length)
    {
        const size_t n = length - done < 1024 ? length - done : 1024;
        // The input is summed before the copy may overwrite it.
        if (!ofOutput)
            reg = zulCRC32SliceBy8(p + done, n, reg);
        MaskBytes(p + done, q + done, n, lanes);
        if (ofOutput)
            reg = zulCRC32SliceBy8(q + done, n, reg);
        done += n;
    }
    return ~reg;
}

u32 zulCRC32::Update(const void* data, u32 length, u32 crc)
{
    static const bool native = zulCRC32HasNative();
    static const bool wide = zulCRC32HasWide();
    static const bool widest = zulCRC32HasWidest();
    const u8* p = static_cast<const u8*>(data);
    u32 reg = ~crc;
    if (native && length >= 64)
    {
        const u32 folded = length & ~15u;
        reg = widest && length >= kWidestFrom ? zulCRC32FoldWidest(p, folded, reg)
              : wide && length >= kWideFrom   ? zulCRC32FoldWide(p, folded, reg)
                                              : zulCRC32FoldNative(p, folded, reg);
        p += folded;
        length -= folded;
    }
    return ~zulCRC32SliceBy8(p, length, reg);
}
