/*
 * Splits captured output at line feeds and prints each piece to the console; empty lines are kept
 * and empty output prints nothing.
 */
#include "zulEngine/source/platform/generic/childOutput.h"

#include "zulEngine/source/common/platformApp.h"

void zulPlatform::PrintChildOutput(const std::string& output)
{
    const zulColor grey = {0xc0, 0xc0, 0xc0, 0xff};
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        zulPlatform::cApp->CPrintf(grey, "%s\n", line.c_str());
        // Steps over the line feed; without one, start passes size() and the loop ends.
        start = end + 1;
    }
}
