// Text fields (byte limit, UTF-8 backspace, commit and cancel) and the text
// edit (rows, wrap, the final newline, undo kept across a new text).
#include "pwsTestSupport.h"

#include <cstring>

#include "zulEngine/source/platform/input.h"

using pwstest::Activation;
using pwstest::g_activations;

namespace
{
// Both builders put one widget on page 1, show the page and give the widget the focus, so the keys
// a test sends afterwards go to it.
class PwsText : public pwstest::PwsTest
{
protected:
    // Returns with the edit already running: the focus selects the field and Enter starts it. The
    // field keeps the pointer to buffer, which must live as long as the page. max counts bytes
    // without the terminator, hence 31 for the tests' 32-byte arrays.
    PwsTextField* Field(char* buffer, u32 max)
    {
        BeginPage(1);
        PwsTextField* f = (PwsTextField*)pws_add_widget(PWS_TEXTFIELD, 6, 0, 0, 300, 14, 1, 1);
        f->text = buffer;
        f->max_len = max;
        EndPage();
        pws_show_page(0, 1);
        pws_set_focus(f);
        Key(ZUL_KEY_ENTER);
        return f;
    }
    // Unlike a field, the text edit takes characters as soon as it has the focus, so no Enter is
    // sent.
    PwsTextEditWidget* Edit(int width, const char* text)
    {
        BeginPage(1);
        auto* e = (PwsTextEditWidget*)pws_add_widget(PWS_TEXTEDIT, 9, 0, 0, width, 14, 1, 1);
        pws_set_text(e, 0, text);
        EndPage();
        pws_show_page(0, 1);
        pws_set_focus(e);
        return e;
    }
};
} // namespace

TEST_F(PwsText, FieldKeepsItsByteLimitWholeCharacters)
{
    char buffer[32] = "";
    PwsTextField* f = Field(buffer, 31);
    ASSERT_EQ(pws_edit_field, f);
    EXPECT_TRUE(g_activations.empty()) << "starting an edit reports nothing";
    for (int i = 0; i < 30; ++i)
        Char('a');
    Char(0xE9); // two bytes at 30 would pass 31
    // 30 + 2 = 32 bytes is over the limit, so the character is refused whole instead of leaving
    // half of it. The one free byte still takes 'b', and 'c' is then refused.
    EXPECT_EQ(pws_edit_buffer.Length(), 30u);
    Char('b');
    Char('c');
    EXPECT_EQ(pws_edit_buffer.Length(), 31u);
    Key(ZUL_KEY_ENTER);
    EXPECT_EQ(strlen(buffer), 31u);
    EXPECT_EQ(g_activations, (std::vector<Activation>{{0, 1, 6}}));
    EXPECT_EQ(pws_edit_field, nullptr);
}

TEST_F(PwsText, FieldBackspaceRemovesWholeCharactersAndEscapeKeepsTheOldText)
{
    char buffer[32] = "";
    Field(buffer, 31);
    // Backspace in an empty buffer must leave the length at 0, not step below it.
    Key(ZUL_KEY_BACKSPACE);
    EXPECT_EQ(pws_edit_buffer.Length(), 0u);
    Char('x');
    Char(0xE9);
    Key(ZUL_KEY_BACKSPACE);
    EXPECT_STREQ(pws_edit_buffer.CStr(), "x");
    Key(ZUL_KEY_ESCAPE);
    // Typed text stays in pws_edit_buffer until a commit, so Escape has nothing to undo in the
    // caller's buffer.
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(g_activations.empty());

    Key(ZUL_KEY_ENTER);
    Char('y');
    Move(500, 400);
    Button(ZUL_MOUSE_RIGHT, true); // a right click commits
    EXPECT_STREQ(buffer, "y");
    EXPECT_EQ(g_activations.size(), 1u);
}

TEST_F(PwsText, EditOfEmptyTextHoldsTheNewlineAlone)
{
    PwsTextEditWidget* e = Edit(200, "");
    EXPECT_EQ(e->edit.len, 1);
    ASSERT_EQ(e->edit.rows.Length(), 1u);
    EXPECT_EQ(e->edit.rows[0].pos, 0);
    EXPECT_EQ(e->edit.rows[0].len, 1);
    EXPECT_EQ(pwstest::TextInputHolders(), 1);

    Char('h');
    Char('i');
    EXPECT_EQ(e->edit.len, 3);
    Key(ZUL_KEY_BACKSPACE);
    Key(ZUL_KEY_BACKSPACE);
    // Two characters were typed, so the third Backspace meets only the final newline and must
    // leave it.
    Key(ZUL_KEY_BACKSPACE);
    EXPECT_EQ(e->edit.len, 1) << "deleting everything leaves the newline";
    EXPECT_EQ(e->edit.text[0], 10u);
}

TEST_F(PwsText, EditWrapsByCharacterAndStopsBeforeTheFinalNewline)
{
    // Width 50 - 3 = 47 units: seven 6-unit characters fit a row.
    PwsTextEditWidget* e = Edit(50, "abcdefghij\nxy");
    // The 13 characters and the added final newline make 14, split 7 + 4 + 3; the rows start at 0,
    // 7 and 11.
    ASSERT_EQ(e->edit.rows.Length(), 3u);
    EXPECT_EQ(e->edit.rows[0].len, 7);
    EXPECT_EQ(e->edit.rows[1].pos, 7);
    EXPECT_EQ(e->edit.rows[1].len, 4); // "hij\n"
    EXPECT_EQ(e->edit.rows[2].len, 3); // "xy\n"
    // Each row is 12 units high, with 2 more for the widget as a whole.
    EXPECT_EQ(e->rect.y1 - e->rect.y0, 3 * 12 + 2);

    Key(273, 0, ZUL_MOD_LCTRL); // Ctrl+Home
    Key(ZUL_KEY_DOWN);
    Key(ZUL_KEY_DOWN);
    Key(276); // End on the last row
    EXPECT_EQ(e->edit.state.cursor, e->edit.len - 1);
    Key(ZUL_KEY_RIGHT);
    EXPECT_EQ(e->edit.state.cursor, e->edit.len - 1);
}

TEST_F(PwsText, UndoAcrossANewTextCannotWritePastIt)
{
    PwsTextEditWidget* e = Edit(300, "a long line of text");
    Key(276); // End
    Char('!');
    // The '!' went in at position 19. The new text is 2 long with its newline, so the undo record
    // now points far past its end.
    pws_set_text(e, 0, "x");
    EXPECT_EQ(e->edit.len, 2);
    // Undo is not reachable from the menu keys; the core's own undo must
    // still refuse the stale record's position.
    pws_text_edit_core_key(e, (i32)0x80000000u | 0x20000000 | 'z');
    EXPECT_LE(e->edit.len, 3);
    EXPECT_EQ(e->edit.text[e->edit.len - 1], 10u);
}

TEST_F(PwsText, AFieldsOldTextGoesWithTheFirstCharacterAndBackspaceEditsIt)
{
    char buffer[32] = "old";
    Field(buffer, 31);
    Key(ZUL_KEY_LEFT); // no character: the old text stands
    Char('n');
    Char('w');
    Key(ZUL_KEY_ENTER);
    EXPECT_STREQ(buffer, "nw");

    // This edit starts from the committed "nw". Backspace counts as the first edit and leaves "n",
    // so 'x' is appended instead of replacing the text.
    Key(ZUL_KEY_ENTER);
    Key(ZUL_KEY_BACKSPACE);
    Char('x');
    Key(ZUL_KEY_ENTER);
    EXPECT_STREQ(buffer, "nx");
}
