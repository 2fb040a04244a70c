// MD5 compression function over whole 64-byte blocks.
#include <cstring>

#include "zulEngine/source/common/hashBlocks.h"

namespace
{
// n must stay within 1 to 31, since n = 0 would shift right by the full 32 bits, which is
// undefined. The steps below pass 4 to 23.
inline u32 Rotl(u32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// Assembled byte by byte, so the result doesn't depend on the host's byte order and p needs no
// alignment. Bytes 01 02 03 04 give 0x04030201.
inline u32 LoadLE(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}
} // namespace

// A bitwise select: where x has a 1 the result takes y's bit, elsewhere z's.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same select with z choosing: x's bit where z is 1, y's where it is 0.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Reads w from the caller's scope and expands to two statements, so it can't be the body of an
// unbraced if. Only the first of the four variables changes; callers rotate the argument order (a,
// d, c, b) instead of moving values, and after four steps the names line up again.
#define MD5_STEP(f, a, b, c, d, k, s, t)                                                                     \
    a += f(b, c, d) + w[k] + t;                                                                              \
    a = Rotl(a, s) + b

// Updates state in place, so a message may be split over several calls at block boundaries.
// Padding and the message length are not added here. With blockCount 0, data is not read and state
// keeps its value.
void zulMD5Blocks(u32 state[4], const u8* data, size_t blockCount)
{
    u32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blockCount != 0; --blockCount, data += 64)
    {
        u32 w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadLE(data + i * 4);
        // Kept for the additions after the last step, because the steps overwrite all four
        // variables.
        const u32 sa = a, sb = b, sc = c, sd = d;

        // Round one takes the words in order, w[0] to w[15].
        MD5_STEP(MD5_F, a, b, c, d, 0, 7, 0xd76aa478);
        MD5_STEP(MD5_F, d, a, b, c, 1, 12, 0xe8c7b756);
        MD5_STEP(MD5_F, c, d, a, b, 2, 17, 0x242070db);
        MD5_STEP(MD5_F, b, c, d, a, 3, 22, 0xc1bdceee);
        MD5_STEP(MD5_F, a, b, c, d, 4, 7, 0xf57c0faf);
        MD5_STEP(MD5_F, d, a, b, c, 5, 12, 0x4787c62a);
        MD5_STEP(MD5_F, c, d, a, b, 6, 17, 0xa8304613);
        MD5_STEP(MD5_F, b, c, d, a, 7, 22, 0xfd469501);
        MD5_STEP(MD5_F, a, b, c, d, 8, 7, 0x698098d8);
        MD5_STEP(MD5_F, d, a, b, c, 9, 12, 0x8b44f7af);
        MD5_STEP(MD5_F, c, d, a, b, 10, 17, 0xffff5bb1);
        MD5_STEP(MD5_F, b, c, d, a, 11, 22, 0x895cd7be);
        MD5_STEP(MD5_F, a, b, c, d, 12, 7, 0x6b901122);
        MD5_STEP(MD5_F, d, a, b, c, 13, 12, 0xfd987193);
        MD5_STEP(MD5_F, c, d, a, b, 14, 17, 0xa679438e);
        MD5_STEP(MD5_F, b, c, d, a, 15, 22, 0x49b40821);

        // Round two takes word (5i + 1) mod 16 at its step i: 1, 6, 11, then 16 wraps to 0.
        MD5_STEP(MD5_G, a, b, c, d, 1, 5, 0xf61e2562);
        MD5_STEP(MD5_G, d, a, b, c, 6, 9, 0xc040b340);
        MD5_STEP(MD5_G, c, d, a, b, 11, 14, 0x265e5a51);
        MD5_STEP(MD5_G, b, c, d, a, 0, 20, 0xe9b6c7aa);
        MD5_STEP(MD5_G, a, b, c, d, 5, 5, 0xd62f105d);
        MD5_STEP(MD5_G, d, a, b, c, 10, 9, 0x02441453);
        MD5_STEP(MD5_G, c, d, a, b, 15, 14, 0xd8a1e681);
        MD5_STEP(MD5_G, b, c, d, a, 4, 20, 0xe7d3fbc8);
        MD5_STEP(MD5_G, a, b, c, d, 9, 5, 0x21e1cde6);
        MD5_STEP(MD5_G, d, a, b, c, 14, 9, 0xc33707d6);
        MD5_STEP(MD5_G, c, d, a, b, 3, 14, 0xf4d50d87);
        MD5_STEP(MD5_G, b, c, d, a, 8, 20, 0x455a14ed);
        MD5_STEP(MD5_G, a, b, c, d, 13, 5, 0xa9e3e905);
        MD5_STEP(MD5_G, d, a, b, c, 2, 9, 0xfcefa3f8);
        MD5_STEP(MD5_G, c, d, a, b, 7, 14, 0x676f02d9);
        MD5_STEP(MD5_G, b, c, d, a, 12, 20, 0x8d2a4c8a);

        // Round three takes word (3i + 5) mod 16: 5, 8, 11, 14, then 17 wraps to 1.
        MD5_STEP(MD5_H, a, b, c, d, 5, 4, 0xfffa3942);
        MD5_STEP(MD5_H, d, a, b, c, 8, 11, 0x8771f681);
        MD5_STEP(MD5_H, c, d, a, b, 11, 16, 0x6d9d6122);
        MD5_STEP(MD5_H, b, c, d, a, 14, 23, 0xfde5380c);
        MD5_STEP(MD5_H, a, b, c, d, 1, 4, 0xa4beea44);
        MD5_STEP(MD5_H, d, a, b, c, 4, 11, 0x4bdecfa9);
        MD5_STEP(MD5_H, c, d, a, b, 7, 16, 0xf6bb4b60);
        MD5_STEP(MD5_H, b, c, d, a, 10, 23, 0xbebfbc70);
        MD5_STEP(MD5_H, a, b, c, d, 13, 4, 0x289b7ec6);
        MD5_STEP(MD5_H, d, a, b, c, 0, 11, 0xeaa127fa);
        MD5_STEP(MD5_H, c, d, a, b, 3, 16, 0xd4ef3085);
        MD5_STEP(MD5_H, b, c, d, a, 6, 23, 0x04881d05);
        MD5_STEP(MD5_H, a, b, c, d, 9, 4, 0xd9d4d039);
        MD5_STEP(MD5_H, d, a, b, c, 12, 11, 0xe6db99e5);
        MD5_STEP(MD5_H, c, d, a, b, 15, 16, 0x1fa27cf8);
        MD5_STEP(MD5_H, b, c, d, a, 2, 23, 0xc4ac5665);

        // Round four takes word 7i mod 16: 0, 7, 14, then 21 wraps to 5.
        MD5_STEP(MD5_I, a, b, c, d, 0, 6, 0xf4292244);
        MD5_STEP(MD5_I, d, a, b, c, 7, 10, 0x432aff97);
        MD5_STEP(MD5_I, c, d, a, b, 14, 15, 0xab9423a7);
        MD5_STEP(MD5_I, b, c, d, a, 5, 21, 0xfc93a039);
        MD5_STEP(MD5_I, a, b, c, d, 12, 6, 0x655b59c3);
        MD5_STEP(MD5_I, d, a, b, c, 3, 10, 0x8f0ccc92);
        MD5_STEP(MD5_I, c, d, a, b, 10, 15, 0xffeff47d);
        MD5_STEP(MD5_I, b, c, d, a, 1, 21, 0x85845dd1);
        MD5_STEP(MD5_I, a, b, c, d, 8, 6, 0x6fa87e4f);
        MD5_STEP(MD5_I, d, a, b, c, 15, 10, 0xfe2ce6e0);
        MD5_STEP(MD5_I, c, d, a, b, 6, 15, 0xa3014314);
        MD5_STEP(MD5_I, b, c, d, a, 13, 21, 0x4e0811a1);
        MD5_STEP(MD5_I, a, b, c, d, 4, 6, 0xf7537e82);
        MD5_STEP(MD5_I, d, a, b, c, 11, 10, 0xbd3af235);
        MD5_STEP(MD5_I, c, d, a, b, 2, 15, 0x2ad7d2bb);
        MD5_STEP(MD5_I, b, c, d, a, 9, 21, 0xeb86d391);

        // Each step can be undone when the block is known; adding the state from before the block
        // is what makes the whole hard to run backwards. The sums wrap modulo 2^32.
        a += sa;
        b += sb;
        c += sc;
        d += sd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}
