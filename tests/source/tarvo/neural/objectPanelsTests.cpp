#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "source/tarvo/gamesys/gameStrings.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/neural/messageLine.h"
#include "source/tarvo/neural/objectPanels.h"
#include "source/tarvo/objects/objectStore.h"
#include "source/tarvo/objects/playerState.h"
#include "source/tarvo/objects/worldCalls.h"
#include "tests/source/tarvo/gamesys/gameResTestSupport.h"
#include "zulEngine/source/framework/cvar.h"

namespace
{
class Keypad : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        std::memset(&world_calls, 0, sizeof world_calls);
        std::memset(&player_state, 0, sizeof player_state);
        reset_object_store();
        mfd_reset_function_table();
        object_panels_install();
        mfd_init_state();
        mfd_fill_start_slots();
        player_state.mfd_current_slot[0] = 4;
        player_state.quest_vars[13] = 2;
        message_line_reset();

        resw::Writer w;
        std::vector<std::string> texts(64, std::string(1, '\0'));
        texts[23] = std::string("Wrong code.") + '\0';
        w.AddCompound(0x871, RES_TYPE_TEXT, texts);
        Write("strings.res", w);
        vd::ResTable().SetBase("strings", "strings.res");
        ASSERT_GE(vd::ResTable().Open("strings", true), 0);
    }
    // A code keypad with codes 417 and 052 in quest variables 40 and 41.
    ObjID MakeKeypad()
    {
        const ObjID k = create_object(0x090307);
        Class9Record* r = static_cast<Class9Record*>(obj_class_record(k));
        player_state.quest_vars[40] = 0x417;
        player_state.quest_vars[41] = 0x052;
        r->d8[1] = QUEST_VAR | 40;
        r->d8[2] = QUEST_VAR | 41;
        r->d8[3] = 0;
        r->d8[4] = 0;
        player_state.open_panel_obj = (u16)k;
        return k;
    }
};

TEST_F(Keypad, EntryEditing)
{
    mfd_open_keypad(0);
    EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_KEYPAD);
    keypad_enter(10);
    EXPECT_EQ(keypad_count(), 0) << "nothing to delete";
    for (i32 k : {1, 2, 3})
        keypad_enter(k);
    EXPECT_EQ(keypad_count(), 3);
    keypad_enter(9);
    ASSERT_EQ(keypad_count(), 1) << "a fourth digit starts a new entry";
    EXPECT_EQ(keypad_digits()[0], 9);
    keypad_enter(5);
    keypad_enter(10);
    EXPECT_EQ(keypad_count(), 1);
    keypad_enter(11);
    EXPECT_EQ(keypad_count(), 0) << "C empties the entry";
    keypad_enter(12);
    EXPECT_EQ(keypad_count(), 0) << "no such key";
}

TEST_F(Keypad, WrongCodesFailOncePerEntry)
{
    MakeKeypad();
    mfd_open_keypad(0);
    for (i32 k : {4, 1, 6})
    {
        EXPECT_STREQ(last_message, "") << "not before the third digit";
        keypad_enter(k);
    }
    EXPECT_STREQ(last_message, "Wrong code.");
    message_line_reset();
    keypad_enter(4);
    keypad_enter(1);
    EXPECT_STREQ(last_message, "");
    keypad_enter(7);
    EXPECT_STREQ(last_message, "") << "417 matches the first code";
}

TEST_F(Keypad, ConsoleCommandNeedsAShownKeypad)
{
    player_state.mfd_current_slot[0] = 0;
    EXPECT_FALSE(keypad_command(3));
    mfd_open_keypad(0);
    player_state.mfd_current_slot[0] = 4;
    EXPECT_TRUE(keypad_command(3));
    EXPECT_EQ(keypad_count(), 1);
}

TEST_F(Keypad, ReleasedByTheLastMfd)
{
    const ObjID k = MakeKeypad();
    mfd_open_keypad(0);
    player_state.mfd_current_slot[1] = 4;
    EXPECT_EQ(mfd_release_panel_object(0, MFD_FUNC_KEYPAD), 0) << "the other MFD still shows it";
    EXPECT_EQ(player_state.open_panel_obj, (u16)k);
    player_state.mfd_current_slot[1] = 0;
    EXPECT_EQ(mfd_release_panel_object(0, MFD_FUNC_KEYPAD), k);
    EXPECT_EQ(player_state.open_panel_obj, 0);
    EXPECT_NE(mfd_get_slot_func(0, 4), MFD_FUNC_KEYPAD);
}

TEST_F(Keypad, InformationTextBySetting)
{
    zulCvar* c = Cvar_Find("audiolog_setting");
    ASSERT_NE(c, nullptr);
    const i32 before = c->GetInt();
    for (const char* setting : {"0", "1", "2"})
    {
        c->Set(setting);
        mfd_set_slot_function(MFD_FUNC_EMPTY, 4, true, MFD_SLOT_EMPTY, false);
        mfd_show_info_text(0, 0, RES_REF(0x867, 2), 53);
        // No log can start here, so the text always shows.
        EXPECT_EQ(mfd_get_slot_func(0, 4), MFD_FUNC_INFO) << setting;
        EXPECT_EQ(player_state.open_panel_obj, 0) << "no object: not bound";
    }
    char value[8];
    std::snprintf(value, sizeof value, "%d", before);
    c->Set(value);
}
} // namespace
