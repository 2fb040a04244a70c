// The one assertion macro of the engine and the game. Assertions stay on in
// every build; a failure reaches zul::AssertFailed (common/assert.cpp),
// which writes assert_NNNN.txt and asks whether to continue.
#pragma once

namespace zul
{
void AssertFailed(const char* condition, const char* file, int line);
}

#define zulAssert(cond)                                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            ::zul::AssertFailed(#cond, __FILE__, __LINE__);                                                  \
    } while (0)
