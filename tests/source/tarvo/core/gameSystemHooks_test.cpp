// The game string: the text the game systems give, or an empty string while
// none are installed (the caller's buffer is never left as it was).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "source/tarvo/core/gameSystemHooks.h"
#include "tests/support/tarvoTables.h"

namespace
{
class FakeStrings : public GameSystemsNone
{
public:
    const char* GetStringByRef(u32 ref, char* dst, size_t dst_len) override
    {
        std::snprintf(dst, dst_len, "string %u", ref);
        return dst;
    }
};

class GameString : public ::testing::Test
{
protected:
    InstalledSaver<GameSystems> saved;
};
} // namespace

TEST_F(GameString, ComesFromTheGameSystemsOrIsEmpty)
{
    FakeStrings strings;
    const struct
    {
        GameSystems* systems;
        const char* expected;
    } cases[] = {
        {&strings, "string 2161"},
        {nullptr, ""},
    };
    for (const auto& c : cases)
    {
        tarvo::Install(c.systems);
        char buffer[32];
        std::memset(buffer, 'x', sizeof buffer);
        const char* text = game_string(2161, buffer, sizeof buffer);
        EXPECT_EQ(text, buffer);
        EXPECT_STREQ(text, c.expected);
    }
}
