// The presentation's steps in the game shell's tests, linked in place of the
// presentation's own (presentSteps_double.cpp): a step does nothing but tell
// the test, when it listens.
#pragma once
#include "zulEngine/source/common/ztypes.h"

namespace presenttest
{
struct PresentStepsDouble
{
    // Each step's name (the slice and UI coordinate steps with their
    // arguments), when set.
    void (*record)(const char* step) = nullptr;
    // What UICoordsScaleChanged answers.
    bool scaleChanged = false;
    // The menus' slice steps, when set.
    void (*showResourceBitmap)(i32 slice, u32 ref, bool wide) = nullptr;
    void (*showSlice)(i32 slice) = nullptr;
    void (*hideSlice)(i32 slice) = nullptr;
};
PresentStepsDouble& PresentSteps();
} // namespace presenttest
