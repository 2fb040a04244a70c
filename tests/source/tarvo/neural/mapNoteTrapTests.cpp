// Map notes share their triple with the revival machines that the death
// sequence tries as traps: a note, from level data or made on the automap,
// never works as one, so dying on the demo level (notes, no machine) ends the
// game.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "source/tarvo/gamesys/modeLoop.h"
#include "source/tarvo/gamesys/traps.h"
#include "source/tarvo/neural/automap/automapView.h"
#include "source/tarvo/objects/placement.h"
#include "source/tarvo/objects/playerDamage.h"
#include "source/tarvo/objects/viewEffects.h"
#include "tests/source/tarvo/objects/objectTestSupport.h"
#include "tests/support/sourceText.h"
#include "tools/levelwriter/levelWriter.h"

namespace
{
using zultest::SourceTreeText;

class MapNoteTrap : public WorldTest
{
protected:
    void TearDown() override
    {
        view_sequence_state = 0;
        render_extra_flags = 0;
        view_effects = {};
        loop_requested = 0;
        game_request_flags = 0;
        WorldTest::TearDown();
    }
};

TEST_F(MapNoteTrap, NotesAreNoRevivalMachines)
{
    std::string why;
    const std::string level = SourceTreeText(ZUL_DEMO_LEVEL1);
    ASSERT_FALSE(level.empty());
    ASSERT_TRUE(build_level(level, &why)) << why;
    std::vector<ObjID> notes;
    for (i16 id : built_level_objects())
        if (objs[id].active && obj_triple(objs[id]) == AMAP_NOTE_TRIPLE)
            notes.push_back(id);
    ASSERT_GE(notes.size(), 2u) << "the demo level's notes";
    // One more, made as the automap makes a note.
    const ObjID made = create_object_at_tile(AMAP_NOTE_TRIPLE, 22 << 16 | 31);
    ASSERT_GT(made, 0);
    amap_set_note_offset(made, 0);
    notes.push_back(made);
    for (ObjID note : notes)
        EXPECT_FALSE(activate_trap(note, nullptr)) << note;

    game_over_switch = 0;
    view_sequence_state = VIEW_SEQUENCE_DEATH | 31;
    step_view_sequence(0);
    EXPECT_EQ(view_sequence_state, 0u);
    EXPECT_EQ(loop_requested, 6) << "the game is over";
    for (ObjID note : notes)
        EXPECT_TRUE(objs[note].active) << "a note is no trap: it is kept";
}
} // namespace
