// zulCRC32::Update: CRC-32 by slicing-by-8 over eight tables of the
// polynomial built at compile time. On processors with carry-less multiply,
// runs of 64 bytes or more are first folded 64 bytes per step (128 bytes per
// step in 256-bit registers where the processor multiplies those) and only
// the folded remainder goes through the tables; the result is the same CRC.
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
constexpr u64 kFold1024Hi = FoldConstant(1024 + 32);
constexpr u64 kFold1024Lo = FoldConstant(1024 - 32);
constexpr u64 kFold512Hi = FoldConstant(512 + 32);
constexpr u64 kFold512Lo = FoldConstant(512 - 32);
constexpr u64 kFold128Hi = FoldConstant(128 + 32);
constexpr u64 kFold128Lo = FoldConstant(128 - 32);
static_assert(kFold128Hi == 0x1751997d0ull && kFold128Lo == 0x0ccaa009eull, "fold constants");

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
__attribute__((target("pclmul,sse4.1"))) inline u32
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
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(kFold128Lo), static_cast<long long>(kFold128Hi));
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    x = Fold(x, k128, x3);
    for (; at + 16 <= length; at += 16)
        x = Fold(x, k128, lane(at));
    // The folded 16 bytes are congruent to everything taken so far, so their
    // CRC from a zero register is the register after the whole run.
    alignas(16) u8 rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return zulCRC32SliceBy8(rest, 16, 0);
}

template <class Lane>
__attribute__((target("pclmul,sse4.1"))) inline u32 FoldLanes(size_t length, u32 reg, const Lane lane)
{
    const __m128i x0 = _mm_xor_si128(lane(0), _mm_cvtsi32_si128(static_cast<int>(reg)));
    return FinishLanes(x0, lane(16), lane(32), lane(48), 64, length, lane);
}

// The same over 128 bytes a step: lane.Wide(at) gives the 32 bytes at `at`.
// length is at least 128.
template <class Lane> ZUL_CRC32_WIDE_TARGET inline u32 FoldLanesWide(size_t length, u32 reg, const Lane lane)
{
    __m256i y0 = _mm256_xor_si256(lane.Wide(0), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(reg)));
    __m256i y1 = lane.Wide(32);
    __m256i y2 = lane.Wide(64);
    __m256i y3 = lane.Wide(96);
    size_t at = 128;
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

struct PlainLanes
{
    const u8* p;
    __attribute__((target("pclmul,sse4.1"))) __m128i operator()(size_t at) const { return Load128(p + at); }
    ZUL_CRC32_WIDE_TARGET __m256i Wide(size_t at) const { return Load256(p + at); }
};

__attribute__((target("pclmul,sse4.1"))) u32 zulCRC32FoldNative(const u8* p, size_t length, u32 reg)
{
    return FoldLanes(length, reg, PlainLanes{p});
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
    return FoldLanesWide(length, reg, PlainLanes{p});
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
};

template <bool kOfOutput>
__attribute__((target("pclmul,sse4.1"))) u32 FoldMasked(const u8* in, u8* out, size_t length, u32 reg,
                                                        u32 lanes)
{
    return FoldLanes(length, reg, MaskedLanes<kOfOutput>{in, out, _mm_set1_epi32(static_cast<int>(lanes))});
}

template <bool kOfOutput>
ZUL_CRC32_WIDE_TARGET u32 FoldMaskedWide(const u8* in, u8* out, size_t length, u32 reg, u32 lanes)
{
    return FoldLanesWide(length, reg,
                         MaskedLanes<kOfOutput>{in, out, _mm_set1_epi32(static_cast<int>(lanes))});
}
#endif
} // namespace

u32 zulCRC32::UpdateMasked(const void* data, void* out, u32 length, u32 key, bool ofOutput, u32 crc)
{
    static const bool native = zulCRC32HasNative();
    static const bool wide = zulCRC32HasWide();
    const u8* p = static_cast<const u8*>(data);
    u8* q = static_cast<u8*>(out);
    // The key's first byte masks the first byte: its lanes in memory order.
    const u32 lanes = (key >> 24) | ((key >> 8) & 0xFF00u) | ((key << 8) & 0xFF0000u) | (key << 24);
    u32 reg = ~crc;
    size_t done = 0;
#ifdef ZUL_CRC32_NATIVE
    if (wide && length >= kWideFrom)
    {
        done = length & ~15u;
        reg = ofOutput ? FoldMaskedWide<true>(p, q, done, reg, lanes)
                       : FoldMaskedWide<false>(p, q, done, reg, lanes);
    }
    else if (native && length >= 64)
    {
        done = length & ~15u;
        reg = ofOutput ? FoldMasked<true>(p, q, done, reg, lanes) : FoldMasked<false>(p, q, done, reg, lanes);
    }
#else
    (void)native;
    (void)wide;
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
    const u8* p = static_cast<const u8*>(data);
    u32 reg = ~crc;
    if (native && length >= 64)
    {
        const u32 folded = length & ~15u;
        reg = wide && length >= kWideFrom ? zulCRC32FoldWide(p, folded, reg)
                                          : zulCRC32FoldNative(p, folded, reg);
        p += folded;
        length -= folded;
    }
    return ~zulCRC32SliceBy8(p, length, reg);
}
