// The console side of a child process's output, shared by the per-OS child
// runners: every line in light grey, the last one also when no line feed
// follows it.
//
// Usage: if (!RunChild(argv, output, true)) return false;
//        zulPlatform::PrintChildOutput(output);
#pragma once
#include <string>

namespace zulPlatform
{
void PrintChildOutput(const std::string& output);
}
