// Checksums and digests: CRC-32, Adler-32, MD5, SHA-1 and MurmurHash2 behind
// one stateless interface. A zulHash record names its algorithm by index and
// carries the running state, so one record type serves every algorithm:
//
//   zulHash h(HASH_SHA1);
//   h.Update(data, size);        // any number of times
//   h.Final();
//   const char* text = h.ToHexString();   // lives until the "static" tag is purged
//
// zulCRC32::Update is the fast stand-alone CRC-32 for datagrams and cache keys.
#pragma once
#include "zulEngine/source/common/ztypes.h"

// Indices into the algorithm table.
enum zulHashType
{
    HASH_CRC32 = 0,
    HASH_ADLER32 = 1,
    HASH_MD5 = 2,
    HASH_SHA1 = 3,
    HASH_MURMUR = 4,
    HASH_COUNT
};

struct zulHash;

class HashAlgorithm
{
public:
    virtual void Init(zulHash& hash) const = 0;
    virtual void Update(zulHash& hash, const u8* data, u64 length) const = 0;
    virtual void Final(zulHash& hash) const = 0;
    // Number of 32-bit digest words.
    virtual u32 DigestSize() const = 0;
};

// The static algorithm instances, indexed by zulHashType.
extern const HashAlgorithm* const zulHashAlgorithms[HASH_COUNT];

struct zulHash
{
    // Algorithm state; after Final the first DigestSize() words are the digest.
    u32 words[5];
    // Message bits taken so far (MD5, SHA-1). 64 bits wide, so long inputs
    // keep their standard digests.
    u64 bitCount;
    u8 block[64];
    i32 blockIndex;
    // Set if the bit count ever wraps; later Updates are ignored.
    i32 corrupted;
    i32 algorithm;

    explicit zulHash(i32 algorithmIndex);

    const HashAlgorithm& Algorithm() const { return *zulHashAlgorithms[algorithm]; }
    void Init() { Algorithm().Init(*this); }
    void Update(const void* data, u64 length)
    {
        Algorithm().Update(*this, static_cast<const u8*>(data), length);
    }
    void Final() { Algorithm().Final(*this); }
    u32 DigestSize() const { return Algorithm().DigestSize(); }

    // The digest words as lower-case hex, 8 digits each, most significant
    // digit first. The text is allocated under the "static" memory tag.
    char* ToHexString() const;
};

namespace zulCRC32
{
// CRC-32 (zip polynomial) of data continued from crc (0 to start), 8 bytes per step.
u32 Update(const void* data, u32 length, u32 crc);
// Copies data to out with each byte XORed by a byte of key (the key's most
// significant byte first, repeating every four bytes) and continues crc over
// the input (ofOutput false) or the copy, in one pass. out may equal data.
u32 UpdateMasked(const void* data, void* out, u32 length, u32 key, bool ofOutput, u32 crc);
} // namespace zulCRC32
