// Block functions behind the MD5 and SHA-1 records and the CRC-32 steps
// behind zulCRC32::Update. The digest ones process whole
// 64-byte blocks straight from the caller's data. SHA-1 has a portable body
// and one using the processor's SHA instructions, chosen once at run time.
// Only hash.cpp and the tests include this.
#pragma once
#include <cstddef>

#include "zulEngine/source/common/ztypes.h"

void zulMD5Blocks(u32 state[4], const u8* data, size_t blockCount);

void zulSHA1BlocksPortable(u32 state[5], const u8* data, size_t blockCount);
// True when zulSHA1BlocksNative may be called on this processor.
bool zulSHA1HasNative();
void zulSHA1BlocksNative(u32 state[5], const u8* data, size_t blockCount);
// The fastest body available here.
void zulSHA1Blocks(u32 state[5], const u8* data, size_t blockCount);

// CRC-32 register steps (register = complement of the running CRC).
u32 zulCRC32SliceBy8(const u8* data, size_t length, u32 reg);
bool zulCRC32HasNative();
// length is a multiple of 16 and at least 64.
u32 zulCRC32FoldNative(const u8* data, size_t length, u32 reg);
// 256-bit carry-less multiply (AVX2 and VPCLMULQDQ); length is a multiple of
// 16 and at least 128.
bool zulCRC32HasWide();
u32 zulCRC32FoldWide(const u8* data, size_t length, u32 reg);
// 512-bit carry-less multiply (AVX-512F and VPCLMULQDQ); length is a
// multiple of 16 and at least 256.
bool zulCRC32HasWidest();
u32 zulCRC32FoldWidest(const u8* data, size_t length, u32 reg);
