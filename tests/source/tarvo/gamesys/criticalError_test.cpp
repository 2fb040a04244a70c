/*
 * Checks the message built for a critical error code and then, in a child process, that reporting
 * such an error ends the program.
 */
#include <gtest/gtest.h>

#include <string>

#include "source/tarvo/gamesys/criticalError.h"
#include "tests/support/childProcess.h"

// The code is printed as a signed 16-bit number: 0xF000 is 61440 - 65536 = -4096. 0xF001 has a
// category but no message row, so its text stops after the category; 0x6000 has neither.
TEST(CriticalError, TextsByCategoryAndMessageRows)
{
    const struct
    {
        u16 code;
        const char* text;
    } cases[] = {
        {0xF000, "A fatal error has occurred in Vantor Deep.  Error code -4096. General failure:  Bad object "
                 "properties version number.\n"},
        {0xF001, "A fatal error has occurred in Vantor Deep.  Error code -4095. General failure\n"},
        {0x6000, "A fatal error has occurred in Vantor Deep.  Error code 24576. \n"},
        {0x2004,
         "A fatal error has occurred in Vantor Deep.  Error code 8196. Resource error:  Could not find "
         "palette.\n"},
        {0x0001,
         "A fatal error has occurred in Vantor Deep.  Error code 1. Test:  There is no cause for alarm, "
         "return to your homes.\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(critical_error_text(c.code), c.text) << std::hex << c.code;
}

TEST(CriticalError, EndsTheProcessThroughThePlatformError)
{
    std::string out;
    // Run in a child because the call ends its process; the parent then reads the exit code and
    // the output.
    const int code = zultest::RunInChild([] { report_critical_error(0x3001); }, &out);
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("Memory error:  Not enough memory to run game!"), std::string::npos) << out;
}
