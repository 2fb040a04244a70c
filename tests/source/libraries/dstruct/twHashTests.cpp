#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "source/libraries/dstruct/twhash.h"

namespace
{

struct Entry
{
    i32 key;
    i32 value;
};

int hash_key(const void* key)
{
    return *(const i32*)key;
}
int compare_key(const void* key, const void* element)
{
    return *(const i32*)key - ((const Entry*)element)->key;
}

TEST(TwHash, ArithmeticHelpers)
{
    const struct
    {
        i32 n, log2;
    } logs[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 1}, {26, 4}, {32, 5}};
    for (const auto& c : logs)
        EXPECT_EQ(tw_hash_log2(c.n), c.log2) << c.n;

    EXPECT_EQ(tw_hash_pow_mod(7, 0, 13), 1u);
    EXPECT_EQ(tw_hash_pow_mod(2, 10, 1000), 24u);
    EXPECT_EQ(tw_hash_pow_mod(3, 53, 53), 3u);
    EXPECT_EQ(tw_hash_pow_mod(65535, 65536, 65536), 1u); // exact up to 65536

    for (i32 n : {-1, 0, 1, 2})
        EXPECT_FALSE(tw_hash_is_prime(n)) << n;
    for (i32 n : {3, 5, 53, 97, 65521})
        EXPECT_TRUE(tw_hash_is_prime(n)) << n;
}

TEST(TwHash, InitPicksAPrimeAtOrAboveTheRequest)
{
    std::srand(1);
    TwHashTable t;
    ASSERT_EQ(tw_hash_init(&t, 50, sizeof(Entry), hash_key, compare_key), 0);
    // 50, 51, 52 fail the trials for almost every base; 53 always passes.
    EXPECT_GE(t.size, 50);
    EXPECT_LE(t.size, 53);
    EXPECT_EQ(t.probe_mod, tw_hash_log2(t.size / 2) + 1);
    EXPECT_EQ(t.count, 0);
    for (i32 i = 0; i < t.size; i++)
        EXPECT_EQ(t.status[i], TW_HASH_EMPTY);
    tw_hash_destroy(&t);
    EXPECT_EQ(t.size, 0);
    EXPECT_EQ(t.count, 0);
}

TEST(TwHash, LookupProbing)
{
    TwHashTable t;
    ASSERT_EQ(tw_hash_init(&t, 53, sizeof(Entry), hash_key, compare_key), 0);
    ASSERT_EQ(t.size, 53);
    i32 slot = -1;
    i32 key = 100;
    // Empty table: the home slot, at once.
    EXPECT_FALSE(tw_hash_find_slot(&t, &key, &slot));
    EXPECT_EQ(slot, 100 % 53);

    // Enter the key where the lookup said, with a collision in front of it.
    i32 step = 1 << ((100 % t.probe_mod) & 31);
    t.status[slot] = TW_HASH_USED;
    ((Entry*)tw_hash_element(&t, slot))->key = 47;
    i32 next = (slot + step) % 53;
    EXPECT_FALSE(tw_hash_find_slot(&t, &key, &slot));
    EXPECT_EQ(slot, next);
    t.status[next] = TW_HASH_USED;
    ((Entry*)tw_hash_element(&t, next))->key = 100;
    EXPECT_TRUE(tw_hash_find_slot(&t, &key, &slot));
    EXPECT_EQ(slot, next);

    // A deleted slot is passed over, never handed back.
    t.status[next] = TW_HASH_DELETED;
    EXPECT_FALSE(tw_hash_find_slot(&t, &key, &slot));
    EXPECT_EQ(slot, (next + step) % 53);

    // No empty slot at all: false with the last probed slot.
    std::memset(t.status, TW_HASH_DELETED, 53);
    t.status[7] = TW_HASH_USED;
    ((Entry*)tw_hash_element(&t, 7))->key = 1;
    EXPECT_FALSE(tw_hash_find_slot(&t, &key, &slot));
    EXPECT_EQ(slot, (100 % 53 + 52 * step) % 53);
    tw_hash_destroy(&t);
}

} // namespace
