#include <gtest/gtest.h>

#include <cstring>

#include "source/tarvo/neural/gameScreenModes.h"
#include "source/tarvo/utils/uiMisc.h"
#include "tests/source/tarvo/utils/hudTestSupport.h"

namespace
{
using hudtest::Canvas;

// The pause text (0x871:43) in font 606 (block glyphs 3 x 5) on the
// centred-text canvas.
class PauseText : public GameResFiles
{
protected:
    void SetUp() override
    {
        GameResFiles::SetUp();
        resw::Writer w;
        std::vector<std::string> texts(44, "");
        texts[43] = "PAUSED";
        w.AddCompound(0x871, 1, texts);
        w.Add(606, 3, hudtest::BlockFont(3, 5));
        Write("pause.res", w);
        ASSERT_GE(ResOpenResFile("pause.res", RES_OPEN_READ, true, false), 0);
        ui_scale_reset();
        saved = pause_text_canvas;
        pause_text_canvas = cv.c;
    }
    void TearDown() override
    {
        pause_text_canvas = saved;
        pause_text_due = 0;
        GameResFiles::TearDown();
    }
    int Text() const { return hudtest::CountColour(cv, 52, 0, 0, 256, 40); }
    Canvas cv{256, 40};
    GfxCanvas saved;
};

TEST_F(PauseText, DrawnCentredOnceWhenDue)
{
    pause_text_due = 1;
    game_screen_paused_draw();
    EXPECT_EQ(pause_text_due, 0);
    ASSERT_GT(Text(), 0);
    // Six block glyphs of 3 x 5 (with their spacing) centred in 256 x 40.
    int left = 256, right = -1, top = 40, bottom = -1;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 256; x++)
            if (cv.At(x, y) == 52)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    EXPECT_NEAR(left + right, 255, 4);
    EXPECT_NEAR(top + bottom, 39, 4);
    // Not due: later paused frames leave the canvas alone.
    std::memset(cv.pixels.data(), 0, cv.pixels.size());
    game_screen_paused_draw();
    EXPECT_EQ(Text(), 0);
}
} // namespace
