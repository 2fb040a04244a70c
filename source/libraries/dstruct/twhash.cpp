/*
 * Open-addressing lookup with one status byte per slot kept apart from the elements. tw_hash_init
 * raises the requested size until it passes a randomised Fermat test, then derives the range of
 * probe steps from it. tw_hash_find_slot takes both the start slot and the step from one hash
 * value. It only reports a slot: storing the element, marking the status and counting are left to
 * the caller.
 */
#include "source/libraries/dstruct/twhash.h"

#include <cstdlib>
#include <cstring>

#include "source/libraries/dstruct/dsalloc.h"

i32 tw_hash_log2(i32 n)
{
    i32 r = 0;
    while (n > 1)
    {
        n >>= 1;
        r++;
    }
    return r;
}

// Products wrap at 32 bits, which keeps results exact for moduli up to 65536.
u32 tw_hash_pow_mod(u32 base, u32 exponent, u32 modulus)
{
    if (exponent == 0)
        return 1;
    if (exponent & 1)
        return (base * tw_hash_pow_mod(base, exponent - 1, modulus)) % modulus;
    u32 half = tw_hash_pow_mod(base, exponent / 2, modulus);
    return (half * half) % modulus;
}

bool tw_hash_is_prime(i32 n)
{
    if (n < 3)
        return false;
    for (int trial = 0; trial < 2; trial++)
    {
        // The base lies in 2..n-1. A prime n gives b^n mod n == b, while a composite can still
        // pass both trials by chance.
        u32 b = (u32)(std::rand() % (n - 2) + 2);
        if (tw_hash_pow_mod(b, (u32)n, (u32)n) != b)
            return false;
    }
    return true;
}

int tw_hash_init(TwHashTable* table, i32 requested_size, i32 element_size, TwHashFunc hash,
                 TwHashCompare compare)
{
    i32 size = requested_size < 0 ? 0 : requested_size;
    while (!tw_hash_is_prime(size))
        size++;
    u8* status = (u8*)DS_MALLOC((size_t)size);
    u8* elements = (u8*)DS_MALLOC((size_t)size * (size_t)element_size);
    if (!status || !elements)
    {
        DS_FREE(status);
        DS_FREE(elements);
        return 7;
    }
    std::memset(status, TW_HASH_EMPTY, (size_t)size);
    table->size = size;
    // Size 53: log2(26) is 4, so probe_mod is 5 and the steps are 1, 2, 4, 8 and 16.
    table->probe_mod = size <= 1 ? 0 : tw_hash_log2(size / 2) + 1;
    table->element_size = element_size;
    table->count = 0;
    table->compare = compare;
    table->hash = hash;
    table->status = status;
    table->elements = elements;
    return 0;
}

bool tw_hash_find_slot(const TwHashTable* table, const void* key, i32* slot)
{
    if (table->size <= 0)
    {
        *slot = 0;
        return false;
    }
    i32 h = table->hash(key);
    i32 s = h % table->size;
    i32 step = table->probe_mod > 0 ? 1 << ((h % table->probe_mod) & 31) : 1;
    for (i32 probe = 0; probe < table->size; probe++)
    {
        *slot = s;
        u8 st = table->status[s];
        if (st == TW_HASH_EMPTY)
            return false;
        // A deleted slot is stepped over, so keys stored beyond it stay reachable.
        if (st == TW_HASH_USED && table->compare(key, tw_hash_element(table, s)) == 0)
            return true;
        s = (s + step) % table->size;
    }
    return false;
}

void tw_hash_destroy(TwHashTable* table)
{
    DS_FREE(table->status);
    DS_FREE(table->elements);
    table->status = nullptr;
    table->elements = nullptr;
    table->size = 0;
    table->count = 0;
}
