// The hot-key chains: the functions of the pressed key that belong to the
// current context are called in the order they were added until one takes
// the key.
#include <gtest/gtest.h>

#include <string>

#include "source/libraries/dstruct/twhash.h"
#include "source/tarvo/gamesys/hotkeyTable.h"
#include "source/tarvo/gamesys/startup.h"

namespace
{
std::string s_calls;

bool Record(u16 code, void* data, u64 context)
{
    s_calls += std::to_string(code) + (const char*)data + std::to_string(context) + " ";
    return data && ((const char*)data)[0] == 'T';
}

UiEvent Key(u16 code, i32 type = UI_EVENT_KEY)
{
    UiEvent e = {};
    e.type = type;
    e.key.code = code;
    e.key.down = 1;
    return e;
}

TEST(HotkeyTable, TheChainRunsInOrderForTheCurrentContextUntilTaken)
{
    ASSERT_EQ(tw_hash_init(&hotkey_table, 50, HOTKEY_ENTRY_SIZE, &ui_hotkey_hash, &ui_hotkey_compare), 0);
    const u32 saved = hotkey_context;
    ASSERT_EQ(hotkey_add(30, HOTKEY_CONTEXT_GAME, &Record, (void*)"f"), 0);
    ASSERT_EQ(hotkey_add(30, HOTKEY_CONTEXT_FRONT_END, &Record, (void*)"T"), 0);
    ASSERT_EQ(hotkey_add(30, HOTKEY_CONTEXT_GAME | HOTKEY_CONTEXT_AUTOMAP, &Record, (void*)"T"), 0);
    ASSERT_EQ(hotkey_add(83, HOTKEY_CONTEXT_GAME, &Record, (void*)"f"), 0); // same bucket as 30
    ASSERT_EQ(hotkey_add(31, HOTKEY_CONTEXT_GAME, &Record, (void*)"f"), 0);
    struct Case
    {
        u32 context;
        UiEvent event;
        bool taken;
        const char* calls;
    } cases[] = {
        {HOTKEY_CONTEXT_GAME, Key(30), true, "30f1 30T1 "},
        {HOTKEY_CONTEXT_FRONT_END, Key(30), true, "30T8 "},
        {HOTKEY_CONTEXT_AUTOMAP, Key(30), true, "30T64 "},
        {HOTKEY_CONTEXT_GAME, Key(83), false, "83f1 "},
        {HOTKEY_CONTEXT_GAME, Key(31), false, "31f1 "},
        {HOTKEY_CONTEXT_FRONT_END, Key(31), false, ""},
        {HOTKEY_CONTEXT_GAME, Key(32), false, ""},
        {HOTKEY_CONTEXT_GAME, Key(30, UI_EVENT_MOUSE_BUTTON), false, ""},
    };
    for (Case& c : cases)
    {
        s_calls.clear();
        hotkey_context = c.context;
        EXPECT_EQ(hotkey_dispatch(&c.event), c.taken) << c.calls;
        EXPECT_EQ(s_calls, c.calls);
    }
    hotkey_context = saved;
    hotkey_table_free();
    // Without a table nothing is found and nothing can be added.
    UiEvent e = Key(30);
    EXPECT_FALSE(hotkey_dispatch(&e));
    EXPECT_EQ(hotkey_add(30, HOTKEY_CONTEXT_GAME, &Record, nullptr), 7);
}
} // namespace
