// The game string through its slot: the text the game systems give, or an
// empty string while the slot is empty (the caller's buffer is never left
// as it was).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "source/tarvo/core/gameSystemHooks.h"
#include "tests/support/tableSaver.h"

namespace
{
const char* FakeString(u32 ref, char* dst, size_t dst_len)
{
    std::snprintf(dst, dst_len, "string %u", ref);
    return dst;
}

class GameString : public ::testing::Test
{
protected:
    TableSaver<GameSystemHooks> saved{game_system_hooks};
};
} // namespace

TEST_F(GameString, ComesThroughTheSlotOrIsEmpty)
{
    const struct
    {
        const char* (*slot)(u32, char*, size_t);
        const char* expected;
    } cases[] = {
        {&FakeString, "string 2161"},
        {nullptr, ""},
    };
    for (const auto& c : cases)
    {
        game_system_hooks.get_string_by_ref = c.slot;
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        const char* text = game_string(2161, buffer, sizeof buffer);
        EXPECT_EQ(text, buffer);
        EXPECT_STREQ(text, c.expected);
    }
}
