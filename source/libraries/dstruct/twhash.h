// Open-addressing hash table over untyped elements of a fixed size. The
// caller supplies the hash and compare callbacks; a lookup returns the slot
// holding the key or a free slot for it. Sizes are primes found by a small
// probabilistic test, and the probe step is a power of two below the size,
// so a probe sequence visits every slot.
//
// Usage: TwHashTable t; tw_hash_init(&t, 50, sizeof(Entry), hash, compare);
//        int slot; if (tw_hash_find_slot(&t, &key, &slot)) ...
#pragma once
#include "zulEngine/source/common/ztypes.h"

typedef int (*TwHashFunc)(const void* key);
// Returns 0 when the element holds the key.
typedef int (*TwHashCompare)(const void* key, const void* element);

enum
{
    TW_HASH_EMPTY = 0,
    TW_HASH_DELETED = 1,
    TW_HASH_USED = 2
};

struct TwHashTable
{
    i32 size;      // slots; a prime
    i32 probe_mod; // tw_hash_log2(size / 2) + 1
    i32 element_size;
    i32 count;
    TwHashCompare compare;
    TwHashFunc hash;
    u8* status;   // one TW_HASH_* per slot
    u8* elements; // size * element_size bytes
};

i32 tw_hash_log2(i32 n);
u32 tw_hash_pow_mod(u32 base, u32 exponent, u32 modulus);
bool tw_hash_is_prime(i32 n);
// 0, or 7 when memory runs out.
int tw_hash_init(TwHashTable* table, i32 requested_size, i32 element_size, TwHashFunc hash,
                 TwHashCompare compare);
bool tw_hash_find_slot(const TwHashTable* table, const void* key, i32* slot);
void tw_hash_destroy(TwHashTable* table);

inline void* tw_hash_element(const TwHashTable* table, i32 slot)
{
    return table->elements + (size_t)slot * (size_t)table->element_size;
}
