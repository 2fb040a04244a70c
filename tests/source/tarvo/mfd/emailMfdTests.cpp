/*
 * Drives the email panel's click and expose handlers directly and checks what they do to the
 * reader and to the player record. The fixture installs a double as the reader, so calls the
 * handlers make on it end up in its fields. Each test then compares those fields, or the slot
 * state in player_state, with what the event should have caused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/libraries/res/res.h"
#include "source/libraries/ui/event.h"
#include "source/tarvo/mfd/emailMfd.h"
#include "source/tarvo/mfd/mfd.h"
#include "source/tarvo/objects/playerState.h"

namespace
{
class ReaderDouble : public MfdReaderNone
{
public:
    bool ReaderOwned() override { return owned; }
    bool ReaderOn() override { return on; }
    void ToggleReader() override
    {
        on = !on;
        ++toggles;
    }
    void ShowMessage(u32 ref) override { shown = ref; }
    void Read(i32 message) override { read = message; }
    void OpenList(i16 button, i16 page) override
    {
        list_button = button;
        list_page = page;
    }

    // The -1 values mean that no call has come, which message, button or page 0 could not show.
    bool owned = false, on = false;
    i32 toggles = 0, read = -1, list_button = -1, list_page = -1;
    u32 shown = 0;
};

class EmailMfd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&player_state, 0, sizeof player_state);
        mfd_reset_function_table();
        mfd_init_state();
        mfd_fill_start_slots();
        email_mfd_install();
        tarvo::Install(&reader);
    }
    // The reader is a member of the fixture and dies with it, so the installed pointer must go
    // first. The cast gives the null pointer its interface type.
    void TearDown() override { tarvo::Install(static_cast<MfdReader*>(nullptr)); }
    ReaderDouble reader;
};

TEST_F(EmailMfd, AClickReadsTheMessageOnlyWithTheReaderWare)
{
    UiEvent e = {};
    e.type = UI_EVENT_MOUSE_MOTION;
    EXPECT_FALSE(mfd_email_handler(&mfd_records[0], &e));
    e.type = UI_EVENT_MOUSE_BUTTON;
    e.mouse.action = UI_MOUSE_PRESS(0);
    player_state.message_field = 7;
    EXPECT_TRUE(mfd_email_handler(&mfd_records[0], &e));
    EXPECT_EQ(reader.shown, RES_REF(0x871, 40));
    EXPECT_EQ(reader.read, -1);
    reader.owned = true;
    // The double keeps the last message shown, so it is cleared here; still 0 after the second
    // click proves that reading shows no refusal.
    reader.shown = 0;
    EXPECT_TRUE(mfd_email_handler(&mfd_records[0], &e));
    EXPECT_EQ(reader.read, 7);
    EXPECT_EQ(reader.shown, 0u);
}

// The reader ware is on exactly while an MFD shows its panel: closing the
// panel on one MFD leaves it on while the other still shows the panel.
TEST_F(EmailMfd, ClosingTheListPanelTurnsTheReaderOffUnlessTheOtherMfdShowsIt)
{
    ASSERT_NE(mfd_func[MFD_FUNC_EMAIL_LIST].expose, nullptr);
    for (bool other_shows : {false, true})
    {
        SCOPED_TRACE(other_shows);
        reader.on = true;
        reader.toggles = 0;
        mfd_set_slot_function(other_shows ? MFD_FUNC_EMAIL_LIST : MFD_FUNC_EMPTY, MFD_ITEM_SLOT, true,
                              MFD_SLOT_IN_USE, false);
        // MFD 1 looks at the item slot, which holds either the list or the empty function, while
        // the close below is sent for MFD 0.
        player_state.mfd_current_slot[1] = MFD_ITEM_SLOT;
        mfd_func[MFD_FUNC_EMAIL_LIST].expose(&mfd_records[0], MFD_EXPOSE_CLOSE);
        EXPECT_EQ(reader.on, other_shows);
        EXPECT_EQ(reader.toggles, other_shows ? 0 : 1);
    }
}

TEST_F(EmailMfd, ANoMessageShownEmptiesThePanelSlot)
{
    mfd_set_slot_function(MFD_FUNC_EMAIL_READ, MFD_PANEL_SLOT, true, MFD_SLOT_IN_USE, false);
    mfd_email_expose(&mfd_records[0], MFD_EXPOSE_DRAW);
    EXPECT_EQ(player_state.message_field, EMAIL_NO_MESSAGE);
    EXPECT_EQ(player_state.mfd_slot_func[MFD_PANEL_SLOT], MFD_FUNC_EMPTY);
}
} // namespace
