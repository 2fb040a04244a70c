// The demo's panels drawn from their art: a keypad or a puzzle panel in use
// shows its frame 1, so its art must have that frame, or the panel vanishes
// from the view while its MFD is open.
#include <gtest/gtest.h>

#include "tests/support/sourceText.h"

TEST(DemoPanelArt, PanelsDrawnFromTheirArtHaveAnInUseFrame)
{
    int panels = 0;
    for (const zultest::DemoTypeLine& t : zultest::DemoTypeLines(ZUL_DEMO_PROPERTIES))
    {
        // Class 9 subclass 3 (the keypads and the puzzle panels) drawn as
        // pictures of their art (render kind 2).
        const auto kind = t.fields.find("render_kind"), art = t.fields.find("art");
        if ((t.triple >> 8) != 0x0903 || kind == t.fields.end() || kind->second != 2)
            continue;
        ++panels;
        EXPECT_GE(art == t.fields.end() ? 0 : (art->second >> 12) & 7, 1) << t.text;
    }
    EXPECT_GE(panels, 3);
}
