/*
 * Drives the full-screen automap through its actions, clicks and keys, and checks the view record,
 * the notes and the requested game mode. The tests hold an action down by setting its entry in a
 * table that amap_input reads through a hook, and they move time on by hand. Notes live in two
 * places, as map objects and as texts packed in one level buffer, so the note tests check both.
 * The later tests give the window other shapes and send their clicks through the region dispatch,
 * which shows whether drawing and input agree on the layout.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/libraries/ui/event.h"
#include "source/present/vdSliceSet.h"
#include "source/present/vdUICoords.h"
#include "source/tarvo/gamesys/levelArchive.h"
#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/neural/automap/automap.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "tests/source/tarvo/objects/mapFixture.h"
#include "tests/source/tarvo/objects/objectTestSupport.h"

namespace
{
// Entries stay set until a test clears them, which is how a key held over several ticks is
// imitated.
bool s_actions[AMAP_ACTIONS];
bool ReadTestAction(i32 a)
{
    return s_actions[a];
}

class Automap : public WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        std::memset(&level_state, 0, sizeof level_state);
        std::memset(level_notes, 0, sizeof level_notes);
        level_notes_used = 0;
        std::memset(s_actions, 0, sizeof s_actions);
        amap_read_action = &ReadTestAction;
        MakeRoom(0, 0, 63, 63);
        // The top bit of bytes[3] marks a tile as mapped; with the whole map open and mapped, a
        // click on a tile finds a place for a note.
        for (MapTile& t : level_tiles)
            t.bytes[3] |= 0x80;
        player_state.hardware_version[6] = 2;
        // The setup runs last, on the player and level state prepared above.
        amap_setup();
        game_request_flags = 0;
    }
    void TearDown() override
    {
        amap_read_action = nullptr;
        WorldTest::TearDown();
    }
    static amap_view* V() { return amap_view_record(AMAP_FULLSCREEN_VIEW); }
    static void Key(i32 c)
    {
        UiEvent e = {};
        e.type = UI_EVENT_KEY;
        e.key.down = 1;
        e.key.ch = (i16)c;
        amap_note_key(&e, nullptr, nullptr);
    }
    // Moves the game time on and then runs one round of input. The time step sets how far a held
    // scroll action moves the view.
    static void Tick(u32 dt = 10)
    {
        player_state.game_time += dt;
        amap_input();
    }
    // A click on the map at a tile's centre.
    static void ClickTile(i32 tx, i32 ty)
    {
        // Repeats the view's own projection. A tile is 1 << z pixels wide, tile centres are
        // counted in 1/256 tile and the view's centre in 1/65536 tile. At zoom 3 the centre of
        // tile 32 is (32 * 256 + 128) * 8 / 256 = 260 pixels from the map's edge. The y term is
        // subtracted because canvas rows run downwards while map y runs upwards.
        amap_view* v = V();
        const i32 z = v->zoom;
        const i32 x = ((tx * 256 + 128) << z >> 8) - ((v->centre_x << z) >> 16) + amap_width(v) / 2;
        const i32 y =
            (((0x3FFFFF - v->centre_y) << z) >> 16) + amap_height(v) / 2 - ((ty * 256 + 128) << z >> 8);
        // The map picture starts at (4, 15) on the canvas, so the offset is added to reach canvas
        // coordinates.
        amap_click(x + 4, y + 15, UI_MOUSE_PRESS(0));
        amap_click(x + 4, y + 15, UI_MOUSE_RELEASE(0));
    }
};

TEST_F(Automap, SetupAndZoomLimits)
{
    EXPECT_EQ(V()->zoom, 3);
    // With 480 rows this is 449 * 3 / 32 = 42, the height of one button row.
    EXPECT_EQ(amap_state.bh, (480 - 31) * 3 / 32);
    EXPECT_EQ(amap_button_state(0, AMAP_QUERY), AMAP_BUTTON_ON);
    EXPECT_EQ(amap_button_state(2, AMAP_QUERY), 0) << "following: a press would not recentre";
    EXPECT_TRUE(amap_zoom(0));
    EXPECT_TRUE(amap_zoom(0));
    EXPECT_EQ(V()->zoom, 5);
    EXPECT_FALSE(amap_button_state(0, AMAP_QUERY) & AMAP_BUTTON_ON) << "zoom in no longer possible";
    EXPECT_FALSE(amap_zoom(0));
    EXPECT_EQ(V()->zoom, 5);
    // Zoom runs from 1 to 5, so four steps out from 5 succeed and the fifth is refused without
    // changing the view.
    for (i32 i = 0; i < 4; i++)
        EXPECT_TRUE(amap_zoom(1));
    EXPECT_FALSE(amap_zoom(1));
    EXPECT_EQ(V()->zoom, 1);
    EXPECT_TRUE(amap_button_state(0, AMAP_QUERY) & AMAP_BUTTON_ON);
    EXPECT_FALSE(amap_button_state(1, AMAP_QUERY) & AMAP_BUTTON_ON);
}

TEST_F(Automap, LayersByActionAndButton)
{
    const u16 before = amap_layers(V());
    s_actions[AMAP_ACT_SCAN] = true;
    Tick();
    EXPECT_EQ(amap_layers(V()) & AMAP_SCAN, AMAP_SCAN);
    EXPECT_EQ(amap_button_state(6, AMAP_QUERY), AMAP_BUTTON_ON | AMAP_BUTTON_PRESSED);
    Tick();
    EXPECT_EQ(amap_layers(V()) & AMAP_SCAN, AMAP_SCAN) << "held: no second toggle";
    // Letting go ends the pressed look but leaves the layer on; the toggle came with the press.
    s_actions[AMAP_ACT_SCAN] = false;
    Tick();
    EXPECT_EQ(amap_button_state(6, AMAP_QUERY), AMAP_BUTTON_ON) << "released";
    amap_toggle_layer(6, -1);
    EXPECT_EQ(amap_layers(V()), before);
    amap_toggle_layer(0, 1);
    EXPECT_EQ(amap_layers(V()), before) << "zoom buttons have no layer";
    amap_toggle_layer(5, 1);
    // Of the two bits tested only 0x04 comes on, and 0x02 stays clear.
    EXPECT_EQ(amap_layers(V()) & 0x06, 0x04) << "limited to the allowed mask";
}

TEST_F(Automap, ScrollingStopsFollowing)
{
    ASSERT_TRUE(amap_layers(V()) & AMAP_FOLLOW);
    const i32 x = V()->centre_x;
    s_actions[AMAP_ACT_SCROLL_RIGHT] = true;
    // 280 units of game time make one second.
    Tick(280);
    EXPECT_FALSE(amap_layers(V()) & AMAP_FOLLOW);
    EXPECT_EQ(amap_button_state(2, AMAP_QUERY) & AMAP_BUTTON_ON, AMAP_BUTTON_ON);
    // At zoom 3 a tile is 8 pixels, so 52 pixels are 6.5 tiles, or 425984 in the centre's 16.16
    // units.
    EXPECT_EQ(V()->centre_x - x, (52 << 16) >> 3) << "52 pixels a second at zoom 3";
    s_actions[AMAP_ACT_SCROLL_RIGHT] = false;
    s_actions[AMAP_ACT_RECENTER] = true;
    Tick();
    EXPECT_TRUE(amap_layers(V()) & AMAP_FOLLOW);
}

TEST_F(Automap, PadDeadBand)
{
    const i32 bh = amap_state.bh;
    // The pad's centre: a = 0 and b = 0.
    const i32 cx = 640 - 50, cy = (21 * bh + 207) / 3;
    amap_click(cx + 1, cy, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 0) << "on the diagonal band";
    amap_click(cx + 20, cy, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 2);
    amap_click(cx, cy, UI_MOUSE_RELEASE(0));
    EXPECT_EQ(amap_state.mouse_dir, 0);
    amap_click(cx, cy - 20, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 1);
}

TEST_F(Automap, NotesAreWrittenKeptAndErased)
{
    ClickTile(32, 32);
    ASSERT_NE(amap_state.editing, 0);
    const ObjID note = amap_state.editing;
    for (const char* c = "Lift  "; *c; c++)
        Key(*c);
    Key('\r');
    EXPECT_EQ(amap_state.editing, 0);
    EXPECT_STREQ(amap_note_string(note), "Lift") << "trailing spaces trimmed";
    // Four letters and the terminator; the trimmed spaces take no room in the buffer.
    EXPECT_EQ(level_notes_used, 5);

    // A second note, then the first edited again: its text moves to the end.
    ClickTile(10, 10);
    const ObjID second = amap_state.editing;
    Key('A');
    Key('\r');
    EXPECT_EQ(amap_note_offset(second), 5);
    // A click on a tile that already has a note selects it and does not make another.
    ClickTile(32, 32);
    EXPECT_EQ(amap_selected(V()), (u16)note);
    // Before the edit "Lift" takes bytes 0 to 4 and "A" bytes 5 and 6. Editing takes the first
    // text out, moves the second down by 5 and puts the edited one behind it at 2, so it can grow
    // at the end of the buffer.
    amap_edit_note();
    EXPECT_EQ(amap_note_offset(second), 0) << "moved down over the edited text";
    EXPECT_EQ(amap_note_offset(note), 2);
    // Character 8 is the backspace, which drops the final t.
    Key(8);
    Key('\r');
    EXPECT_STREQ(amap_note_string(note), "Lif");
    EXPECT_STREQ(amap_note_string(second), "A");

    // Erasing removes the selected note.
    s_actions[AMAP_ACT_ERASE] = true;
    Tick();
    EXPECT_FALSE(objs[note].active);
    EXPECT_EQ(amap_selected(V()), 0);
}

TEST_F(Automap, EmptyNoteRemovedAndLengthLimit)
{
    ClickTile(20, 20);
    const ObjID note = amap_state.editing;
    ASSERT_NE(note, 0);
    Key('\r');
    EXPECT_FALSE(objs[note].active) << "an empty note is removed";

    ClickTile(21, 20);
    for (i32 i = 0; i < 45; i++)
        Key('x');
    // 39 characters and the terminator fill 40 bytes, so the last 6 of the 45 keys have no effect.
    EXPECT_EQ(std::strlen(amap_str_reref(amap_state.note_base)), 39u) << "the 40th character is refused";
    Key('\r');
}

TEST_F(Automap, FullBufferMakesNoNote)
{
    // The one byte left cannot hold a character and its terminator, so the click must leave
    // neither an object selected nor an edit open.
    level_notes_used = AMAP_STRING_SIZE - 1;
    ClickTile(5, 5);
    EXPECT_EQ(amap_state.editing, 0);
    EXPECT_EQ(amap_selected(V()), 0);
    EXPECT_EQ(amap_state.note_line, 0);
}

TEST_F(Automap, NotesFromLevelDataOutsideTheBufferAreNotEdited)
{
    ClickTile(8, 8);
    const ObjID note = amap_state.editing;
    Key('Z');
    Key('\r');
    // The offset is changed once the note is closed, and the note is then selected by hand.
    // Editing shifts texts inside the buffer, so an offset beyond it has to be refused.
    amap_set_note_offset(note, 3000);
    amap_selected(V()) = (u16)note;
    amap_edit_note();
    EXPECT_EQ(amap_state.editing, 0);
}

TEST_F(Automap, QuitReturnsToThePreviousMode)
{
    loop_previous = 1;
    amap_quit_request();
    Tick();
    // The previous mode is requested and the pending flag raised. The fixture cleared the flags,
    // so the flag comes from this quit.
    EXPECT_EQ(loop_requested, 1);
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING);
}

TEST(AutomapCanvas, TakesTheWindowsShapeAtAWholeScale)
{
    struct Case
    {
        i32 window_w, window_h, w, h;
    };
    // A large window is divided by a whole number: 1920 x 1080 by 2, and 2560 x 1440 by 3, giving
    // 853 with the fraction dropped. A window smaller than 640 x 480 is enlarged in its own shape
    // until it covers that size, so 320 x 200 becomes 768 x 480. A size of 0 gives 640 x 480.
    const Case cases[] = {
        {0, 0, 640, 480},      {640, 480, 640, 480},   {800, 600, 800, 600},   {1024, 768, 512, 384},
        {1280, 800, 640, 400}, {1920, 1080, 960, 540}, {1280, 1024, 640, 512}, {2560, 1440, 853, 480},
        {320, 200, 768, 480},  {300, 400, 640, 853},
    };
    for (const Case& c : cases)
    {
        i32 w = 0, h = 0;
        amap_canvas_size(c.window_w, c.window_h, &w, &h);
        EXPECT_EQ(w, c.w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(h, c.h) << c.window_w << "x" << c.window_h;
    }
}

// The automap on a window of another shape than 4 : 3, clicked through the
// event dispatch as the player's pointer clicks it.
class AutomapWindow : public Automap
{
protected:
    // The window size, the regions and canvas 30 are shared, so they are undone here before the
    // next test runs on the usual layout.
    void TearDown() override
    {
        automap_free_regions();
        vd::cSlices->ReleaseCanvas(30);
        vdUICoords::ResetTables();
        Automap::TearDown();
    }
    void Open(i32 window_w, i32 window_h)
    {
        // The window size has to be in place before the regions are created, since the canvas
        // takes its shape from it.
        vdUICoords::SetWindowSize(window_w, window_h);
        vdUICoords::Refresh();
        game_screen_create_regions();
        ASSERT_EQ(amap_canvas.bm.w * window_h / window_w, amap_canvas.bm.h) << "the window's shape";
        // Drawing is not tested here (it needs the font): the layout follows
        // the window's size all the same.
        vd::cSlices->ReleaseCanvas(30);
        // The fixture's first setup ran before this window size was known, so the layout is worked
        // out again.
        amap_setup();
    }
    // A press and release at a canvas point, sent as the pointer's layout
    // units stretched over the window.
    static void Click(i32 cx, i32 cy)
    {
        for (u16 action : {(u16)UI_MOUSE_PRESS(0), (u16)UI_MOUSE_RELEASE(0)})
        {
            UiEvent e = {};
            e.type = UI_EVENT_MOUSE_BUTTON;
            // Takes the middle of the canvas pixel, so that rounding down does not land on its
            // neighbour. On a canvas 960 wide, 600 becomes 1201 * 640 / 1920 = 400, which scales
            // back to 600.
            e.x = (i16)((cx * 2 + 1) * 640 / (2 * amap_state.w));
            e.y = (i16)((cy * 2 + 1) * 480 / (2 * amap_state.h));
            e.mouse.action = action;
            dispatch_event_to_region(&e, &amap_root_region);
        }
    }
    static void ClickButton(i32 button) { Click(amap_state.w - 50, 15 + button * amap_state.bh + 10); }
};

TEST_F(AutomapWindow, ButtonsTakeClicksWhereTheyAreDrawn)
{
    Open(1920, 1080);
    EXPECT_EQ(amap_state.w, 960);
    EXPECT_EQ(amap_state.h, 540);
    EXPECT_EQ(amap_width(V()), 960 - 101) << "the map takes the extra width";
    // A click on the map right of where a 640-pixel canvas has its buttons
    // writes a note there.
    Click(600, 15 + amap_height(V()) / 2);
    EXPECT_NE(amap_state.editing, 0);
    // The note has no text, so Return removes it and ends the edit before the buttons are tried.
    Key('\r');
    ClickButton(0);
    EXPECT_EQ(V()->zoom, 4);
    ClickButton(1);
    ClickButton(1);
    EXPECT_EQ(V()->zoom, 2);
    ClickButton(6);
    EXPECT_TRUE(amap_layers(V()) & AMAP_SCAN) << "Scan shows the scan ring";
    EXPECT_EQ(amap_state.editing, 0) << "and writes no note";
    loop_previous = 1;
    Click(amap_state.w - 50, amap_state.h - 20);
    EXPECT_TRUE(game_request_flags & LOOP_CHANGE_PENDING) << "Done leaves the map";
}

TEST_F(AutomapWindow, PadCentredOnATallCanvas)
{
    Open(1280, 1024);
    ASSERT_EQ(amap_state.h, 512);
    const i32 bh = amap_state.bh;
    // The pad sits midway between the end of the seven button rows, at 7 * bh, and the Done
    // button. With 480 rows and a bh of 42 the same sum gives 363, the centre used in PadDeadBand.
    const i32 cx = amap_state.w - 50, cy = 15 + (7 * bh + amap_state.h - 31 - bh - 4) / 2;
    amap_click(cx + 1, cy, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 0) << "the centre is on the dead band";
    amap_click(cx, cy, UI_MOUSE_RELEASE(0));
    amap_click(cx, cy + 20, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 3);
    amap_click(cx, cy, UI_MOUSE_RELEASE(0));
    amap_click(cx, cy - 20, UI_MOUSE_PRESS(0));
    EXPECT_EQ(amap_state.mouse_dir, 1);
}
} // namespace
