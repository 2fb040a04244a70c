// The message line for the menus' tests (see gameStepsDouble.h).
#include "tests/source/enhanced/menu/gameStepsDouble.h"

#include "source/tarvo/neural/hud/messageLineSteps.h"

void message_line_show(u32 ref)
{
    if (menutest::GameSteps().show)
        menutest::GameSteps().show(ref);
}

void message_line_text(const char* text)
{
    if (menutest::GameSteps().text)
        menutest::GameSteps().text(text);
}
