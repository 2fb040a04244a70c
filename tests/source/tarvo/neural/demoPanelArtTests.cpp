// The demo's panels drawn from their art: a keypad or a puzzle panel in use
// shows its frame 1, so its art must have that frame, or the panel vanishes
// from the view while its MFD is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(DemoPanelArt, PanelsDrawnFromTheirArtHaveAnInUseFrame)
{
    std::ifstream in(ZUL_DEMO_PROPERTIES);
    if (!in)
        in.open(std::string("Z:") + ZUL_DEMO_PROPERTIES);
    ASSERT_TRUE(in) << ZUL_DEMO_PROPERTIES;
    int panels = 0;
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string word, triple;
        if (!(words >> word >> triple) || word != "type")
            continue;
        const long t = std::strtol(triple.c_str(), nullptr, 0);
        long kind = -1, art = 0;
        for (std::string field, value; words >> field >> value;)
        {
            if (field == "render_kind")
                kind = std::strtol(value.c_str(), nullptr, 0);
            else if (field == "art")
                art = std::strtol(value.c_str(), nullptr, 0);
        }
        // Class 9 subclass 3: the keypads and the puzzle panels.
        if ((t >> 8) != 0x0903 || kind != 2)
            continue;
        ++panels;
        EXPECT_GE((art >> 12) & 7, 1) << line;
    }
    EXPECT_GE(panels, 3);
}
